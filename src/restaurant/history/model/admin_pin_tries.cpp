/*
 * Keeps the count of wrong codes and the end of a lock in the preference store. The fifth
 * recordWrong() in a row swaps the count for an end time, which lockedSeconds() then compares with
 * the clock.
 */
#include "restaurant/history/model/admin_pin_tries.h"

#include "core/prefs_store.h"
#include "platform/clock.h"

#include <algorithm>

namespace {
const QString kWrongKey = QString::fromLatin1(AdminPinTries::kWrongCountKey);
const QString kUntilKey = QString::fromLatin1(AdminPinTries::kLockedUntilKey);
}  // namespace

std::optional<int> AdminPinTries::lockedSeconds()
{
    auto& store = PrefsStore::instance();
    const auto ms = store.getInt(kUntilKey);
    if (!ms)
        return std::nullopt;
    const qint64 now = Clock::nowMs();
    qint64 until = *ms;
    // A clock set back must not stretch the lock beyond its 30 s.
    if (until > now + kLockSeconds * 1000) {
        // Storing the shortened end lets it count down; otherwise each call would answer 30 s
        // until the clock caught up.
        until = now + kLockSeconds * 1000;
        store.setInt(kUntilKey, until);
    }
    if (until <= now)
        return std::nullopt;
    // Rounds up, so 29001 ms gives 30 and the last millisecond still gives 1, never 0 during a
    // lock.
    return int((until - now + 999) / 1000);
}

QString AdminPinTries::lockedMessage(int seconds)
{
    return QStringLiteral("Too many wrong PINs — wait %1s and try again.").arg(seconds);
}

int AdminPinTries::wrongCount()
{
    // Held within 0..4: a stored 9 reads as 4, so the next wrong code locks.
    return int(std::clamp<qint64>(PrefsStore::instance().getInt(kWrongKey).value_or(0), 0, kMaxWrong - 1));
}

void AdminPinTries::recordWrong()
{
    auto& store = PrefsStore::instance();
    const int n = wrongCount() + 1;
    if (n >= kMaxWrong) {
        // With the count gone, five new tries are open once the lock has run out.
        store.remove(kWrongKey);
        store.setInt(kUntilKey, Clock::nowMs() + kLockSeconds * 1000);
    } else {
        store.setInt(kWrongKey, n);
    }
}

void AdminPinTries::recordRight()
{
    auto& store = PrefsStore::instance();
    store.remove(kWrongKey);
    store.remove(kUntilKey);
}
