/*
 * Connects the order screen to the messages terminals send each other: it sends carts, billed
 * notices and customers through the shared PeerLink and applies what comes back. Each received
 * message passes handle(), which drops our own and those that come while the screen is paused or
 * unmounted. Signed ones go on by kind; unsigned ones only prompt a poll of the server and, for a
 * bill, a mark. The billed times and billed signatures set by a notice are what handleCart() later
 * checks, so that a late copy does not bring a paid order back.
 */
#include "restaurant/model/peer_broadcast.h"

#include "core/deployment.h"
#include "platform/clock.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/peer_messages.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/restaurant_log.h"
#include "restaurant/model/ticket_kind.h"
#include "restaurant/model/ticket_sync.h"

#include <QTimer>

PeerBroadcast::PeerBroadcast(ResPosScreenState& state, TicketSync& sync, QObject* parent)
    : QObject(parent), s(state), _sync(sync), link(state.masterCarts.peerLink()),
      _linkAlive(&state.masterCarts.peerLink()), _deviceId(ResPosScreenState::newDeviceId())
{
    connect(&link, &PeerLink::received, this, &PeerBroadcast::handle);
}

PeerBroadcast::~PeerBroadcast() { close(); }

void PeerBroadcast::_initUdpSocket(int retries)
{
    if (s.mounted)
        link.open(this, retries);
}

QUdpSocket* PeerBroadcast::udpSocket() const { return link.socket(); }

bool PeerBroadcast::fromOwnSocket(const QHostAddress& sender, quint16 port) const
{
    return link.fromOwnSocket(sender, port);
}

void PeerBroadcast::close()
{
    // The destructor comes here too, possibly after the ticket store and its link are gone. The
    // pointer is null then, and the reference to the link must not be used.
    if (_linkAlive)
        link.release(this);
}

void PeerBroadcast::setPaused(bool paused)
{
    // The flag is needed besides closing: the link is shared with the table board and may go on
    // delivering messages, which handle() drops while this is set.
    _paused = paused;
    if (paused)
        close();
    else
        _initUdpSocket(5);
}

void PeerBroadcast::_broadcastLocalCart(const QStringList& tickets)
{
    if (!link.socket() || tickets.isEmpty())
        return;
    link.sendCart(_deviceId, s.masterCarts.cartsFor(tickets));
}

void PeerBroadcast::_broadcastBilled(const QString& ticket, const Json& lines)
{
    link.sendBilled(_deviceId, ticket, lines, s.currentUserName);
}

void PeerBroadcast::_broadcastTableCustomers() { link.sendCustomers(_deviceId, s.tableCustomers); }

void PeerBroadcast::handleDatagram(const QByteArray& bytes)
{
    if (s.mounted)
        link.receive(bytes);
}

void PeerBroadcast::handle(const peer::Message& m, bool fromThisTerminal)
{
    // Our own broadcasts (and the table board's, on the same socket) come back: dropped.
    if (!s.mounted || _paused || fromThisTerminal || m.from == _deviceId)
        return;
    // Past this point the body may change tickets, so every unsigned message has to leave here.
    if (!m.isSigned()) {
        hint(m);
        return;
    }
    switch (m.kind) {
    case peer::Kind::Billed:
        _handlePeerBilled(m.body);
        break;
    case peer::Kind::Customers:
        handleCustomers(m.body);
        break;
    case peer::Kind::Cart:
        handleCart(m.body, m.sentAtMs);
        break;
    }
}

void PeerBroadcast::hint(const peer::Message& m)
{
    // Only a bill leaves a mark, kept with the signature of its lines; unsigned carts and
    // customers lead to nothing but the poll below.
    if (m.kind == peer::Kind::Billed) {
        const QString table = json::textOf(json::member(m.body, "table"));
        if (!table.isEmpty())
            link.markUnconfirmedBilled(table, json::textOf(json::member(m.body, "sig")));
    }
    _sync.pollSoon();
}

void PeerBroadcast::handleCart(const Json& carts, std::optional<qint64> sentAtMs)
{
    // A cart that arrives during our own sync is dropped whole, not queued, and none of its
    // tickets is noted as held.
    if (_sync.isSyncingCart())
        return;
    if (json::dump(s.masterCarts.tickets()) == json::dump(carts))
        return;
    bool changed = false;
    const qint64 now = Clock::nowMs();
    for (auto it = carts.begin(); it != carts.end(); ++it) {
        const QString ticket = json::toQ(it.key());
        // Lines are priced from this shop's menu first, so the comparisons below, like the stored
        // copy, never use the sender's prices.
        const Json lines = s.pricedFromMenu(it.value());
        // A late or replayed message never takes back what the ticket holds since.
        if (sentAtMs && link.holdsNewerThan(ticket, *sentAtMs)) {
            qCInfo(lcRestaurant) << "peer cart for" << ticket << "is older than the ticket here; skipped";
            continue;
        }
        // Noted before the checks below, so this message's time counts for the ticket even if its
        // lines are then skipped.
        if (sentAtMs)
            link.noteHeld(ticket, *sentAtMs);
        // An empty list from a peer does not clear a ticket that has lines here.
        if (lines.empty() && s.masterCarts.hasLines(ticket))
            continue;
        // For three minutes after a bill, lines for that ticket are taken as a late copy of the
        // paid order. Billed at 12:00:00, a copy at 12:02:59 is skipped; at 12:03:00 the 180000 ms
        // are over, the entry goes and the copy is considered.
        if (const auto at = s.billedAt.constFind(ticket); at != s.billedAt.constEnd() && !lines.empty()) {
            if (now - at->toMSecsSinceEpoch() < kBilledHoldMs)
                continue;
            s.billedAt.remove(ticket);
        }
        if (const auto mark = s.masterCarts.peerLink().peerBilledSigs().constFind(ticket);
            mark != s.masterCarts.peerLink().peerBilledSigs().constEnd() && !lines.empty()) {
            // The same signature means the very lines that were billed elsewhere, however long
            // ago. Different lines are a new order, so the mark has served its purpose.
            if (cart::signature(lines) == *mark)
                continue;
            _clearPeerBilled(ticket);
        }
        if (json::dump(s.masterCarts.linesOf(ticket)) == json::dump(lines))
            continue;
        // An edit here not yet taken by the server stays; the peer's copy counts as seen
        // (a push from here never sends its lines as this till's).
        if (s.masterCarts.dirtyTickets.contains(ticket) || s.masterCarts.pushing.contains(ticket) ||
            s.masterCarts.removedTickets.contains(ticket))
            continue;
        s.masterCarts.takeServerCopy(ticket, lines);
        changed = true;
    }
    // Redrawing and saving happen once for the whole message, and not at all when every ticket was
    // skipped.
    if (changed) {
        s.rebuild();
        s.bumpCartVersion();
        s.masterCarts.save();
    }
}

void PeerBroadcast::handleCustomers(const Json& data)
{
    // The sender's whole map; a customer who is not one of the shop's leaves
    // that ticket's customer here as it was.
    Json map = Json::object();
    for (auto it = data.begin(); it != data.end(); ++it) {
        if (const auto shop = TicketSync::shopCustomer(s.shopData.customers(), it.value())) {
            map[it.key()] = *shop;
            continue;
        }
        qCInfo(lcRestaurant).noquote() << "a customer for" << json::toQ(it.key()).left(40)
                                       << "who is not in this shop's list; left as it was";
        // When there is no customer here either, the ticket is left out of the new map.
        if (const auto here = s.tableCustomers.find(it.key()); here != s.tableCustomers.end())
            map[it.key()] = *here;
    }
    // The map is replaced, not merged: a ticket the sender does not list loses its customer here.
    s.tableCustomers = map;
    if (const auto it = map.find(json::toStd(s.selectedTable.name())); it != map.end())
        s.selectedCustomer = *it;
    s.rebuild();
    TicketSync::keepTableCustomers(map);
}

void PeerBroadcast::_handlePeerBilled(const Json& message)
{
    // handle() has already dropped our own messages; this covers a body passed in directly.
    if (json::textOf(json::member(message, "from")) == _deviceId)
        return;
    const QString table = json::textOf(json::member(message, "table"));
    if (table.isEmpty())
        return;
    const QString sig = json::textOf(json::member(message, "sig"));
    // Without a peer key anyone on the network can send a notice: the ticket is
    // left alone (the terminal that billed clears the server itself); only
    // marked, so the board's checkout asks before billing these lines.
    if (!PeerLink::noticesSigned()) {
        qCInfo(lcRestaurant) << "unsigned billed notice left to the server's live carts:" << table;
        link.markUnconfirmedBilled(table, sig);
        return;
    }
    // Marked before the comparison below, so that even when the ticket is kept, handleCart() can
    // recognise later copies of the billed lines.
    _markPeerBilled(table, sig);
    // Lines added here after the peer's bill are a newer order: kept.
    const Json& local = s.masterCarts.linesOf(table);
    // A ticket already empty here cannot hold a newer order, so it goes on to the full clean-up.
    if (!local.empty() && cart::signature(local) != sig) {
        qCInfo(lcRestaurant) << "billed elsewhere, but the ticket changed here since: kept" << table;
        return;
    }
    // Starts the hold that handleCart() applies to this ticket.
    s.billedAt.insert(table, Clock::now());
    s.pendingKotStatus.remove(table);
    if (!s.mounted)
        return;
    const bool special = TicketKind::ofTicket(table).isSpecialTicket();
    // Read before the ticket is removed, because fallBack() below moves the selection.
    const bool wasSelected = s.selectedTable.name() == table;
    if (special) {
        // A special ticket disappears with its bill, whereas a table stays in the store with no
        // lines.
        s.masterCarts.remove(table);
        _sync._setTableCustomer(table, Json());
        if (wasSelected) {
            s.selectedTable.fallBack(s.masterCarts.names(), s.shopData.tables());
            // The selection has moved to another ticket, so that ticket's customer is shown, and
            // the discount given on the billed order is not carried over to it.
            const auto it = s.tableCustomers.find(json::toStd(s.selectedTable.name()));
            s.selectedCustomer = it != s.tableCustomers.end() ? *it : Json();
            s.bill.clearDiscount();
        }
    } else {
        s.masterCarts.set(table, Json::array());
        // The party has gone: the table's next order starts as walk-in.
        if (s.tableCustomers.contains(json::toStd(table)))
            _sync._setTableCustomer(table, Json());
        if (wasSelected) {
            s.selectedCustomer = Json();
            s.bill.clearDiscount();
        }
    }
    s.rebuild();
    s.bumpCartVersion();
    _sync._saveCartAndSync(QStringList{table});
}

void PeerBroadcast::_markPeerBilled(const QString& ticket, const QString& sig) { link.markPeerBilled(ticket, sig); }

void PeerBroadcast::_clearPeerBilled(const QString& ticket) { link.clearPeerBilled(ticket); }

void PeerBroadcast::_persistPeerBilledTables() { link.persistPeerBilledTables(); }

void PeerBroadcast::_loadPeerBilledTables() { link.loadPeerBilledTables(); }

void PeerBroadcast::dropMarksNotIn(const Json& liveCarts)
{
    // Anything but an object counts as listing no tickets, so the link is then given an empty set.
    QSet<QString> listed;
    if (liveCarts.is_object())
        for (auto it = liveCarts.begin(); it != liveCarts.end(); ++it)
            listed.insert(json::toQ(it.key()));
    link.dropMarksNotIn(listed);
}
