#include "core/shell/ChildProcess.h"

#include "core/shell/ChildGroups.h"

#include <QCoroProcess>
#include <QCoroSignal>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <unistd.h>

namespace ChildProcess {

void prepare(QProcess& process)
{
    process.setStandardInputFile(QProcess::nullDevice());
    // A session of its own, not only a group: in a group of the terminal the application
    // was started from, a child that asks /dev/tty for a password would be stopped for good.
    // Without a controlling terminal such a prompt fails at once instead.
    process.setChildProcessModifier([] { ::setsid(); });
}

QCoro::Task<std::optional<QString>> start(QProcess* process, std::function<void(qint64)> onStarted)
{
    process->start();
    // The child exists as soon as it has an id, before it is reported running: a stop or
    // the quit in between must reach it too.
    qint64 id = process->processId();
    if (id > 0) {
        ChildGroups::add(pid_t(id));
        if (onStarted)
            onStarted(id);
    }
    // Both outcomes of a start change the state (QCoro's waitForStarted misses a failure).
    while (process->state() == QProcess::Starting)
        co_await qCoro(process, &QProcess::stateChanged);
    if (process->state() == QProcess::NotRunning && process->error() == QProcess::FailedToStart)
        co_return process->errorString();
    if (id <= 0 && (id = process->processId()) > 0) {
        ChildGroups::add(pid_t(id));
        if (onStarted)
            onStarted(id);
    }
    co_return std::nullopt;
}

QCoro::Task<> finished(QProcess* process)
{
    // Awaiting the signal itself has no time limit and cannot miss an exit that happened
    // before this point: the state is checked first, on the same thread that emits it.
    if (process->state() != QProcess::NotRunning)
        co_await qCoro(process, &QProcess::finished);
}

QCoro::Task<bool> finishedBy(QProcess* process, QDeadlineTimer deadline)
{
    if (process->state() == QProcess::NotRunning)
        co_return false;
    QTimer limit;
    limit.setSingleShot(true);
    bool killed = false;
    if (!deadline.isForever()) {
        const pid_t leader = pid_t(process->processId());
        QObject::connect(&limit, &QTimer::timeout, process, [leader, &killed] {
            killed = true;
            signalGroup(leader, SIGKILL);
        });
        limit.start(std::max<qint64>(0, deadline.remainingTime()));
    }
    co_await finished(process);
    co_return killed;
}

ProcessEnd end(const QProcess& process)
{
    // For a crash, Qt reports the terminating signal's number as the exit code.
    if (process.exitStatus() == QProcess::CrashExit)
        return ProcessEnd::killed(process.exitCode());
    return ProcessEnd::exited(process.exitCode());
}

QString decode(QByteArrayView bytes) { return QString::fromUtf8(bytes); }

QString decode(const QList<QByteArray>& pieces)
{
    if (pieces.size() == 1)
        return decode(pieces.first());
    QByteArray joined;
    qsizetype size = 0;
    for (const QByteArray& piece : pieces)
        size += piece.size();
    joined.reserve(size);
    for (const QByteArray& piece : pieces)
        joined.append(piece);
    return decode(joined);
}

bool signalGroup(pid_t leader, int signal)
{
    if (leader <= 0)
        return false;
    return ::kill(-leader, signal) == 0;
}

} // namespace ChildProcess
