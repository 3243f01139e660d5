// A process the tests start to see what the application's children do when they are not
// the test's own: under a terminal, and when the application quits.
// Usage:
//   quillmere_child_helper run <program> [args...]   runs it through Shell::run
//   quillmere_child_helper git <folder> [args...]    runs git through Git::git in the folder
//     Both print "status <n>" and then the child's standard error, and exit.
//   quillmere_child_helper quit
//     Makes a workspace "quitting" of the first registered repository (its setup script
//     runs) and starts its run script, as the application would; on any line on standard
//     input it quits as the application does.

#include "core/appstore/AppStore.h"
#include "core/git/Git.h"
#include "core/shell/LoginEnvironment.h"
#include "core/shell/Shell.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void print(const ShellResult& result)
{
    std::printf("status %d\n%s\n", result.end.status(), result.stderr.toLocal8Bit().constData());
    std::fflush(stdout);
}

QCoro::Task<> runAndQuit(QStringList arguments)
{
    const QString mode = arguments.takeFirst();
    const QString first = arguments.takeFirst();
    if (mode == u"git")
        print(co_await Git::git(arguments, first));
    else
        print(co_await Shell::run(first, arguments));
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // The environment as it is: the tests choose it, no login shell's start-up files.
    LoginEnvironment::reset(Environment::systemEnvironment());

    if (arguments.size() >= 2 && (arguments.first() == u"run" || arguments.first() == u"git")) {
        QCoro::Task<> running = runAndQuit(arguments);
        return app.exec();
    }
    if (arguments != QStringList{u"quit"_s}) {
        std::fputs("usage: quillmere_child_helper run|git <program or folder> [args...] | quit\n", stderr);
        return 64;
    }

    AppStore store;
    if (store.repos().isEmpty())
        return 65;
    // As the application does: every agent and script gets its interrupt, and it leaves.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &store, [&store] { store.stopAll(); });
    QObject::connect(&store, &AppStore::workspacesChanged, &store, [&store] {
        for (const Workspace& w : store.workspaces()) {
            if (w.name == u"quitting" && !store.runProcess(w.id))
                store.startRun(w.id);
        }
    });
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    QCoro::Task<std::optional<QUuid>> creating =
        store.newWorkspace(store.repos().first(), AgentKind::claude, std::nullopt, u"quitting"_s);
    return app.exec();
}
