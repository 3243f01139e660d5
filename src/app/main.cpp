#include "core/appstore/AppStore.h"
#include "core/appstore/LinkRouter.h"
#include "core/appstore/Notifier.h"
#include "platform/ApplicationActivity.h"
#include "platform/NotificationPermission.h"
#include "platform/SingleInstance.h"
#include "platform/UserNotificationCenter.h"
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

// The links the desktop asked us to open: every argument that is not an option (the
// desktop entry passes one URL).
QStringList linkArguments(const QStringList& arguments)
{
    QStringList links;
    for (const QString& argument : arguments.mid(1)) {
        if (!argument.isEmpty() && !argument.startsWith(u'-'))
            links.append(argument);
    }
    return links;
}

void bringForward(QWidget& window)
{
    if (window.isMinimized())
        window.showNormal();
    window.show();
    window.raise();
    window.activateWindow();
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

    const QStringList links = linkArguments(QApplication::arguments());
    SingleInstance instance;
    switch (instance.start(links)) {
    case SingleInstance::Start::forwarded:
        if (instance.droppedCount() > 0)
            std::fprintf(stderr, "Quillmere: %d link(s) too long to hand to the running Quillmere were left out.\n",
                         instance.droppedCount());
        return 0;
    case SingleInstance::Start::noAnswer:
        std::fputs("Quillmere is already running but does not answer.\n", stderr);
        return 1;
    case SingleInstance::Start::primary:
    case SingleInstance::Start::alone:
        break;
    }

    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    AppearanceMode::current().apply();
    QApplication::setQuitOnLastWindowClosed(true);

    ApplicationActivity::setQuery([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; });
    AppStore store;
    // The store starts nothing by itself: the agents' sign-in states are probed once the
    // event loop runs, and asking for the notification permission wakes the service early.
    QMetaObject::invokeMethod(&store, [&store] { store.refreshStatuses(); }, Qt::QueuedConnection);
    NotificationPermission::request();
    // Agents and run scripts get their interrupt; the app leaves without waiting for them.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &store, [&store] { store.stopAll(); });
    // The cloud sign-in takes its redirect here once it exists.
    const LinkRouter router(store, [](const QString&) {});

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quillmere"));
    window.resize(1200, 800);

    auto* quit = new QAction(QStringLiteral("Quit Quillmere"), &window);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(quit, &QAction::triggered, &app, &QApplication::quit);
    window.addAction(quit);

    QObject::connect(&instance, &SingleInstance::opened, &window, [&](const QStringList& urls) {
        router.route(urls);
        bringForward(window);
    });

    // A click on a finished turn's notification shows its workspace.
    QObject::connect(&UserNotificationCenter::shared(), &UserNotificationCenter::clicked, &window,
                     [&](const QVariantMap& userInfo) {
                         if (Notifier::open(store, userInfo))
                             bringForward(window);
                     });

    window.show();
    // A cold start's own links, now that the store exists.
    router.route(links);
    return app.exec();
}
