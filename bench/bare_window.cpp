// The least a window costs: an empty QMainWindow of the main window's size, marking its
// first paint the way the application does, for bench_startup to compare against.
#include "MarkedWindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    MarkedWindow window;
    window.setAttribute(Qt::WA_OpaquePaintEvent, false);
    window.resize(1360, 860);
    window.show();
    return app.exec();
}
