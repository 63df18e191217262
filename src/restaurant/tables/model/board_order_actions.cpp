/*
 * Runs the actions on one order of the table board: kitchen ticket with checkout, rejection, ready
 * notice, payment confirmation and pickup. They wait for the server, the kitchen or a dialog and
 * report the result through signals, with b._isLoading raised during the longer ones. Changes to a
 * shown record go through changeRecord, which updates the board's entry and announces the new
 * values. Billing is left to the `checkout` callback and ticket output to BoardKitchen.
 */
#include "restaurant/tables/model/board_order_actions.h"

#include "platform/coro_callback.h"
#include "printing/kot_default_printer.h"
#include "printing/print_errors.h"
#include "restaurant/model/kitchen_output.h"
#include "restaurant/model/ticket_kind.h"
#include "restaurant/tables/model/board_kitchen.h"
#include "restaurant/tables/model/live_table.h"
#include "restaurant/tables/model/res_table_management_state.h"

#include <QPointer>

namespace {
// Only JSON true counts; the text "true" or the number 1 is taken as a failure.
bool replyFlag(const Json& reply, const char* key) { return json::member(reply, key) == Json(true); }

QString replyMessage(const Json& reply)
{
    const Json& m = json::member(reply, "message");
    return m.is_null() ? QString() : json::textOf(m);
}
}  // namespace

BoardOrderActions::BoardOrderActions(ResTableManagementScreenState& board, BoardKitchen& k, QObject* parent)
    : QObject(parent), b(board), kitchen(k)
{
}

void BoardOrderActions::startBillOf(const Json& record)
{
    const TicketKind kind = TicketKind::ofRecord(record);
    b._paymentMethod = kind.isPaidOnline() ? QStringLiteral("UPI") : QStringLiteral("CASH");
    b._discountPercent = 0;
    // Cleared first, so a bill started after another table's does not keep that customer. Only a
    // named delivery or pickup order takes one over, and only when the held value is an object.
    b._selectedCustomer = Json();
    if (kind.isNamedDeliveryOrPickup()) {
        const Json held = b.heldCustomerFor(record);
        if (held.is_object())
            b._selectedCustomer = held;
    }
}

void BoardOrderActions::changeRecord(const Json& record, const std::function<void(Json&)>& change)
{
    Json* shown = BoardKitchen::shownRecord(b, LiveTable::nameOf(record));
    // The edit is made on a copy, so it also works when the record is no longer on the board; then
    // only recordChanged carries the result. `shown` points into the board's data, so `change`
    // must not alter the list itself.
    Json updated = shown ? *shown : record;
    change(updated);
    if (shown)
        *shown = updated;
    b.rebuild();
    Q_EMIT recordChanged(updated);
}

QCoro::Task<std::optional<Json>> BoardOrderActions::billPrinterOf(Json printers)
{
    if (!printers.is_array() || printers.empty())
        co_return std::nullopt;
    const int index = co_await KotDefaultPrinter::indexIn(printers);
    // An index outside the list, such as -1, falls back to the first printer.
    co_return printers[size_t(index >= 0 && index < int(printers.size()) ? index : 0)];
}

QCoro::Task<> BoardOrderActions::_kotAndCheckout(Json record, std::optional<double> paid)
{
    QPointer<BoardOrderActions> self(this);
    b._isLoading = true;
    b.rebuild();
    // Testing b._isLoading avoids a second rebuild when the checkout has already lowered the flag;
    // `self` covers this object going away during a wait.
    const auto lower = [self, this] {
        if (self && b.mounted && b._isLoading) {
            b._isLoading = false;
            b.rebuild();
        }
    };
    const std::optional<Json> printer = co_await billPrinterOf(b._printers);
    if (!self)
        co_return;
    // Without a printer the ticket goes to the kitchen display, so an unconfirmed printer list
    // matters only when one was chosen.
    if (printer && kitchen.printersUnconfirmed()) {
        lower();
        Q_EMIT kitchen.kotFailed(QStringLiteral("KOT Failed: ") + KitchenOutput::notConfiguredText());
        co_return;
    }
    const bool ok = co_await kitchen._processKOTNatively(record, printer);
    if (!self)
        co_return;
    if (!ok) {
        lower();
        const QString error = b._lastPrintError.value_or(QString());
        Q_EMIT kitchen.kotFailed(QStringLiteral("KOT Failed: ") +
                                 (error.isEmpty() ? QStringLiteral("Could not connect to ") +
                                          json::textOf(json::member(*printer, "name")) + QLatin1Char('.')
                                                  : error));
        co_return;
    }
    Q_EMIT message(QStringLiteral("KOT Sent Successfully"), kGreen, 4000);
    // The checkout bills the record with its lines now marked sent.
    Json* shown = BoardKitchen::shownRecord(b, LiveTable::nameOf(record));
    // Copied, because a pointer into the board's data may not hold while the checkout waits. If
    // the record is gone, the values passed to this call are billed.
    const Json billed = shown ? *shown : record;
    if (checkout)
        co_await checkout(billed, paid, false);
    // A checkout that stopped at a guard (a repeat, an empty cart, a missing
    // customer) leaves the busy flag up: nothing else would lower it.
    lower();
}

QCoro::Task<> BoardOrderActions::_rejectOrder(Json record)
{
    // Captures the record by value, since the confirmation may be answered after this function has
    // returned.
    auto reject = [this, record] {
        b._isLoading = true;
        b.rebuild();
        return corocallback::whileAlive(
            this, b.api.rejectAppOrder(json::textOf(json::member(record, "id"))), [this](Json reply) {
                if (replyFlag(reply, "status")) {
                    Q_EMIT billDialogCloseWanted();
                    b.loadTables();
                    Q_EMIT message(QStringLiteral("Order Rejected"), kRed, 4000);
                    return;
                }
                b._isLoading = false;
                b.rebuild();
                const QString text = replyMessage(reply);
                Q_EMIT message(text.isEmpty() ? QStringLiteral("Failed") : text, kOrange, 4000);
            });
    };
    if (!confirmReject)
        return reject();
    return corocallback::whileAlive(this, confirmReject(), [reject](bool yes) {
        if (!yes)
            return corocallback::done();
        return reject();
    });
}

QCoro::Task<> BoardOrderActions::_markOrderReady(Json record)
{
    const Json& id = json::member(record, "id");
    if (id.is_null())
        return corocallback::done();
    b._isLoading = true;
    b._markingReady = true;
    b.rebuild();
    return corocallback::whileAlive(this, b.api.markAppOrderReady(json::textOf(id)), [this, record](Json reply) {
        const bool ok = replyFlag(reply, "status") || replyFlag(reply, "success");
        b._isLoading = false;
        b._markingReady = false;
        if (!b.mounted)
            return;
        // Runs on failure too: the status then stays as it was, but the board is rebuilt and
        // recordChanged still goes out.
        changeRecord(record, [ok](Json& r) {
            if (ok)
                r["status"] = "Ready";
        });
        const QString text = replyMessage(reply);
        if (ok)
            Q_EMIT message(QString::fromUtf8("Customer notified — order is ready for pickup"), kGreen, 4000);
        else
            Q_EMIT message(text.isEmpty() ? QStringLiteral("Could not notify the customer") : text, kOrange, 4000);
    });
}

QCoro::Task<> BoardOrderActions::confirmAppDinePayment(Json record)
{
    QCoro::Task<Json> confirming = b.api.confirmAppDinePayment(json::textOf(json::member(record, "name")));
    return corocallback::whileAlive(this, std::move(confirming), [this, record](Json reply) {
        if (!b.mounted)
            return;
        const bool ok = replyFlag(reply, "status");
        if (ok)
            changeRecord(record, [](Json& r) {
                // Works on a copy of app_dine to keep its other keys. Anything that is not a map
                // is replaced first, since a list or a text cannot take a key.
                Json dine = json::member(r, "app_dine");
                if (!dine.is_object())
                    dine = Json::object();
                dine["payment_confirmed"] = true;
                r["app_dine"] = std::move(dine);
            });
        QString text = replyMessage(reply);
        if (text.isEmpty())
            text = ok ? QStringLiteral("Online payment confirmed.") : QStringLiteral("Could not confirm the payment.");
        Q_EMIT message(text, ok ? kGreen : kRed, 4000);
    });
}

QCoro::Task<> BoardOrderActions::_completePickupOrder(Json record)
{
    // The order's own total goes to the checkout as the paid amount.
    const auto paid = json::toDouble(json::member(record, "total"));
    // Billed from this order's own values, never from what another table's dialog left.
    startBillOf(record);
    if (checkout)
        co_await checkout(record, paid, true);
}

QCoro::Task<> BoardOrderActions::_sendKOT(Json record)
{
    // An empty printer list means the kitchen display; otherwise the kitchen's printer selection
    // decides where the ticket goes.
    if (!b._printers.empty())
        co_await kitchen._showKOTPrinterSelectionModal(record);
    else
        co_await kitchen.sendKotToDevice(record);
}
