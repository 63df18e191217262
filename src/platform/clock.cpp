/*
 * Answers the time from one optional value: while it is set, both readers return it, otherwise
 * they ask the system.
 */
#include "platform/clock.h"

std::optional<QDateTime>& Clock::frozen()
{
    static std::optional<QDateTime> value;
    return value;
}

QDateTime Clock::now()
{
    if (frozen())
        return *frozen();
    return QDateTime::currentDateTime();
}

qint64 Clock::nowMs()
{
    if (frozen())
        return frozen()->toMSecsSinceEpoch();
    return QDateTime::currentMSecsSinceEpoch();
}

void Clock::set(const QDateTime& t) { frozen() = t.toLocalTime(); }

// On a running clock this also freezes it, at the present moment plus ms.
void Clock::advance(qint64 ms) { frozen() = now().addMSecs(ms); }

void Clock::reset() { frozen().reset(); }

bool Clock::isFrozen() { return frozen().has_value(); }
