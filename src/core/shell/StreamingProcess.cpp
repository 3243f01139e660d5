#include "core/shell/StreamingProcess.h"

#include "core/shell/ChildGroups.h"
#include "core/shell/ChildProcess.h"
#include "core/shell/ShellLog.h"

#include <QProcess>

#include <deque>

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
    // Output read but not yet taken apart into lines, one entry per read.
    std::deque<QByteArray> unread;
    // The line under way, as the pieces it was read in: a long line is never joined or
    // moved here, so each read costs its own length only.
    StreamingProcess::Pieces pieces;
    qsizetype pending = 0; // bytes in `pieces`
    qsizetype maxLineBytes = 1 << 20;
    StreamingProcess::LongLine longLines = StreamingProcess::LongLine::Cut;
    bool dropping = false; // the rest of the line under way is skipped
    bool cutting = false;  // the line under way was cut already
    QByteArray stderrTail;
    StreamingProcess::LineHandler onLine;
    StreamingProcess::PiecesHandler onPieces;
    StreamingProcess::ExitHandler onExit;
    bool delivering = false;
    bool exitPending = false;
    pid_t stoppedGroup = 0; // the child's group, once it was told to stop

    void readOutput()
    {
        takeRead();
        deliverCompleteLines();
    }

    // What the last read brought, in a buffer of its size: a whole read may be kept as a
    // piece of a long line, and readAll() gives twice the room.
    void takeRead()
    {
        // Standard output is the process's read channel; standard error is read on its own.
        if (const qint64 available = process.bytesAvailable(); available > 0)
            unread.push_back(process.read(available));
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

    void takeLines()
    {
        while (!unread.empty()) {
            QByteArray bytes = std::move(unread.front());
            unread.pop_front();
            split(std::move(bytes));
        }
    }

    // Each byte of a read is searched once; a line within the read is handed on from it,
    // and what follows the read's last line feed is kept as it is.
    void split(QByteArray bytes)
    {
        qsizetype from = 0;
        for (qsizetype end; (end = bytes.indexOf('\n', from)) >= 0; from = end + 1) {
            if (pieces.isEmpty() && !dropping && end - from <= maxLineBytes) {
                handWhole(QByteArrayView(bytes).sliced(from, end - from));
                continue;
            }
            if (end > from)
                add(bytes.sliced(from, end - from));
            endLine();
        }
        if (from == 0)
            add(std::move(bytes));
        else if (from < bytes.size())
            add(bytes.sliced(from));
    }

    // A line that does not end is not kept whole past the limit, so memory stays bounded.
    void add(QByteArray piece)
    {
        if (dropping || piece.isEmpty())
            return;
        pending += piece.size();
        pieces.append(std::move(piece));
        if (pending <= maxLineBytes)
            return;
        if (longLines == StreamingProcess::LongLine::Drop) {
            tooLong(pending);
            pieces.clear();
            pending = 0;
            dropping = true;
            return;
        }
        if (!std::exchange(cutting, true))
            tooLong(pending);
        while (pending > maxLineBytes)
            hand(takeFront(pieceEnd()));
    }

    void endLine()
    {
        cutting = false;
        if (std::exchange(dropping, false))
            return;
        if (pending == 0)
            return;
        pending = 0;
        hand(std::exchange(pieces, {}));
    }

    // Where the first piece of at most `maxLineBytes` of the line under way ends: not
    // inside a UTF-8 sequence, so that each piece decodes.
    qsizetype pieceEnd() const
    {
        qsizetype cut = std::min(pending, maxLineBytes);
        if (cut == pending)
            return cut;
        while (cut > maxLineBytes - 3 && (uchar(byteAt(cut)) & 0xC0) == 0x80)
            --cut;
        return cut;
    }

    char byteAt(qsizetype at) const
    {
        for (const QByteArray& piece : pieces) {
            if (at < piece.size())
                return piece.at(at);
            at -= piece.size();
        }
        return 0;
    }

    // The first `count` bytes of the line under way, as pieces: whole reads move, only
    // the read the cut falls in is split.
    StreamingProcess::Pieces takeFront(qsizetype count)
    {
        StreamingProcess::Pieces front;
        pending -= count;
        while (count > 0) {
            QByteArray& first = pieces.first();
            if (first.size() <= count) {
                count -= first.size();
                front.append(std::move(first));
                pieces.removeFirst();
            } else {
                front.append(first.first(count));
                first = first.sliced(count);
                count = 0;
            }
        }
        return front;
    }

    void tooLong(qsizetype size)
    {
        qCWarning(lcShell) << "an output line of" << process.program() << "is longer than" << maxLineBytes
                           << "bytes (" << size << "so far); it is"
                           << (longLines == StreamingProcess::LongLine::Drop ? "skipped" : "cut");
    }

    void handWhole(QByteArrayView line)
    {
        if (line.isEmpty())
            return;
        if (onPieces)
            onPieces({line.toByteArray()});
        else if (onLine)
            onLine(ChildProcess::decode(line));
    }

    void hand(StreamingProcess::Pieces line)
    {
        if (line.isEmpty())
            return;
        if (onPieces)
            onPieces(std::move(line));
        else if (onLine)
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
        takeRead();
        delivering = true;
        takeLines();
        // The last line may lack its line feed.
        endLine();
        delivering = false;
        state = State::Done;
        if (onExit)
            onExit(ChildProcess::end(process), ChildProcess::decode(stderrTail));
        onLine = nullptr;
        onPieces = nullptr;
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
    return begin(std::move(onLine), {}, std::move(onExit));
}

QCoro::Task<std::optional<QString>> StreamingProcess::startUndecoded(PiecesHandler onLine, ExitHandler onExit)
{
    return begin({}, std::move(onLine), std::move(onExit));
}

qsizetype StreamingProcess::size(const Pieces& line)
{
    qsizetype bytes = 0;
    for (const QByteArray& piece : line)
        bytes += piece.size();
    return bytes;
}

QCoro::Task<std::optional<QString>> StreamingProcess::begin(LineHandler onLine, PiecesHandler onPieces,
                                                            ExitHandler onExit)
{
    // Only the runner is used after the first suspension: the handle may be gone by then.
    QPointer<Runner> runner = m_runner;
    if (!runner || runner->state != Runner::State::Idle)
        co_return u"The process was already started."_s;
    runner->state = Runner::State::Starting;
    runner->onLine = std::move(onLine);
    runner->onPieces = std::move(onPieces);
    runner->onExit = std::move(onExit);
    Runner* r = runner.data();
    QObject::connect(&r->process, &QProcess::readyReadStandardOutput, r, [r] { r->readOutput(); });
    QObject::connect(&r->process, &QProcess::readyReadStandardError, r, [r] { r->readError(); });
    QObject::connect(&r->process, &QProcess::finished, r, [r] { r->finished(); });

    const std::optional<QString> failure = co_await ChildProcess::start(&r->process);
    if (failure) {
        r->onLine = nullptr;
        r->onPieces = nullptr;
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
