#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <functional>

// Waits that run a real event loop. QTest::qWait, qWaitFor and the QTRY_ macros handle
// what is pending once and then sleep for 10 ms; work that arrives as a chain of posted
// events, each posting the next (the web engine's side of a page load is such a chain),
// then moves one step per sleep. Here everything posted runs as it comes, and only the
// condition is looked at every few milliseconds.
namespace EventWait {

// What these waits end on (a page's load, a helper's answer) has no bound of its own: a web
// engine's first start took over 20 s on a loaded two-core machine. The default only ends a
// wait for something that never comes, and well within the test's own time limit.
inline constexpr int defaultTimeoutMs = 120000;

namespace detail {

// `hook` may connect something that calls `check` (a signal that should end the wait at
// once); the condition is also checked on a short timer.
inline bool run(const std::function<bool()>& done, int timeoutMs,
                const std::function<void(QEventLoop&, const std::function<void()>&)>& hook)
{
    if (done())
        return true;
    QEventLoop loop;
    const QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
    bool held = false;
    bool checking = false;
    // A condition may itself wait (ask a page and wait for the answer): no checks inside it.
    const std::function<void()> check = [&] {
        if (checking || held)
            return;
        checking = true;
        held = done();
        checking = false;
        if (held || deadline.hasExpired())
            loop.quit();
    };
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, check);
    if (hook)
        hook(loop, check);
    poll.start();
    loop.exec();
    // As qWait does: what was deleted later inside the loop goes now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return held;
}

} // namespace detail

// Runs the event loop until `done` holds or `timeoutMs` has passed; true when it holds.
inline bool until(const std::function<bool()>& done, int timeoutMs = defaultTimeoutMs)
{
    return detail::run(done, timeoutMs, {});
}

// The same, checking also each time `sender` emits `signal`, so that the wait ends at that
// emission and not up to a poll later (for waits that are timed).
template <typename Sender, typename Signal>
bool until(const Sender* sender, Signal signal, const std::function<bool()>& done, int timeoutMs = defaultTimeoutMs)
{
    return detail::run(done, timeoutMs, [&](QEventLoop& loop, const std::function<void()>& check) {
        QObject::connect(sender, signal, &loop, [check] { check(); });
    });
}

// Runs the event loop for `ms`: for waits that look for something not to happen.
inline void pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace EventWait
