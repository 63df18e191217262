#include "restaurant/tables/model/table_checkout.h"

#include "core/money.h"
#include "offline/outbox.h"
#include "platform/clock.h"
#include "restaurant/model/customer_balance.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/menu_pricing.h"
#include "restaurant/model/peer_link.h"
#include "restaurant/model/pending_payments.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/restaurant_checkout.h"
#include "restaurant/model/restaurant_log.h"
#include "restaurant/model/sale_recovery.h"
#include "restaurant/model/split_payment.h"
#include "restaurant/model/ticket_kind.h"
#include "restaurant/model/ticket_sync.h"
#include "restaurant/tables/model/live_table.h"
#include "restaurant/tables/model/res_table_management_state.h"

#include <QPointer>
#include <algorithm>

// ---------------------------------------------------------------- figures

TableCheckout::TableCheckout(ResTableManagementScreenState& board, QObject* parent)
    : QObject(parent), b(board), _store(board.masterCarts), _peerLink(board.peerLink), _api(board.api)
{
    qRegisterMetaType<ResReceipt>();
}

double TableCheckout::baseOf(const Json& record) { return tablekinds::baseOf(record); }

BillFigures TableCheckout::figuresOf(const Json& record, const Json& taxRates, double discountPercent)
{
    return BillFigures::ofKind(baseOf(record), TicketKind::ofRecord(record).pricesIncludeTax(),
                               LiveTable::_parseCartList(json::member(record, "cart")),
                               RestaurantCheckout::knownTaxRates(taxRates), discountPercent);
}

Json TableCheckout::chargedRecord(const Json& record, const MenuPrices& menu)
{
    if (menu.count() == 0)
        return record;
    Json lines = LiveTable::_parseCartList(json::member(record, "cart"));
    if (lines.empty())
        return record;
    cart::giveDerivedLineIds(lines);
    Json priced = menu.pricedLines(lines);
    if (cart::sameJson(priced, lines))
        return record;
    Json out = record;
    out["total"] = LiveTable::cartSum(priced);
    out["cart"] = std::move(priced);
    return out;
}

QString TableCheckout::foundCustomerName(const Json& record) const
{
    QString name = json::textOr(json::member(record, "customer_name"));
    if (name.isEmpty())
        name = json::textOr(json::member(json::member(record, "customer"), "name"));
    if (name.isEmpty())
        name = json::textOr(json::member(b.heldCustomerFor(record), "name"));
    return name;
}

// --------------------------------------------------------------- checkout

// Everything a bill needs after the wait, captured when it began.
struct TableCheckout::Bill {
    QString table, method;
    RestaurantCheckout::BillCustomer customer;
    Json record, lines;  // as on the ticket
    Json charged;        // the lines as billed (priced from the menu)
    BillFigures f;
    double paid = 0;
    bool completed = false;
};

void TableCheckout::keep(const Refresh& refresh, const QString& table, bool chosen, const QString& message)
{
    _lastCheckoutAt.remove(table);
    if (chosen)
        b.choosePay(table);
    b.setLoading(false);
    if (refresh)
        refresh();
    b.rebuild();
    Q_EMIT notice(message, kRed);
}

QCoro::Task<> TableCheckout::_checkout(Refresh refresh, Json record, std::optional<double> paid, bool completed)
{
    const QString table = LiveTable::nameOf(record);
    if (!RestaurantCheckout::admit(table, _checkoutInFlight, _lastCheckoutAt))
        co_return;
    const Json lines = LiveTable::_parseCartList(json::member(record, "cart"));
    if (lines.empty()) {
        Q_EMIT notice(QStringLiteral("Cart is empty! Cannot checkout."), kRed);
        co_return;
    }
    if (RestaurantCheckout::billedElsewhere(_peerLink.peerBilledSigs(), table, lines)) {
        Q_EMIT closeDialogWanted();
        Q_EMIT notice(QStringLiteral("This order was already billed on another device."), kOrange);
        b.loadTables();
        co_return;
    }
    if ((!TicketKind::ofRecord(record).pricesIncludeTax() || tablekinds::onlinePaymentOf(record).part) &&
        !RestaurantCheckout::knownTaxRates(b.taxRates()).is_object()) {
        // Billed now it would leave out the GST: nothing is booked until the rates are known.
        _lastCheckoutAt.remove(table);
        Q_EMIT notice(QString::fromLatin1(RestaurantCheckout::kNoTaxRatesText), kRed);
        co_return;
    }
    const Json charged = chargedRecord(record, b.menuPrices());
    if (const auto refusal =
            RestaurantCheckout::amountRefusal(figuresOf(charged, b.taxRates(), b.discountPercent()).total, paid)) {
        _lastCheckoutAt.remove(table);
        Q_EMIT notice(*refusal, kRed);
        co_return;
    }
    const QString foundName = foundCustomerName(record);
    if (TicketKind::ofRecord(record).recordNeedsCustomer() && !b.selectedCustomer().is_object() &&
        foundName.isEmpty()) {
        Q_EMIT customerPickerWanted(record);
        co_return;
    }
    QPointer<TableCheckout> self(this);
    b.setLoading(true);
    if (refresh)
        refresh();
    b.rebuild();
    // A sale of these lines queued or on its way here, or billed on another
    // till by its unsigned notice (maybe forged): asked first.
    const bool queuedHere = RestaurantCheckout::saleOnItsWayFor(table, lines);
    if (queuedHere || RestaurantCheckout::billedElsewhere(_peerLink.unconfirmedBilledSigs(), table, lines)) {
        _checkoutInFlight.insert(table);  // no second question while this one is open
        const auto why = queuedHere ? RestaurantCheckout::Duplicate::QueuedHere
                                    : RestaurantCheckout::Duplicate::UnconfirmedNotice;
        const bool again = _confirmDuplicateBill ? co_await _confirmDuplicateBill(why) : false;
        if (!self)
            co_return;
        _checkoutInFlight.remove(table);
        if (!again) {
            _lastCheckoutAt.remove(table);
            b.setLoading(false);
            if (refresh)
                refresh();
            b.rebuild();
            co_return;
        }
    }
    _checkoutInFlight.insert(table);
    QString failure;
    try {
        co_await _performCheckout(refresh, record, charged, lines, foundName, paid, completed);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    _checkoutInFlight.remove(table);
    if (!failure.isEmpty()) {
        qCWarning(lcRestaurant) << "table checkout of" << table << "failed:" << failure;
        keep(refresh, table, false, QStringLiteral("Checkout could not finish: ") + failure);
    }
}

QCoro::Task<> TableCheckout::_performCheckout(Refresh refresh, Json record, Json charged, Json lines,
                                              QString foundName, std::optional<double> paid, bool completed)
{
    QPointer<TableCheckout> self(this);
    Bill bill;
    bill.table = LiveTable::nameOf(record);
    bill.record = record;
    bill.lines = lines;
    bill.charged = LiveTable::_parseCartList(json::member(charged, "cart"));
    bill.completed = completed;
    bill.f = figuresOf(charged, b.taxRates(), b.discountPercent());
    // Paid online is paid in full: the bill's own total, GST included. Merged
    // into since, it was paid its part: the rest is due unless a pay button says how.
    const auto [paidInFull, paidPart] = tablekinds::onlinePaymentOf(record);
    if (paidInFull)
        bill.paid = bill.f.total;
    else if (paidPart && !b.payChosen(bill.table))
        bill.paid = *paidPart;
    else if (paidPart && !completed)
        bill.paid = *paidPart + paid.value_or(std::max(0.0, bill.f.total - *paidPart));  // the bill asks the rest
    else
        bill.paid = paid.value_or(bill.f.total);
    // Partly paid online and billed with a pay button: the online part and what
    // is collected now are booked under their own methods.
    const SplitPayment::WithOnline method = paidPart && b.payChosen(bill.table)
        ? SplitPayment::withOnlinePart(b.paymentMethod(), *paidPart, bill.paid - *paidPart)
        : SplitPayment::WithOnline{b.paymentMethod(), b.paymentMethod()};
    const QString offlineId = RestaurantCheckout::billIdOf(_store, bill.table);
    const QString invoiceNumber = RestaurantCheckout::newInvoiceNumber(Clock::nowMs());
    bill.customer = RestaurantCheckout::customerOf(b.selectedCustomer(), b.customers(), record,
                                                   b.heldCustomerFor(record), foundName);
    ResSalePayload sale = RestaurantCheckout::saleOf(bill.f);
    sale.offlineId = offlineId;
    sale.invoiceNumber = invoiceNumber;
    sale.orderTakenBy = RestaurantCheckout::orderCreatorOf(lines, b.currentUserName());
    sale.billedBy = b.currentUserName();
    sale.cart = bill.charged;
    sale.paidAmount = bill.paid;
    sale.paymentMethod = method.method;
    sale.tableName = bill.table;
    sale.customerId = bill.customer.id;
    Json payload = sale.toJson();
    RestaurantCheckout::markAwaitingCustomer(payload, bill.customer);
    RestaurantCheckout::nameCustomer(payload, bill.customer);
    const bool awaitsCustomerId = RestaurantCheckout::awaitsCustomerId(payload);
    const double owed = bill.f.total - bill.paid + bill.customer.previousBalance;

    const bool chosen = b.takePayChoice(bill.table);
    if (!chosen && !paidInFull) {
        // Unpaid: kept for the order screen to settle. The pending bill, the
        // table without its billed lines and the end of its bill id are one
        // write: a kill between two writes left the table to be billed again
        // beside its pending bill. Nothing is cleared unless it is stored.
        adoptBilledCopy(bill.table, bill.lines);
        QCoro::Task<bool> keeping = salerecovery::keepPendingBill(
            _store,
            RestaurantCheckout::pendingEntry(bill.customer.name, invoiceNumber, bill.charged, payload, bill.table,
                                             bill.paid, bill.f.total, paidPart.value_or(0)),
            bill.table, bill.lines, offlineId);
        const bool stored = co_await std::move(keeping);
        if (!self)
            co_return;
        if (!stored) {
            keep(refresh, bill.table, false,
                 QStringLiteral("The bill could not be saved as pending on this terminal. The table is unchanged; "
                                "try again."));
            co_return;
        }
        Q_EMIT notice(
            QStringLiteral("Bill saved as PENDING — complete the payment from the floating window on the POS screen."),
            kOrange);
        b.setPaymentMethod(QStringLiteral("PENDING"));
        bill.method = b.paymentMethod();
        co_await _handleCheckoutSuccess(refresh, bill, invoiceNumber, owed, QString(), true);
        co_return;
    }
    bill.method = method.label;

    // Started outside the co_await (see ResCheckout::_performCheckout). The
    // sale's in-flight record ends with the billed table, in one write.
    QPointer<MasterCarts> carts(&_store);
    QCoro::Task<OutboxResult> sending = RestaurantCheckout::submitSale(payload, b.isOnline(), true);
    const OutboxResult sent = co_await std::move(sending);
    const bool secured = sent.outcome == OutboxResult::Accepted || sent.outcome == OutboxResult::Queued;
    if (!self) {
        // The board went while the sale was on its way: the session's ticket
        // store is left as the bill leaves it (else the next start's recovery does).
        if (secured && carts)
            salerecovery::leaveTicketBilled(*carts, offlineId, bill.table, bill.lines);
        co_return;
    }
    if (sent.outcome == OutboxResult::Refused) {
        // Nothing is booked or queued: the table stays as it is and the cashier reads why.
        keep(refresh, bill.table, chosen,
             sent.message.isEmpty() ? QStringLiteral("The server refused this bill.") : sent.message);
        co_return;
    }
    if (sent.outcome == OutboxResult::NotRecorded) {
        keep(refresh, bill.table, chosen,
             b.isOnline() && !awaitsCustomerId && !sent.noNetwork
                 ? QStringLiteral("The server did not answer and the sale could not be saved on this terminal. The "
                                  "table is unchanged; try again.")
                 : QStringLiteral("The sale could not be saved on this terminal. The table is unchanged; try again."));
        co_return;
    }
    if (sent.outcome == OutboxResult::Queued) {
        b.markQueuedOffline(bill.table);
        if (!sent.message.isEmpty())
            Q_EMIT notice(sent.message, kOrange);
        if (b.isOnline() && !awaitsCustomerId && !sent.noNetwork)
            Q_EMIT notice(QStringLiteral("Slow connection — sale saved and will sync automatically."), kOrange);
        co_await _handleCheckoutSuccess(refresh, bill, invoiceNumber, owed, offlineId);
        co_return;
    }
    const ServerAnswer& answer = sent.answer;
    QString invoice = invoiceNumber;
    const Json& inv = json::member(answer.reply, "invoice");
    if (!inv.is_null() && !json::textOf(inv).isEmpty())
        invoice = json::textOf(inv);
    co_await _handleCheckoutSuccess(refresh, bill, invoice, 0, offlineId);
}

void TableCheckout::adoptBilledCopy(const QString& table, const Json& lines)
{
    // The bill takes exactly its lines: the record billed is the server's
    // copy this till saw (unless an edit here is still unpushed), and the
    // push applies only their removal to the server's copy as it is then, so
    // lines another till added since stay.
    const bool unpushed = _store.changedSinceSeen(table) || _store.dirtyTickets.contains(table) ||
        _store.pushing.contains(table) || _store.removedTickets.contains(table);
    if (!unpushed && !cart::sameJson(_store.linesOf(table), lines))
        _store.takeServerCopy(table, lines);
}

QCoro::Task<> TableCheckout::_handleCheckoutSuccess(Refresh refresh, Bill bill, QString invoice, double newBalance,
                                                    QString landedId, bool ticketWritten)
{
    const QString table = bill.table;
    b.setLoading(false);
    if (refresh)
        refresh();
    b.billedHere(table, bill.lines);
    if (b.isOnline())
        _api.removeHoldCart(table, 6000);
    // A delivery, pickup or channel ticket left empty closes; a table stays, empty.
    if (ticketWritten) {
        // An unpaid bill left its table billed already, with the pending bill.
    } else if (!landedId.isEmpty()) {
        adoptBilledCopy(table, bill.lines);
        // The billed table, the end of its bill id and of the sale's in-flight
        // record land in one transaction: a kill or a power cut never brings
        // the lines back without the record of their sale.
        salerecovery::leaveTicketBilled(_store, landedId, table, bill.lines);
    } else {
        adoptBilledCopy(table, bill.lines);
        salerecovery::leaveBilledLines(_store, table, bill.lines);
        if (!_store.saveWithUnpushed())
            qCWarning(lcRestaurant) << "billed table" << table << "not written to the ticket store";
    }
    // The party has gone: the table's next order starts as walk-in.
    b.forgetStoredCustomer(table);
    // Fire and forget: the board's peer mark keeps the table free here until the server agrees.
    TicketSync::pushTickets(QPointer<MasterCarts>(&_store), QStringList{table}, TicketSync::storedTableCustomers());
    b.loadTables();
    b.rebuild();
    Q_EMIT billed(table);
    if (bill.completed) {
        Q_EMIT notice(QStringLiteral("Order Completed!"), kGreen);
        co_return;
    }
    Q_EMIT closeDialogWanted();

    ResReceipt r = RestaurantCheckout::receiptOf(invoice, bill.customer, table, bill.charged, bill.f, bill.paid,
                                                 newBalance, bill.method);
    r.ticketText = table;
    r.label = bill.method;
    r.orderType = TicketKind::ofRecord(bill.record).boardOrderType();
    r.totalLabel = QStringLiteral("TOTAL AMOUNT:");
    r.subtotalRow = true;
    // With the server out of reach the receipt still names the seller, from the cached details.
    const Json rates = RestaurantCheckout::knownTaxRates(b.taxRates());
    r.taxNote = tablekinds::appTaxNote(bill.record, rates, true);
    r.dialogBalanceAbove = 0.5;
    r.pdfBalanceAbove = 0.01;
    r.derive(RestaurantCheckout::knownBusiness(b.business()), rates,
             TicketKind::ofRecord(bill.record).pricesIncludeTax());
    Q_EMIT receiptWanted(r);
}
