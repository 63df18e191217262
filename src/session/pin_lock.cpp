#include "session/pin_lock.h"

#include "core/prefs_store.h"
#include "platform/clock.h"

#include <algorithm>

namespace {
QString pinLockKey(const char* k) { return QString::fromLatin1(k); }
}  // namespace

std::optional<QDateTime> PinLock::lockedUntil()
{
    auto& store = PrefsStore::instance();
    const auto ms = store.getInt(pinLockKey(kLockedUntilKey));
    if (!ms)
        return std::nullopt;
    const QDateTime until = QDateTime::fromMSecsSinceEpoch(*ms);
    const QDateTime now = Clock::now();
    if (until > now.addSecs(kLockSeconds)) {
        // The shortened end is stored, or every later read would start a new 30 s.
        const QDateTime shortened = now.addSecs(kLockSeconds);
        store.setInt(pinLockKey(kLockedUntilKey), shortened.toMSecsSinceEpoch());
        return shortened;
    }
    if (until > now)
        return until;
    return std::nullopt;
}

int PinLock::secondsLeft()
{
    const auto until = lockedUntil();
    return until ? int((Clock::now().msecsTo(*until) + 999) / 1000) : 0;
}

QString PinLock::lockedMessage()
{
    return QStringLiteral("Too many wrong PINs — wait %1s and try again.").arg(secondsLeft());
}

int PinLock::wrongCount()
{
    return int(std::clamp<qint64>(PrefsStore::instance().getInt(pinLockKey(kWrongCountKey)).value_or(0), 0,
                                  kMaxWrongPins - 1));
}

void PinLock::recordWrong()
{
    auto& store = PrefsStore::instance();
    const int n = wrongCount() + 1;
    if (n >= kMaxWrongPins) {
        store.remove(pinLockKey(kWrongCountKey));
        store.setInt(pinLockKey(kLockedUntilKey), Clock::now().addSecs(kLockSeconds).toMSecsSinceEpoch());
    } else {
        store.setInt(pinLockKey(kWrongCountKey), n);
    }
}

void PinLock::recordRight()
{
    auto& store = PrefsStore::instance();
    store.remove(pinLockKey(kWrongCountKey));
    store.remove(pinLockKey(kLockedUntilKey));
}
