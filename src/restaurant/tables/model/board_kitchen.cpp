/*
 * Sends a table's kitchen ticket to a network printer or to the kitchen display and then marks its
 * lines as sent. Both ways meet in _processKOTNatively(), which prints when it is given a printer
 * and goes on to recordSend() only if that worked. recordSend() marks the lines on the board
 * first, then in the shared ticket store, and pushes them to the server. The board `b` is held by
 * reference and this object may go while a task waits, so code after an await checks a QPointer or
 * runs through whileAlive() before it uses members.
 */
#include "restaurant/tables/model/board_kitchen.h"

#include "platform/clock.h"
#include "platform/coro_callback.h"
#include "printing/kot_default_printer.h"
#include "printing/kot_settings.h"
#include "printing/print_errors.h"
#include "printing/printer_paper.h"
#include "printing/usb_kot_printer.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/res_printer_settings.h"
#include "restaurant/model/restaurant_log.h"
#include "restaurant/model/ticket_kind.h"
#include "restaurant/model/ticket_sync.h"
#include "restaurant/tables/model/live_table.h"
#include "restaurant/tables/model/res_table_management_state.h"

#include <QPointer>

namespace {
int& boardConnectTimeout()
{
    // One value shared by every BoardKitchen, so the test setter also reaches objects that already
    // exist.
    static int ms = BoardKitchen::kConnectTimeoutMs;
    return ms;
}

constexpr quint32 kBoardKotViolet = 0xFF7C4DFF;

// One push of a ticket's marks (built outside the coroutines that await it).
std::function<QCoro::Task<bool>()> kotPush(QPointer<MasterCarts> store, const QString& name)
{
    // Each call starts a new push and reads the stored customers again, so a retry sends them as
    // they are at that moment.
    return [store, name]() -> QCoro::Task<bool> {
        QStringList names;
        names << name;
        return TicketSync::pushTickets(store, names, TicketSync::storedTableCustomers());
    };
}
}  // namespace

BoardKitchen::BoardKitchen(ResTableManagementScreenState& board, QObject* parent) : QObject(parent), b(board) { }

// Zero or a negative value restores the default.
void BoardKitchen::setConnectTimeoutForTest(int ms) { boardConnectTimeout() = ms > 0 ? ms : kConnectTimeoutMs; }

int BoardKitchen::connectTimeoutMs() { return boardConnectTimeout(); }

// --- Records ---------------------------------------------------------------------

Json* BoardKitchen::shownRecord(ResTableManagementScreenState& board, const QString& name)
{
    // Special orders are searched before tables. The pointer leads into the board's own list, so
    // it must not be kept across an await or a reload.
    for (Json* list : {&board._specialOrders, &board._dineInTables})
        for (Json& r : *list)
            if (LiveTable::nameOf(r) == name)
                return &r;
    return nullptr;
}

Json BoardKitchen::linesOf(const Json& record) { return LiveTable::_parseCartList(json::member(record, "cart")); }

Json BoardKitchen::withLines(const Json& cart, Json lines)
{
    // A cart comes as a map, as text holding JSON, or as a bare list. For {"items": [a],
    // "sub_total": 50} only the items are replaced and the 50 stays. Text that decodes to a map is
    // treated the same way and comes back as a map, not as text; anything else becomes the plain
    // list.
    if (cart.is_object()) {
        Json out = cart;
        out["items"] = std::move(lines);
        return out;
    }
    if (cart.is_string()) {
        // Text is decoded once: a map keeps its other keys (its sub_total).
        const auto decoded = json::parse(std::string_view(cart.get_ref<const std::string&>()));
        if (decoded && decoded->is_object())
            return withLines(*decoded, std::move(lines));
    }
    return lines;
}

// --- Text ------------------------------------------------------------------------

KotSnapshot BoardKitchen::snapshotOf(const Json& record) const
{
    const Json& customer = json::member(record, "customer");
    // The record's own field comes first, and the nested customer's field is used only when that
    // is empty.
    const auto pick = [&](const char* own, const char* inner) {
        const QString v = json::textOf(json::member(record, own));
        return v.isEmpty() ? json::textOf(json::member(customer, inner)) : v;
    };
    QString name = pick("customer_name", "name");
    QString mobile = pick("customer_mobile", "mobile");
    // The held customer is asked for only when no name was found. Name and mobile are then taken
    // together, so the ticket does not pair one person's name with another's number.
    if (name.isEmpty()) {
        const Json held = b.heldCustomerFor(record);
        if (held.is_object()) {
            name = json::textOf(json::member(held, "name"));
            mobile = json::textOf(json::member(held, "mobile"));
        }
    }
    return KotSnapshot{LiveTable::nameOf(record), linesOf(record),
                       Json{{"name", json::toStd(name)}, {"mobile", json::toStd(mobile)}}};
}

QList<KotSentItem> BoardKitchen::_extractUnsentKotItems(const Json& record) const
{
    return KitchenOutput::collectDue(linesOf(record), false);
}

QString BoardKitchen::_generateKOTText(const Json& record, int number, int width) const
{
    return KitchenOutput::kotText(snapshotOf(record), number, width, KotSettings::showSku(), Clock::now(),
                                  KotLayout::TableBoard);
}

// --- Sending ---------------------------------------------------------------------

bool BoardKitchen::printersUnconfirmed() const
{
    // True only when neither a printer list nor the older single printer is stored. The printer
    // returned by the second call is not needed, only its flag.
    if (ResPrinterSettings::storedList())
        return false;
    bool stored = false;
    ResPrinterSettings::legacyPrinter(&stored);
    return !stored;
}

QCoro::Task<> BoardKitchen::_showKOTPrinterSelectionModal(Json record)
{
    if (b._printers.empty()) {
        Q_EMIT kotFailed(QStringLiteral("No printers found! Please add a printer in settings."));
        co_return;
    }
    QCoro::Task<> choosing =
        corocallback::whileAlive(this, KotDefaultPrinter::indexIn(b._printers), [this, record](int index) {
            if (!b.mounted)
                return corocallback::done();
            // No default printer among those listed: the choice is handed on by signal, and the
            // ticket waits for a later printKotTo().
            if (index < 0) {
                Q_EMIT kotPrinterChoiceWanted(record);
                return corocallback::done();
            }
            // The action may start after this object is gone, so it holds a QPointer rather than
            // `this`.
            QPointer<BoardKitchen> self(this);
            std::function<QCoro::Task<>()> action = [self, record, index]() -> QCoro::Task<> {
                if (self)
                    co_await self->printKotTo(record, index);
            };
            return KotDefaultPrinter::runOnce(QStringLiteral("tm:") + LiveTable::nameOf(record), std::move(action));
        });
    co_await std::move(choosing);
}

QCoro::Task<> BoardKitchen::printKotTo(Json record, int index)
{
    // The printer list can change between the choice and this call, so the index is checked again.
    // The entry is then copied, because the list may be reloaded while the ticket prints.
    if (index < 0 || index >= int(b._printers.size()))
        co_return;
    const Json printer = b._printers[size_t(index)];
    const QString name = json::textOf(json::member(printer, "name"));
    if (printersUnconfirmed()) {
        Q_EMIT kotFailed(KitchenOutput::notConfiguredText());
        co_return;
    }
    // Collected before printing: afterwards the lines are marked, and kotSent could no longer tell
    // which ones this ticket carried.
    const QList<KotSentItem> items = _extractUnsentKotItems(record);
    QCoro::Task<> printing =
        corocallback::whileAlive(this, _processKOTNatively(record, printer), [this, items, name](bool ok) {
            if (!b.mounted)
                return;
            if (!ok) {
                // The reason was left in the board by _printToIpNatively(). Without one the
                // general connection text is used.
                const QString reason = b._lastPrintError.value_or(QString());
                Q_EMIT kotFailed(name + QStringLiteral(" failed: ") +
                                 (reason.isEmpty() ? printerrors::kCouldNotConnect() : reason));
                return;
            }
            Q_EMIT kotSent(items, name);
            b.loadTables();
        });
    co_await std::move(printing);
}

QCoro::Task<bool> BoardKitchen::_processKOTNatively(Json record, std::optional<Json> printer)
{
    QPointer<BoardKitchen> self(this);
    // The order matters: the paper gives the line width and the serial is printed on the ticket,
    // so both are needed before the text is made. Without a printer this whole part is skipped and
    // no serial is taken.
    if (printer) {
        const PaperSize paper = co_await PrinterPaper::forLan(*printer);
        if (!self)
            co_return false;  // the board closed: nothing printed, no number taken
        const int number = co_await KotSettings::takeSerial();
        if (!self) {
            // The number was taken while the board closed, so it is given back. `number` is a
            // local, which makes this possible without the object.
            co_await KotSettings::releaseSerial(number);
            co_return false;
        }
        const QString text = _generateKOTText(record, number, paper.charsPerLine());
        const bool sent = co_await _printToIpNatively(json::textOf(json::member(*printer, "ip")),
                                                      json::textOf(json::member(*printer, "port")), text);
        // Nothing is marked after a failed print, so the lines stay due and can be sent again.
        if (!sent) {
            co_await KotSettings::releaseSerial(number);
            co_return false;
        }
    }
    // The ticket is out by now. If the board closed meanwhile, the marking is left out, as it
    // works on the board, and the result is still true.
    if (self)
        co_await recordSend(std::move(record));
    co_return true;
}

QCoro::Task<> BoardKitchen::recordSend(Json record)
{
    QPointer<BoardKitchen> self(this);
    const QString name = LiveTable::nameOf(record);
    // The number returned here is handed back to endMutation() once the push has ended.
    const int generation = b.beginMutation();
    // The lines as they stood when the send began; they alone are marked below, both on the board
    // and in the store.
    const Json sent = linesOf(record);
    // The table as the board holds it now: lines another terminal added since
    // the dialog opened stay, unsent.
    Json* shown = shownRecord(b, name);
    Json current = shown ? *shown : record;
    const Json shownLines = linesOf(current);
    const Json lines = KitchenOutput::markSentLines(shownLines, sent);
    current["cart"] = withLines(json::member(current, "cart"), lines);
    current["status"] = "Received";
    // Written through the pointer before the first await, while it still leads into the list. The
    // board shows the lines as sent without waiting for the server.
    if (shown)
        *shown = current;
    b.rebuild();
    Q_EMIT recordChanged(current);

    bool marked = true;
    const Json& id = json::member(current, "id");
    // Only a special order with an id is also reported as received. For other records `marked`
    // stays true, so the push alone decides the outcome.
    if (TicketKind::ofRecord(current).isSpecialOrder() && !id.is_null()) {
        const Json reply = co_await b.api.markAppOrderReceived(json::textOf(id), lines);
        marked = json::member(reply, "success") == Json(true) || json::member(reply, "status") == Json(true);
    }
    // The server call may have outlasted this object, and `b` must not be touched then.
    if (!self)
        co_return;
    auto& store = b.masterCarts;
    // A ticket the order screen changed and has not pushed keeps its own lines, marked.
    const bool unpushed = store.dirtyTickets.contains(name) || store.pushing.contains(name) ||
        store.changedSinceSeen(name) || store.removedTickets.contains(name);
    // Otherwise the record shown is the server's copy seen here; the push
    // applies only the marks to the server's copy as it is then.
    if (!unpushed)
        store.takeServerCopy(name, shownLines);
    // The marks go onto the store's own lines, not the board's. If the order screen added a cake
    // that is not pushed yet, the printed teas are marked and the cake stays due.
    store.set(name, KitchenOutput::markSentLines(store.linesOf(name), sent));
    store.saveWithUnpushed();

    // Kept in a named local, so the function lives in this coroutine's frame for as long as the
    // retries may call it.
    std::function<QCoro::Task<bool>()> push = kotPush(QPointer<MasterCarts>(&store), name);
    const bool pushed = co_await KitchenOutput::pushWithRetries(push);
    if (!self)
        co_return;
    // The name leaves the pending set only when both the report and the push worked. If the report
    // succeeds and the push fails, it is put in or stays there.
    if (marked && pushed)
        b._pendingKotSync.remove(name);
    else
        b._pendingKotSync.insert(name);
    b.endMutation(generation);
}

QCoro::Task<bool> BoardKitchen::_printToIpNatively(QString ip, QString port, QString text)
{
    QPointer<BoardKitchen> self(this);
    const auto failure = co_await KitchenOutput::sendTicket(ip, port, text, connectTimeoutMs());
    // An empty result means the ticket was sent; a value describes the failure.
    if (!failure)
        co_return true;
    qCInfo(lcRestaurant) << "board kitchen ticket not printed:" << failure->message;
    // Set before returning false, because printKotTo() reads it as soon as the result arrives.
    if (self)
        b._lastPrintError = KitchenOutput::_describePrintError(*failure);
    co_return false;
}

QCoro::Task<> BoardKitchen::sendKotToDevice(Json record)
{
    const QString name = LiveTable::nameOf(record);
    // A second tap while this table's send still runs does nothing; other tables are not held up.
    if (b._kotInFlight.contains(name))
        co_return;
    b._kotInFlight.insert(name);
    QCoro::Task<> sending = corocallback::whileAlive(this, _processKOTNatively(record, std::nullopt), [this, name] {
        if (b.mounted) {
            KitchenKotTone::play();
            Q_EMIT message(QStringLiteral("KOT sent to Kitchen Display"), kBoardKotViolet, 2000);
        }
        // Outside the `mounted` test on purpose: a name left in the set would block each later
        // send for that table.
        b._kotInFlight.remove(name);
    });
    co_await std::move(sending);
}
