#pragma once
#include <QDateTime>
#include <optional>

// Where one lock keeps its count of wrong tries and the end of its lock.
struct PinLockKeys {
    const char* wrongCount;
    const char* lockedUntil;
    const char* lockouts;  // locks in a row without a right PIN between them
};

// The lock on PIN checks: five wrong PINs in a row lock them for 30 s, and
// each further lock without a right PIN between doubles it, up to 16 minutes
// (30 s, 1, 2, 4, 8, 16 min): a four-digit PIN takes days to try out. A right
// PIN starts the count, the lock and the doubling afresh.
// The count, the lock's end and the locks in a row are kept in the preference
// store, so neither a new screen, another dialog nor a restart gives fresh
// tries. A clock set back never stretches a lock beyond its length.
//
// Two locks count apart, each under its own keys: the staff PINs (sign-in,
// the expense screen), the default, and the account's pass code (the admin
// PIN of the sales history and the pass code of a void).
class PinLock {
public:
    static constexpr int kMaxWrongPins = 5;
    static constexpr int kLockSeconds = 30;
    static constexpr int kMaxLockSeconds = 16 * 60;
    static constexpr PinLockKeys kStaffPin{"pin_wrong_count", "pin_locked_until_ms", "pin_lockouts"};
    static constexpr PinLockKeys kAccountPasscode{"admin_pin_wrong_count", "admin_pin_locked_until_ms",
                                                  "admin_pin_lockouts"};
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
    // The length of the lock that holds or comes next: 30 s doubled for each lock in a row before it.
    static int lockSeconds(const PinLockKeys& lock = kStaffPin);
    // A right PIN: the count and the lock start afresh.
    static void recordRight(const PinLockKeys& lock = kStaffPin);
    static int wrongCount(const PinLockKeys& lock = kStaffPin);
    // Stores a count and a lock's end as they are (none removes them).
    static void store(int wrongCount, const std::optional<QDateTime>& lockedUntil,
                      const PinLockKeys& lock = kStaffPin);
};
