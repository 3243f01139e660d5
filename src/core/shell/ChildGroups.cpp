#include "core/shell/ChildGroups.h"

#include "core/shell/ShellLog.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <sys/wait.h>

using namespace Qt::StringLiterals;

namespace ChildGroups {

namespace {

QMutex g_mutex;
QSet<pid_t> g_groups;
// Reapers started by terminateLater, collected once they have ended.
QList<pid_t> g_reapers;

// A group id stays taken while any process is in it, so a signal to a group that
// answers cannot reach anyone else's processes.
bool hasProcesses(pid_t leader) { return ::kill(-leader, 0) == 0 || errno != ESRCH; }

void pruneLocked()
{
    for (auto it = g_groups.begin(); it != g_groups.end();) {
        if (hasProcesses(*it))
            ++it;
        else
            it = g_groups.erase(it);
    }
}

// Marks handed out, for the quit.
QSet<QByteArray> g_marks;

// Calls `visit` with a descriptor of each process that carries one of `marks` in its
// environment, its process group and the mark. The descriptor is taken before the environment is
// read, so that a signal through it cannot reach a process that took a freed id meanwhile.
// A process that has ended shows an empty environment.
template<typename Visit>
void forMarked(const QSet<QByteArray>& marks, Visit visit)
{
    if (marks.isEmpty())
        return;
    const QByteArray prefix = QByteArray(markName) + '=';
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number || pid <= 0 || pid == ::getpid())
            continue;
        const int handle = int(::syscall(SYS_pidfd_open, pid, 0));
        if (handle < 0)
            continue;
        QFile environment(u"/proc/"_s + entry + u"/environ"_s);
        QByteArray mark;
        if (environment.open(QIODevice::ReadOnly)) {
            for (const QByteArray& variable : environment.readAll().split('\0')) {
                if (variable.startsWith(prefix) && marks.contains(variable.mid(prefix.size()))) {
                    mark = variable.mid(prefix.size());
                    break;
                }
            }
        }
        if (!mark.isEmpty())
            visit(handle, ::getpgid(pid), mark);
        ::close(handle);
    }
}

void signalMarked(const QByteArray& mark, pid_t leader, int signal)
{
    forMarked({mark}, [&](int handle, pid_t group, const QByteArray&) {
        if (group != leader)
            ::syscall(SYS_pidfd_send_signal, handle, signal, nullptr, 0);
    });
}

void reapEndedReapers()
{
    g_reapers.removeIf([](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

} // namespace

void add(pid_t leader)
{
    if (leader <= 0)
        return;
    const QMutexLocker lock(&g_mutex);
    pruneLocked();
    g_groups.insert(leader);
}

QList<pid_t> alive()
{
    const QMutexLocker lock(&g_mutex);
    pruneLocked();
    return g_groups.values();
}

void stop(pid_t leader)
{
    if (leader <= 0)
        return;
    ::kill(-leader, SIGINT);
    // Goes to whatever the child left running (a shell's "cmd &" ignores the interrupt),
    // and to nobody once all of it is gone. A server that traps the terminate too would
    // otherwise run on until the application quits.
    QTimer::singleShot(terminateDelayMs, QCoreApplication::instance(), [leader] {
        if (!hasProcesses(leader))
            return;
        ::kill(-leader, SIGTERM);
        QTimer::singleShot(killDelayMs, QCoreApplication::instance(), [leader] {
            if (hasProcesses(leader))
                ::kill(-leader, SIGKILL);
        });
    });
}

QByteArray newMark()
{
    const QByteArray mark = QUuid::createUuid().toByteArray(QUuid::Id128);
    const QMutexLocker lock(&g_mutex);
    g_marks.insert(mark);
    return mark;
}

void stopMarked(const QByteArray& mark, pid_t leader)
{
    signalMarked(mark, leader, SIGINT);
    QTimer::singleShot(terminateDelayMs, QCoreApplication::instance(), [mark, leader] {
        signalMarked(mark, leader, SIGTERM);
        QTimer::singleShot(killDelayMs, QCoreApplication::instance(),
                           [mark, leader] { signalMarked(mark, leader, SIGKILL); });
    });
}

bool isMarkAlive(const QByteArray& mark)
{
    bool alive = false;
    forMarked({mark}, [&](int, pid_t, const QByteArray&) { alive = true; });
    return alive;
}

bool isAlive(pid_t leader)
{
    if (leader <= 0 || !hasProcesses(leader))
        return false;
    // A zombie still answers a signal until its reaper collects it, which an orphan's
    // reaper may take seconds to do; it has ended all the same.
    const QDir proc(u"/proc"_s);
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (entries.isEmpty())
        return true;
    for (const QString& entry : entries) {
        if (entry.isEmpty() || !entry.front().isDigit())
            continue;
        QFile stat(u"/proc/"_s + entry + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // "pid (name) state ppid pgrp ...": the name may hold anything, spaces and ")" too.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields.at(2).toLong() == leader && fields.at(0) != "Z")
            return true;
    }
    return false;
}

void terminateLater(int delayMs)
{
    const QList<pid_t> groups = alive();
    const QMutexLocker lock(&g_mutex);
    reapEndedReapers();
    QSet<QByteArray> marks;
    forMarked(g_marks, [&](int, pid_t, const QByteArray& mark) { marks.insert(mark); });
    // Those of children that are gone for good are forgotten.
    g_marks = marks;
    if (groups.isEmpty() && marks.isEmpty())
        return;

    // Only numbers of our own go into the script. A child that ignores the terminate (a
    // script's "trap '' TERM") would outlive the application: the kill follows. The shell's
    // kill goes on past groups that have ended meanwhile.
    QByteArray targets;
    QByteArray groupList = " ";
    for (const pid_t leader : groups) {
        targets += " -" + QByteArray::number(leader);
        groupList += QByteArray::number(leader) + ' ';
    }
    // Marked processes are found again at each signal, by their environment; those in one of
    // the groups get the group's signal only.
    QByteArray patterns;
    for (const QByteArray& mark : std::as_const(marks))
        patterns += " -e " + QByteArray(markName) + '=' + mark;
    const QByteArray marked = patterns.isEmpty()
        ? QByteArray(":")
        : "for e in /proc/[0-9]*/environ; do grep -qszxF" + patterns
            + " \"$e\" || continue; d=${e%/environ}; read -r s < \"$d/stat\" || continue; set -- ${s##*) };"
              " case \"" + groupList + "\" in *\" $3 \"*) continue;; esac; kill -$signal \"${d#/proc/}\"; done";
    const QByteArray groupKill = targets.isEmpty() ? QByteArray(":") : "kill -$signal" + targets;
    const auto seconds = [](int ms) { return QByteArray::number(ms / 1000.0, 'f', 3); };
    QByteArray script = "end() { " + groupKill + "; " + marked + "; }; sleep " + seconds(delayMs)
        + "; signal=TERM; end; sleep " + seconds(killDelayMs) + "; signal=KILL; end";
    QByteArray shell = "/bin/sh";
    QByteArray dashC = "-c";
    char* argv[] = {shell.data(), dashC.data(), script.data(), nullptr};
    QByteArray path = "PATH=/usr/bin:/bin";
    char* envp[] = {path.data(), nullptr};

    // A session of its own, no descriptor of ours (the data folder's lock among them) and
    // no folder held busy: nothing ties it to the application that is about to end.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawn_file_actions_addchdir_np(&actions, "/");
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);

    pid_t reaper = 0;
    const int error = ::posix_spawn(&reaper, "/bin/sh", &actions, &attributes, argv, envp);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        qCWarning(lcShell) << "Children may outlive the application: cannot start the terminate:"
                           << std::strerror(error);
        return;
    }
    g_reapers.append(reaper);
}

QCoro::Task<bool> waitUntilGone(QList<pid_t> leaders, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        leaders.removeIf([](pid_t leader) { return !isAlive(leader); });
        if (leaders.isEmpty())
            co_return true;
        if (deadline.hasExpired())
            co_return false;
        // Polled: a group has no handle to wait on, and its leader's exit is reaped by the
        // event loop, which must run meanwhile.
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    }
}

} // namespace ChildGroups
