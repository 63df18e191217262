#pragma once

// A thread's loop that sleeps 1 ms at a time on one processor (or where it
// runs, for -1) until `stop`, and calls `overslept(from, to)` in monotonic
// milliseconds whenever it woke over 2 ms late: the machine stood still.
#include <atomic>
#include <ctime>
#include <pthread.h>
#include <sched.h>

inline double monotonicMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

template <class Overslept> void sleepOneMsAtATime(int cpu, const std::atomic_bool& stop, Overslept overslept)
{
    if (cpu >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    }
    const timespec ms{0, 1000000};
    double last = monotonicMs();
    while (!stop) {
        nanosleep(&ms, nullptr);
        const double now = monotonicMs();
        if (now - last > 3)
            overslept(last + 1, now);
        last = now;
    }
}
