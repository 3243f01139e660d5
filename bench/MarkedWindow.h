#pragma once

#include <QDateTime>
#include <QFile>
#include <QMainWindow>
#include <QTimer>

#include <sys/resource.h>

// A main window that marks its first paint the way the application does, for
// bench_startup to compare the floor windows against.
class MarkedWindow : public QMainWindow {
protected:
    void paintEvent(QPaintEvent* event) override
    {
        QMainWindow::paintEvent(event);
        if (m_marked)
            return;
        m_marked = true;
        QTimer::singleShot(0, this, [] {
            QFile file(qEnvironmentVariable("QUILLMERE_STARTUP_MARK"));
            if (file.open(QIODevice::WriteOnly | QIODevice::Append))
                file.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + usage() + '\n');
        });
    }

private:
    // As the application's mark: the GUI thread's user and system time (us) and page faults.
    static QByteArray usage()
    {
        rusage u{};
        getrusage(RUSAGE_THREAD, &u);
        const auto us = [](const timeval& t) { return qint64(t.tv_sec) * 1000000 + t.tv_usec; };
        return ' ' + QByteArray::number(us(u.ru_utime)) + ' ' + QByteArray::number(us(u.ru_stime)) + ' '
            + QByteArray::number(qint64(u.ru_minflt));
    }

    bool m_marked = false;
};
