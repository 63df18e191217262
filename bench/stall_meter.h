#pragma once

// The longest time the interface thread went without handling a 1 ms timer,
// and the most processor time it spent in such a gap (on a shared machine the
// wall time also holds the time the thread waited for a core). Gaps longer
// than `keepOverMs` are kept with their start, for a listing.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <vector>

inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct StallMeter {
    struct Gap {
        double startMs, wallMs, cpuMs;
    };
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    double lastCpu = 0;
    double worst = 0;
    double worstCpu = 0;
    double keepOverMs = 1e9;
    std::vector<Gap> gaps;
    StallMeter()
    {
        timer.setInterval(1);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
            const qint64 now = clock.nsecsElapsed();
            const double cpu = threadCpuMs();
            const double wall = (now - last) / 1e6;
            worst = std::max(worst, wall);
            worstCpu = std::max(worstCpu, cpu - lastCpu);
            if (wall > keepOverMs || cpu - lastCpu > keepOverMs)
                gaps.push_back({last / 1e6, wall, cpu - lastCpu});
            last = now;
            lastCpu = cpu;
        });
    }
    void start()
    {
        worst = 0;
        worstCpu = 0;
        gaps.clear();
        clock.start();
        last = 0;
        lastCpu = threadCpuMs();
        timer.start();
    }
    // Milliseconds since start().
    double now() const { return clock.nsecsElapsed() / 1e6; }
    double stop()
    {
        timer.stop();
        return worst;
    }
};
