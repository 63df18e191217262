#include "restaurant/model/peer_broadcast.h"

#include "core/deployment.h"
#include "core/prefs_store.h"
#include "platform/clock.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/order_channels.h"
#include "restaurant/model/peer_messages.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/restaurant_log.h"
#include "restaurant/model/ticket_sync.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>
#include <algorithm>

#if defined(Q_OS_WIN)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace {
bool& anyPortForTest()
{
    static bool on = false;
    return on;
}

// Datagrams leave the shop's segment at most one hop.
void setTtlOne(QUdpSocket* socket)
{
    const auto fd = socket->socketDescriptor();
    if (fd == -1)
        return;
    int ttl = 1;
    ::setsockopt(fd, IPPROTO_IP, IP_TTL, reinterpret_cast<const char*>(&ttl), sizeof ttl);
}
}  // namespace

void PeerBroadcast::setBindAnyPortForTest(bool on) { anyPortForTest() = on; }

QUdpSocket* PeerBroadcast::bindPeerSocket(QObject* parent, const char* who)
{
    auto* socket = new QUdpSocket(parent);
    const QHostAddress target = Deployment::peerBroadcastAddress();
    // A loopback peer address keeps the socket on loopback too.
    const QHostAddress bindAddress = target.isLoopback() || anyPortForTest() ? QHostAddress(QHostAddress::LocalHost)
                                                                             : QHostAddress(QHostAddress::AnyIPv4);
    const quint16 port = anyPortForTest() ? 0 : Deployment::peerBroadcastPort();
    if (!socket->bind(bindAddress, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        qCInfo(lcRestaurant) << who << "socket bind failed:" << socket->errorString();
        delete socket;
        return nullptr;
    }
    setTtlOne(socket);
    return socket;
}

PeerBroadcast::PeerBroadcast(ResPosScreenState& state, QObject* parent) : QObject(parent), s(state) { }

PeerBroadcast::~PeerBroadcast() { close(); }

void PeerBroadcast::_initUdpSocket(int retries)
{
    if (_socket || !s.mounted)
        return;
    ++_attempts;
    auto* socket = bindPeerSocket(this, "peer");
    if (!socket) {
        if (retries > 0) {
            QTimer::singleShot(kRetryMs, this, [this, retries] {
                if (s.mounted && !_socket)
                    _initUdpSocket(retries - 1);
            });
        }
        return;
    }
    _socket = socket;
    connect(socket, &QUdpSocket::readyRead, this, [this] {
        while (_socket && _socket->hasPendingDatagrams()) {
            const QNetworkDatagram d = _socket->receiveDatagram(peer::kMaxDatagram + 1);
            // Our own broadcast comes back; a message without a sender is told by its source.
            if (fromOwnSocket(d.senderAddress(), d.senderPort()))
                continue;
            handleDatagram(d.data());
        }
    });
}

bool PeerBroadcast::fromOwnSocket(const QHostAddress& sender, quint16 port) const
{
    if (!_socket || port != _socket->localPort())
        return false;
    if (sender.isLoopback() || sender.isEqual(_socket->localAddress(), QHostAddress::ConvertV4MappedToIPv4))
        return true;
    const auto local = QNetworkInterface::allAddresses();
    return std::any_of(local.begin(), local.end(),
                       [&](const QHostAddress& a) { return a.isEqual(sender, QHostAddress::ConvertV4MappedToIPv4); });
}

void PeerBroadcast::close()
{
    if (_socket) {
        _socket->close();
        delete _socket.data();
    }
}

void PeerBroadcast::sendBytes(const QByteArray& bytes)
{
    if (!_socket)
        return;
    if (bytes.size() > peer::kMaxDatagram) {
        qCWarning(lcRestaurant) << "peer message of" << bytes.size()
                                << "bytes is too large for one datagram; the server push carries it";
        return;
    }
    _socket->writeDatagram(bytes, Deployment::peerBroadcastAddress(), Deployment::peerBroadcastPort());
}

void PeerBroadcast::send(const Json& message)
{
    if (!_socket)
        return;
    sendBytes(peer::encode(message, Deployment::peerKey(), Clock::nowMs()));
}

void PeerBroadcast::_broadcastLocalCart(const QStringList& tickets)
{
    if (!_socket || tickets.isEmpty())
        return;
    send(peer::cartMessage(s.deviceId, s.masterCarts.cartsFor(tickets)));
}

void PeerBroadcast::_broadcastBilled(const QString& ticket, const Json& lines)
{
    if (!_socket)
        return;
    const QByteArray bytes =
        peer::encode(peer::billedMessage(s.deviceId, ticket, cart::signature(lines), s.currentUserName),
                     Deployment::peerKey(), Clock::nowMs());
    sendBytes(bytes);
    for (int i = 1; i <= 2; ++i)
        QTimer::singleShot(kBilledRepeatMs * i, this, [this, bytes] { sendBytes(bytes); });
}

void PeerBroadcast::_broadcastTableCustomers()
{
    if (!_socket)
        return;
    send(peer::customersMessage(s.deviceId, s.tableCustomers));
}

void PeerBroadcast::handleDatagram(const QByteArray& bytes)
{
    if (!s.mounted)
        return;
    const auto m = peer::decode(bytes, Deployment::peerKey(), Clock::nowMs());
    if (!m) {
        qCDebug(lcRestaurant) << "peer datagram dropped";
        return;
    }
    if (m->from == s.deviceId)
        return;
    switch (m->kind) {
    case peer::Kind::Billed:
        _handlePeerBilled(m->body);
        break;
    case peer::Kind::Customers:
        handleCustomers(m->body);
        break;
    case peer::Kind::Cart:
        handleCart(m->body);
        break;
    }
}

void PeerBroadcast::handleCart(const Json& carts)
{
    if (s.isSyncingCart)
        return;
    if (json::dump(s.masterCarts.tickets()) == json::dump(carts))
        return;
    bool changed = false;
    const qint64 now = Clock::nowMs();
    for (auto it = carts.begin(); it != carts.end(); ++it) {
        const QString ticket = json::toQ(it.key());
        const Json& lines = it.value();
        if (lines.empty() && s.masterCarts.hasLines(ticket))
            continue;
        if (const auto at = s.billedAt.constFind(ticket); at != s.billedAt.constEnd() && !lines.empty()) {
            if (now - at->toMSecsSinceEpoch() < kBilledHoldMs)
                continue;
            s.billedAt.remove(ticket);
        }
        if (const auto mark = s.peerBilledSigs.constFind(ticket);
            mark != s.peerBilledSigs.constEnd() && !lines.empty()) {
            if (cart::signature(lines) == *mark)
                continue;
            _clearPeerBilled(ticket);
        }
        if (json::dump(s.masterCarts.linesOf(ticket)) == json::dump(lines))
            continue;
        s.masterCarts.set(ticket, lines);
        changed = true;
    }
    if (changed) {
        s.rebuild();
        s.bumpCartVersion();
        s.masterCarts.save();
    }
}

void PeerBroadcast::handleCustomers(const Json& data)
{
    s.tableCustomers = data;
    if (const auto it = data.find(json::toStd(s.selectedTable)); it != data.end())
        s.selectedCustomer = *it;
    s.rebuild();
    PrefsStore::instance().setString(QString::fromLatin1(TicketSync::kCustomersKey), json::toQ(json::dump(data)));
}

void PeerBroadcast::_handlePeerBilled(const Json& message)
{
    if (json::textOf(json::member(message, "from")) == s.deviceId)
        return;
    const QString table = json::textOf(json::member(message, "table"));
    if (table.isEmpty())
        return;
    const QString sig = json::textOf(json::member(message, "sig"));
    _markPeerBilled(table, sig);
    // Lines added here after the peer's bill are a newer order: kept.
    const Json& local = s.masterCarts.linesOf(table);
    if (!local.empty() && cart::signature(local) != sig) {
        qCInfo(lcRestaurant) << "billed elsewhere, but the ticket changed here since: kept" << table;
        return;
    }
    s.billedAt.insert(table, Clock::now());
    s.pendingKotStatus.remove(table);
    if (!s.mounted)
        return;
    const QString lower = table.toLower();
    const bool special = lower.startsWith(QLatin1String("delivery")) || lower.startsWith(QLatin1String("pickup")) ||
        OrderChannels::isAggregator(table);
    const bool wasSelected = s.selectedTable == table;
    if (special) {
        s.masterCarts.remove(table);
        if (s.sync)
            s.sync->_setTableCustomer(table, Json());
        if (wasSelected) {
            if (!s.masterCarts.isEmpty())
                s.selectedTable = s.masterCarts.names().first();
            else if (!s.tables.empty())
                s.selectedTable = json::textOf(json::member(s.tables[0], "name"));
            else
                s.selectedTable.clear();
            const auto it = s.tableCustomers.find(json::toStd(s.selectedTable));
            s.selectedCustomer = it != s.tableCustomers.end() ? *it : Json();
            s.discountPct = 0;
            s.flatDiscount.reset();
        }
    } else {
        s.masterCarts.set(table, Json::array());
        if (wasSelected) {
            s.selectedCustomer = Json();
            s.discountPct = 0;
            s.flatDiscount.reset();
        }
    }
    s.rebuild();
    s.bumpCartVersion();
    if (s.sync)
        s.sync->_saveCartAndSync(QStringList{table});
}

void PeerBroadcast::_markPeerBilled(const QString& ticket, const QString& sig)
{
    s.peerBilledSigs.insert(ticket, sig);
    _persistPeerBilledTables();
}

void PeerBroadcast::_clearPeerBilled(const QString& ticket)
{
    if (s.peerBilledSigs.remove(ticket))
        _persistPeerBilledTables();
}

void PeerBroadcast::_persistPeerBilledTables()
{
    Json map = Json::object();
    QStringList keys = s.peerBilledSigs.keys();
    keys.sort();
    for (const QString& k : keys)
        map[json::toStd(k)] = json::toStd(s.peerBilledSigs.value(k));
    PrefsStore::instance().setString(QString::fromLatin1(kBilledKey), json::toQ(json::dump(map)));
}

void PeerBroadcast::_loadPeerBilledTables()
{
    const auto text = PrefsStore::instance().getString(QString::fromLatin1(kBilledKey));
    if (!text) {
        s.peerBilledSigs.clear();
        return;
    }
    const auto parsed = json::parse(*text);
    if (!parsed || !parsed->is_object())
        return;
    QHash<QString, QString> marks;
    for (auto it = parsed->begin(); it != parsed->end(); ++it)
        marks.insert(json::toQ(it.key()), json::textOf(it.value()));
    s.peerBilledSigs = std::move(marks);
}

void PeerBroadcast::dropMarksNotIn(const Json& liveCarts)
{
    bool dropped = false;
    for (const QString& t : s.peerBilledSigs.keys())
        if (!liveCarts.contains(json::toStd(t))) {
            s.peerBilledSigs.remove(t);
            dropped = true;
        }
    if (dropped)
        _persistPeerBilledTables();
}
