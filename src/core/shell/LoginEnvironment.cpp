#include "core/shell/LoginEnvironment.h"

#include "core/shell/ChildProcess.h"

#include <QDir>
#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringDecoder>
#include <QTimer>

#include <csignal>
#include <memory>
#include <pwd.h>
#include <unistd.h>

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

std::optional<QFuture<Environment>>& shared()
{
    static std::optional<QFuture<Environment>> future;
    return future;
}

QCoro::Task<> fulfil(std::shared_ptr<QPromise<Environment>> promise, Options options)
{
    Environment environment;
    try {
        environment = co_await compute(options);
    } catch (...) {
        environment = withSearchPath(processEnvironment(), QDir::homePath());
    }
    promise->addResult(environment);
    promise->finish();
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isAbsolute() && info.isFile() && info.isExecutable();
}

} // namespace

QString loginShell()
{
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_shell) {
        const QString shell = QFile::decodeName(entry->pw_shell);
        if (isExecutableFile(shell))
            return shell;
    }
    const QString fromEnvironment = qEnvironmentVariable("SHELL");
    if (isExecutableFile(fromEnvironment))
        return fromEnvironment;
    return QStringLiteral("/bin/sh");
}

Options defaultOptions() { return {loginShell(), std::chrono::seconds(10)}; }

Options options() { return configured().value_or(defaultOptions()); }

void setOptions(Options value) { configured() = std::move(value); }

QCoro::Task<Environment> current()
{
    if (!shared()) {
        auto promise = std::make_shared<QPromise<Environment>>();
        promise->start();
        shared() = promise->future();
        fulfil(promise, options());
    }
    const QFuture<Environment> future = *shared();
    co_return co_await future;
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
    return QStringLiteral("printf '%s%s\\0' __QUILLMERE_ENV_ BEGIN__; env -0; "
                          "printf '%s%s\\0' __QUILLMERE_ENV_ END__");
}

std::optional<Environment> parse(const QByteArray& output, Environment base)
{
    const int begin = output.indexOf(beginMarker + '\0');
    if (begin < 0)
        return std::nullopt;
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
        const qsizetype split = entry.indexOf(u'=');
        base.insert(entry.left(split), entry.mid(split + 1));
    }
}

Environment withSearchPath(Environment environment, const QString& home)
{
    QStringList entries = environment.value(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"))
                              .split(u':', Qt::SkipEmptyParts);
    const QStringList additions{home + QStringLiteral("/.local/bin"), home + QStringLiteral("/.claude/local"),
                                QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin")};
    for (const QString& folder : additions) {
        if (!entries.contains(folder))
            entries << folder;
    }
    environment.insert(QStringLiteral("PATH"), entries.join(u':'));
    return environment;
}

Environment processEnvironment()
{
    Environment result;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString& name : system.keys())
        result.insert(name, system.value(name));
    return result;
}

QCoro::Task<Environment> compute(Options options)
{
    Environment environment = processEnvironment();

    QProcess shell;
    ChildProcess::prepare(shell);
    shell.setProgram(options.shell);
    shell.setArguments({QStringLiteral("-l"), QStringLiteral("-c"), command()});
    shell.setStandardErrorFile(QProcess::nullDevice());
    shell.setProcessChannelMode(QProcess::SeparateChannels);

    const std::optional<QString> failure = co_await ChildProcess::start(&shell);
    if (!failure) {
        // A broken start-up file must not hold everything that waits for the environment.
        QTimer limit;
        limit.setSingleShot(true);
        const pid_t leader = pid_t(shell.processId());
        QObject::connect(&limit, &QTimer::timeout, &shell, [leader] {
            ChildProcess::signalGroup(leader, SIGKILL);
        });
        limit.start(options.timeLimit);
        co_await ChildProcess::finished(&shell);
        limit.stop();
        if (auto parsed = parse(shell.readAllStandardOutput(), environment))
            environment = std::move(*parsed);
    }
    co_return withSearchPath(std::move(environment), QDir::homePath());
}

} // namespace LoginEnvironment
