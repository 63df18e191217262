/*
 * Builds the services of a signed-in shop, keeps the homes that use them and takes it all down in
 * a fixed order. close() is a coroutine: it closes the homes' views, then either waits for the
 * part's last push and SignOut::logout or, for a session the server ended, just removes the keys,
 * and stops the services last. The _closing and _closed flags let one close run at a time.
 */
#include "shop/signed_in_shop.h"

#include "offline/offline_sync.h"
#include "server/session_keys.h"
#include "session/business_info.h"
#include "session/pin_auth.h"
#include "session/session_log.h"

#include <algorithm>

SignedInShop::SignedInShop(const PartMaker& makePart, QObject* parent) : ShopSession(parent)
{
    // The drainer exists before makePart runs, so a maker may call drainer(); business() has
    // nothing to return until the constructor ends.
    _drainer = std::make_unique<OfflineSync>(*this);
    if (makePart)
        _part = makePart(*this);
    _business = std::make_unique<ShopBusiness>();
}

SignedInShop::~SignedInShop()
{
    // The reverse of the construction: what points to a service goes before it.
    _business.reset();
    _part.reset();
    _drainer.reset();
}

void SignedInShop::addPart(std::unique_ptr<ShopPart> part)
{
    if (!_part && !_closed)
        _part = std::move(part);
}

SignedInShop* SignedInShop::current() { return qobject_cast<SignedInShop*>(ShopSession::current()); }

void SignedInShop::attachHome(QObject* home, std::function<void()> closeViews, bool pushesTickets)
{
    if (!home)
        return;
    _homes.append(Home{home, std::move(closeViews), pushesTickets});
    hold(home);
}

QCoro::Task<SignedInShop::CloseKind> SignedInShop::logoutKind()
{
    co_return co_await PinAuth::hasAnyProfile() ? CloseKind::PinSessionEnd : CloseKind::FullSignOut;
}

QCoro::Task<std::optional<QString>> SignedInShop::close(CloseKind kind, Waiting waitingFor, QDeadlineTimer deadline)
{
    // A second call answers nullopt at once, just as a finished close does; isClosed() tells the
    // two apart.
    if (_closing || _closed)
        co_return std::nullopt;
    _closing = true;
    QPointer<SignedInShop> self(this);
    auto tell = [&waitingFor](const QString& what) {
        if (waitingFor)
            waitingFor(what);
    };

    // 1. What uses the services closes first, while the token is still stored.
    bool pushesTickets = false;
    // A copy, since a callback may attach a home or delete the session while the loop runs.
    const QList<Home> homes = _homes;
    for (const Home& h : homes) {
        if (!h.home)
            continue;
        pushesTickets = pushesTickets || h.pushesTickets;
        if (h.closeViews)
            h.closeViews();
    }
    if (!self)
        co_return std::nullopt;

    if (kind == CloseKind::ServerEnded) {
        qCInfo(lcSession) << "the server no longer knows this session; signing in again keeps the till's work";
        // A PIN that reopened this session would meet the same end.
        co_await PinAuth::forgetToken(token().value_or(QString()));
        if (!self)
            co_return std::nullopt;
        SessionKeys::removeAll();
    } else {
        // 2. The part's last push, leaving time for the queues and the server.
        if (_part && _part->hasLastPush(pushesTickets)) {
            tell(QStringLiteral("Signing out: sending the last ticket changes…"));
            // With 30 s left and a server wait of 5 s the push gets 20 s. The floor of 0 matters:
            // a negative time would make a QDeadlineTimer that never expires.
            const QDeadlineTimer pushDeadline(
                std::max<qint64>(0, deadline.remainingTime() - 2 * SignOut::kServerWaitMs));
            co_await SignOut::awaitUntil(_part->lastPush(), pushDeadline);
            if (!self)
                co_return std::nullopt;
        }
        // 3. The queues, the server, the stored session.
        const std::optional<QString> stopped =
            co_await SignOut::logout(token(), std::move(waitingFor), deadline, kind == CloseKind::PinSessionEnd, _part.get());
        if (!self)
            co_return stopped;
        if (stopped) {
            _closing = false;
            co_return stopped;
        }
    }

    // 4. Nothing of the session runs on.
    if (_part)
        _part->stop();
    _drainer->stop();
    _closing = false;
    _closed = true;
    // Both flags are settled before end(), and no member is touched after it.
    end();
    co_return std::nullopt;
}
