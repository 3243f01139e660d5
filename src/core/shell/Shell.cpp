#include "core/shell/Shell.h"

#include "core/shell/ChildProcess.h"
#include "core/shell/LoginEnvironment.h"
#include "core/shell/TerminalScript.h"
#include "platform/Launcher.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace Shell {

namespace {

QProcessEnvironment toProcessEnvironment(const Environment& environment)
{
    QProcessEnvironment result;
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

} // namespace

QCoro::Task<ShellResult> run(QString executable, QStringList arguments, std::optional<QString> cwd,
                             std::optional<Environment> env)
{
    Environment environment;
    if (env)
        environment = std::move(*env);
    else
        environment = co_await loginEnvironment();

    QProcess process;
    ChildProcess::prepare(process);
    if (executable.startsWith(u'/')) {
        process.setProgram(executable);
    } else {
        // The name is looked up on the child's search path, not the application's.
        process.setProgram(QStringLiteral("/usr/bin/env"));
        arguments.prepend(executable);
    }
    process.setArguments(arguments);
    if (cwd)
        process.setWorkingDirectory(*cwd);
    process.setProcessEnvironment(toProcessEnvironment(environment));

    const std::optional<QString> failure = co_await ChildProcess::start(&process);
    if (failure)
        co_return ShellResult{-1, QString(), *failure};
    // Both pipes are drained by the event loop as data arrives, so a child that fills one
    // of them while the other is unread cannot stall.
    co_await ChildProcess::finished(&process);
    co_return ShellResult{ChildProcess::exitStatus(process),
                          ChildProcess::decode(process.readAllStandardOutput()),
                          ChildProcess::decode(process.readAllStandardError())};
}

QCoro::Task<ShellResult> zsh(QString command, std::optional<QString> cwd, std::optional<Environment> env)
{
    QStringList arguments{QStringLiteral("-l"), QStringLiteral("-c"), std::move(command)};
    co_return co_await run(LoginEnvironment::loginShell(), std::move(arguments), std::move(cwd), std::move(env));
}

QCoro::Task<Environment> loginEnvironment() { return LoginEnvironment::current(); }

QCoro::Task<std::optional<QString>> which(QString name)
{
    const Environment environment = co_await loginEnvironment();
    const QStringList entries = environment.value(QStringLiteral("PATH")).split(u':', Qt::SkipEmptyParts);
    for (const QString& entry : entries) {
        const QString candidate = entry + u'/' + name;
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            co_return candidate;
    }
    co_return std::nullopt;
}

void openInTerminal(const QString& command, const QString& title)
{
    if (const auto script = TerminalScript::write(command, title))
        Launcher::shared().runScriptInTerminal(*script, title);
}

} // namespace Shell
