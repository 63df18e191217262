#include "core/deployment.h"
#include "platform/clock.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/peer_link.h"
#include "restaurant/model/peer_messages.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/restaurant_checkout.h"
#include "restaurant/model/restaurant_log.h"
#include "restaurant/model/ticket_sync.h"
#include "restaurant/tables/model/live_table.h"
#include "restaurant/tables/model/res_table_management_state.h"

#include <QUdpSocket>

void ResTableManagementScreenState::setBindAnyPortForTest(bool on) { PeerLink::setBindAnyPortForTest(on); }

int ResTableManagementScreenState::bindAttempts() const { return peerLink.bindAttempts(); }

QUdpSocket* ResTableManagementScreenState::udpSocket() const { return peerLink.socket(); }

void ResTableManagementScreenState::observePeerLink()
{
    _peerLinkAlive = &peerLink;
    // The board listens only to billed notices.
    connect(&peerLink, &PeerLink::received, this, [this](const peer::Message& m, bool) {
        if (mounted && m.kind == peer::Kind::Billed)
            _handlePeerBilled(m.body);
    });
}

void ResTableManagementScreenState::_initUdpSocket(int retries)
{
    if (mounted)
        peerLink.open(this, retries);
}

void ResTableManagementScreenState::handleDatagram(const QByteArray& bytes)
{
    if (mounted)
        peerLink.receive(bytes);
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
    // Without a peer key anyone on the network can send a notice: it is only
    // marked, so the checkout asks before billing these lines here; the order
    // stays shown, and the terminal that billed clears the server itself.
    if (!PeerLink::noticesSigned()) {
        peerLink.markUnconfirmedBilled(table, sig);
        return;
    }
    _markPeerBilled(table, sig);
    if (!mounted)
        return;
    // Only the billed order is cleared: a late or repeated notice leaves a new order of the table alone.
    bool shown = false;
    bool same = false;
    Json billedLines;
    for (const Json* list : {&_dineInTables, &_specialOrders})
        for (const Json& r : *list)
            if (LiveTable::nameOf(r) == table) {
                shown = true;
                Json lines = LiveTable::_parseCartList(json::member(r, "cart"));
                if (!lines.empty() && cart::signature(lines) == sig) {
                    same = true;
                    billedLines = std::move(lines);
                }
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
        // The billed lines as shown are the server's copy this till saw: the push takes off just those.
        if (billedLines.is_array() && !masterCarts.changedSinceSeen(table))
            masterCarts.takeServerCopy(table, billedLines);
        if (RestaurantCheckout::closesWhenBilled(table))
            masterCarts.remove(table);
        else
            masterCarts.set(table, Json::array());
        masterCarts.saveWithUnpushed();
        // The party has gone: the table's next order starts as walk-in.
        if (TicketSync::forgetStoredCustomer(table))
            _loadHeldCustomers();
        // Only the billed lines leave the server's copy: lines another till added since stay.
        TicketSync::pushTickets(QPointer<MasterCarts>(&masterCarts), QStringList{table},
                                TicketSync::storedTableCustomers());
    }
}

void ResTableManagementScreenState::billedHere(const QString& table, const Json& lines)
{
    _pendingKotSync.remove(table);
    _broadcastBilled(table, lines);
    _markPeerBilled(table, cart::signature(lines));
}

void ResTableManagementScreenState::forgetStoredCustomer(const QString& table)
{
    if (TicketSync::forgetStoredCustomer(table))
        _loadHeldCustomers();
}

void ResTableManagementScreenState::_broadcastBilled(const QString& table, const Json& lines)
{
    peerLink.sendBilled(_instanceId, table, lines, _currentUserName);
}

void ResTableManagementScreenState::_markPeerBilled(const QString& table, const QString& sig)
{
    peerLink.markPeerBilled(table, sig);
}

void ResTableManagementScreenState::_clearPeerBilled(const QString& table) { peerLink.clearPeerBilled(table); }

void ResTableManagementScreenState::_persistPeerBilledTables() { peerLink.persistPeerBilledTables(); }

void ResTableManagementScreenState::_loadPeerBilledTables() { peerLink.loadPeerBilledTables(); }

void ResTableManagementScreenState::_cleanupPeerBilled(const Json& dineIn, const Json& special)
{
    const bool unconfirmed = !peerLink.unconfirmedBilledSigs().isEmpty();
    if (peerBilledSigs.isEmpty() && !unconfirmed)
        return;
    QSet<QString> listed;
    for (const Json* list : {&dineIn, &special})
        for (const Json& r : *list)
            listed.insert(LiveTable::nameOf(r));
    peerLink.dropMarksNotIn(listed);
    if (!unconfirmed)
        return;
    // An unconfirmed mark lasts while the server still holds those lines.
    QHash<QString, QString> held;
    for (const Json* list : {&dineIn, &special})
        for (const Json& r : *list) {
            const QString name = LiveTable::nameOf(r);
            if (peerLink.unconfirmedBilledSigs().contains(name))
                held.insert(name, cart::signature(LiveTable::_parseCartList(json::member(r, "cart"))));
        }
    peerLink.dropUnconfirmedUnlike(held);
}
