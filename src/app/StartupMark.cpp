#include "app/StartupMark.h"

#include "shared/components/AfterFirstPaint.h"

#include <QDateTime>
#include <QFile>

void StartupMark::watch(QWidget* window)
{
    const QString path = qEnvironmentVariable("QUILLMERE_STARTUP_MARK");
    if (path.isEmpty())
        return;
    AfterFirstPaint::run(window, [path] {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '\n');
    });
}
