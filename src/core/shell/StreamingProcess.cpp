#include "core/shell/StreamingProcess.h"

#include "core/shell/ChildGroups.h"
#include "core/shell/ChildProcess.h"
#include "core/shell/ShellLog.h"

#include <QProcess>

using namespace Qt::StringLiterals;

namespace StreamingProcessDetail {

constexpr qsizetype stderrLimit = 8000;

class Runner;
// Delivers the exit once nothing of the stopped child's group is left.
QCoro::Task<void> exitOnceGone(QPointer<Runner> runner, pid_t group);

// Owns the QProcess (destroying a running one would kill the child and block) and lives
// until the exit has been delivered, however long the handle lives.
class Runner : public QObject {
public:
    enum class State { Idle, Starting, Running, Done };

    State state = State::Idle;
    QProcess process;
    QByteArray buffer;
    qsizetype searched = 0; // leading bytes of `buffer` known to hold no line feed
    qsizetype maxLineBytes = 1 << 20;
    StreamingProcess::LongLine longLines = StreamingProcess::LongLine::Cut;
    bool dropping = false; // the rest of the line under way is skipped
    bool cutting = false;  // the line under way was cut already
    QByteArray stderrTail;
    StreamingProcess::LineHandler onLine;
    StreamingProcess::ExitHandler onExit;
    bool delivering = false;
    bool exitPending = false;
    pid_t stoppedGroup = 0; // the child's group, once it was told to stop

    void readOutput()
    {
        buffer += process.readAllStandardOutput();
        deliverCompleteLines();
    }

    void readError()
    {
        stderrTail += process.readAllStandardError();
        if (stderrTail.size() > stderrLimit)
            stderrTail = stderrTail.right(stderrLimit);
    }

    void deliverCompleteLines()
    {
        // A handler that spins an event loop must not see lines, or the exit, out of order:
        // the outer call delivers whatever arrives meanwhile, and then the exit.
        if (delivering)
            return;
        delivering = true;
        takeLines();
        delivering = false;
        if (exitPending)
            exited();
    }

    // Only bytes not searched before are searched, so a line arriving in many reads
    // costs its length once; and a line that does not end is not kept whole past the
    // limit, so the buffer stays bounded.
    void takeLines()
    {
        for (;;) {
            if (dropping) {
                const qsizetype found = buffer.indexOf('\n');
                if (found < 0) {
                    buffer.clear();
                    searched = 0;
                    return;
                }
                buffer.remove(0, found + 1);
                searched = 0;
                dropping = false;
                continue;
            }
            const qsizetype found = QByteArrayView(buffer).sliced(searched).lastIndexOf('\n');
            if (found >= 0) {
                const qsizetype end = searched + found;
                const QByteArray complete = buffer.left(end);
                buffer.remove(0, end + 1);
                searched = buffer.size();
                cutting = false;
                deliver(complete);
                continue;
            }
            searched = buffer.size();
            if (buffer.size() <= maxLineBytes)
                return;
            if (longLines == StreamingProcess::LongLine::Drop) {
                tooLong(buffer.size());
                dropping = true;
                continue;
            }
            const qsizetype cut = pieceEnd(buffer, 0);
            if (!std::exchange(cutting, true))
                tooLong(buffer.size());
            const QByteArray piece = buffer.left(cut);
            buffer.remove(0, cut);
            searched = buffer.size();
            hand(piece);
        }
    }

    // The end of the piece of at most `maxLineBytes` that starts at `from`: not inside
    // a UTF-8 sequence, so that each piece decodes.
    qsizetype pieceEnd(QByteArrayView text, qsizetype from) const
    {
        qsizetype cut = std::min(text.size(), from + maxLineBytes);
        if (cut == text.size())
            return cut;
        while (cut > from + maxLineBytes - 3 && (uchar(text.at(cut)) & 0xC0) == 0x80)
            --cut;
        return cut;
    }

    void tooLong(qsizetype size)
    {
        qCWarning(lcShell) << "an output line of" << process.program() << "is longer than" << maxLineBytes
                           << "bytes (" << size << "so far); it is"
                           << (longLines == StreamingProcess::LongLine::Drop ? "skipped" : "cut");
    }

    void deliver(const QByteArray& text)
    {
        for (const QByteArray& line : text.split('\n')) {
            if (line.size() <= maxLineBytes) {
                hand(line);
                continue;
            }
            tooLong(line.size());
            if (longLines == StreamingProcess::LongLine::Drop)
                continue;
            for (qsizetype from = 0; from < line.size();) {
                const qsizetype end = pieceEnd(line, from);
                hand(line.sliced(from, end - from));
                from = end;
            }
        }
    }

    void hand(const QByteArray& line)
    {
        if (!line.isEmpty() && onLine)
            onLine(ChildProcess::decode(line));
    }

    void finished()
    {
        // A stopped child's group can outlive it until the kill: what it started still
        // runs, and the run is over only once that has ended too. The wait is bounded by
        // the kill and so is never long; lines written meanwhile were never ours to read.
        if (stoppedGroup > 0 && ChildGroups::isAlive(stoppedGroup)) {
            exitOnceGone(QPointer<Runner>(this), stoppedGroup);
            return;
        }
        exited();
    }

    void exited()
    {
        if (delivering) {
            exitPending = true;
            return;
        }
        exitPending = false;
        readError();
        buffer += process.readAllStandardOutput();
        delivering = true;
        takeLines();
        // The last line may lack its line feed.
        if (!dropping)
            deliver(std::exchange(buffer, {}));
        delivering = false;
        state = State::Done;
        if (onExit)
            onExit(ChildProcess::end(process), ChildProcess::decode(stderrTail));
        onLine = nullptr;
        onExit = nullptr;
        deleteLater();
    }
};

QCoro::Task<void> exitOnceGone(QPointer<Runner> runner, pid_t group)
{
    QList<pid_t> groups{group};
    co_await ChildGroups::waitUntilGone(std::move(groups), ChildGroups::terminateDelayMs + ChildGroups::killDelayMs + 1000);
    if (runner)
        runner->exited();
}

} // namespace StreamingProcessDetail

using StreamingProcessDetail::Runner;

StreamingProcess::StreamingProcess(QString executable, QStringList args, QString cwd, Environment env)
    : m_runner(new Runner)
{
    QProcess& process = m_runner->process;
    ChildProcess::prepare(process);
    process.setProgram(executable);
    process.setArguments(args);
    process.setWorkingDirectory(cwd);
    process.setProcessEnvironment(env.toProcessEnvironment());
}

void StreamingProcess::setLineLimit(qsizetype maxBytes, LongLine handling)
{
    if (!m_runner)
        return;
    m_runner->maxLineBytes = std::max<qsizetype>(maxBytes, 4);
    m_runner->longLines = handling;
}

StreamingProcess::~StreamingProcess()
{
    // A child that was never started leaves nothing to wait for.
    if (m_runner && m_runner->state == Runner::State::Idle)
        delete m_runner.data();
}

QCoro::Task<std::optional<QString>> StreamingProcess::start(LineHandler onLine, ExitHandler onExit)
{
    // Only the runner is used after the first suspension: the handle may be gone by then.
    QPointer<Runner> runner = m_runner;
    if (!runner || runner->state != Runner::State::Idle)
        co_return u"The process was already started."_s;
    runner->state = Runner::State::Starting;
    runner->onLine = std::move(onLine);
    runner->onExit = std::move(onExit);
    Runner* r = runner.data();
    QObject::connect(&r->process, &QProcess::readyReadStandardOutput, r, [r] { r->readOutput(); });
    QObject::connect(&r->process, &QProcess::readyReadStandardError, r, [r] { r->readError(); });
    QObject::connect(&r->process, &QProcess::finished, r, [r] { r->finished(); });

    const std::optional<QString> failure = co_await ChildProcess::start(&r->process);
    if (failure) {
        r->onLine = nullptr;
        r->onExit = nullptr;
        r->state = Runner::State::Done;
        r->deleteLater();
        co_return failure;
    }
    if (r->state == Runner::State::Starting)
        r->state = Runner::State::Running;
    co_return std::nullopt;
}

void StreamingProcess::stop()
{
    Runner* runner = m_runner.data();
    if (!runner || runner->state == Runner::State::Idle || runner->state == Runner::State::Done)
        return;
    // The group id stays reserved while any member lives, so the delayed terminate cannot
    // reach an unrelated process: it goes to whatever the child left running (a server a
    // shell started survives the shell's own interrupt), and to nobody once all are gone.
    const pid_t group = pid_t(runner->process.processId());
    if (group <= 0)
        return;
    runner->stoppedGroup = group;
    ChildGroups::stop(group);
}

bool StreamingProcess::isRunning() const
{
    return m_runner && (m_runner->state == Runner::State::Starting || m_runner->state == Runner::State::Running);
}

qint64 StreamingProcess::processId() const { return isRunning() ? m_runner->process.processId() : 0; }
