/*
 * Decides which ticket the order screen works on, puts tables and open orders in display order,
 * and adds or removes special tickets. A table's series and number are read out of its name, and
 * the sorted tables, the name list and the picker sections are all built on those two values.
 * Selecting sets the ticket and its customer together before the screen is rebuilt. Starting or
 * removing a ticket changes the shared screen state first, rebuilds, and then passes the change on
 * to the peers and the server through the sync.
 */
#include "restaurant/model/ticket_rail.h"

#include "platform/clock.h"
#include "platform/coro_callback.h"
#include "restaurant/model/held_carts.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/passcode_guard.h"
#include "restaurant/model/peer_broadcast.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/ticket_kind.h"
#include "restaurant/model/ticket_sync.h"

#include <QPointer>
#include <QRegularExpression>
#include <algorithm>

namespace {

QString nameOf(const Json& table) { return json::textOf(json::member(table, "name")); }

// Two kinds of failure stay apart: -1 means the pattern found no digits, so a caller can try
// another pattern, while digits too long for a qint64 give kNoNumber and sort last.
qint64 numberIn(const QString& text, const QRegularExpression& re)
{
    const auto m = re.match(text);
    if (!m.hasMatch())
        return -1;
    bool ok = false;
    const qint64 n = m.captured(1).toLongLong(&ok);
    return ok ? n : TicketRail::kNoNumber;
}

// Gives 12 for "T-12" and kNoNumber (999999) for a name without digits, which puts such names
// behind the numbered ones.
qint64 firstNumberOf(const QString& name)
{
    static const QRegularExpression first(QStringLiteral("(\\d+)"));
    const qint64 n = numberIn(name, first);
    return n < 0 ? TicketRail::kNoNumber : n;
}

}  // namespace

TicketRail::TicketRail(ResPosScreenState& state, TicketSync& sync, PeerBroadcast& peers, PasscodeGuard& guard,
                       HeldCarts& held, QObject* parent)
    : QObject(parent), s(state), _sync(sync), _peers(peers), _guard(guard), _held(held)
{
}

std::optional<OrderChannel> TicketRail::_activeChannel() const { return OrderChannels::match(s.selectedTable.name()); }

QString TicketRail::_tableSeriesOf(const QString& name)
{
    // The separators go together with the digits, so "T-12" and "t 12" both give the series "T". A
    // name of digits only gives an empty series, and "T12A" stays whole because its digits are not
    // at the end.
    static const QRegularExpression trailing(QStringLiteral("[\\s\\-_#.]*\\d+\\s*$"));
    QString series = name;
    series.replace(trailing, QString());
    return series.trimmed().toUpper();
}

// The number at the end counts first: "Room 2 - 14" gives 14. Only a name that does not end in
// digits falls back to its first number, so "T12A" gives 12.
qint64 TicketRail::_tableNumberOf(const QString& name)
{
    static const QRegularExpression last(QStringLiteral("(\\d+)\\s*$"));
    const qint64 n = numberIn(name, last);
    return n >= 0 ? n : firstNumberOf(name);
}

int TicketRail::_tableSeriesRank(const QString& series)
{
    if (series == QLatin1String("T"))
        return 0;
    if (series == QLatin1String("B"))
        return 1;
    return 2;
}

Json TicketRail::_tablesInSequence(const Json& tables)
{
    if (!tables.is_array())
        return Json::array();
    struct Keyed {
        QString name, series;
        qint64 number;
        int rank;
        // Points into `tables`, so sorting moves small keys instead of whole records. The list
        // must stay unchanged until the copies are made below.
        const Json* table;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(tables.size());
    for (const Json& t : tables) {
        const QString n = nameOf(t);
        const QString series = _tableSeriesOf(n);
        keyed.push_back({n, series, _tableNumberOf(n), _tableSeriesRank(series), &t});
    }
    // Numbers are compared as numbers, so T-2 comes before T-10, which text order would reverse.
    // Equal series have equal ranks, so testing the series first does not upset the order. Tables
    // with the same name keep the order of the shop data.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.series == b.series) {
            if (a.number != b.number)
                return a.number < b.number;
            return a.name < b.name;
        }
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return a.series < b.series;
    });
    Json out = Json::array();
    for (const Keyed& k : keyed)
        out.push_back(*k.table);
    return out;
}

Json TicketRail::_tablesInSequence() const { return _tablesInSequence(s.shopData.tables()); }

QStringList TicketRail::tableNamesInSequence() const
{
    QStringList out;
    for (const Json& t : _tablesInSequence()) {
        const QString n = nameOf(t);
        out << (json::member(t, "name").is_null() ? QStringLiteral("Table") : n);
    }
    return out;
}

qint64 TicketRail::itemCount(const Json& lines) { return ResCartLine::countOf(lines); }

QString TicketRail::saleMarkerOf(const QString& ticket) const
{
    return s.offlineQueuedTickets.contains(ticket) ? QStringLiteral("Sale queued") : QString();
}

QStringList TicketRail::openOrders() const
{
    QStringList out;
    for (const QString& n : s.masterCarts.names())
        if (TicketKind::ofTicket(n).isOpenOrderName() && !s.isTableName(n))
            out << n;
    std::sort(out.begin(), out.end());
    return out;
}

// A stored ticket that has a table's name is left out of the open orders, so it shows once, under
// its table.
QList<TicketRail::PickerSection> TicketRail::pickerSections() const
{
    const QStringList tableNames = tableNamesInSequence();
    QList<PickerSection> out;
    QStringList open;
    for (const QString& n : s.masterCarts.names())
        if (!tableNames.contains(n) && TicketKind::ofTicket(n).isOpenOrderName())
            open << n;
    std::sort(open.begin(), open.end());
    if (!open.isEmpty())
        out.append({QStringLiteral("OPEN ORDERS"), open, true});
    QList<PickerSection> groups;
    for (const QString& n : tableNames) {
        const QString series = _tableSeriesOf(n);
        // The tables arrive in sequence, so a new group is appended in the right place and the
        // names inside it are already sorted. Until all tables are placed, the title holds the
        // bare series that this search compares.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const PickerSection& g) { return g.title == series; });
        if (it == groups.end())
            groups.append({series, {n}, false});
        else
            it->names << n;
    }
    for (PickerSection& g : groups) {
        // The heading depends on how many groups there are in the end. Tables of series T alone
        // show as "DINE-IN TABLES"; T and B together show as "DINE-IN · T" and "DINE-IN · B".
        g.title = groups.size() < 2
            ? QStringLiteral("DINE-IN TABLES")
            : QStringLiteral("DINE-IN · ") + (g.title.isEmpty() ? QStringLiteral("OTHER") : g.title);
        out.append(g);
    }
    return out;
}

// Does not rebuild, so the caller can redraw once with both values set. A ticket without a stored
// customer clears the one shown for the ticket before.
void TicketRail::selectWithCustomer(const QString& name)
{
    s.selectedTable.select(name);
    const auto it = s.tableCustomers.find(json::toStd(name));
    s.selectedCustomer = it != s.tableCustomers.end() ? *it : Json();
}

void TicketRail::selectTicket(const QString& name)
{
    selectWithCustomer(name);
    s.rebuild();
    s.bumpCartVersion();
}

void TicketRail::_selectTicketFromPicker(const QString& name)
{
    selectTicket(name);
    Q_EMIT selectedPillWanted();
}

void TicketRail::selectNextOrder()
{
    selectWithCustomer(_findNextFreeTable());
    s.rebuild();
}

void TicketRail::_startNewSpecialTicket(const QString& kind)
{
    // A name counts as taken by its cart or by a customer entry alone. With "#1" and "#3" in use
    // the new ticket becomes "#2", since the lowest free number wins.
    auto taken = [this](const QString& name) {
        return s.masterCarts.contains(name) || s.tableCustomers.contains(json::toStd(name));
    };
    int n = 1;
    while (taken(kind + QStringLiteral(" #") + QString::number(n)))
        ++n;
    const QString name = kind + QStringLiteral(" #") + QString::number(n);
    s.selectedTable.select(name);
    // The empty cart makes the name known to the store, so the next new ticket of this kind gets
    // another number.
    s.masterCarts.set(name, Json::array());
    s.tableCustomers.erase(json::toStd(name));
    s.selectedCustomer = Json();
    s.bill.clearDiscount();
    s.rebuild();
    s.bumpCartVersion();
    // The save started by the sync writes the carts, not the customers, so the customer map is
    // written here.
    TicketSync::keepTableCustomers(s.tableCustomers);
    _peers._broadcastTableCustomers();
    _sync._saveCartAndSync(QStringList{name});
}

void TicketRail::requestRemoval(const QString& name)
{
    if (s.masterCarts.hasLines(name)) {
        // The dialog may be answered after this object is gone, hence the guarded pointer and the
        // copied name.
        QPointer<TicketRail> self(this);
        _guard._showSentItemPasscodeDialog(
            [self, name] {
                // The ticket captured when the dialog opened, found again by its name.
                if (self)
                    self->_clearDynamicTable(name);
            },
            QStringLiteral("This ticket still has items in its cart. A secure passcode is required to remove it."));
        return;
    }
    _clearDynamicTable(name);
}

// Takes the name by value because the coroutine still needs it after its waits, when the caller's
// string may no longer exist.
QCoro::Task<> TicketRail::_clearDynamicTable(QString name)
{
    s.billedAt.insert(name, Clock::now());
    // The push that follows asks the server to drop the ticket, online now or later.
    s.masterCarts.removedTickets.insert(name);
    s.masterCarts.remove(name);
    // This also marks the ticket dirty, and a push takes up a removal only for a dirty ticket. The
    // cart has been removed before this call, so the customer entry is erased and not kept as
    // null.
    _sync._setTableCustomer(name, Json());
    if (s.selectedTable.name() == name) {
        // Chosen after the removal, so the ticket just removed is no longer among the stored
        // names.
        const QString next = SelectedTicket::fallbackOf(s.masterCarts.names(), s.shopData.tables());
        selectWithCustomer(next);
        if (next.isEmpty())
            s.selectedCustomer = Json();
    }
    s.rebuild();
    s.bumpCartVersion();
    s.masterCarts.save();
    _peers._broadcastLocalCart(QStringList{name});
    auto cleared = [this, name] {
        if (s.mounted)
            s.notify(QStringLiteral("Cleared ") + name, ResPosScreenState::kRed, 4000);
    };
    // Offline, the dirty and removed marks stay in the store and carry the removal to a later
    // push.
    if (!s.isOnline) {
        cleared();
        co_return;
    }
    // The order matters: the push sends the removal first, then the held copy is deleted on the
    // server, and only then is a poll asked for, so it does not start ahead of either.
    QCoro::Task<> pushing = corocallback::whileAlive(this, _sync.pushNow(), [this, name, cleared] {
        return corocallback::whileAlive(this, _held.deleteOnServer(name), [this, cleared] {
            if (s.mounted)
                _sync._pollLiveCarts();
            cleared();
        });
    });
    co_await std::move(pushing);
}

QString TicketRail::_findNextFreeTable() const
{
    if (!s.shopData.tables().is_array() || s.shopData.tables().empty())
        return s.selectedTable.name();
    std::vector<const Json*> sorted;
    for (const Json& t : s.shopData.tables())
        sorted.push_back(&t);
    // Unlike the display order, the number counts before the series here: T-1, B-2, T-3. Equal
    // numbers go by name, so B-1 comes before T-1.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Json* a, const Json* b) {
        const QString na = nameOf(*a), nb = nameOf(*b);
        const qint64 x = firstNumberOf(na), y = firstNumberOf(nb);
        return x != y ? x < y : na < nb;
    });
    for (const Json* t : sorted)
        if (!s.masterCarts.hasLines(nameOf(*t)))
            return nameOf(*t);
    // Reached when each table has lines. The choice is then T-1 if the shop has it, otherwise the
    // first table as the shop lists them, so the result can be an occupied table.
    if (s.isTableName(QStringLiteral("T-1")))
        return QStringLiteral("T-1");
    return nameOf(s.shopData.tables().front());
}

void TicketRail::_ensureTableSelected()
{
    if (!s.selectedTable.isEmpty())
        return;
    QString name = SelectedTicket::fallbackOf(s.masterCarts.names(), s.shopData.tables());
    if (name.isEmpty())
        name = QStringLiteral("Walk-in 1");
    s.selectedTable.select(name);
    // The fallback may be a ticket that already has lines, and setting an empty cart over it would
    // lose them.
    if (!s.masterCarts.contains(name))
        s.masterCarts.set(name, Json::array());
    s.rebuild();
}
