#include "shared/theme/AppearanceMode.h"
#include "shared/websnippet/SnippetScheme.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QStyleFactory>

#include <cstdio>

namespace {

bool hasDisplay()
{
    // An explicit platform (offscreen, a test's xcb under Xvfb) is the caller's choice.
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY")
        || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char* argv[])
{
    if (!hasDisplay()) {
        std::fputs("Quillmere needs a graphical session (X11 or Wayland) to start.\n", stderr);
        return 1;
    }

    SnippetScheme::registerScheme(); // the web engine reads its schemes before the application exists
    QApplication::setApplicationName(QStringLiteral("Quillmere"));
    QApplication::setOrganizationName(QStringLiteral("Quillmere"));
    QApplication::setDesktopFileName(QStringLiteral("quillmere"));
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    AppearanceMode::current().apply();
    QApplication::setQuitOnLastWindowClosed(true);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quillmere"));
    window.resize(1200, 800);

    auto* quit = new QAction(QStringLiteral("Quit Quillmere"), &window);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(quit, &QAction::triggered, &app, &QApplication::quit);
    window.addAction(quit);

    window.show();
    return app.exec();
}
