#include "session/pin_auth.h"

#include "core/dates.h"
#include "platform/clock.h"
#include "server/api_service.h"
#include "server/session_keys.h"
#include "session/business_info.h"
#include "session/pin_settings.h"
#include "session/session_log.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSet>

namespace {

constexpr int kAdminPinTimeoutMs = 6000;

struct PinState {
    int adminTimeoutMs = kAdminPinTimeoutMs;
};

PinState& pinAuthState()
{
    static PinState s;
    return s;
}

QString nameOf(const Json& entry) { return json::textOr(json::member(entry, "name")); }

bool pinMatches(const PinProfile& profile, const QString& pin)
{
    return !profile.hash.isEmpty() && PinAuth::_hash(profile.salt, pin) == profile.hash;
}

// The first profile of the user, if any.
std::optional<PinProfile> profileOf(const QString& userKey)
{
    if (userKey.isEmpty())
        return std::nullopt;
    for (const Json& entry : PinAuth::_readProfiles()) {
        if (PinAuth::_key(nameOf(entry)) == userKey)
            return PinProfile::fromJson(entry);
    }
    return std::nullopt;
}

bool matchesAdminCache(const QString& pin)
{
    const auto cached = PinSettings::adminPinHash();
    if (!cached)
        return false;
    const QStringList parts = cached->split(QLatin1Char('|'));
    return parts.size() == 2 && PinAuth::_hash(parts[0], pin) == parts[1];
}

}  // namespace

QString PinAuth::_key(const QString& name) { return name.trimmed().toLower(); }

QString PinAuth::_hash(const QString& salt, const QString& pin)
{
    const QByteArray input = (salt + QLatin1Char(':') + pin).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());
}

QString PinAuth::_newSalt()
{
    QByteArray bytes(8, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 2);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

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
    const auto profile = profileOf(_key(name));
    if (!profile || profile->token.isEmpty() || !pinMatches(*profile, pin))
        co_return false;

    SessionKeys::writeToken(profile->token);
    SessionKeys::writeUser(profile->name, profile->role.isEmpty() ? QStringLiteral("salesman") : profile->role,
                           profile->restaurantMode);
    SessionKeys::setLoginAt(dates::isoLocal(Clock::now()));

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
    PinProfile snapshot = _sessionSnapshot();
    if (snapshot.name.isEmpty() || snapshot.token.isEmpty())
        co_return false;
    snapshot.salt = _newSalt();
    snapshot.hash = _hash(snapshot.salt, pin);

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
    for (Json& entry : profiles) {
        if (_key(nameOf(entry)) != key)
            continue;
        const PinProfile old = PinProfile::fromJson(entry);
        snapshot.salt = old.salt;
        snapshot.hash = old.hash;
        entry = snapshot.toJson();
        PinSettings::setProfiles(profiles);
        co_return;
    }
}

QCoro::Task<> PinAuth::forgetToken(QString token)
{
    if (token.isEmpty())
        co_return;
    QList<Json> profiles = _readProfiles();
    bool changed = false;
    for (Json& entry : profiles) {
        PinProfile p = PinProfile::fromJson(entry);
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
    QSet<QString> withPin;
    for (const Json& p : profiles)
        if (!PinProfile::fromJson(p).token.isEmpty())
            withPin.insert(_key(nameOf(p)));

    QList<SavedUser> users;
    QSet<QString> listed;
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
    const auto profile = profileOf(_key(SessionKeys::userName()));
    co_return profile&& pinMatches(*profile, pin);
}

QCoro::Task<AdminPinResult> PinAuth::verifyAdminPin(QString pin)
{
    const ServerAnswer answer = co_await ApiService().checkDeletePasscode(pin, pinAuthState().adminTimeoutMs);
    if (answer.kind == ServerAnswer::Accepted) {
        const QString salt = _newSalt();
        PinSettings::setAdminPinHash(salt + QLatin1Char('|') + _hash(salt, pin));
        co_return AdminPinResult::ok;
    }
    // A server that was not reached (no answer, a gateway's 5xx or page) lets
    // the cached PIN decide, and never costs it.
    if (answer.kind == ServerAnswer::NotReached) {
        if (!PinSettings::hasAdminPinHash())
            co_return AdminPinResult::offlineUnverified;
        co_return matchesAdminCache(pin) ? AdminPinResult::ok : AdminPinResult::invalid;
    }
    if (matchesAdminCache(pin)) {
        qCInfo(lcSession) << "the server refused the cached admin PIN; cache removed";
        PinSettings::forgetAdminPinHash();
    }
    co_return AdminPinResult::invalid;
}

void PinAuth::setAdminPinTimeoutForTest(int ms) { pinAuthState().adminTimeoutMs = ms > 0 ? ms : kAdminPinTimeoutMs; }
