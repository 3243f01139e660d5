/*
 * Turns each request into a program and its argument list, which reaches the virtual launch or
 * launchIn only once the target has been checked. Paths first pass through absolutePath, and both
 * terminal requests rest on the search in terminalCommand. revealFile takes another route: it asks
 * the file manager over the session bus and falls back to showFolder, either at once without a bus
 * or later when the reply is an error.
 */
#include "platform/Launcher.h"

#include "platform/PlatformLog.h"
#include "platform/SystemLauncher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// Borrowed, not owned: whoever installs a launcher must reset this before destroying it, or
// shared() would return a dangling reference.
Launcher* g_override = nullptr;

// A path made absolute starts with "/", so it can never pass for an option.
std::optional<QString> absolutePath(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

Launcher& Launcher::shared()
{
    if (g_override)
        return *g_override;
    // Built on the first call that finds no override, then kept for the rest of the process.
    static SystemLauncher system;
    return system;
}

void Launcher::setShared(Launcher* launcher) { g_override = launcher; }

Environment Launcher::environment() const
{
    // Until setEnvironment is called, the application's environment is read afresh on each call,
    // so later changes to it are seen.
    return m_environment ? *m_environment : Environment::systemEnvironment();
}

void Launcher::setEnvironment(const Environment& environment) { m_environment = environment; }

bool Launcher::isOpenableUrl(const QUrl& url)
{
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"http"_s || scheme == u"https"_s || scheme == u"mailto"_s;
}

bool Launcher::openUrl(const QUrl& url)
{
    if (!isOpenableUrl(url))
        return false;
    // An accepted address starts with its scheme, so it can't begin with "-". Full encoding turns
    // spaces and non-ASCII characters into percent escapes.
    return launch(u"xdg-open"_s, {url.toString(QUrl::FullyEncoded)});
}

bool Launcher::showFolder(const QString& folder)
{
    const auto path = absolutePath(folder);
    if (!path || !QFileInfo(*path).isDir())
        return false;
    return launch(u"xdg-open"_s, {*path});
}

bool Launcher::openFile(const QString& file)
{
    const auto path = absolutePath(file);
    if (!path || !QFileInfo::exists(*path))
        return false;
    return launch(u"xdg-open"_s, {*path});
}

bool Launcher::revealFile(const QString& file)
{
    const auto path = absolutePath(file);
    if (!path || !QFileInfo::exists(*path))
        return false;
    const QString folder = QFileInfo(*path).absolutePath();
    // From here the file manager is asked to select the file; without a bus the folder is simply
    // opened.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return showFolder(folder);

    const QString service = u"org.freedesktop.FileManager1"_s;
    QDBusMessage call
        = QDBusMessage::createMethodCall(service, u"/org/freedesktop/FileManager1"_s, service, u"ShowItems"_s);
    call << QStringList{QUrl::fromLocalFile(*path).toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    // The watcher has no parent and can outlive this launcher. The weak pointer expires together
    // with m_alive, and the handler must test it before it touches `this`.
    const std::weak_ptr<int> alive = m_alive;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [this, alive, folder](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         if (!w->isError() || alive.expired())
                             return;
                         qCWarning(lcPlatform) << "the file manager did not show the file:" << w->error().message();
                         showFolder(folder);
                     });
    // True means only that the request is on its way; a refusal arrives later and is logged by the
    // handler above.
    return true;
}

bool Launcher::openFolderInEditor(const QString& editorProgram, const QString& folder)
{
    const auto path = absolutePath(folder);
    // The program name is checked too, as it comes from the caller and isn't made absolute like
    // the folder.
    if (editorProgram.isEmpty() || editorProgram.startsWith(u'-') || !path || !QFileInfo(*path).isDir())
        return false;
    return launch(editorProgram, {*path});
}

bool Launcher::runScriptInTerminal(const QString& script, const QString& title)
{
    const auto path = absolutePath(script);
    if (!path || !QFileInfo(*path).isFile())
        return false;
    const auto command = terminalCommand(*path, title, environment());
    if (!command) {
        qCWarning(lcPlatform) << "No terminal emulator found to run" << *path;
        return false;
    }
    return launch(command->first(), command->mid(1));
}

bool Launcher::openTerminalAt(const QString& folder)
{
    const auto path = absolutePath(folder);
    if (!path || !QFileInfo(*path).isDir())
        return false;
    const QString program = terminalProgram(environment());
    if (program.isEmpty()) {
        qCWarning(lcPlatform) << "No terminal emulator found to open in" << *path;
        return false;
    }
    // Without a command every emulator starts the user's shell in its working folder.
    return launchIn(program, {}, *path);
}

QString Launcher::terminalProgram(const Environment& environment)
{
    // "/" merely satisfies the absolute-path check in terminalCommand. Only the program is taken
    // from the result, so the script and title don't matter.
    const auto command = terminalCommand(QString(u'/'), QString(), environment);
    return command ? command->first() : QString();
}

std::optional<QStringList> Launcher::terminalCommand(const QString& script, const QString& title,
                                                     const Environment& environment)
{
    // An absolute script path can't be read as an option by the emulator.
    if (!script.startsWith(u'/'))
        return std::nullopt;
    // A title is only passed where it cannot be read as an option.
    const bool titled = !title.isEmpty() && !title.startsWith(u'-');
    // Flag and title are added together or not at all, so a flag never stands without its value.
    auto withTitle = [&](const QString& flag) { return titled ? QStringList{flag, title} : QStringList(); };

    // Every x-terminal-emulator of the distribution accepts -T and -e.
    if (const auto program = environment.which(u"x-terminal-emulator"_s))
        return QStringList{*program} + withTitle(u"-T"_s) + QStringList{u"-e"_s, script};
    // An unset TERMINAL gives an empty name, for which the search finds nothing. The title is
    // dropped here because the flag an arbitrary emulator expects isn't known.
    if (const auto program = environment.which(environment.value(u"TERMINAL"_s)))
        return QStringList{*program, u"-e"_s, script};

    struct Known {
        QString name;
        QString titleFlag;
        QString runFlag;
    };
    // The order is the order of preference. An empty titleFlag means the title is left out for
    // that emulator.
    const QList<Known> known{
        {u"gnome-terminal"_s, QString(), u"--"_s},
        {u"konsole"_s, QString(), u"-e"_s},
        {u"xfce4-terminal"_s, u"-T"_s, u"-x"_s},
        {u"xterm"_s, u"-T"_s, u"-e"_s},
    };
    for (const Known& terminal : known) {
        const auto program = environment.which(terminal.name);
        if (!program)
            continue;
        QStringList command{*program};
        if (!terminal.titleFlag.isEmpty())
            command += withTitle(terminal.titleFlag);
        // The run flag and script come last, because what follows the flag is taken as the
        // command. For xfce4-terminal in /usr/bin, title "Build" and script /tmp/a.sh, the result
        // is /usr/bin/xfce4-terminal -T Build -x /tmp/a.sh.
        command << terminal.runFlag << script;
        return command;
    }
    return std::nullopt;
}
