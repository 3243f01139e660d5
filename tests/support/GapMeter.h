#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <time.h>

// How long the event loop of this thread was held up by work done on it while the meter
// ran: the most processor time the thread spent between two runs of a short timer. Time
// in which a loaded machine simply gave the thread no processor is not counted, so that a
// busy test runner cannot pass for a stalled loop; the wall-clock gap is kept beside it
// for the message.
class GapMeter : public QObject {
public:
    GapMeter()
    {
        m_timer.setInterval(5);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_clock.start();
        m_cpu = threadMilliseconds();
        m_timer.start();
    }

    // In milliseconds of this thread's processor time.
    qint64 longest() const { return qMax(m_longest, threadMilliseconds() - m_cpu); }
    // In milliseconds of wall-clock time, the timer's own interval included.
    qint64 longestWall() const { return qMax(m_longestWall, m_clock.elapsed()); }

private:
    static qint64 threadMilliseconds()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    }

    void tick()
    {
        const qint64 cpu = threadMilliseconds();
        m_longest = qMax(m_longest, cpu - m_cpu);
        m_cpu = cpu;
        m_longestWall = qMax(m_longestWall, m_clock.restart());
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_cpu = 0;
    qint64 m_longest = 0;
    qint64 m_longestWall = 0;
};
