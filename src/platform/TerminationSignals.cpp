/*
 * Turns termination signals into a Qt signal through a socket pair. The handler may do very little
 * safely, so it only writes the signal's number as one byte; a notifier on the other end has
 * drain() emit it from the event loop. The first call of instance() sets this up.
 */
#include "platform/TerminationSignals.h"

#include "platform/PlatformLog.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};

void onSignal(int signal)
{
    // The interrupted code may be about to read errno, which write() can change.
    const int saved = errno;
    const char byte = char(signal);
    // A full pipe already holds a request to leave.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[0], &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals& TerminationSignals::instance()
{
    static TerminationSignals* watcher = new TerminationSignals;
    return *watcher;
}

TerminationSignals::TerminationSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) {
        qCWarning(lcPlatform) << "no pipe for termination signals:" << strerror(errno);
        // Without the pair no handler is installed, so the signals keep their previous effect.
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::drain);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        if (::sigaction(signal, &action, nullptr) != 0)
            qCWarning(lcPlatform) << "cannot catch signal" << signal << ":" << strerror(errno);
    }
}

void TerminationSignals::drain()
{
    char bytes[16];
    ssize_t count;
    // Both ends are non-blocking, so this stops once the pair is empty; byte 15 is emitted as 15,
    // SIGTERM.
    while ((count = ::read(g_pipe[1], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            emit received(int(bytes[i]));
    }
}
