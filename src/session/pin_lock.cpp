/*
 * Counts wrong PINs and locks further tries for a time that doubles from lock to lock. All state
 * lives in PrefsStore under the three keys of the PinLockKeys passed in, so each call works from
 * what is stored. recordWrong raises the count and starts a lock, lockedUntil tells whether one
 * holds, and recordRight clears everything. lockSeconds gives the length both to recordWrong and
 * to lockedUntil, which uses it to cut an end that lies too far ahead.
 */
#include "session/pin_lock.h"

#include "core/prefs_store.h"
#include "platform/clock.h"

#include <algorithm>

namespace {
QString pinLockKey(const char* k) { return QString::fromLatin1(k); }
}  // namespace

std::optional<QDateTime> PinLock::lockedUntil(const PinLockKeys& lock)
{
    auto& store = PrefsStore::instance();
    const QString key = pinLockKey(lock.lockedUntil);
    const auto ms = store.getInt(key);
    if (!ms)
        return std::nullopt;
    const QDateTime until = QDateTime::fromMSecsSinceEpoch(*ms);
    const QDateTime now = Clock::now();
    const int length = lockSeconds(lock);
    // Happens after the clock was set back: a 30 s lock made at 12:00:00 ends at 12:00:30, and at
    // 11:00:00 it is cut to 11:00:30.
    if (until > now.addSecs(length)) {
        // The shortened end is stored, or every later read would start a new lock.
        const QDateTime shortened = now.addSecs(length);
        store.setInt(key, shortened.toMSecsSinceEpoch());
        return shortened;
    }
    if (until > now)
        return until;
    return std::nullopt;
}

int PinLock::secondsLeft(const PinLockKeys& lock)
{
    const auto until = lockedUntil(lock);
    // Rounds up, so a lock that still holds does not show 0: 1 ms left gives 1000 / 1000 = 1.
    return until ? int((Clock::now().msecsTo(*until) + 999) / 1000) : 0;
}

QString PinLock::lockedMessage(const PinLockKeys& lock)
{
    return QStringLiteral("Too many wrong PINs — wait %1s and try again.").arg(secondsLeft(lock));
}

int PinLock::wrongCount(const PinLockKeys& lock)
{
    // Kept within 0 to 4, so a stored 9 reads as 4 and the next wrong PIN locks.
    return int(std::clamp<qint64>(PrefsStore::instance().getInt(pinLockKey(lock.wrongCount)).value_or(0), 0,
                                  kMaxWrongPins - 1));
}

int PinLock::lockSeconds(const PinLockKeys& lock)
{
    // The lock that holds is the last one counted; the next one is one more.
    const auto until = PrefsStore::instance().getInt(pinLockKey(lock.lockedUntil));
    // A holding lock is already in `lockouts`, so it is taken off again: during the first lock 1 -
    // 1 = 0 doublings give 30 s, and once it has ended 1 doubling gives 60 s. Five give 30 << 5 =
    // 960 s, the maximum.
    const bool holding = until && *until > Clock::now().toMSecsSinceEpoch();
    const qint64 before = PrefsStore::instance().getInt(pinLockKey(lock.lockouts)).value_or(0) - (holding ? 1 : 0);
    const int doublings = int(std::clamp<qint64>(before, 0, 5));
    return std::min(kLockSeconds << doublings, kMaxLockSeconds);
}

void PinLock::recordWrong(const PinLockKeys& lock)
{
    auto& store = PrefsStore::instance();
    const int n = wrongCount(lock) + 1;
    if (n >= kMaxWrongPins) {
        PrefsStore::Batch batch(store);
        // Worked out before `lockouts` goes up, or the first lock would already last 60 s.
        // Removing the count gives five new tries after the lock.
        const int length = lockSeconds(lock);
        const qint64 lockouts = std::clamp<qint64>(store.getInt(pinLockKey(lock.lockouts)).value_or(0), 0, 1000);
        store.remove(pinLockKey(lock.wrongCount));
        store.setInt(pinLockKey(lock.lockouts), lockouts + 1);
        store.setInt(pinLockKey(lock.lockedUntil), Clock::now().addSecs(length).toMSecsSinceEpoch());
    } else {
        store.setInt(pinLockKey(lock.wrongCount), n);
    }
}

void PinLock::recordRight(const PinLockKeys& lock)
{
    auto& store = PrefsStore::instance();
    PrefsStore::Batch batch(store);
    store.remove(pinLockKey(lock.wrongCount));
    store.remove(pinLockKey(lock.lockedUntil));
    store.remove(pinLockKey(lock.lockouts));
}

// Leaves `lockouts` as it is, so the length of the next lock still follows the locks before it.
void PinLock::store(int wrongCount, const std::optional<QDateTime>& lockedUntil, const PinLockKeys& lock)
{
    auto& store = PrefsStore::instance();
    if (wrongCount > 0)
        store.setInt(pinLockKey(lock.wrongCount), wrongCount);
    else
        store.remove(pinLockKey(lock.wrongCount));
    if (lockedUntil)
        store.setInt(pinLockKey(lock.lockedUntil), lockedUntil->toMSecsSinceEpoch());
    else
        store.remove(pinLockKey(lock.lockedUntil));
}
