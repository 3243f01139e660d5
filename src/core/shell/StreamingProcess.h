#pragma once

#include "core/shell/ProcessEnd.h"
#include "platform/Environment.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace StreamingProcessDetail {
class Runner;
}

// One long-running child program whose standard output arrives line by line on the GUI
// thread while it runs, followed by how it ended and the end of its standard error.
// The child gets the null device as standard input and a process group of its own.
//
// The handle can be dropped at any time without stopping the child: its remaining lines
// and its exit are still delivered, and the internal runner deletes itself afterwards.
class StreamingProcess {
public:
    using LineHandler = std::function<void(const QString& line)>;
    // How the child ended (it exited or a signal killed it), and the last 8000 bytes of
    // standard error.
    using ExitHandler = std::function<void(const ProcessEnd& end, const QString& stderrTail)>;
    // A line's bytes, undecoded, as the pieces they were read in (in order, never empty):
    // joined, they are the line without its line feed.
    using Pieces = QList<QByteArray>;
    using PiecesHandler = std::function<void(Pieces line)>;

    // `executable` is the program's full path; `env` the child's whole environment.
    StreamingProcess(QString executable, QStringList args, QString cwd, Environment env);
    ~StreamingProcess();
    StreamingProcess(const StreamingProcess&) = delete;
    StreamingProcess& operator=(const StreamingProcess&) = delete;

    // What becomes of an output line longer than the limit (1 MiB unless set): `Cut`, it
    // arrives in pieces of at most the limit; `Drop`, for output read as one record per
    // line, where a piece would not parse, it is skipped whole. Either way memory stays
    // bounded by the limit. Call before start().
    enum class LongLine { Cut, Drop };
    void setLineLimit(qsizetype maxBytes, LongLine handling);

    // Starts the child. `onLine` gets every non-empty line in output order (a carriage
    // return before the line feed is kept), long ones as set above. `onExit` comes once,
    // after the last line.
    // Gives the system's description of the failure when the child could not be started;
    // then neither handler is ever called. Call at most once.
    QCoro::Task<std::optional<QString>> start(LineHandler onLine, ExitHandler onExit);
    // As start(), but each line arrives undecoded, in the pieces it was read in. Nothing of
    // a line is copied or decoded here, so a receiver that joins and decodes a long one on
    // another thread keeps this thread's work per read bounded by the read, whatever the
    // line's length.
    QCoro::Task<std::optional<QString>> startUndecoded(PiecesHandler onLine, ExitHandler onExit);

    // The number of bytes of a line's pieces.
    static qsizetype size(const Pieces& line);

    // Interrupts the child's process group now, terminates it three seconds later and kills
    // it three seconds after that if anything of it still runs. The exit then comes once
    // the whole group has ended, not only the child. Does nothing once the exit came.
    void stop();

    // True from start until the exit has been delivered.
    bool isRunning() const;

    // The child's process id while it runs, else 0.
    qint64 processId() const;

private:
    QCoro::Task<std::optional<QString>> begin(LineHandler onLine, PiecesHandler onPieces, ExitHandler onExit);

    QPointer<StreamingProcessDetail::Runner> m_runner;
};
