#include "look/loop_clock.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <numeric>

namespace {
struct LoopBeat {
    QPointer<QTimer> timer;
    QList<LoopClock*> clocks;
    quint64 count = 0;
    int step = 1;  // beats per timer tick: the largest that every running clock's beat is a multiple of
};

LoopBeat& loopBeat()
{
    static LoopBeat beat;
    return beat;
}

void loopBeatTick()
{
    LoopBeat& b = loopBeat();
    b.count += quint64(b.step);
    // A clock may stop or go while others tick.
    QList<QPointer<LoopClock>> due;
    for (LoopClock* c : std::as_const(b.clocks))
        if (b.count % quint64(c->everyBeats()) == 0)
            due << c;
    for (const QPointer<LoopClock>& c : std::as_const(due))
        if (c && c->isRunning())
            Q_EMIT c->ticked();
}

// The timer wakes only on beats some running clock ticks on: with every loop
// at ten frames a second, not twice as often for nothing.
void loopBeatRetime()
{
    LoopBeat& b = loopBeat();
    int step = 0;
    for (LoopClock* c : std::as_const(b.clocks))
        step = std::gcd(step, c->everyBeats());
    step = std::max(1, step);
    if (step != b.step) {
        b.step = step;
        // The next tick lands on a multiple of the new step, as every clock's beats are.
        b.count = (b.count + quint64(step) - 1) / quint64(step) * quint64(step);
        b.timer->setInterval(LoopClock::kBeatMs * step);
    }
}

void loopBeatJoin(LoopClock* c)
{
    LoopBeat& b = loopBeat();
    if (!b.timer) {
        b.timer = new QTimer(QCoreApplication::instance());
        b.timer->setObjectName(QStringLiteral("loop-beat"));
        b.timer->setInterval(LoopClock::kBeatMs * b.step);
        QObject::connect(b.timer, &QTimer::timeout, b.timer, &loopBeatTick);
    }
    if (!b.clocks.contains(c))
        b.clocks << c;
    loopBeatRetime();
    if (!b.timer->isActive())
        b.timer->start();
}

void loopBeatLeave(LoopClock* c)
{
    LoopBeat& b = loopBeat();
    b.clocks.removeAll(c);
    if (b.clocks.isEmpty() && b.timer)
        b.timer->stop();
    else if (b.timer)
        loopBeatRetime();
}
}  // namespace

LoopClock::LoopClock(QObject* parent, int everyBeats) : QObject(parent), _every(std::max(1, everyBeats)) { }

LoopClock::~LoopClock() { loopBeatLeave(this); }

void LoopClock::start()
{
    if (_running)
        return;
    _running = true;
    _since.start();
    loopBeatJoin(this);
}

void LoopClock::pause()
{
    if (!_running)
        return;
    _before += _since.elapsed();
    _running = false;
    loopBeatLeave(this);
}

void LoopClock::reset()
{
    pause();
    _before = 0;
}

void LoopClock::setElapsedMs(qint64 ms)
{
    _before = ms;
    if (_running)
        _since.start();
}

qint64 LoopClock::elapsedMs() const { return _before + (_running ? _since.elapsed() : 0); }

quint64 LoopClock::beats() { return loopBeat().count; }

double LoopClock::phase(int periodMs) const
{
    if (periodMs <= 0)
        return 0;
    return double(elapsedMs() % periodMs) / periodMs;
}
