/*
 * Reconciles freshly loaded table lists with what this till knows and the server may not yet
 * reflect: sales still on their way, bills closed at another terminal, and kitchen marks not yet
 * pushed. The suppress and preserve methods take a list by value and return the corrected one,
 * leaving the board's own lists alone. Pending kitchen marks, held in _pendingKotSync, keep the
 * shown record in place until the flush has merged them into the server's lines and the push
 * succeeded. Held customers are read from local storage and matched to a record by table name and
 * cart signature.
 */
#include "offline/offline_sales_sync.h"
#include "platform/coro_callback.h"
#include "restaurant/model/held_carts.h"
#include "restaurant/model/kitchen_output.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/restaurant_checkout.h"
#include "restaurant/model/restaurant_log.h"
#include "restaurant/model/restaurant_store_keys.h"
#include "restaurant/model/ticket_sync.h"
#include "restaurant/tables/model/live_table.h"
#include "restaurant/tables/model/res_table_management_state.h"

#include <QPointer>

QString ResTableManagementScreenState::_cartSignature(const Json& lines) { return cart::signature(lines); }

// Replaces the set of names whose sale is still on its way and redraws if it changed. The two
// suppress methods below read this set, so it has to be current before they filter a list.
void ResTableManagementScreenState::_loadPendingOfflineTables()
{
    QSet<QString> names = RestaurantCheckout::ticketsWithSaleOnItsWay();
    if (names == _pendingOfflineTables)
        return;
    _pendingOfflineTables = std::move(names);
    if (mounted)
        rebuild();
}

// A dine-in table with a sale on its way stays in the list at its position, but as a freed record,
// because the table itself still exists once its order is billed.
Json ResTableManagementScreenState::_suppressPendingOfflineDineIn(Json list) const
{
    if (_pendingOfflineTables.isEmpty())
        return list;
    for (Json& r : list)
        if (_pendingOfflineTables.contains(LiveTable::nameOf(r)))
            r = LiveTable::freed(r);
    return list;
}

// Unlike a dine-in table, a special order is left out altogether: without its order there is
// nothing to show as free.
Json ResTableManagementScreenState::_suppressPendingOfflineSpecial(Json list) const
{
    if (_pendingOfflineTables.isEmpty())
        return list;
    Json out = Json::array();
    for (Json& r : list)
        if (!_pendingOfflineTables.contains(LiveTable::nameOf(r)))
            out.push_back(std::move(r));
    return out;
}

// A mark holds the signature of the billed lines, so it hides that one order and not the table. If
// the mark is S and the loaded lines also sign as S, the table is shown freed; if they sign as T,
// or the cart is empty, the record stays as loaded and the mark is cleared, which is why this
// method is not const.
Json ResTableManagementScreenState::_suppressPeerBilledDineIn(Json list)
{
    if (peerBilledSigs.isEmpty())
        return list;
    for (Json& r : list) {
        const QString name = LiveTable::nameOf(r);
        const auto mark = peerBilledSigs.constFind(name);
        if (mark == peerBilledSigs.constEnd())
            continue;
        Json scratch;
        const Json& lines = LiveTable::linesOf(json::member(r, "cart"), scratch);
        if (!lines.empty() && cart::signature(lines) == *mark)
            r = LiveTable::freed(r);
        else
            _clearPeerBilled(name);  // the server cleared the table or it holds a new order
    }
    return list;
}

// Follows the same signature rule as the dine-in variant, but a matching order is dropped from the
// result. An order that no longer matches loses its mark and is kept.
Json ResTableManagementScreenState::_suppressPeerBilledSpecial(Json list)
{
    if (peerBilledSigs.isEmpty())
        return list;
    Json out = Json::array();
    for (Json& r : list) {
        const QString name = LiveTable::nameOf(r);
        const auto mark = peerBilledSigs.constFind(name);
        if (mark != peerBilledSigs.constEnd()) {
            Json scratch;
            const Json& lines = LiveTable::linesOf(json::member(r, "cart"), scratch);
            if (!lines.empty() && cart::signature(lines) == *mark)
                continue;
            _clearPeerBilled(name);
        }
        out.push_back(std::move(r));
    }
    return out;
}

// Puts the board's shown record back over the loaded one while its kitchen marks are unpushed;
// otherwise a reload would make sent lines look unsent. The whole record is replaced, not just its
// cart. A pending name missing from the loaded list is not added back.
Json ResTableManagementScreenState::_preservePendingKotSync(Json list, const Json& shown) const
{
    if (_pendingKotSync.isEmpty())
        return list;
    // Points into shown rather than copying, so shown must stay unchanged until the loop below
    // ends. The first record of a name wins.
    QHash<QString, const Json*> earlier;
    for (const Json& r : shown) {
        const QString name = LiveTable::nameOf(r);
        if (_pendingKotSync.contains(name) && !earlier.contains(name))
            earlier.insert(name, &r);
    }
    for (Json& r : list)
        if (const auto it = earlier.constFind(LiveTable::nameOf(r)); it != earlier.constEnd())
            r = **it;
    return list;
}

namespace {
// A shown record's kitchen marks as lines sent: each line with its sent
// quantity as the quantity, the lines not sent left out.
Json boardReconcileSentLines(const Json& record)
{
    Json out = Json::array();
    for (const Json& line : LiveTable::_parseCartList(json::member(record, "cart"))) {
        const Json& sent = json::member(line, "sent_qty");
        // A line with qty 3 and sent_qty 2 goes out with qty 2; one with sent_qty 0 or none is
        // skipped.
        if (!line.is_object() || json::intOr(sent, 0) < 1)
            continue;
        Json copy = line;
        copy["qty"] = sent;
        out.push_back(std::move(copy));
    }
    return out;
}
}  // namespace

// Pushes the pending kitchen marks in three steps: note what the board shows as sent, fetch the
// server's current lines, then send those lines back with the marks applied. A name leaves
// _pendingKotSync when its push succeeds or when there is nothing left to mark.
QCoro::Task<> ResTableManagementScreenState::_flushPendingKotSync()
{
    if (_pendingKotSync.isEmpty())
        co_return;
    // Taken before the fetch, since the board's lists can be replaced while the request is
    // running.
    QHash<QString, Json> printed;
    for (const Json* list : {&_dineInTables, &_specialOrders})
        for (const Json& r : *list) {
            const QString name = LiveTable::nameOf(r);
            if (_pendingKotSync.contains(name) && !printed.contains(name))
                printed.insert(name, boardReconcileSentLines(r));
        }
    QStringList names(_pendingKotSync.begin(), _pendingKotSync.end());
    names.sort();
    // The marks go onto the server's current record, never the board's older
    // copy over it: lines another terminal added meanwhile stay.
    QCoro::Task<> flushing =
        corocallback::whileAlive(this, api.fetchLiveTables(), [this, printed, names](std::optional<Json> data) {
            // After a failed fetch the names stay pending, so a later flush can try them again.
            if (!data || !data->is_object())
                return corocallback::done();
            QHash<QString, Json> onServer;
            for (const char* key : {"dine_in", "special"}) {
                const Json& list = json::member(*data, key);
                if (!list.is_array())
                    continue;
                // If a name occurs in both lists, the dine_in record is used because that list is
                // read first.
                for (const Json& r : list)
                    if (r.is_object() && !onServer.contains(LiveTable::nameOf(r)))
                        onServer.insert(LiveTable::nameOf(r), LiveTable::_parseCartList(json::member(r, "cart")));
            }
            Json body = Json::object();
            QStringList carried;
            for (const QString& n : names) {
                const auto mine = printed.constFind(n);
                const auto theirs = onServer.constFind(n);
                if (mine == printed.constEnd() || theirs == onServer.constEnd() || theirs->empty()) {
                    // Billed or cleared meanwhile: no line is left to mark.
                    qCInfo(lcRestaurant) << "kitchen marks of" << n << "dropped: the server has no lines for it";
                    _pendingKotSync.remove(n);
                    continue;
                }
                body[json::toStd(n)] = KitchenOutput::markSentLines(*theirs, *mine);
                carried << n;
            }
            if (body.empty())
                return corocallback::done();
            // Only what this push carried: a name added meanwhile waits for the next.
            return corocallback::whileAlive(this, api.syncLiveResCart(std::move(body)), [this, carried](bool ok) {
                if (ok)
                    for (const QString& n : carried)
                        _pendingKotSync.remove(n);
            });
        });
    co_await std::move(flushing);
}

// Builds both results in locals and assigns them at the end, so an unreadable or malformed store
// leaves the previous customers and carts in place instead of a half-read mix.
void ResTableManagementScreenState::_loadHeldCustomers()
{
    QHash<QString, Json> customers;
    Json held = Json::array();
    const auto holds = HeldCarts::storedHolds();
    // A null store counts as readable and empty, which clears earlier holds; no result at all
    // means the read failed and changes nothing.
    if (!holds || !(holds->is_null() || holds->is_array()))
        return;
    if (holds->is_array()) {
        for (const Json& h : *holds) {
            if (!h.is_object())
                return;
            const Json& table = json::member(h, "table");
            const Json& customer = json::member(h, "customer");
            if (!table.is_null() && !customer.is_null())
                customers.insert(json::textOf(table), customer);
            const Json& c = json::member(h, "cart");
            if (!c.is_null() && !c.is_array())
                return;
            // A hold with an empty cart still supplies its customer above, but has no lines to
            // compare an order with.
            if (c.is_array() && !c.empty())
                held.push_back(h);
        }
    }
    const auto byTicket = TicketSync::storedTableCustomersAsIs();
    if (!byTicket || !(byTicket->is_null() || byTicket->is_object()))
        return;
    // Runs after the holds so that a customer stored for the ticket replaces one from a hold of
    // the same name.
    if (byTicket->is_object())
        for (auto it = byTicket->begin(); it != byTicket->end(); ++it)
            if (!it->is_null())
                customers.insert(json::toQ(it.key()), *it);
    // Read before every load: the board is laid out again only when they changed.
    if (customers == _heldCustomers && held == _heldCarts)
        return;
    _heldCustomers = std::move(customers);
    _heldCarts = std::move(held);
    if (mounted)
        rebuild();
}

// Returns null when no customer is known or when the first held cart of that name has different
// lines from the record. With no held cart, or with an empty record, there is nothing to
// contradict the customer, so it is returned.
Json ResTableManagementScreenState::heldCustomerFor(const Json& record) const
{
    const QString name = LiveTable::nameOf(record);
    const auto customer = _heldCustomers.constFind(name);
    if (customer == _heldCustomers.constEnd())
        return Json();
    for (const Json& h : _heldCarts) {
        if (json::textOf(json::member(h, "table")) != name)
            continue;
        const Json lines = LiveTable::_parseCartList(json::member(record, "cart"));
        // The held customer belongs to an older order of the table.
        if (!lines.empty() && cart::signature(lines) != cart::signature(json::member(h, "cart")))
            return Json();
        break;
    }
    return *customer;
}
