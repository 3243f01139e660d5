/*
 * Reads the variables a login shell prints and keeps them in one future that callers share. The
 * first current() stores that future and starts fulfil(), which awaits compute(); that runs
 * command() in the shell, has parse() lay the printed variables over the application's own, and
 * extends PATH through withSearchPath(). Options set after a computation has begun count only for
 * the next one, which needs a reset() first.
 */
#include "core/shell/LoginEnvironment.h"

#include "core/failure/Failure.h"
#include "core/shell/ChildProcess.h"
#include "core/shell/ShellLog.h"

#include <QCoroFuture>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QProcess>
#include <QStringDecoder>

#include <exception>
#include <memory>
#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace LoginEnvironment {

namespace {

// The markers are printed in two halves so that the command line itself never contains
// them whole: a shell that echoes its command cannot fake a boundary.
const QByteArray beginMarker = QByteArrayLiteral("__QUILLMERE_ENV_BEGIN__");
const QByteArray endMarker = QByteArrayLiteral("__QUILLMERE_ENV_END__");

std::optional<Options>& configured()
{
    static std::optional<Options> value;
    return value;
}

// Empty means no computation has begun; a future that is not finished means one is under way.
std::optional<QFuture<Environment>>& shared()
{
    static std::optional<QFuture<Environment>> future;
    return future;
}

// Both arguments are taken by value, since the coroutine runs on after current() has dropped the
// returned task.
QCoro::Task<> fulfil(std::shared_ptr<QPromise<Environment>> promise, Options options)
{
    Environment environment;
    try {
        environment = co_await compute(options);
    } catch (...) {
        Failure::log(std::current_exception(), lcShell(), u"Reading the login environment failed"_s);
        // A failure still yields a result, so callers waiting on the future are not left without
        // one.
        environment = withSearchPath(Environment::systemEnvironment(), QDir::homePath());
    }
    // The result goes in before finish(), because a finished promise takes no more results.
    promise->addResult(environment);
    promise->finish();
}

// A login shell given by a path that is not absolute would depend on the current folder.
bool isShell(const QString& path)
{
    return QDir::isAbsolutePath(path) && Environment::isExecutableFile(path);
}

} // namespace

QString loginShell()
{
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_shell) {
        // getpwuid() returns static storage that a later call may overwrite, so the path is copied
        // out at once.
        const QString shell = QFile::decodeName(entry->pw_shell);
        if (isShell(shell))
            return shell;
    }
    const QString fromEnvironment = qEnvironmentVariable("SHELL");
    if (isShell(fromEnvironment))
        return fromEnvironment;
    return u"/bin/sh"_s;
}

Options defaultOptions() { return {loginShell(), std::chrono::seconds(10)}; }

Options options() { return configured().value_or(defaultOptions()); }

void setOptions(Options value) { configured() = std::move(value); }

QCoro::Task<Environment> current()
{
    if (!shared()) {
        auto promise = std::make_shared<QPromise<Environment>>();
        promise->start();
        // Stored before fulfil() is called: the task runs at once up to its first suspension, and
        // a current() reached from there must find this future.
        shared() = promise->future();
        fulfil(promise, options());
    }
    // A copy, so that a reset() during the wait leaves this caller the result of the computation
    // it joined.
    const QFuture<Environment> future = *shared();
    co_return co_await future;
}

std::optional<Environment> cached()
{
    if (!shared() || !shared()->isFinished() || shared()->resultCount() == 0)
        return std::nullopt;
    return shared()->result();
}

void reset(std::optional<Environment> preset)
{
    if (preset)
        shared() = QtFuture::makeReadyFuture(std::move(*preset));
    else
        shared().reset();
}

QString command()
{
    // NUL ends each entry, as a value may itself hold line feeds.
    return u"printf '%s%s\\0' __QUILLMERE_ENV_ BEGIN__; env -0; "
           u"printf '%s%s\\0' __QUILLMERE_ENV_ END__"_s;
}

std::optional<Environment> parse(const QByteArray& output, Environment base)
{
    const int begin = output.indexOf(beginMarker + '\0');
    if (begin < 0)
        return std::nullopt;
    // Steps over the marker and its NUL: after a 5-byte greeting from a start-up file, begin is 5
    // and the entries start at 5 + 23 + 1 = 29.
    qsizetype pos = begin + beginMarker.size() + 1;
    while (true) {
        const qsizetype nul = output.indexOf('\0', pos);
        if (nul < 0)
            return std::nullopt; // cut off before the end marker
        const QByteArray piece = output.mid(pos, nul - pos);
        pos = nul + 1;
        if (piece == endMarker)
            return base;
        const qsizetype eq = piece.indexOf('=');
        if (eq <= 0)
            continue;
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString entry = decoder(piece);
        if (decoder.hasError())
            continue;
        // Searched again because decoding shifts offsets: in "é=1" the sign is at byte 2 but at
        // character 1. Only the first sign splits, so "A=b=c" gives A the value "b=c".
        const qsizetype split = entry.indexOf(u'=');
        base.insert(entry.left(split), entry.mid(split + 1));
    }
}

Environment withSearchPath(Environment environment, const QString& home)
{
    QStringList entries = environment.contains(u"PATH"_s) ? environment.searchPath()
                                                          : QStringList{u"/usr/bin"_s, u"/bin"_s};
    const QStringList additions{home + u"/.local/bin"_s, home + u"/.claude/local"_s, u"/opt/homebrew/bin"_s,
                                u"/usr/local/bin"_s};
    // Appended, so the folders already on PATH are searched first.
    for (const QString& folder : additions) {
        if (!entries.contains(folder))
            entries << folder;
    }
    environment.insert(u"PATH"_s, entries.join(u':'));
    return environment;
}

QCoro::Task<Environment> compute(Options options)
{
    Environment environment = Environment::systemEnvironment();

    QProcess shell;
    ChildProcess::prepare(shell);
    shell.setProgram(options.shell);
    shell.setArguments({u"-l"_s, u"-c"_s, command()});
    shell.setStandardErrorFile(QProcess::nullDevice());
    shell.setProcessChannelMode(QProcess::SeparateChannels);

    const std::optional<QString> failure = co_await ChildProcess::start(&shell);
    if (failure) {
        qCWarning(lcShell) << "The login shell" << options.shell << "did not start:" << *failure
                           << "- using the application's own environment";
    } else {
        // A broken start-up file must not hold everything that waits for the environment.
        const bool overran = co_await ChildProcess::finishedBy(&shell, QDeadlineTimer(options.timeLimit));
        // Parsed even after an overrun: a shell that printed both markers but has not ended still
        // counts. parse() gets a copy, which leaves `environment` intact for the fallback.
        if (auto parsed = parse(shell.readAllStandardOutput(), environment)) {
            environment = std::move(*parsed);
        } else {
            // The output is not shown: it holds the user's variables, keys among them.
            qCWarning(lcShell) << "The login shell" << options.shell
                               << (overran ? "outlived its time limit" : "printed no usable environment")
                               << "- using the application's own environment";
        }
    }
    co_return withSearchPath(std::move(environment), QDir::homePath());
}

} // namespace LoginEnvironment
