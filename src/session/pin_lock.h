#pragma once
#include <QDateTime>
#include <optional>

// Where one lock keeps its count of wrong tries and the end of its lock.
struct PinLockKeys {
    const char* wrongCount;
    const char* lockedUntil;
};

// The lock on PIN checks: five wrong PINs in a row lock them for 30 s.
// The count and the lock's end are kept in the preference store, so neither
// a new screen, another dialog nor a restart gives fresh tries at a
// four-digit PIN. A clock set back never stretches the lock beyond 30 s.
//
// Two locks count apart, each under its own keys: the staff PINs (sign-in,
// the expense screen), the default, and the account's pass code (the admin
// PIN of the sales history and the pass code of a void).
class PinLock {
public:
    static constexpr int kMaxWrongPins = 5;
    static constexpr int kLockSeconds = 30;
    static constexpr PinLockKeys kStaffPin{"pin_wrong_count", "pin_locked_until_ms"};
    static constexpr PinLockKeys kAccountPasscode{"admin_pin_wrong_count", "admin_pin_locked_until_ms"};
    static constexpr const char* kWrongCountKey = kStaffPin.wrongCount;
    static constexpr const char* kLockedUntilKey = kStaffPin.lockedUntil;

    // When the lock ends, while it holds.
    static std::optional<QDateTime> lockedUntil(const PinLockKeys& lock = kStaffPin);
    // Whole seconds left (rounded up), 0 when not locked.
    static int secondsLeft(const PinLockKeys& lock = kStaffPin);
    // "Too many wrong PINs — wait 30s and try again."
    static QString lockedMessage(const PinLockKeys& lock = kStaffPin);
    // A wrong PIN: counts it, and locks at the fifth in a row.
    static void recordWrong(const PinLockKeys& lock = kStaffPin);
    // A right PIN: the count and the lock start afresh.
    static void recordRight(const PinLockKeys& lock = kStaffPin);
    static int wrongCount(const PinLockKeys& lock = kStaffPin);
    // Stores a count and a lock's end as they are (none removes them).
    static void store(int wrongCount, const std::optional<QDateTime>& lockedUntil,
                      const PinLockKeys& lock = kStaffPin);
};
