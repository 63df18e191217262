#include "look/loop_clock.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace {
struct LoopBeat {
    QPointer<QTimer> timer;
    QList<LoopClock*> clocks;
    quint64 count = 0;
};

LoopBeat& loopBeat()
{
    static LoopBeat beat;
    return beat;
}

void loopBeatTick()
{
    LoopBeat& b = loopBeat();
    ++b.count;
    // A clock may stop or go while others tick.
    QList<QPointer<LoopClock>> due;
    for (LoopClock* c : std::as_const(b.clocks))
        if (b.count % quint64(c->everyBeats()) == 0)
            due << c;
    for (const QPointer<LoopClock>& c : std::as_const(due))
        if (c && c->isRunning())
            Q_EMIT c->ticked();
}

void loopBeatJoin(LoopClock* c)
{
    LoopBeat& b = loopBeat();
    if (!b.timer) {
        b.timer = new QTimer(QCoreApplication::instance());
        b.timer->setInterval(LoopClock::kBeatMs);
        QObject::connect(b.timer, &QTimer::timeout, b.timer, &loopBeatTick);
    }
    if (!b.clocks.contains(c))
        b.clocks << c;
    if (!b.timer->isActive())
        b.timer->start();
}

void loopBeatLeave(LoopClock* c)
{
    LoopBeat& b = loopBeat();
    b.clocks.removeAll(c);
    if (b.clocks.isEmpty() && b.timer)
        b.timer->stop();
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
