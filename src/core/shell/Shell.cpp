/*
 * Runs programs to their end and collects their output, with the login environment as the default.
 * run() does the work: it settles the environment, prepares and starts the process, waits for it
 * and decodes both outputs. runInLoginShell() only builds the shell's arguments for it, while
 * which() and whichNow() search PATH without starting the named program.
 */
#include "core/shell/Shell.h"

#include "core/shell/ChildProcess.h"
#include "core/shell/LoginEnvironment.h"
#include "core/shell/TerminalScript.h"
#include "platform/Launcher.h"

#include <QProcess>

using namespace Qt::StringLiterals;

namespace Shell {

QCoro::Task<ShellResult> run(QString executable, QStringList arguments, std::optional<QString> cwd,
                             std::optional<Environment> env, StartedHandler onStarted)
{
    // Awaited only when the caller gave none, so a run with its own environment does not wait for
    // the login shell.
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
        process.setProgram(u"/usr/bin/env"_s);
        // "git" with the argument "status" becomes `/usr/bin/env git status`. A name that is not
        // found therefore ends as env's exit code 127, not as failedToStart, because env itself
        // did start.
        arguments.prepend(executable);
    }
    process.setArguments(arguments);
    if (cwd)
        process.setWorkingDirectory(*cwd);
    process.setProcessEnvironment(environment.toProcessEnvironment());

    QCoro::Task<std::optional<QString>> starting = ChildProcess::start(&process, std::move(onStarted));
    const std::optional<QString> failure = co_await std::move(starting);
    if (failure)
        co_return ShellResult{ProcessEnd::failedToStart(), QString(), *failure};
    // Both pipes are drained by the event loop as data arrives, so a child that fills one
    // of them while the other is unread cannot stall.
    co_await ChildProcess::finished(&process);
    co_return ShellResult{ChildProcess::end(process), ChildProcess::decode(process.readAllStandardOutput()),
                          ChildProcess::decode(process.readAllStandardError())};
}

QCoro::Task<ShellResult> runInLoginShell(QString command, std::optional<QString> cwd,
                                         std::optional<Environment> env, StartedHandler onStarted)
{
    QStringList arguments{u"-l"_s, u"-c"_s, std::move(command)};
    co_return co_await run(LoginEnvironment::loginShell(), std::move(arguments), std::move(cwd), std::move(env),
                           std::move(onStarted));
}

QCoro::Task<Environment> loginEnvironment() { return LoginEnvironment::current(); }

QCoro::Task<std::optional<QString>> which(QString name)
{
    const Environment environment = co_await loginEnvironment();
    co_return environment.which(name);
}

std::optional<QString> whichNow(const QString& name)
{
    // cached() does not start the login shell, so the answer for one name may change once the
    // login environment has been computed.
    if (const std::optional<Environment> login = LoginEnvironment::cached())
        return login->which(name);
    return Environment::systemEnvironment().which(name);
}

void openInTerminal(const QString& command, const QString& title)
{
    // Both steps leave their own trace of a failure.
    if (const std::optional<QString> script = TerminalScript::write(command, title))
        Launcher::shared().runScriptInTerminal(*script, title);
}

} // namespace Shell
