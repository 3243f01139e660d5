#pragma once

#include <QObject>

#include <functional>
#include <sys/types.h>

class QSocketNotifier;
class QTimer;

// Waits for one child that leads its own process group, reaps it (that pid only: other
// children belong to their own owners), and ends the group when asked. It belongs to the
// application object, not to whoever started the child, so a hang-up still ends in a kill
// and a reap after the terminal that asked for it is gone. It deletes itself once the
// child is reaped and nothing of the hang-up is pending.
class ShellEnd : public QObject {
    Q_OBJECT
public:
    // Seconds between the hang-up and the kill: interactive shells ignore SIGTERM, and a
    // program that traps SIGHUP gets this long to leave.
    static constexpr int killDelayMs = 2000;

    // Starts watching `pid`; `onReaped` hears its wait status once, unless cancelled.
    static ShellEnd* watch(pid_t pid, std::function<void(int status)> onReaped);

    // Sends SIGHUP (and SIGCONT, for a stopped job) to the group, and SIGKILL to whatever
    // of it is left after killDelayMs. Returns at once.
    void hangUp();
    // The owner no longer listens.
    void cancelCallback() { m_onReaped = nullptr; }

    pid_t pid() const { return m_pid; }
    bool reaped() const { return m_reaped; }

private:
    ShellEnd(pid_t pid, std::function<void(int)> onReaped);
    ~ShellEnd() override;
    void tryReap();
    void killGroup();
    void finishIfDone();

    pid_t m_pid;
    std::function<void(int)> m_onReaped;
    int m_pidfd = -1;
    QSocketNotifier* m_exitNotifier = nullptr;
    QTimer* m_poll = nullptr;
    bool m_reaped = false;
    bool m_killPending = false;
};
