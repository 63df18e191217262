#pragma once
#include <QDateTime>
#include <optional>

// The application's one source of "now". Tests set it; nothing else reads the system time.
class Clock {
public:
    static QDateTime now();
    // The same instant as now() in ms since the epoch, without looking up the time zone.
    static qint64 nowMs();
    // Freezes time at `t` (local time zone) until reset().
    static void set(const QDateTime& t);
    static void advance(qint64 ms);
    static void reset();
    static bool isFrozen();

private:
    static std::optional<QDateTime>& frozen();
};
