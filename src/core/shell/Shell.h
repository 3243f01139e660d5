#pragma once

#include "core/shell/ShellResult.h"
#include "platform/Environment.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Starts other programs in the user's login environment.
namespace Shell {

// Called with the child's process id (the id of its group) as soon as it has one, so
// that its owner can stop it; a child that then fails to start has ended at once.
using StartedHandler = std::function<void(qint64 processId)>;

// Runs a program to its end. A bare name is looked up through /usr/bin/env on the PATH
// of the child's environment. The child gets `env` as its whole environment when given,
// else the login environment; standard input is the null device; it runs in a session
// and process group of its own. Never throws: a failure to start is an end of that kind,
// with the reason in stderr.
QCoro::Task<ShellResult> run(QString executable, QStringList arguments,
                             std::optional<QString> cwd = std::nullopt,
                             std::optional<Environment> env = std::nullopt, StartedHandler onStarted = {});

// Runs a command line in the user's login shell ("<shell> -l -c <command>"), the
// shell of the password database, else $SHELL, else /bin/sh.
QCoro::Task<ShellResult> runInLoginShell(QString command, std::optional<QString> cwd = std::nullopt,
                                         std::optional<Environment> env = std::nullopt,
                                         StartedHandler onStarted = {});

// The environment a login shell of the user would have, with the extra search-path folders.
// Computed once per process; concurrent first callers share the one computation. Tests
// choose the shell and time limit, or preset the result, through LoginEnvironment.
QCoro::Task<Environment> loginEnvironment();

// The full path of the first executable file of that name on the login environment's PATH.
QCoro::Task<std::optional<QString>> which(QString name);

// The same at once, for code that cannot wait (a menu being built): looked up on the login
// environment when it has been computed, else on the application's own environment.
std::optional<QString> whichNow(const QString& name);

// Shows a command running in a new terminal window; returns at once.
void openInTerminal(const QString& command, const QString& title);

} // namespace Shell
