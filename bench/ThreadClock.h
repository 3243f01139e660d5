#pragma once

#include <sys/resource.h>
#include <time.h>

// What the calling thread alone has used: its processor time and the fresh pages it touched,
// so that a figure of the GUI thread is not blurred by the workers beside it.
namespace ThreadClock {

inline double ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

inline long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

} // namespace ThreadClock
