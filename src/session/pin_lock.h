#pragma once
#include <QDateTime>
#include <optional>

// The lock on staff PIN checks: five wrong PINs in a row lock them for 30 s.
// The count and the lock's end are kept in the preference store, shared by
// every place that checks a staff PIN (sign-in, the expense screen), so
// neither a new screen, another dialog nor a restart gives fresh tries at a
// four-digit PIN. A clock set back never stretches the lock beyond 30 s.
class PinLock {
public:
    static constexpr int kMaxWrongPins = 5;
    static constexpr int kLockSeconds = 30;
    static constexpr const char* kWrongCountKey = "pin_wrong_count";
    static constexpr const char* kLockedUntilKey = "pin_locked_until_ms";

    // When the lock ends, while it holds.
    static std::optional<QDateTime> lockedUntil();
    // Whole seconds left (rounded up), 0 when not locked.
    static int secondsLeft();
    // "Too many wrong PINs — wait 30s and try again."
    static QString lockedMessage();
    // A wrong PIN: counts it, and locks at the fifth in a row.
    static void recordWrong();
    // A right PIN: the count and the lock start afresh.
    static void recordRight();
    static int wrongCount();
};
