#include "core/terminal/ShellEnd.h"

#include "core/shell/ShellLog.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A group id stays taken while any process is in it, so a signal to a group that answers
// cannot reach anyone else's processes.
bool groupAlive(pid_t leader) { return ::kill(-leader, 0) == 0 || errno != ESRCH; }

} // namespace

ShellEnd* ShellEnd::watch(pid_t pid, std::function<void(int)> onReaped)
{
    return new ShellEnd(pid, std::move(onReaped));
}

ShellEnd::ShellEnd(pid_t pid, std::function<void(int)> onReaped)
    : QObject(QCoreApplication::instance())
    , m_pid(pid)
    , m_onReaped(std::move(onReaped))
{
    // A pidfd becomes readable when the child ends; older kernels are polled.
    m_pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (m_pidfd >= 0) {
        m_exitNotifier = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
        connect(m_exitNotifier, &QSocketNotifier::activated, this, &ShellEnd::tryReap);
    } else {
        m_poll = new QTimer(this);
        m_poll->setInterval(100);
        connect(m_poll, &QTimer::timeout, this, &ShellEnd::tryReap);
        m_poll->start();
    }
}

ShellEnd::~ShellEnd()
{
    if (m_pidfd >= 0)
        ::close(m_pidfd);
}

void ShellEnd::hangUp()
{
    if (!m_reaped || groupAlive(m_pid)) {
        ::kill(-m_pid, SIGHUP);
        ::kill(-m_pid, SIGCONT);
    }
    if (m_killPending)
        return;
    m_killPending = true;
    QTimer::singleShot(killDelayMs, this, &ShellEnd::killGroup);
}

void ShellEnd::killGroup()
{
    m_killPending = false;
    // Unreaped, the leader's pid cannot have been reused; reaped, the group id is ours only
    // while some process of it remains.
    if (!m_reaped || groupAlive(m_pid)) {
        if (::kill(-m_pid, SIGKILL) == 0)
            qCWarning(lcShell) << "A terminal's shell outlived its hang-up and was killed:" << m_pid;
    }
    tryReap();
    finishIfDone();
}

void ShellEnd::tryReap()
{
    if (m_reaped)
        return;
    int status = 0;
    const pid_t result = ::waitpid(m_pid, &status, WNOHANG);
    if (result == 0)
        return;
    if (result < 0) {
        // Someone else reaped it (or it never was ours): nothing more will come.
        qCWarning(lcShell) << "Cannot wait for a terminal's shell:" << std::strerror(errno);
        status = 0;
    }
    m_reaped = true;
    if (m_exitNotifier)
        m_exitNotifier->setEnabled(false);
    if (m_poll)
        m_poll->stop();
    if (auto callback = std::exchange(m_onReaped, nullptr))
        callback(status);
    finishIfDone();
}

void ShellEnd::finishIfDone()
{
    if (m_reaped && !m_killPending)
        deleteLater();
}
