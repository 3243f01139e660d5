#pragma once

#include "platform/Environment.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

// Reads the environment a login shell of the user would have. Shell::loginEnvironment()
// computes it once with the current options and keeps it; the pieces are public so that
// they can be driven with a crafted shell.
namespace LoginEnvironment {

// The user's login shell: the password database's entry, else $SHELL, else /bin/sh.
QString loginShell();

struct Options {
    QString shell;                       // run as "<shell> -l -c <command>"
    std::chrono::milliseconds timeLimit; // after it the application's own environment is used
};

// The login shell and a limit long enough for slow start-up files.
Options defaultOptions();

// The options of the next computation (the defaults until set).
Options options();
void setOptions(Options options);

// The environment computed on first use with options() and kept for the life of the
// process; callers that come while it is being computed share that one computation.
QCoro::Task<Environment> current();

// The environment current() gives, once it has been computed; none before, and while the
// shell still runs. Never starts the computation.
std::optional<Environment> cached();

// Forgets the computed environment, or replaces it, so that a test starts from a known one.
void reset(std::optional<Environment> preset = std::nullopt);

// The command given to the shell: `env -0` between two markers.
QString command();

// The variables between the markers of the shell's output, each replacing the value of
// `base`; none when the markers are missing or the output stops before the end marker.
std::optional<Environment> parse(const QByteArray& output, Environment base);

// PATH without empty entries ("/usr/bin:/bin" when unset), followed by the folders where
// the agents and common tools install themselves, each added only when not already present.
Environment withSearchPath(Environment environment, const QString& home);

// Runs the shell once: its variables over the application's own environment, with the
// search path extended. A shell that cannot start, prints nothing usable or outlives the
// time limit leaves the application's own environment.
QCoro::Task<Environment> compute(Options options);

} // namespace LoginEnvironment
