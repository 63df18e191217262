#include "restaurant/tables/model/board_swap.h"
#include "platform/coro_callback.h"
#include "restaurant/model/ticket_kind.h"

#include "restaurant/model/master_carts.h"
#include "restaurant/model/table_swap.h"
#include "restaurant/model/ticket_sync.h"
#include "restaurant/tables/model/board_kitchen.h"
#include "restaurant/tables/model/live_table.h"
#include "restaurant/tables/model/res_table_management_state.h"
#include "restaurant/tables/model/paid_online_parts.h"
#include "restaurant/tables/model/table_checkout.h"

#include <QPointer>
#include <QStringList>
#include <algorithm>

namespace {
// The record's lines become the ticket's server copy, seen here, unless an edit here is unpushed.
void boardSwapTakeShown(MasterCarts& carts, const QString& name, const Json& record)
{
    const bool unpushed = carts.changedSinceSeen(name) || carts.dirtyTickets.contains(name) ||
        carts.pushing.contains(name) || carts.removedTickets.contains(name);
    if (!unpushed)
        carts.takeServerCopy(name, BoardKitchen::linesOf(record));
}
// A record's customer as the server's copy carries it (else the held one): {id, name, mobile}; null without one.
Json swapCustomerOf(const Json& record, const Json& held)
{
    Json c = json::member(record, "customer");
    if (!c.is_object() && !json::textOr(json::member(record, "customer_name")).isEmpty())
        c = Json{{"id", json::member(record, "customer_id")},
                 {"name", json::member(record, "customer_name")},
                 {"mobile", json::member(record, "customer_mobile")}};
    if (!c.is_object())
        c = held;
    if (!c.is_object() || json::textOr(json::member(c, "name")).isEmpty())
        return Json();
    return Json{{"id", json::member(c, "id")}, {"name", json::member(c, "name")}, {"mobile", json::member(c, "mobile")}};
}
QString swapFailedText(const QString& to, const QString& from)
{
    return QString::fromUtf8("Swap may not have saved — check your connection and verify ") + to + QLatin1Char('/') +
        from + QLatin1Char('.');
}
}  // namespace

BoardSwap::BoardSwap(ResTableManagementScreenState& board, QObject* parent) : QObject(parent), b(board) { }

Json BoardSwap::targetsFor(const Json& source) const
{
    const QString name = LiveTable::nameOf(source);
    Json out = Json::array();
    for (const Json* list : {&b._specialOrders, &b._dineInTables})
        for (const Json& r : *list)
            if (LiveTable::nameOf(r) != name)
                out.push_back(r);
    return out;
}

QCoro::Task<> BoardSwap::swapTo(Json source, Json target)
{
    const QString from = LiveTable::nameOf(source);
    const QString to = LiveTable::nameOf(target);
    if (from == to)
        co_return;
    QPointer<BoardSwap> self(this);
    if (const Json* shown = BoardKitchen::shownRecord(b, to);
        TicketKind::ofRecord(shown ? *shown : target).isPaidOnline()) {
        // The table's money must not pass for paid: asked first, and the paid part kept.
        const Json* s = BoardKitchen::shownRecord(b, from);
        const double unpaid = TableCheckout::figuresOf(s ? *s : source, b._taxRates, 0).total;
        if (!confirmPaidMerge || !co_await confirmPaidMerge(to, from, unpaid) || !self || !b.mounted)
            co_return;
    }
    const int generation = b.beginMutation();
    // Both tables as the board holds them now.
    if (const Json* shown = BoardKitchen::shownRecord(b, from))
        source = *shown;
    if (const Json* shown = BoardKitchen::shownRecord(b, to))
        target = *shown;
    // What was paid online goes with the lines, so neither bill asks for it again.
    const Json targetLines = tablekinds::linesCarryingPayment(target, b._taxRates);
    const Json sourceLines = tablekinds::linesCarryingPayment(source, b._taxRates);
    // A line with other add-ons (price) or another kitchen note stays a line of its own.
    const Json merged = TableSwap::mergeLines(targetLines, sourceLines, TableSwap::Match::IdVariantPriceNotes);
    const double total = LiveTable::totalOf(target) + LiveTable::totalOf(source);
    // The party's customer moves with its lines, unless the target has its own.
    const Json moving = swapCustomerOf(source, b.heldCustomerFor(source));
    const Json own = swapCustomerOf(target, b.heldCustomerFor(target));
    const bool customerMoves = moving.is_object() && !own.is_object();
    const Json kept = customerMoves ? moving : own;
    if (Json* t = BoardKitchen::shownRecord(b, to)) {
        if (customerMoves) {
            (*t)["customer"] = moving;
            (*t)["customer_name"] = moving["name"];
            (*t)["customer_mobile"] = moving["mobile"];
            (*t)["customer_id"] = moving["id"];
        }
        (*t)["cart"] = merged;
        (*t)["status"] = "occupied";
        (*t)["total"] = total;
    }
    if (Json* s = BoardKitchen::shownRecord(b, from)) {
        for (const char* key : {"customer", "customer_name", "customer_mobile", "customer_id"})
            s->erase(key);
        (*s)["cart"] = Json::array();
        (*s)["status"] = "available";
        (*s)["total"] = 0.0;
    }
    b.rebuild();
    // The records moved are the server's copies this till saw (unless an edit
    // here is still unpushed); the push applies only the move to the
    // server's copies as they are then, so lines another till added stay.
    boardSwapTakeShown(b.masterCarts, to, target);
    boardSwapTakeShown(b.masterCarts, from, source);
    // What was paid online goes with the lines in the store too.
    auto carrying = [&b = b](const QString& name, Json record) {
        record["cart"] = b.masterCarts.linesOf(name);
        return tablekinds::linesCarryingPayment(record, b._taxRates);
    };
    b.masterCarts.set(to, TableSwap::mergeLines(carrying(to, target), carrying(from, source),
                                                TableSwap::Match::IdVariantPriceNotes));
    // A special order's lines are the server's order record, which its live carts may not list.
    if (std::any_of(b._specialOrders.begin(), b._specialOrders.end(),
                    [&to](const Json& r) { return LiveTable::nameOf(r) == to; }))
        b.masterCarts.seenUnknown(to);
    b.masterCarts.set(from, Json::array());
    b.masterCarts.dirtyTickets.insert(to);
    b.masterCarts.dirtyTickets.insert(from);
    b.masterCarts.removedTickets.insert(from);
    b.masterCarts.saveWithUnpushed();

    b.forgetStoredCustomer(from);
    Json customers = TicketSync::storedTableCustomers();
    if (kept.is_object()) {
        customers[json::toStd(to)] = kept;
        TicketSync::keepTableCustomers(customers);
    }
    QStringList names;
    names << to << from;
    QCoro::Task<bool> pushing = TicketSync::pushTickets(QPointer<MasterCarts>(&b.masterCarts), names, customers);
    QCoro::Task<> swapping =
        corocallback::whileAlive(this, std::move(pushing), [this, generation, to, from](bool pushed) {
            b.endMutation(generation);
            if (!b.mounted)
                return;
            b.loadTables();
            Q_EMIT swapDone();
            if (pushed)
                Q_EMIT message(QStringLiteral("Swapped to ") + to, kGreen, 4000);
            else
                Q_EMIT message(swapFailedText(to, from), kRed, 6000);
        });
    co_await std::move(swapping);
}
