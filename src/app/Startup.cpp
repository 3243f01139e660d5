#include "app/Startup.h"

#include "app/QuillmereApp.h"
#include "core/appstore/StoreFiles.h"
#include "platform/AppFolders.h"
#include "platform/FontConfigPreload.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include "platform/gui/FontListPreload.h"
#include "shared/theme/AppearanceMode.h"
#include "shared/websnippet/SnippetScheme.h"

#include <QApplication>
#include <QMessageBox>
#include <QStyleFactory>

#include <cstdio>

using namespace Qt::StringLiterals;

bool Startup::hasDisplay()
{
    // An explicit platform (offscreen, a test's xcb under Xvfb) is the caller's choice.
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY")
        || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

QStringList Startup::linkArguments(const QStringList& arguments)
{
    QStringList links;
    for (const QString& argument : arguments.mid(1)) {
        if (!argument.isEmpty() && !argument.startsWith(u'-'))
            links.append(argument);
    }
    return links;
}

namespace {

// Said where it is seen: the terminal the start came from, and the desktop.
void refuseToStart(const QString& message)
{
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    QMessageBox box(QMessageBox::Critical, u"Quillmere"_s, message, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

int Startup::run(int argc, char* argv[])
{
    if (!hasDisplay()) {
        std::fputs("Quillmere needs a graphical session (X11 or Wayland) to start.\n", stderr);
        return 1;
    }

    FontConfigPreload fonts;
    SnippetScheme::registerScheme(); // set before the application exists; the engine loads with the first web view
    QApplication::setApplicationName(u"Quillmere"_s);
    QApplication::setOrganizationName(u"Quillmere"_s);
    QApplication::setDesktopFileName(u"quillmere"_s);
    QApplication app(argc, argv);
    // From here a termination request waits for the event loop instead of killing the
    // process outright; the quit path takes it once the application exists.
    TerminationSignals::instance();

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
    case SingleInstance::Start::refused:
        refuseToStart(QString(u"Quillmere is already running with the data folder %1, and this start cannot "
                              u"reach it (it may run in another session or as another user). Quit that "
                              u"Quillmere first."_s)
                          .arg(AppFolders::support()));
        return 1;
    case SingleInstance::Start::primary:
    case SingleInstance::Start::alone:
        break;
    }

    // The saved state is read beside the window's set-up, now that this process holds the data folder.
    StoreFiles::preloadState();
    fonts.wait();
    const FontListPreload fontList;
    QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
    AppearanceMode::current().apply();
    // The main window's close is the way out, even while the settings window is open.
    QApplication::setQuitOnLastWindowClosed(false);

    QuillmereApp quillmere;
    QObject::connect(&instance, &SingleInstance::opened, &quillmere, &QuillmereApp::open);
    quillmere.start(links);
    return app.exec();
}
