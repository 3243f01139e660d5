#include "app/StartupMark.h"

#include "features/chat/ChatItemView.h"
#include "shared/components/AfterFirstPaint.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QTimer>

#include <sys/resource.h>

namespace {

void append(const QString& path, const QByteArray& prefix, const QByteArray& suffix = {})
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(prefix + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + suffix + '\n');
}

// What this thread has used by now, read by the thread itself: a reading taken from outside
// once the mark is seen would also count the work that was waiting for the paint.
QByteArray threadUsage()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto us = [](const timeval& t) { return qint64(t.tv_sec) * 1000000 + t.tv_usec; };
    return ' ' + QByteArray::number(us(usage.ru_utime)) + ' ' + QByteArray::number(us(usage.ru_stime)) + ' '
        + QByteArray::number(qint64(usage.ru_minflt));
}

// Watches every widget's paints until the first transcript row's, then goes.
class RowPaintWatch : public QObject {
public:
    explicit RowPaintWatch(QString path) : QObject(qApp), m_path(std::move(path)) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<ChatItemView*>(watched)) {
            qApp->removeEventFilter(this);
            // Once the frame holding the row is out.
            QTimer::singleShot(0, qApp, [path = m_path] { append(path, "transcript "); });
            deleteLater();
        }
        return false;
    }

private:
    QString m_path;
};

} // namespace

void StartupMark::watch(QWidget* window)
{
    const QString path = qEnvironmentVariable("QUILLMERE_STARTUP_MARK");
    if (path.isEmpty())
        return;
    AfterFirstPaint::run(window, [path] { append(path, {}, threadUsage()); });
    new RowPaintWatch(path);
}
