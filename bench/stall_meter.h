#pragma once

// The longest time the interface thread went without handling a 1 ms timer,
// and the most processor time it spent in such a gap (on a shared machine the
// wall time also holds the time the thread waited for a core). Gaps longer
// than `keepOverMs` are kept with their start, for a listing.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

#include "still_sleeper.h"

inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The anchor for a stall: a plain thread that sleeps 1 ms at a time on a
// processor the application is not pinned to (the first one, or
// BENCH_STILL_CPU; keep the stand-in off it). When it oversleeps too, the
// whole machine stood still (a virtual machine's processors taken away for a
// while), not the application.
class MachinePauses {
public:
    MachinePauses()
    {
        cpu_set_t mine;
        CPU_ZERO(&mine);
        if (qEnvironmentVariableIsSet("BENCH_STILL_CPU")) {
            _cpu = qEnvironmentVariableIntValue("BENCH_STILL_CPU");
        } else if (sched_getaffinity(0, sizeof mine, &mine) == 0) {
            const int n = int(std::thread::hardware_concurrency());
            for (int c = 0; c < n && _cpu < 0; ++c)
                if (!CPU_ISSET(c, &mine))
                    _cpu = c;
        }
        _thread = std::thread([this] {
            sleepOneMsAtATime(_cpu, _stop, [this](double from, double to) {
                const std::lock_guard lock(_mutex);
                _pauses.push_back({from, to});
            });
        });
    }
    ~MachinePauses()
    {
        _stop = true;
        _thread.join();
    }
    // The processor the sleeper runs on, or -1 when it shares the application's.
    int cpu() const { return _cpu; }
    // How much of [from, to] (monotonic ms) the sleeper was held up too.
    double overlapMs(double from, double to) const
    {
        const std::lock_guard lock(_mutex);
        double sum = 0;
        for (const auto& [a, b] : _pauses)
            sum += std::max(0.0, std::min(b, to) - std::max(a, from));
        return sum;
    }

private:
    int _cpu = -1;
    std::atomic_bool _stop{false};
    mutable std::mutex _mutex;
    std::vector<std::pair<double, double>> _pauses;
    std::thread _thread;
};

struct StallMeter {
    struct Gap {
        double startMs, wallMs, cpuMs, monotonicStartMs;
    };
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    double lastCpu = 0;
    double worst = 0;
    double worstCpu = 0;
    double keepOverMs = 1e9;
    std::vector<Gap> gaps;
    // Gaps over 4 ms, for the part of each the machine did not stand still.
    std::vector<Gap> longGaps;
    double worstShort = 0;
    double worstShortCpu = 0;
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
            const Gap gap{last / 1e6, wall, cpu - lastCpu, monotonicMs() - wall};
            if (wall > keepOverMs || cpu - lastCpu > keepOverMs)
                gaps.push_back(gap);
            if (wall > 4 || cpu - lastCpu > 4)
                longGaps.push_back(gap);
            else {
                worstShort = std::max(worstShort, wall);
                worstShortCpu = std::max(worstShortCpu, cpu - lastCpu);
            }
            last = now;
            lastCpu = cpu;
        });
    }
    void start()
    {
        worst = 0;
        worstCpu = 0;
        gaps.clear();
        longGaps.clear();
        worstShort = 0;
        worstShortCpu = 0;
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
    // How long the machine stood still within a gap.
    static double stillMs(const Gap& g, const MachinePauses& pauses)
    {
        return pauses.overlapMs(g.monotonicStartMs, g.monotonicStartMs + g.wallMs);
    }
    // A gap's wall or processor time less that.
    static double own(const Gap& g, double wallOrCpu, const MachinePauses& pauses)
    {
        return std::max(0.0, wallOrCpu - stillMs(g, pauses));
    }
    // The worst gap, wall time and processor time, less the machine's pauses.
    std::pair<double, double> worstOwn(const MachinePauses& pauses) const
    {
        double wall = worstShort, cpu = worstShortCpu;
        for (const Gap& g : longGaps) {
            wall = std::max(wall, own(g, g.wallMs, pauses));
            cpu = std::max(cpu, own(g, g.cpuMs, pauses));
        }
        return {wall, cpu};
    }
};
