#include "restaurant/tables/model/board_swap.h"
#include "platform/coro_callback.h"
#include "restaurant/model/ticket_kind.h"

#include "restaurant/model/master_carts.h"
#include "restaurant/model/table_swap.h"
#include "restaurant/model/ticket_sync.h"
#include "restaurant/tables/model/board_kitchen.h"
#include "restaurant/tables/model/live_table.h"
#include "restaurant/tables/model/res_table_management_state.h"
#include "restaurant/tables/model/table_checkout.h"

#include <QPointer>
#include <QStringList>

namespace {
// The record's lines become the ticket's server copy, seen here, unless an edit here is unpushed.
void boardSwapTakeShown(MasterCarts& carts, const QString& name, const Json& record)
{
    const bool unpushed = carts.changedSinceSeen(name) || carts.dirtyTickets.contains(name) ||
        carts.pushing.contains(name) || carts.removedTickets.contains(name);
    if (!unpushed)
        carts.takeServerCopy(name, BoardKitchen::linesOf(record));
}
QString swapFailedText(const QString& to, const QString& from)
{
    return QString::fromUtf8("Swap may not have saved — check your connection and verify ") + to + QLatin1Char('/') +
        from + QLatin1Char('.');
}
// What a record was paid online: its part when an order was merged into it,
// else its whole bill when it is paid online, else 0.
double boardSwapPaidOnline(const Json& record, const Json& taxRates)
{
    const tablekinds::OnlinePayment online = tablekinds::onlinePaymentOf(record);
    if (online.part)
        return *online.part;
    return online.inFull ? TableCheckout::figuresOf(record, taxRates, 0).total : 0;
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
    const double paidTo = boardSwapPaidOnline(target, b._taxRates);
    const double paidFrom = boardSwapPaidOnline(source, b._taxRates);
    // Each side's lines keep their own GST: the merged bill asks what the question showed.
    const double taxedBase = tablekinds::taxedBaseOf(target) + tablekinds::taxedBaseOf(source);
    tablekinds::movePaidOnlinePart(
        from, to, paidTo > 0 || paidFrom > 0 ? std::optional<double>(paidTo + paidFrom) : std::nullopt, taxedBase);
    // A line with other add-ons (price) or another kitchen note stays a line of its own.
    const Json merged = TableSwap::mergeLines(BoardKitchen::linesOf(target), BoardKitchen::linesOf(source),
                                              TableSwap::Match::IdVariantPriceNotes);
    const double total = LiveTable::totalOf(target) + LiveTable::totalOf(source);
    if (Json* t = BoardKitchen::shownRecord(b, to)) {
        (*t)["cart"] = merged;
        (*t)["status"] = "occupied";
        (*t)["total"] = total;
    }
    if (Json* s = BoardKitchen::shownRecord(b, from)) {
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
    b.masterCarts.set(to, TableSwap::mergeLines(b.masterCarts.linesOf(to), b.masterCarts.linesOf(from),
                                                TableSwap::Match::IdVariantPriceNotes));
    b.masterCarts.set(from, Json::array());
    b.masterCarts.dirtyTickets.insert(to);
    b.masterCarts.dirtyTickets.insert(from);
    b.masterCarts.removedTickets.insert(from);
    b.masterCarts.saveWithUnpushed();

    QStringList names;
    names << to << from;
    QCoro::Task<bool> pushing =
        TicketSync::pushTickets(QPointer<MasterCarts>(&b.masterCarts), names, TicketSync::storedTableCustomers());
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
