#pragma once
#include <QDateTime>
#include <QString>
#include <optional>

// Wrong tries at the account's pass code (the admin PIN of the history and
// the pass code of a void), counted as the sign-in PIN counts them: five
// wrong in a row lock both for 30 s. The count and the end of the lock are
// kept in the preference store, so neither a new screen nor a restart gives
// fresh tries at a four-digit code. A check that never reached the server
// (no answer, no cached PIN) is not a wrong try.
class AdminPinTries {
public:
    static constexpr int kMaxWrong = 5;
    static constexpr int kLockSeconds = 30;
    static constexpr const char* kWrongCountKey = "admin_pin_wrong_count";
    static constexpr const char* kLockedUntilKey = "admin_pin_locked_until_ms";

    // Seconds left of a lock (rounded up), or nothing when no lock holds.
    static std::optional<int> lockedSeconds();
    // "Too many wrong PINs — wait 30s and try again."
    static QString lockedMessage(int seconds);
    // A wrong code: counts it, and locks after the fifth.
    static void recordWrong();
    // An accepted code clears the count.
    static void recordRight();
    static int wrongCount();
};
