/*
 * Checks staff PINs against stored profiles and the admin PIN against the server, and opens a
 * session from a profile when its PIN is right. The profile list is read from PinSettings as a
 * copy, changed and written back whole, so a method that awaits a hash before writing reads the
 * list after the await. Hashing and matching run on worker threads, while settings, session keys
 * and locks are used outside them. A PIN found right against the older hash is hashed again in the
 * slow form and stored. The admin check looks at PinLock first and records the try last.
 */
#include "session/pin_auth.h"

#include "core/dates.h"
#include "platform/clock.h"
#include "server/api_service.h"
#include "server/session_keys.h"
#include "session/business_info.h"
#include "session/pin_lock.h"
#include "session/pin_settings.h"
#include "session/session_log.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <sodium.h>

namespace {

constexpr int kAdminPinTimeoutMs = 6000;

// Shared by the whole process and changed only by the two ForTest setters.
struct PinState {
    int adminTimeoutMs = kAdminPinTimeoutMs;
    PinHashCost cost = PinHashCost::counter();
};

PinState& pinAuthState()
{
    static PinState s;
    return s;
}

QString nameOf(const Json& entry) { return json::textOr(json::member(entry, "name")); }

QString slowHashAt(const QString& pin, PinHashCost cost)
{
    // sodium_init gives 1 when the library is already set up, so only a negative result is a
    // failure.
    if (sodium_init() < 0)
        return QString();
    char out[crypto_pwhash_STRBYTES];
    const QByteArray bytes = pin.toUtf8();
    if (crypto_pwhash_str(out, bytes.constData(), quint64(bytes.size()), cost.ops, cost.memoryBytes) != 0)
        return QString();
    // The text ends at its null byte and carries its own salt and cost, so nothing else has to be
    // stored to check a PIN against it.
    return QString::fromLatin1(out);
}

// The slow hash of `pin`, made on a worker thread; "" when it could not be made.
QCoro::Task<QString> slowHashOffThread(QString pin)
{
    // Read here and copied into the lambda, so the worker never touches the shared PinState.
    const PinHashCost cost = pinAuthState().cost;
    // Each awaited value made in its own statement, then awaited.
    QFuture<QString> hashing = QtConcurrent::run([pin, cost] { return slowHashAt(pin, cost); });
    const QString hash = co_await hashing;
    co_return hash;
}

// The strings are taken by value because the coroutine may still be suspended when the caller's
// arguments are gone.
QCoro::Task<bool> matchesOffThread(QString stored, QString salt, QString pin)
{
    QFuture<bool> checking = QtConcurrent::run([stored, salt, pin] { return PinAuth::_matches(stored, salt, pin); });
    const bool right = co_await checking;
    co_return right;
}

// The admin PIN's cached hash, split into its salt (older form only) and hash.
std::optional<std::pair<QString, QString>> adminCache()
{
    const auto cached = PinSettings::adminPinHash();
    if (!cached)
        return std::nullopt;
    // Tested before the split: a slow hash has no '|' in it and would be dropped as damaged below.
    if (PinAuth::_isSlow(*cached))
        return std::make_pair(QString(), *cached);
    const QStringList parts = cached->split(QLatin1Char('|'));
    // Only text with exactly one '|' is the older form; anything else counts as no cached PIN.
    if (parts.size() != 2)
        return std::nullopt;
    return std::make_pair(parts[0], parts[1]);
}

// The first profile of the user, if any.
std::optional<PinProfile> profileOf(const QString& userKey)
{
    // An entry without a name has the key "" too, so an empty user key would otherwise find it.
    if (userKey.isEmpty())
        return std::nullopt;
    for (const Json& entry : PinAuth::_readProfiles()) {
        if (PinAuth::_key(nameOf(entry)) == userKey)
            return PinProfile::fromJson(entry);
    }
    return std::nullopt;
}

QCoro::Task<bool> matchesAdminCache(QString pin)
{
    // No cache, or one that cannot be split, gives the same false as a wrong PIN.
    const auto cached = adminCache();
    if (!cached)
        co_return false;
    QCoro::Task<bool> checking = matchesOffThread(cached->second, cached->first, pin);
    const bool right = co_await std::move(checking);
    co_return right;
}

// After a right PIN whose profile holds the older hash: the profile gets a
// slow one, unless it changed meanwhile.
QCoro::Task<> upgradeProfileHash(PinProfile found, QString pin)
{
    if (PinAuth::_isSlow(found.hash))
        co_return;
    QCoro::Task<QString> hashing = slowHashOffThread(pin);
    const QString slow = co_await std::move(hashing);
    // Without a new hash the older one stays in place and goes on working.
    if (slow.isEmpty())
        co_return;
    const QString key = PinAuth::_key(found.name);
    // Read after the await, since the list may have been rewritten while the worker was hashing.
    QList<Json> profiles = PinAuth::_readProfiles();
    for (Json& entry : profiles) {
        if (PinAuth::_key(nameOf(entry)) != key)
            continue;
        PinProfile p = PinProfile::fromJson(entry);
        // A different hash or salt means a new PIN was set meanwhile; writing the slow hash now
        // would bring the old PIN back.
        if (p.hash != found.hash || p.salt != found.salt)
            co_return;
        // Only salt and hash change. The rest comes from the entry just read, not from `found`, so
        // a token renewed or cleared during the hashing is kept.
        p.salt.clear();
        p.hash = slow;
        entry = p.toJson();
        PinSettings::setProfiles(profiles);
        co_return;
    }
}

// Whether `pin` is the profile's; a right PIN leaves the profile with a slow hash.
QCoro::Task<bool> profileTakes(PinProfile profile, QString pin)
{
    QCoro::Task<bool> checking = matchesOffThread(profile.hash, profile.salt, pin);
    if (!co_await std::move(checking))
        co_return false;
    // The upgrade has no say in the answer: the PIN was right even if no slow hash could be made
    // or stored.
    QCoro::Task<> upgrading = upgradeProfileHash(profile, pin);
    co_await std::move(upgrading);
    co_return true;
}

}  // namespace

QString PinAuth::_key(const QString& name) { return name.trimmed().toLower(); }

QString PinAuth::_hash(const QString& salt, const QString& pin)
{
    // Salt "ab" and PIN "1234" hash the text "ab:1234" and give 64 lower-case hex digits.
    const QByteArray input = (salt + QLatin1Char(':') + pin).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());
}

PinHashCost PinHashCost::counter()
{
    // Two passes over 19 MiB: the common floor for Argon2id, a few tens of
    // milliseconds on a counter PC (libsodium's "interactive" 64 MiB took
    // several times that on a busy one).
    return {2, size_t(19) << 20};
}

PinHashCost PinHashCost::least() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

// Hashes on the calling thread and blocks it meanwhile; the coroutines here use slowHashOffThread
// instead.
QString PinAuth::_slowHash(const QString& pin) { return slowHashAt(pin, pinAuthState().cost); }

// A hex digest cannot begin with '$', so the two stored forms are never mistaken for each other.
bool PinAuth::_isSlow(const QString& stored) { return stored.startsWith(QLatin1String("$argon2")); }

bool PinAuth::_matches(const QString& stored, const QString& salt, const QString& pin)
{
    // A profile without a hash is opened by no PIN at all.
    if (stored.isEmpty())
        return false;
    if (_isSlow(stored)) {
        const QByteArray text = stored.toLatin1();
        // libsodium's hash text fits in crypto_pwhash_STRBYTES with its null byte, so text of that
        // size or more cannot be one.
        if (text.size() >= qsizetype(crypto_pwhash_STRBYTES) || sodium_init() < 0)
            return false;
        const QByteArray bytes = pin.toUtf8();
        return crypto_pwhash_str_verify(text.constData(), bytes.constData(), quint64(bytes.size())) == 0;
    }
    // Sizes are compared first because sodium_memcmp reads the same number of bytes from both
    // sides. Its time does not depend on where they differ.
    const QByteArray expected = stored.toLatin1();
    const QByteArray actual = _hash(salt, pin).toLatin1();
    return expected.size() == actual.size() &&
        sodium_memcmp(expected.constData(), actual.constData(), size_t(actual.size())) == 0;
}

QString PinAuth::_newSalt()
{
    QByteArray bytes(8, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 2);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

// Leaves salt and hash empty. The caller must fill them before storing: setPinForCurrentUser with
// a new hash, refreshCurrentUserProfile with the old pair.
PinProfile PinAuth::_sessionSnapshot()
{
    PinProfile p;
    p.name = SessionKeys::userName();
    p.role = SessionKeys::userRole().value_or(QStringLiteral("salesman"));
    p.restaurantMode = SessionKeys::restaurantMode();
    p.token = SessionKeys::authTokenOnly().value_or(QString());
    p.business = BusinessInfo::storedDetails().toJson();
    return p;
}

QList<Json> PinAuth::_readProfiles() { return PinSettings::profiles(); }

QList<Json> PinAuth::_readKnown() { return PinSettings::knownUsers(); }

QCoro::Task<bool> PinAuth::loginWithPin(QString name, QString pin)
{
    // A profile that lost its token is refused before any hashing, as there is no session it could
    // open.
    const auto profile = profileOf(_key(name));
    if (!profile || profile->token.isEmpty())
        co_return false;
    QCoro::Task<bool> checking = profileTakes(*profile, pin);
    if (!co_await std::move(checking))
        co_return false;

    // Nothing is written to the session before this point, so a failed sign-in leaves it as it
    // was. A profile stored without a role reads as "" and gets the default one.
    SessionKeys::writeToken(profile->token);
    SessionKeys::writeUser(profile->name, profile->role.isEmpty() ? QStringLiteral("salesman") : profile->role,
                           profile->restaurantMode);
    SessionKeys::setLoginAt(dates::isoLocal(Clock::now()));

    // The profile holds no email, so it comes from the remembered user with the same key. The
    // search ends at the first match, even when its email is empty.
    const QString key = _key(profile->name);
    for (const Json& entry : _readKnown()) {
        if (_key(nameOf(entry)) != key)
            continue;
        const QString email = KnownUser::fromJson(entry).email;
        if (!email.isEmpty())
            SessionKeys::setAccountEmail(email);
        break;
    }

    if (profile->business.is_object()) {
        const Json& b = profile->business;
        co_await BusinessInfo::save(json::textOr(json::member(b, "name")), json::textOr(json::member(b, "address")),
                                    json::textOr(json::member(b, "mobile")), json::textOr(json::member(b, "gst")));
    }
    co_return true;
}

QCoro::Task<bool> PinAuth::setPinForCurrentUser(QString pin)
{
    // Taken before the await, so the profile belongs to the session that asked, even if another
    // one begins during the hashing.
    PinProfile snapshot = _sessionSnapshot();
    if (snapshot.name.isEmpty() || snapshot.token.isEmpty())
        co_return false;
    snapshot.salt.clear();
    QCoro::Task<QString> hashing = slowHashOffThread(pin);
    snapshot.hash = co_await std::move(hashing);
    // A failed hash ends here, with the user's earlier profile untouched.
    if (snapshot.hash.isEmpty())
        co_return false;

    // Every entry under this key is left out and one new entry is appended, so the user ends up
    // with a single profile.
    const QString key = _key(snapshot.name);
    QList<Json> profiles;
    for (const Json& entry : _readProfiles()) {
        if (_key(nameOf(entry)) != key)
            profiles << entry;
    }
    profiles << snapshot.toJson();
    co_return PinSettings::setProfiles(profiles);
}

QCoro::Task<> PinAuth::refreshCurrentUserProfile()
{
    PinProfile snapshot = _sessionSnapshot();
    const QString key = _key(snapshot.name);
    if (key.isEmpty())
        co_return;
    QList<Json> profiles = _readProfiles();
    // A user without a profile falls through the loop and nothing is written: signing in by
    // password never creates a profile.
    for (Json& entry : profiles) {
        if (_key(nameOf(entry)) != key)
            continue;
        const PinProfile old = PinProfile::fromJson(entry);
        // The old pair is carried over unread, which keeps the PIN valid without knowing it. The
        // entry also keeps its place in the list.
        snapshot.salt = old.salt;
        snapshot.hash = old.hash;
        entry = snapshot.toJson();
        PinSettings::setProfiles(profiles);
        co_return;
    }
}

QCoro::Task<> PinAuth::forgetToken(QString token)
{
    // Profiles already without a token hold "" and would all match an empty one.
    if (token.isEmpty())
        co_return;
    QList<Json> profiles = _readProfiles();
    bool changed = false;
    for (Json& entry : profiles) {
        PinProfile p = PinProfile::fromJson(entry);
        // fromJson has unsealed the token, so plain text is compared with plain text. The loop
        // goes on after a match, as several profiles may hold the same token.
        if (p.token != token)
            continue;
        p.token.clear();
        entry = p.toJson();
        changed = true;
    }
    if (changed)
        PinSettings::setProfiles(profiles);
}

QCoro::Task<> PinAuth::rememberCurrentUser(QString email)
{
    const QString name = SessionKeys::userName().trimmed();
    if (name.isEmpty())
        co_return;
    const QString key = _key(name);
    // The list is rebuilt with this user in front and the others in their old order: [a, b]
    // becomes [b, a] when b signs in. The user's earlier entry goes, along with its email.
    QList<Json> known;
    known << KnownUser{name, email.trimmed()}.toJson();
    for (const Json& entry : _readKnown()) {
        if (_key(nameOf(entry)) != key)
            known << entry;
    }
    PinSettings::setKnownUsers(known);
}

QCoro::Task<QList<SavedUser>> PinAuth::savedUsers()
{
    const QList<Json> profiles = _readProfiles();
    // Holds the keys of profiles that have a token; a profile without one is still listed, but
    // with hasPin false.
    QSet<QString> withPin;
    for (const Json& p : profiles)
        if (!PinProfile::fromJson(p).token.isEmpty())
            withPin.insert(_key(nameOf(p)));

    QList<SavedUser> users;
    QSet<QString> listed;
    // The first entry for a key wins. Known users are added before profiles, so a user in both
    // lists appears once, with the remembered email.
    auto add = [&](const QString& name, const QString& email) {
        const QString key = _key(name);
        if (key.isEmpty() || listed.contains(key))
            return;
        listed.insert(key);
        users << SavedUser{name, email, withPin.contains(key)};
    };
    for (const Json& entry : _readKnown()) {
        const KnownUser k = KnownUser::fromJson(entry);
        add(k.name, k.email);
    }
    for (const Json& p : profiles)
        add(nameOf(p), QString());
    co_return users;
}

QCoro::Task<QStringList> PinAuth::profileNames()
{
    QStringList names;
    for (const Json& p : _readProfiles()) {
        const QString name = nameOf(p);
        if (!name.isEmpty())
            names << name;
    }
    co_return names;
}

// Counts a profile even when it has no token, unlike hasPin in savedUsers. With nobody signed in
// the key is empty and the answer is false.
QCoro::Task<bool> PinAuth::currentUserHasPin() { co_return profileOf(_key(SessionKeys::userName())).has_value(); }

QCoro::Task<bool> PinAuth::hasAnyProfile()
{
    const QStringList names = co_await profileNames();
    co_return !names.isEmpty();
}

QCoro::Task<> PinAuth::endSession()
{
    SessionKeys::removeAll();
    co_return;
}

QCoro::Task<std::optional<QString>> PinAuth::knownUsersRaw()
{
    co_return PinSettings::knownUsersText();
}

QCoro::Task<> PinAuth::restoreKnownUsers(std::optional<QString> raw)
{
    if (raw)
        PinSettings::restoreKnownUsersText(*raw);
    co_return;
}

QCoro::Task<bool> PinAuth::verifyCurrentUserPin(QString pin)
{
    // No token is needed here, unlike in loginWithPin, because the session is already open.
    const auto profile = profileOf(_key(SessionKeys::userName()));
    if (!profile)
        co_return false;
    QCoro::Task<bool> checking = profileTakes(*profile, pin);
    if (!co_await std::move(checking))
        co_return false;
    co_return true;
}

// Records the try itself, so a caller that recorded it too would count one wrong PIN twice. The
// answers `locked` and `offlineUnverified` return early and leave the count alone.
QCoro::Task<AdminPinResult> PinAuth::verifyAdminPin(QString pin)
{
    constexpr const PinLockKeys& lock = PinLock::kAccountPasscode;
    if (PinLock::lockedUntil(lock))
        co_return AdminPinResult::locked;
    QCoro::Task<ServerAnswer> asking = ApiService().checkDeletePasscode(pin, pinAuthState().adminTimeoutMs);
    const ServerAnswer answer = co_await std::move(asking);
    AdminPinResult result = AdminPinResult::invalid;
    if (answer.kind == ServerAnswer::Accepted) {
        QCoro::Task<QString> hashing = slowHashOffThread(pin);
        const QString slow = co_await std::move(hashing);
        // The server's yes stands even when no hash could be made; an earlier cached hash then
        // stays.
        if (!slow.isEmpty())
            PinSettings::setAdminPinHash(slow);
        result = AdminPinResult::ok;
    } else if (answer.kind == ServerAnswer::NotReached) {
        // A server that was not reached (no answer, a gateway's 5xx or page)
        // lets the cached PIN decide, with the same try limit.
        if (!PinSettings::hasAdminPinHash())
            co_return AdminPinResult::offlineUnverified;
        // Kept from before the awaits, to tell below whether the cache was replaced while the
        // workers ran.
        const auto cached = PinSettings::adminPinHash();
        QCoro::Task<bool> checking = matchesAdminCache(pin);
        if (co_await std::move(checking)) {
            result = AdminPinResult::ok;
            // The older hash gives way to a slow one, unless the cache changed meanwhile.
            if (cached && !_isSlow(*cached)) {
                QCoro::Task<QString> hashing = slowHashOffThread(pin);
                const QString slow = co_await std::move(hashing);
                if (!slow.isEmpty() && PinSettings::adminPinHash() == cached)
                    PinSettings::setAdminPinHash(slow);
            }
        }
    } else {
        // A refused PIN that still matches the cache shows that the cache is out of date. It is
        // removed, or the same PIN would be taken the next time the server cannot be reached. The
        // result stays `invalid`.
        QCoro::Task<bool> checking = matchesAdminCache(pin);
        if (co_await std::move(checking)) {
            qCInfo(lcSession) << "the server refused the cached admin PIN; cache removed";
            PinSettings::forgetAdminPinHash();
        }
    }
    if (result == AdminPinResult::ok)
        PinLock::recordRight(lock);
    else
        PinLock::recordWrong(lock);
    co_return result;
}

// Zero or a negative value restores the default.
void PinAuth::setAdminPinTimeoutForTest(int ms) { pinAuthState().adminTimeoutMs = ms > 0 ? ms : kAdminPinTimeoutMs; }

// Stored hashes carry their own cost, so they still match after a change.
void PinAuth::setHashCostForTest(PinHashCost cost) { pinAuthState().cost = cost; }
