#include "platform/Launcher.h"

#include "platform/SystemLauncher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

namespace {

Q_LOGGING_CATEGORY(lcPlatform, "quillmere.platform")

Launcher* g_override = nullptr;

// A path made absolute starts with "/", so it can never pass for an option.
std::optional<QString> absolutePath(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString findOnPath(const QString& name, const QProcessEnvironment& environment)
{
    if (name.isEmpty())
        return {};
    if (name.contains(u'/')) {
        const QFileInfo info(name);
        return info.isAbsolute() && info.isFile() && info.isExecutable() ? name : QString();
    }
    const QStringList path = environment.value(QStringLiteral("PATH")).split(u':', Qt::SkipEmptyParts);
    return path.isEmpty() ? QString() : QStandardPaths::findExecutable(name, path);
}

} // namespace

Launcher& Launcher::shared()
{
    if (g_override)
        return *g_override;
    static SystemLauncher system;
    return system;
}

void Launcher::setShared(Launcher* launcher) { g_override = launcher; }

QProcessEnvironment Launcher::environment() const
{
    return m_environment.value_or(QProcessEnvironment::systemEnvironment());
}

void Launcher::setEnvironment(const QProcessEnvironment& environment) { m_environment = environment; }

bool Launcher::isOpenableUrl(const QUrl& url)
{
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QStringLiteral("http") || scheme == QStringLiteral("https") || scheme == QStringLiteral("mailto");
}

bool Launcher::openUrl(const QUrl& url)
{
    if (!isOpenableUrl(url))
        return false;
    return launch(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

bool Launcher::showFolder(const QString& folder)
{
    const auto path = absolutePath(folder);
    if (!path || !QFileInfo(*path).isDir())
        return false;
    return launch(QStringLiteral("xdg-open"), {*path});
}

bool Launcher::openFile(const QString& file)
{
    const auto path = absolutePath(file);
    if (!path || !QFileInfo::exists(*path))
        return false;
    return launch(QStringLiteral("xdg-open"), {*path});
}

bool Launcher::revealFile(const QString& file)
{
    using namespace Qt::StringLiterals;
    const auto path = absolutePath(file);
    if (!path || !QFileInfo::exists(*path))
        return false;
    const QString folder = QFileInfo(*path).absolutePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return showFolder(folder);

    const QString service = u"org.freedesktop.FileManager1"_s;
    QDBusMessage call
        = QDBusMessage::createMethodCall(service, u"/org/freedesktop/FileManager1"_s, service, u"ShowItems"_s);
    call << QStringList{QUrl::fromLocalFile(*path).toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    const std::weak_ptr<int> alive = m_alive;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [this, alive, folder](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         if (!w->isError() || alive.expired())
                             return;
                         qCWarning(lcPlatform) << "the file manager did not show the file:" << w->error().message();
                         showFolder(folder);
                     });
    return true;
}

bool Launcher::openFolderInEditor(const QString& editorProgram, const QString& folder)
{
    const auto path = absolutePath(folder);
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
    if (!command)
        return false;
    return launch(command->first(), command->mid(1));
}

bool Launcher::openTerminalAt(const QString& folder)
{
    const auto path = absolutePath(folder);
    if (!path || !QFileInfo(*path).isDir())
        return false;
    const QString program = terminalProgram(environment());
    if (program.isEmpty())
        return false;
    // Without a command every emulator starts the user's shell in its working folder.
    return launchIn(program, {}, *path);
}

QString Launcher::terminalProgram(const QProcessEnvironment& environment)
{
    const auto command = terminalCommand(QString(u'/'), QString(), environment);
    return command ? command->first() : QString();
}

std::optional<QStringList> Launcher::terminalCommand(const QString& script, const QString& title,
                                                     const QProcessEnvironment& environment)
{
    if (!script.startsWith(u'/'))
        return std::nullopt;
    // A title is only passed where it cannot be read as an option.
    const bool titled = !title.isEmpty() && !title.startsWith(u'-');
    auto withTitle = [&](const QString& flag) { return titled ? QStringList{flag, title} : QStringList(); };

    // Every x-terminal-emulator of the distribution accepts -T and -e.
    if (const QString program = findOnPath(QStringLiteral("x-terminal-emulator"), environment); !program.isEmpty())
        return QStringList{program} + withTitle(QStringLiteral("-T")) + QStringList{QStringLiteral("-e"), script};
    if (const QString program = findOnPath(environment.value(QStringLiteral("TERMINAL")), environment);
        !program.isEmpty())
        return QStringList{program, QStringLiteral("-e"), script};

    struct Known {
        QString name;
        QString titleFlag;
        QString runFlag;
    };
    const QList<Known> known{
        {QStringLiteral("gnome-terminal"), QString(), QStringLiteral("--")},
        {QStringLiteral("konsole"), QString(), QStringLiteral("-e")},
        {QStringLiteral("xfce4-terminal"), QStringLiteral("-T"), QStringLiteral("-x")},
        {QStringLiteral("xterm"), QStringLiteral("-T"), QStringLiteral("-e")},
    };
    for (const Known& terminal : known) {
        const QString program = findOnPath(terminal.name, environment);
        if (program.isEmpty())
            continue;
        QStringList command{program};
        if (!terminal.titleFlag.isEmpty())
            command += withTitle(terminal.titleFlag);
        command << terminal.runFlag << script;
        return command;
    }
    return std::nullopt;
}
