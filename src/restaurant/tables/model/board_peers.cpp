#include "core/deployment.h"
#include "core/prefs_store.h"
#include "platform/clock.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/peer_broadcast.h"
#include "restaurant/model/peer_messages.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/restaurant_log.h"
#include "restaurant/tables/model/live_table.h"
#include "restaurant/tables/model/res_table_management_state.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

void ResTableManagementScreenState::setBindAnyPortForTest(bool on) { PeerBroadcast::setBindAnyPortForTest(on); }

void ResTableManagementScreenState::_initUdpSocket(int retries)
{
    if (_udpSocket || !mounted)
        return;
    ++_bindAttempts;
    auto* socket = PeerBroadcast::bindPeerSocket(this, "board peer");
    if (!socket) {
        if (retries > 0)
            QTimer::singleShot(kBindRetryMs, this, [this, retries] {
                if (mounted && !_udpSocket)
                    _initUdpSocket(retries - 1);
            });
        return;
    }
    _udpSocket = socket;
    connect(socket, &QUdpSocket::readyRead, this, [this] {
        while (_udpSocket && _udpSocket->hasPendingDatagrams())
            handleDatagram(_udpSocket->receiveDatagram(peer::kMaxDatagram + 1).data());
    });
}

void ResTableManagementScreenState::handleDatagram(const QByteArray& bytes)
{
    if (!mounted)
        return;
    // Unsigned, wrongly signed or stale datagrams are dropped when the shop has a peer key.
    const auto m = peer::decode(bytes, Deployment::peerKey(), Clock::nowMs());
    if (!m || m->kind != peer::Kind::Billed)
        return;
    _handlePeerBilled(m->body);
}

void ResTableManagementScreenState::clearInBoard(const QString& table)
{
    Json dine = Json::array();
    for (const Json& r : _dineInTables)
        dine.push_back(LiveTable::nameOf(r) == table ? LiveTable::freed(r) : r);
    Json special = Json::array();
    for (const Json& r : _specialOrders)
        if (LiveTable::nameOf(r) != table)
            special.push_back(r);
    _dineInTables = std::move(dine);
    _specialOrders = std::move(special);
}

void ResTableManagementScreenState::_handlePeerBilled(const Json& message)
{
    if (json::textOf(json::member(message, "from")) == _instanceId)
        return;
    const QString table = json::textOf(json::member(message, "table"));
    if (table.isEmpty())
        return;
    const QString sig = json::textOf(json::member(message, "sig"));
    _markPeerBilled(table, sig);
    if (!mounted)
        return;
    // Only the billed order is cleared: a late or repeated notice leaves a new order of the table alone.
    bool shown = false;
    bool same = false;
    for (const Json* list : {&_dineInTables, &_specialOrders})
        for (const Json& r : *list)
            if (LiveTable::nameOf(r) == table) {
                shown = true;
                const Json lines = LiveTable::_parseCartList(json::member(r, "cart"));
                same = same || (!lines.empty() && cart::signature(lines) == sig);
            }
    const Json& stored = masterCarts.linesOf(table);
    const bool storedSame = !stored.empty() && cart::signature(stored) == sig;
    if (shown ? !same : !storedSame) {
        qCInfo(lcRestaurant) << "billed notice for another order of" << table << "ignored";
        return;
    }
    clearInBoard(table);
    rebuild();
    // The ticket store keeps a local edit made since; otherwise the billed order goes.
    const bool unpushed = masterCarts.dirtyTickets.contains(table) || masterCarts.pushing.contains(table);
    if (!unpushed || storedSame) {
        masterCarts.set(table, Json::array());
        masterCarts.save();
    }
    api.syncLiveResCart(Json{{json::toStd(table), Json::array()}}, std::nullopt, QStringList{table});
}

void ResTableManagementScreenState::_broadcastBilled(const QString& table, const Json& lines)
{
    if (!_udpSocket)
        return;
    const QByteArray bytes =
        peer::encode(peer::billedMessage(_instanceId, table, cart::signature(lines), _currentUserName),
                     Deployment::peerKey(), Clock::nowMs());
    const auto send = [this, bytes] {
        if (_udpSocket)
            _udpSocket->writeDatagram(bytes, Deployment::peerBroadcastAddress(), Deployment::peerBroadcastPort());
    };
    send();
    for (int i = 1; i <= 2; ++i)
        QTimer::singleShot(kBilledRepeatMs * i, this, send);
}

void ResTableManagementScreenState::_markPeerBilled(const QString& table, const QString& sig)
{
    _peerBilled.insert(table, sig);
    _persistPeerBilledTables();
}

void ResTableManagementScreenState::_clearPeerBilled(const QString& table)
{
    if (_peerBilled.remove(table))
        _persistPeerBilledTables();
}

void ResTableManagementScreenState::_persistPeerBilledTables()
{
    Json map = Json::object();
    QStringList keys = _peerBilled.keys();
    keys.sort();
    for (const QString& k : keys)
        map[json::toStd(k)] = json::toStd(_peerBilled.value(k));
    PrefsStore::instance().setString(QString::fromLatin1(PeerBroadcast::kBilledKey), json::toQ(json::dump(map)));
}

void ResTableManagementScreenState::_loadPeerBilledTables()
{
    const auto text = PrefsStore::instance().getString(QString::fromLatin1(PeerBroadcast::kBilledKey));
    if (!text) {
        _peerBilled.clear();
        return;
    }
    const auto parsed = json::parse(*text);
    if (!parsed || !parsed->is_object())
        return;
    QHash<QString, QString> marks;
    for (auto it = parsed->begin(); it != parsed->end(); ++it)
        marks.insert(json::toQ(it.key()), json::textOf(it.value()));
    _peerBilled = std::move(marks);
}

void ResTableManagementScreenState::_cleanupPeerBilled(const Json& dineIn, const Json& special)
{
    if (_peerBilled.isEmpty())
        return;
    QSet<QString> listed;
    for (const Json* list : {&dineIn, &special})
        for (const Json& r : *list)
            listed.insert(LiveTable::nameOf(r));
    for (const QString& t : _peerBilled.keys())
        if (!listed.contains(t))
            _clearPeerBilled(t);
}
