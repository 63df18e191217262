/*
 * Moves the selected ticket's lines onto another ticket and lists the tickets they can go to.
 * swapTo reads both carts with their online payments marked on the lines, merges them with
 * mergeLines, writes both carts, then moves the customer and the selection before the screen is
 * rebuilt and the carts are pushed. Carts, customers and selection live in the shared
 * ResPosScreenState, so the order of these steps matters. Sorting and merging are static and work
 * on their arguments alone.
 */
#include "restaurant/model/table_swap.h"

#include "restaurant/model/master_carts.h"
#include "restaurant/model/online_payment.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/ticket_sync.h"

#include <QRegularExpression>
#include <algorithm>

TableSwap::TableSwap(ResPosScreenState& state, TicketSync& sync, QObject* parent)
    : QObject(parent), s(state), _sync(sync)
{
}

// The pattern is not anchored: "Hall T-12" gives 12, just as "T-12" does.
qint64 TableSwap::swapNumberOf(const QString& name)
{
    static const QRegularExpression tNumber(QStringLiteral("T-(\\d+)"));
    const auto m = tNumber.match(name);
    if (!m.hasMatch())
        return 9999;
    bool ok = false;
    const qint64 n = m.captured(1).toLongLong(&ok);
    return ok ? n : 0;
}

void TableSwap::sortTargets(QStringList& names)
{
    // Stable, so names with the same number, such as "T-5" and "Hall T-5", keep the order in which
    // targets() collected them.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        static const QRegularExpression tNumber(QStringLiteral("T-\\d+"));
        const bool hasA = tNumber.match(a).hasMatch(), hasB = tNumber.match(b).hasMatch();
        if (!hasA && !hasB)
            return a < b;
        // When just one name has a number, the other counts as 9999 and so comes after "T-12".
        return swapNumberOf(a) < swapNumberOf(b);
    });
}

QStringList TableSwap::targets() const
{
    QStringList out;
    for (const Json& t : s.shopData.tables())
        out << json::textOf(json::member(t, "name"));
    // A table that also has a cart is already in the list and must not appear twice.
    for (const QString& n : s.masterCarts.names())
        if (!out.contains(n) && n != s.selectedTable.name())
            out << n;
    // The loop over the tables does not leave out the selected one, so it is taken out here.
    out.removeAll(s.selectedTable.name());
    sortTargets(out);
    return out;
}

namespace {
// Prices are compared as whole paise because doubles rarely match exactly: 0.1 + 0.2 and 0.3 both
// give 30.
qint64 swapPaise(const Json& line) { return qRound64(json::doubleOr(json::member(line, "price"), 0) * 100); }
QString swapNotes(const Json& line) { return json::textOf(json::member(line, "notes")).trimmed(); }
}  // namespace

Json TableSwap::mergeLines(Json target, const Json& source, Match match)
{
    if (!target.is_array())
        target = Json::array();
    if (!source.is_array())
        return target;
    for (const Json& line : source) {
        const Json& id = json::member(line, "id");
        const Json& variant = json::member(line, "variant");
        // The search also covers lines appended earlier in this loop, so equal lines within the
        // source merge too: quantities 1 and 2 of one item, put into an empty target, end as one
        // line of 3.
        auto same = std::find_if(target.begin(), target.end(), [&](const Json& t) {
            if (json::member(t, "id") != id || json::member(t, "variant") != variant)
                return false;
            // A line paid online stays apart from one that is not: its part is its own.
            if ((ResCartLine::paidOnlineOf(t) > 0) != (ResCartLine::paidOnlineOf(line) > 0))
                return false;
            return match == Match::IdVariant || (swapPaise(t) == swapPaise(line) && swapNotes(t) == swapNotes(line));
        });
        if (same == target.end()) {
            target.push_back(line);
            continue;
        }
        // The one quantity rule of a line: {"quantity": 3} merges as 3.
        (*same)["qty"] = ResCartLine::qtyOf(*same) + ResCartLine::qtyOf(line);
        (*same)["sent_qty"] = ResCartLine::sentQtyOf(*same) + ResCartLine::sentQtyOf(line);
        // The match above lets paid lines meet only paid ones, so this adds two online parts, such
        // as 100 and 50 to 150. Unpaid lines get no "paid_online" member.
        if (const double paid = ResCartLine::paidOnlineOf(line); paid > 0)
            (*same)["paid_online"] = ResCartLine::paidOnlineOf(*same) + paid;
    }
    return target;
}

void TableSwap::swapTo(const QString& target)
{
    const QString source = s.selectedTable.name();
    // Swapping a ticket with itself has to stop here: the source is emptied after the target is
    // written, which would wipe its own lines.
    if (target.isEmpty() || target == source)
        return;
    // What was paid online goes with the lines, as on the board: an order
    // paid in full (by the server's record of it) marks its lines first.
    const auto carrying = [this](const QString& name) {
        Json record = _sync.serverRecordOf(name);
        if (!record.is_object())
            record = Json{{"name", json::toStd(name)}};
        // The payment facts come from the server's record, but the lines are this till's own, so
        // edits made here are the ones that move.
        record["cart"] = s.masterCarts.linesOf(name);
        return onlinepart::linesCarryingPayment(record, s.shopData.taxRates());
    };
    // Both carts are read before either is written.
    const Json lines = carrying(source);
    s.masterCarts.set(target, mergeLines(carrying(target), lines));
    if (!source.isEmpty()) {
        s.masterCarts.set(source, Json::array());
        s.masterCarts.removedTickets.insert(source);
    }
    // The party moves with its lines: its customer goes along (unless the
    // target has one) and leaves the source, on every till through the push.
    const std::string from = json::toStd(source), to = json::toStd(target);
    if (const Json& moving = json::member(s.tableCustomers, from.c_str()); moving.is_object()) {
        if (!json::member(s.tableCustomers, to.c_str()).is_object())
            s.tableCustomers[to] = moving;
        // The source's entry goes even when the target kept its own customer, so an emptied ticket
        // does not hold on to one.
        s.tableCustomers.erase(from);
        TicketSync::keepTableCustomers(s.tableCustomers);
    }
    s.selectedTable.select(target);
    // Read back from the target's entry, which may be the customer it already had and not the one
    // that moved.
    const Json& now = json::member(s.tableCustomers, to.c_str());
    s.selectedCustomer = now.is_object() ? now : Json();
    s.rebuild();
    // Both names are passed, so the emptied source is synced along with the filled target.
    _sync._saveCartAndSync(source.isEmpty() ? QStringList{target} : QStringList{source, target});
    s.bumpCartVersion();
    Q_EMIT cartSheetWanted();
    s.notify(QStringLiteral("Swapped to ") + target, ResPosScreenState::kGreen, 4000);
}
