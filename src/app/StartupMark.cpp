#include "app/StartupMark.h"

#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

StartupMark::StartupMark(QWidget* window, QString path)
    : QObject(window)
    , m_path(std::move(path))
{
    window->installEventFilter(this);
}

void StartupMark::watch(QWidget* window)
{
    const QString path = qEnvironmentVariable("QUILLMERE_STARTUP_MARK");
    if (!path.isEmpty())
        new StartupMark(window, path);
}

bool StartupMark::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        watched->removeEventFilter(this);
        // Once the paint has reached the screen.
        QTimer::singleShot(0, this, [this] {
            QFile file(m_path);
            if (file.open(QIODevice::WriteOnly | QIODevice::Append))
                file.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '\n');
            deleteLater();
        });
    }
    return QObject::eventFilter(watched, event);
}
