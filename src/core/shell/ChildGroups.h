#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>

#include <sys/types.h>

// The process groups of the application's children. Each child leads a session and a
// group of its own, and the group counts as ours until every process in it has ended,
// however long its leader lived: a shell's "cmd &" stays in the shell's group after the
// shell exits, and must not outlive the application.
namespace ChildGroups {

// Between an interrupt and the terminate that follows it.
constexpr int terminateDelayMs = 3000;
// Between a terminate and the kill of whatever ignored it.
constexpr int killDelayMs = 3000;

// Called by every child's start.
void add(pid_t leader);

// The groups of ours that still have a process in them.
QList<pid_t> alive();

// Interrupts the group led by `leader` now, terminates whatever of it still runs three
// seconds later, and kills what is left killDelayMs after that (timers of this process).
void stop(pid_t leader);

// True while a process of the group led by `leader` still runs (one that has ended and
// waits for its reaper does not count).
bool isAlive(pid_t leader);

// Terminates every group of ours still alive, and every process that carries a mark of
// ours, `delayMs` from now, and kills what is left of them killDelayMs after that, from a
// small process of its own, so that it happens even when this process has ended by then.
// For the quit.
void terminateLater(int delayMs);

// The name of the environment variable that marks a child's processes.
inline constexpr char markName[] = "QUILLMERE_CHILD_MARK";

// A new value for markName, unique to one child. Every process that inherits it counts as
// that child's, also one that left the child's session and group (setsid) or outlived it;
// one that clears its environment does not. The quit's terminate reaches them all.
QByteArray newMark();

// Interrupts now, terminates three seconds later and kills three seconds after that, as
// stop() does, every process that carries `mark` and is not in the group led by `leader`
// (which stop() reaches).
void stopMarked(const QByteArray& mark, pid_t leader);

// Whether a process that carries `mark` still runs.
bool isMarkAlive(const QByteArray& mark);

// Waits until none of `leaders`' groups has a process left, or `timeoutMs` has passed.
// True when all are gone. GUI thread: the event loop runs meanwhile.
QCoro::Task<bool> waitUntilGone(QList<pid_t> leaders, int timeoutMs);

} // namespace ChildGroups
