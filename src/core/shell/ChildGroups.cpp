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

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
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
    if (groups.isEmpty())
        return;

    // Only numbers of our own go into the script. A child that ignores the terminate (a
    // script's "trap '' TERM") would outlive the application: the kill follows. The shell's
    // kill goes on past groups that have ended meanwhile.
    QByteArray targets;
    for (const pid_t leader : groups)
        targets += " -" + QByteArray::number(leader);
    const auto seconds = [](int ms) { return QByteArray::number(ms / 1000.0, 'f', 3); };
    QByteArray script = "sleep " + seconds(delayMs) + "; kill -TERM" + targets
        + "; sleep " + seconds(killDelayMs) + "; kill -KILL" + targets;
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
