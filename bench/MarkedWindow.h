#pragma once

#include <QDateTime>
#include <QFile>
#include <QMainWindow>
#include <QTimer>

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
                file.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '\n');
        });
    }

private:
    bool m_marked = false;
};
