/*
 * Carries the UDP traffic between the tills of a shop and keeps the billed marks that come out of
 * it. Screens register as holders: the first one binds the shared socket, which closes once the
 * last has gone. Incoming datagrams pass through receive, which decodes them, drops signed repeats
 * and emits received; the send methods encode with the shop key and end in sendBytes. The marks
 * live in two hashes that are written to PrefsStore after a change and stay empty until
 * loadPeerBilledTables is called.
 */
#include "restaurant/model/peer_link.h"

#include "core/deployment.h"
#include "core/prefs_store.h"
#include "platform/clock.h"
#include "restaurant/model/peer_key_setting.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/restaurant_log.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QStringList>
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
// The static sits in a function and is handed out by reference, so the setter and the bind share
// one flag for the whole process.
bool& peerLinkAnyPortForTest()
{
    static bool on = false;
    return on;
}

// Datagrams leave the shop's segment at most one hop.
void peerLinkTtlOne(QUdpSocket* socket)
{
    // The descriptor exists once the socket is bound, so this has to run after bind; earlier it is
    // -1 and the hop limit would stay at the system default.
    const auto fd = socket->socketDescriptor();
    if (fd == -1)
        return;
    int ttl = 1;
    ::setsockopt(fd, IPPROTO_IP, IP_TTL, reinterpret_cast<const char*>(&ttl), sizeof ttl);
}
}  // namespace

void PeerLink::setBindAnyPortForTest(bool on) { peerLinkAnyPortForTest() = on; }

QUdpSocket* PeerLink::bindPeerSocket(QObject* parent, const char* who)
{
    auto* socket = new QUdpSocket(parent);
    const QHostAddress target = Deployment::peerBroadcastAddress();
    const bool anyPort = peerLinkAnyPortForTest();
    // A loopback peer address keeps the socket on loopback too.
    const QHostAddress bindAddress =
        target.isLoopback() || anyPort ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(QHostAddress::AnyIPv4);
    const quint16 port = anyPort ? 0 : Deployment::peerBroadcastPort();
    // Sharing the address lets other sockets on this machine that also ask for it bind the same
    // port, so several processes can listen side by side.
    if (!socket->bind(bindAddress, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        qCInfo(lcRestaurant) << who << "socket bind failed:" << socket->errorString();
        delete socket;
        return nullptr;
    }
    peerLinkTtlOne(socket);
    return socket;
}

PeerLink::PeerLink(QObject* store) : QObject(store) { }


// The set check connects a holder once however often it opens. Opening again while unbound still
// makes a fresh bind attempt with its own retries.
void PeerLink::open(QObject* holder, int retries)
{
    if (!holder)
        return;
    if (!_holders.contains(holder)) {
        _holders.insert(holder);
        connect(holder, &QObject::destroyed, this, [this, holder] { release(holder); });
    }
    if (!_socket)
        tryBind(retries);
}

void PeerLink::tryBind(int retries)
{
    // A retry fires two seconds later, when the last holder may have left or another open may have
    // bound the socket; without this test it would bind for nobody or replace a live socket.
    if (_socket || _holders.isEmpty())
        return;
    ++_bindAttempts;
    auto* socket = bindPeerSocket(this, "peer");
    if (!socket) {
        // Open with 3 retries tries at once and then up to three more times, about 6 seconds in
        // all. With this as the timer's context, a waiting retry is dropped when the link is
        // destroyed.
        if (retries > 0)
            QTimer::singleShot(kRetryMs, this, [this, retries] { tryBind(retries - 1); });
        return;
    }
    _socket = socket;
    connect(socket, &QUdpSocket::readyRead, this, [this] {
        // The socket is tested on each round because an observer of received may release the last
        // holder, which deletes the socket and turns the QPointer null.
        while (_socket && _socket->hasPendingDatagrams()) {
            // One byte above the limit is read on purpose: a datagram of 9000 bytes arrives cut to
            // 8193 and decode refuses it for its size, where a cut at 8192 would look like a legal
            // length.
            const QNetworkDatagram d = _socket->receiveDatagram(peer::kMaxDatagram + 1);
            receive(d.data(), fromOwnSocket(d.senderAddress(), d.senderPort()));
        }
    });
}

void PeerLink::release(QObject* holder)
{
    if (!_holders.remove(holder))
        return;
    // Without this, a holder that releases and later opens again would have two connections to its
    // destroyed signal.
    if (holder)
        disconnect(holder, &QObject::destroyed, this, nullptr);
    if (_holders.isEmpty() && _socket) {
        _socket->close();
        delete _socket.data();
    }
}

bool PeerLink::fromOwnSocket(const QHostAddress& sender, quint16 port) const
{
    if (!_socket || port != _socket->localPort())
        return false;
    if (sender.isLoopback() || sender.isEqual(_socket->localAddress(), QHostAddress::ConvertV4MappedToIPv4))
        return true;
    const auto local = QNetworkInterface::allAddresses();
    return std::any_of(local.begin(), local.end(),
                       [&](const QHostAddress& a) { return a.isEqual(sender, QHostAddress::ConvertV4MappedToIPv4); });
}

void PeerLink::sendBytes(const QByteArray& bytes)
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

void PeerLink::sendCart(const QString& from, const Json& carts)
{
    if (!_socket)
        return;
    const qint64 now = Clock::nowMs();
    // The stamp noted is the same `now` that encode gets. holdsNewerThan compares strictly, so a
    // message carrying exactly that stamp does not count as older.
    for (auto it = carts.begin(); it != carts.end(); ++it)
        noteHeld(json::toQ(it.key()), now);
    sendBytes(peer::encode(peer::cartMessage(from, carts), PeerKeySetting::key(), now));
}

void PeerLink::sendBilled(const QString& from, const QString& ticket, const Json& lines, const QString& by)
{
    if (!_socket)
        return;
    // Encoded once so that the repeats share one stamp and mac: a receiver with the key takes the
    // first to arrive and drops the others through _seen. Without a key there is no mac, and each
    // copy that arrives is emitted.
    const QByteArray bytes = peer::encode(peer::billedMessage(from, ticket, cart::signature(lines), by),
                                          PeerKeySetting::key(), Clock::nowMs());
    sendBytes(bytes);
    for (int i = 1; i <= 2; ++i)
        QTimer::singleShot(kBilledRepeatMs * i, this, [this, bytes] { sendBytes(bytes); });
}

void PeerLink::sendCustomers(const QString& from, const Json& tableCustomers)
{
    if (_socket)
        sendBytes(peer::encode(peer::customersMessage(from, tableCustomers), PeerKeySetting::key(), Clock::nowMs()));
}

bool PeerLink::noticesSigned() { return !PeerKeySetting::key().isEmpty(); }

void PeerLink::receive(const QByteArray& bytes, bool fromThisTerminal)
{
    // Unsigned, wrongly signed or stale datagrams are dropped when the shop has a peer key.
    const qint64 now = Clock::nowMs();
    const auto m = peer::decode(bytes, PeerKeySetting::key(), now);
    if (!m) {
        qCDebug(lcRestaurant) << "peer datagram dropped";
        return;
    }
    // An entry may go once its stamp is more than 30 s old, because decode refuses that datagram
    // from then on. A stamp 10 s ahead of this clock is thus kept for about 40 s.
    if (!m->mac.isEmpty() && m->sentAtMs) {
        // A signed datagram counts once: a replay inside its window is dropped.
        for (auto it = _seen.begin(); it != _seen.end();)
            it = now - it.value() > peer::kMaxSkewMs ? _seen.erase(it) : std::next(it);
        if (_seen.contains(m->mac)) {
            qCDebug(lcRestaurant) << "peer datagram seen before; dropped";
            return;
        }
        _seen.insert(m->mac, *m->sentAtMs);
    }
    Q_EMIT received(*m, fromThisTerminal);
}

bool PeerLink::holdsNewerThan(const QString& ticket, qint64 sentAtMs) const
{
    const auto it = _heldAsOf.constFind(ticket);
    return it != _heldAsOf.constEnd() && *it > sentAtMs;
}

void PeerLink::noteHeld(const QString& ticket, qint64 sentAtMs)
{
    // A stamp ahead of this clock counts as made now: it never holds off the
    // ticket's next messages until the clock catches up.
    qint64& at = _heldAsOf[ticket];
    // The noted stamp only moves forward. With 5000 noted and the clock at 9000, a stamp of 12000
    // is noted as 9000, and a later one of 7000 changes nothing.
    at = std::max(at, std::min(sentAtMs, Clock::nowMs()));
}

void PeerLink::markPeerBilled(const QString& ticket, const QString& sig)
{
    _peerBilledSigs.insert(ticket, sig);
    persistPeerBilledTables();
    Q_EMIT billedMarked(ticket);
}

void PeerLink::clearPeerBilled(const QString& ticket)
{
    if (_peerBilledSigs.remove(ticket))
        persistPeerBilledTables();
    if (_unconfirmedSigs.remove(ticket))
        persistUnconfirmed();
}

void PeerLink::markUnconfirmedBilled(const QString& ticket, const QString& sig)
{
    _unconfirmedSigs.insert(ticket, sig);
    persistUnconfirmed();
}

void PeerLink::dropUnconfirmedUnlike(const QHash<QString, QString>& shown)
{
    bool dropped = false;
    // keys() returns a copy of the names, which is what allows removing from the hash inside the
    // loop.
    for (const QString& t : _unconfirmedSigs.keys()) {
        const auto it = shown.constFind(t);
        if (it == shown.constEnd() || *it != _unconfirmedSigs.value(t)) {
            _unconfirmedSigs.remove(t);
            dropped = true;
        }
    }
    if (dropped)
        persistUnconfirmed();
}

void PeerLink::persistUnconfirmed()
{
    Json map = Json::object();
    QStringList keys = _unconfirmedSigs.keys();
    keys.sort();
    for (const QString& k : keys)
        map[json::toStd(k)] = json::toStd(_unconfirmedSigs.value(k));
    PrefsStore::instance().setString(QString::fromLatin1(kUnconfirmedKey), json::toQ(json::dump(map)));
}

void PeerLink::persistPeerBilledTables()
{
    Json map = Json::object();
    QStringList keys = _peerBilledSigs.keys();
    keys.sort();
    for (const QString& k : keys)
        map[json::toStd(k)] = json::toStd(_peerBilledSigs.value(k));
    PrefsStore::instance().setString(QString::fromLatin1(kBilledKey), json::toQ(json::dump(map)));
}

void PeerLink::loadPeerBilledTables()
{
    const auto load = [](const char* key, QHash<QString, QString>& into) {
        const auto text = PrefsStore::instance().getString(QString::fromLatin1(key));
        if (!text) {
            into.clear();
            return;
        }
        const auto parsed = json::parse(*text);
        if (!parsed || !parsed->is_object())
            return;
        // Built aside and moved in whole, so marks held in memory but absent from the stored text
        // do not survive a reload.
        QHash<QString, QString> marks;
        for (auto it = parsed->begin(); it != parsed->end(); ++it)
            marks.insert(json::toQ(it.key()), json::textOf(it.value()));
        into = std::move(marks);
    };
    load(kBilledKey, _peerBilledSigs);
    load(kUnconfirmedKey, _unconfirmedSigs);
}

void PeerLink::dropMarksNotIn(const QSet<QString>& listed)
{
    bool dropped = false;
    for (const QString& t : _peerBilledSigs.keys())
        if (!listed.contains(t)) {
            _peerBilledSigs.remove(t);
            dropped = true;
        }
    if (dropped)
        persistPeerBilledTables();
    dropped = false;
    for (const QString& t : _unconfirmedSigs.keys())
        if (!listed.contains(t)) {
            _unconfirmedSigs.remove(t);
            dropped = true;
        }
    if (dropped)
        persistUnconfirmed();
}
