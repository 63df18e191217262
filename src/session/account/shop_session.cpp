/*
 * Caches the stored account and tokens for the open session and decides how long the session
 * object lives. The getters go through refresh(), which reads the keys again only when their
 * revision has moved. A rejected request raises a signal and leaves the closing to its receiver.
 * After end(), the object is deleted once its last holder is gone.
 */
#include "session/account/shop_session.h"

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

// Grows whenever one of the keys the session reads changes.
quint64 keysRevision() { return SessionKeys::revision(); }
}  // namespace

ShopSession::ShopSession(QObject* parent) : QObject(parent)
{
    // One place for every screen: whatever request meets a 401, the session has ended.
    connect(RequestFrame::reach(), &ServerReach::sessionRejected, this, [this] {
        // Several requests may meet a 401 together; the flag is set before the signal goes out, so
        // only the first one gets through, even if a slot causes another.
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
    // `_revision` starts at 0, so without `_read` a store at revision 0 would leave the cache
    // unfilled.
    if (_read && revision == _revision)
        return;
    _read = true;
    _revision = revision;
    _account = storedAccount();
    _token = SessionKeys::token();
    _authToken = SessionKeys::authTokenOnly();
}

// The reference points into the cache, which a later getter call may overwrite; copy the account
// to keep a snapshot.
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
    a.email = SessionKeys::accountEmail();
    a.userName = SessionKeys::storedUserName();
    a.role = SessionKeys::userRole().value_or(QString());
    a.restaurantMode = SessionKeys::restaurantMode();
    a.restaurant = a.restaurantMode == 1;
    return a;
}

bool ShopSession::tokenStored()
{
    return SessionKeys::authTokenStored();
}

std::optional<QString> ShopSession::storedAuthToken() { return SessionKeys::authTokenOnly(); }

ShopSession* ShopSession::current() { return currentSession().data(); }

void ShopSession::setCurrent(ShopSession* session) { currentSession() = session; }

void ShopSession::hold(QObject* holder)
{
    // Ignoring a repeated holder keeps one connection for each, and an ended session takes no new
    // ones because its deletion may already be scheduled.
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
    // Another session may have become current already; its entry must not be cleared.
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
