// The least a window costs: an empty QMainWindow of the main window's size, marking its
// first paint the way the application does, for bench_startup to compare against.
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QMainWindow>
#include <QTimer>

namespace {

class Marked : public QMainWindow {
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

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Marked window;
    window.setAttribute(Qt::WA_OpaquePaintEvent, false);
    window.resize(1360, 860);
    window.show();
    return app.exec();
}
