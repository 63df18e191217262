#include "restaurant/model/sale_recovery.h"

#include "core/prefs_store.h"
#include "offline/money_journal.h"
#include "offline/outbox.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/pending_payments.h"
#include "restaurant/model/restaurant_checkout.h"
#include "restaurant/model/restaurant_log.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/restaurant_store_keys.h"
#include "restaurant/model/ticket_sync.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

namespace {

// The stored customers of the tickets without this one.
void saleRecoveryDropCustomer(PrefsStore& store, const QString& ticket)
{
    auto map = storedJson(store, TicketSync::kCustomersKey);
    if (!map || !map->is_object() || !map->contains(json::toStd(ticket)))
        return;
    map->erase(json::toStd(ticket));
    store.setString(QString::fromLatin1(TicketSync::kCustomersKey), json::toQ(json::dump(*map)));
}

// What the bill leaves of the ticket, in memory; the caller saves. The
// server's copy may hold another terminal's lines added since this till
// stopped: the next push applies only this till's changes (the billed lines
// gone) to it.
void saleRecoveryClear(MasterCarts& carts, const QString& offlineId, const QString& ticket, const Json& lines)
{
    RestaurantCheckout::billLanded(carts, ticket, offlineId);
    const Json left = RestaurantCheckout::linesLeftAfterBill(carts.linesOf(ticket), lines);
    if (RestaurantCheckout::closesWhenBilled(ticket) && left.empty()) {
        carts.remove(ticket);
        saleRecoveryDropCustomer(PrefsStore::instance(), ticket);
    } else {
        carts.set(ticket, left);
    }
    // Pushed as a finished checkout pushes it: a removal only when nothing is left on the server.
    carts.dirtyTickets.insert(ticket);
    carts.removedTickets.insert(ticket);
}

}  // namespace

namespace salerecovery {

bool leaveBilledLines(MasterCarts& carts, const QString& ticket, const Json& lines)
{
    const Json left = RestaurantCheckout::linesLeftAfterBill(carts.linesOf(ticket), lines);
    const bool closes = RestaurantCheckout::closesWhenBilled(ticket) && left.empty();
    if (closes)
        carts.remove(ticket);
    else
        carts.set(ticket, left);
    // Pushed as a finished checkout pushes it: the server's copy (and so the
    // other terminals') follows, and no merge brings the billed lines back.
    carts.dirtyTickets.insert(ticket);
    carts.removedTickets.insert(ticket);
    return closes;
}

void leaveTicketBilled(MasterCarts& carts, const QString& offlineId, const QString& ticket, const Json& lines)
{
    auto& store = PrefsStore::instance();
    PrefsStore::Batch batch(store);
    saleRecoveryClear(carts, offlineId, ticket, lines);
    carts.save();
    carts.saveUnpushed();
    RestaurantCheckout::saleLanded(offlineId);
    if (!batch.commit())
        qCWarning(lcRestaurant) << "billed ticket" << ticket << "not written";
}

QCoro::Task<bool> keepPendingBill(MasterCarts& carts, Json entry, QString ticket, Json lines, QString offlineId)
{
    auto& store = PrefsStore::instance();
    QPointer<MasterCarts> held(&carts);
    const Json before = carts.linesOf(ticket);
    const bool wasDirty = carts.dirtyTickets.contains(ticket);
    const bool wasRemoved = carts.removedTickets.contains(ticket);
    const QString invoice = json::textOf(json::member(entry, "invoice"));
    QFuture<bool> writing;
    {
        PrefsStore::Batch batch(store);
        pendingstore::update(store, [&entry](Json& list) { list.insert(list.begin(), entry); });
        leaveBilledLines(carts, ticket, lines);
        // The pending bill carries the id now.
        RestaurantCheckout::billLanded(carts, ticket, offlineId);
        carts.save();
        carts.saveUnpushed();
        writing = batch.commitInBackground();
    }
    const bool written = co_await writing;
    if (written)
        co_return true;
    qCWarning(lcRestaurant) << "pending bill" << invoice << "of" << ticket << "not written; the ticket is unchanged";
    if (!held)
        co_return false;
    // Memory back to what the disk still holds.
    PrefsStore::Batch batch(store);
    held->set(ticket, before);
    held->setBillId(ticket, offlineId);
    held->saveBillIdsSoon();
    if (!wasDirty)
        held->dirtyTickets.remove(ticket);
    if (!wasRemoved)
        held->removedTickets.remove(ticket);
    pendingstore::update(store, [&invoice](Json& list) {
        Json kept = Json::array();
        for (Json& e : list)
            if (json::textOf(json::member(e, "invoice")) != invoice)
                kept.push_back(std::move(e));
        list = std::move(kept);
    });
    batch.commit();
    co_return false;
}

void settleRecoveredSale(MasterCarts& carts, PrefsStore& store, const Json& sale)
{
    const QString id = json::textOf(json::member(sale, ResSalePayload::kOfflineId));
    if (PendingPayments::holdsSale(store, id))
        return;  // a pending bill's settlement: the ticket was emptied when it was billed
    const Json& table = json::member(sale, ResSalePayload::kTableName);
    const QString ticket = table.is_null() ? QString() : json::textOf(table);
    if (ticket.isEmpty())
        return;
    if (!carts.load() && store.contains(QString::fromLatin1(MasterCarts::kKey))) {
        qCWarning(lcRestaurant) << "the ticket store cannot be read; ticket" << ticket << "of recovered sale" << id
                                << "left as it is (its sale is queued: billing it again asks first)";
        return;
    }
    const Json& lines = json::member(sale, ResSalePayload::kCart);
    saleRecoveryClear(carts, id, ticket, lines.is_array() ? lines : Json::array());
    carts.save();
    carts.saveUnpushed();
    qCInfo(lcRestaurant) << "sale" << id << "of" << ticket << "left by a stopped till: its ticket is billed";
}

QStringList returnRefusedSales(MasterCarts& carts)
{
    const QSet<QString> refused =
        MoneyJournal::idsIn(QString::fromLatin1(MoneyJournal::kResSale), MoneyJournal::State::Refused);
    if (!carts.refusedReturned) {
        carts.refusedReturned = refused;
        return {};
    }
    QStringList tickets;
    for (const QString& id : refused) {
        if (carts.refusedReturned->contains(id))
            continue;
        const auto entry = MoneyJournal::find(QString::fromLatin1(MoneyJournal::kResSale), id);
        if (!entry)
            continue;
        carts.refusedReturned->insert(id);
        const Json& table = json::member(entry->body, ResSalePayload::kTableName);
        const QString ticket = table.is_null() ? QString() : json::textOf(table);
        const Json& lines = json::member(entry->body, ResSalePayload::kCart);
        if (ticket.isEmpty() || !cart::isLineArray(lines))
            continue;
        Json now = carts.linesOf(ticket);
        QSet<QString> have;
        for (const Json& l : now)
            have.insert(cart::lineIdOf(l));
        bool added = false;
        for (const Json& l : lines)
            if (cart::lineIdOf(l).isEmpty() || !have.contains(cart::lineIdOf(l))) {
                now.push_back(l);
                added = true;
            }
        if (!added)
            continue;
        carts.set(ticket, std::move(now));
        carts.dirtyTickets.insert(ticket);
        if (!tickets.contains(ticket))
            tickets << ticket;
        qCInfo(lcRestaurant) << "sale" << id << "refused by the server: its lines are back on" << ticket;
    }
    return tickets;
}

int recoverKilledSales(MasterCarts& carts)
{
    auto& store = PrefsStore::instance();
    // Lists an earlier version set aside inside the settings file leave it once.
    MoneyJournal::moveSetAsideKeys(store);
    PrefsStore::Batch batch(store);
    // The sales queued in this batch's write, with what they settle.
    QSet<QString> recovered;
    const int n = Outbox::recoverRestaurantInFlight([&carts, &recovered](PrefsStore& into, const Json& sale) {
        // One the journal holds in another state (refused) is not queued again.
        const QString id = json::textOf(json::member(sale, "offline_id"));
        const auto held = MoneyJournal::find(QString::fromLatin1(MoneyJournal::kResSale), id);
        if (!held || held->state == MoneyJournal::State::Queued)
            recovered.insert(id);
        settleRecoveredSale(carts, into, sale);
    });
    // After the in-flight records: a bill's sale recovered there is kept as it was queued.
    pendingstore::recoverSettling();
    PendingPayments::dropSettled(store, recovered);
    if (carts.load() || !store.contains(QString::fromLatin1(MasterCarts::kKey))) {
        returnRefusedSales(carts);
        carts.save();
        carts.saveUnpushed();
    }
    if (!batch.commit())
        qCWarning(lcRestaurant) << "recovered sales not written; the next write tries again";
    return n;
}

}  // namespace salerecovery
