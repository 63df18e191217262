#include "session/account/shop_session.h"

#include "core/prefs_store.h"
#include "server/request_frame.h"
#include "server/session_keys.h"

#include <QPointer>
#include <algorithm>

namespace {
// The one place that knows which session is open.
QPointer<ShopSession>& currentSession()
{
    static QPointer<ShopSession> session;
    return session;
}

QString key(const char* name) { return QString::fromLatin1(name); }

const PrefsStore& store() { return PrefsStore::instance(); }

// Grows whenever one of the keys the session reads changes.
quint64 keysRevision()
{
    quint64 r = 0;
    for (const char* k :
         {SessionKeys::kAuthToken, SessionKeys::kLegacyAuthToken, SessionKeys::kLegacyToken, SessionKeys::kUserName,
          SessionKeys::kAccountEmail, SessionKeys::kUserRole, SessionKeys::kRestaurantMode})
        r = std::max(r, store().revisionOf(key(k)));
    return r;
}
}  // namespace

ShopSession::ShopSession(QObject* parent) : QObject(parent)
{
    // One place for every screen: whatever request meets a 401, the session has ended.
    connect(RequestFrame::reach(), &ServerReach::sessionRejected, this, [this] {
        if (_rejected || _ended || current() != this)
            return;
        _rejected = true;
        Q_EMIT serverEndedSession();
    });
}

ShopSession::~ShopSession() = default;

void ShopSession::refresh() const
{
    const quint64 revision = keysRevision();
    if (_read && revision == _revision)
        return;
    _read = true;
    _revision = revision;
    _account = storedAccount();
    _token = SessionKeys::token();
    _authToken = SessionKeys::authTokenOnly();
}

const ShopSession::Account& ShopSession::account() const
{
    refresh();
    return _account;
}

std::optional<QString> ShopSession::token() const
{
    refresh();
    return _token;
}

std::optional<QString> ShopSession::authToken() const
{
    refresh();
    return _authToken;
}

ShopSession::Account ShopSession::storedAccount()
{
    Account a;
    a.email = store().getString(key(SessionKeys::kAccountEmail)).value_or(QString());
    a.userName = store().getString(key(SessionKeys::kUserName));
    a.role = store().getString(key(SessionKeys::kUserRole)).value_or(QString());
    a.restaurantMode = store().getInt(key(SessionKeys::kRestaurantMode)).value_or(0);
    a.restaurant = a.restaurantMode == 1;
    return a;
}

bool ShopSession::tokenStored()
{
    return !store().getString(key(SessionKeys::kAuthToken)).value_or(QString()).isEmpty();
}

std::optional<QString> ShopSession::storedAuthToken() { return SessionKeys::authTokenOnly(); }

ShopSession* ShopSession::current() { return currentSession().data(); }

void ShopSession::setCurrent(ShopSession* session) { currentSession() = session; }

void ShopSession::hold(QObject* holder)
{
    if (!holder || _ended || _holders.contains(holder))
        return;
    _holders.insert(holder);
    // Emitted before a widget's children go: the deletion waits a turn.
    connect(holder, &QObject::destroyed, this, [this](QObject* gone) {
        _holders.remove(gone);
        releaseWhenFree();
    });
}

void ShopSession::end()
{
    if (current() == this)
        setCurrent(nullptr);
    _ended = true;
    releaseWhenFree();
}

void ShopSession::releaseWhenFree()
{
    if (_ended && _holders.isEmpty())
        deleteLater();
}
