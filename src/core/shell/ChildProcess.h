#pragma once

#include "core/shell/ProcessEnd.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <sys/types.h>

class QProcess;

// What every child of the application shares: the null device as standard input, a
// session and process group of its own with no controlling terminal (so that a stop
// reaches whatever it started, and no prompt on a terminal can stop it), and one reading
// of its exit and its output.
namespace ChildProcess {

// Call before starting the process.
void prepare(QProcess& process);

// Starts the configured process and waits until it runs. Gives the system's description
// of the failure when it could not be started. `onStarted`, when given, hears the child's
// id as soon as it has one, possibly before a failure is known.
QCoro::Task<std::optional<QString>> start(QProcess* process, std::function<void(qint64)> onStarted = {});

// Waits, without a time limit, until a started process has exited.
QCoro::Task<> finished(QProcess* process);

// Waits until a started process has exited, killing its whole group once `deadline` has
// passed: true when it had to be killed.
QCoro::Task<bool> finishedBy(QProcess* process, QDeadlineTimer deadline);

// How a started process that has finished ended.
ProcessEnd end(const QProcess& process);

// UTF-8 with U+FFFD for every invalid sequence.
QString decode(QByteArrayView bytes);
// The same of bytes that arrived in pieces, joined.
QString decode(const QList<QByteArray>& pieces);

// Sends a signal to every process of the group led by `leader`; false when none is left.
bool signalGroup(pid_t leader, int signal);

} // namespace ChildProcess
