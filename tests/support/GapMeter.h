#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

// How long the event loop of this thread was held up by work done on it while the meter
// ran: the most processor time the thread spent between two runs of a short timer. Time
// in which a loaded machine simply gave the thread no processor is not counted, so that a
// busy test runner cannot pass for a stalled loop; the wall-clock gap is kept beside it
// for the message.
//
// Beside the time, the fresh memory the thread touched (pages it used for the first time),
// which does not depend on the machine's speed: a turn that copies or decodes a large
// buffer shows as that buffer's size. Huge pages can make it smaller, never larger.
class GapMeter : public QObject {
public:
    // A shorter interval makes a busy loop's many short turns weigh less in longest().
    explicit GapMeter(int intervalMs = 5)
    {
        m_timer.setInterval(intervalMs);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_clock.start();
        m_cpu = threadMilliseconds();
        m_faults = m_firstFaults = threadFaults();
        m_timer.start();
    }

    // In milliseconds of this thread's processor time.
    qint64 longest() const { return qMax(m_longest, threadMilliseconds() - m_cpu); }
    // In milliseconds of wall-clock time, the timer's own interval included.
    qint64 longestWall() const { return qMax(m_longestWall, m_clock.elapsed()); }
    // In bytes: the most fresh memory the thread touched between two runs of the timer,
    // and in all since the meter started.
    qint64 mostFresh() const { return qMax(m_mostFaults, threadFaults() - m_faults) * pageSize(); }
    qint64 fresh() const { return (threadFaults() - m_firstFaults) * pageSize(); }

private:
    static qint64 threadMilliseconds()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    }

    static qint64 threadFaults()
    {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_minflt;
    }

    static qint64 pageSize() { return qint64(sysconf(_SC_PAGESIZE)); }

    void tick()
    {
        const qint64 cpu = threadMilliseconds();
        m_longest = qMax(m_longest, cpu - m_cpu);
        m_cpu = cpu;
        const qint64 faults = threadFaults();
        m_mostFaults = qMax(m_mostFaults, faults - m_faults);
        m_faults = faults;
        m_longestWall = qMax(m_longestWall, m_clock.restart());
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_cpu = 0;
    qint64 m_longest = 0;
    qint64 m_longestWall = 0;
    qint64 m_firstFaults = 0;
    qint64 m_faults = 0;
    qint64 m_mostFaults = 0;
};
