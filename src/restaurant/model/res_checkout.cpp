/*
 * Turns the selected ticket's cart into bill figures, feeds the footer's PAID and discount fields,
 * and carries a ticket from checkout to receipt. checkout() is the gate: it turns away empty,
 * repeated, already billed or unpriceable tickets, then hands over to _performCheckout, which
 * freezes the bill's data before its first wait. A ticket marked through markPaid beforehand is
 * sent or queued as a sale; an unmarked one is stored as a pending bill. Both roads meet in
 * _handleCheckoutSuccess, which empties the ticket, writes to disk and emits the receipt. The
 * object can be destroyed during a wait, so code after a co_await tests a QPointer before touching
 * members.
 */
#include "restaurant/model/res_checkout.h"

#include "core/money.h"
#include "core/prefs_store.h"
#include "offline/offline_sales_sync.h"
#include "offline/outbox.h"
#include "platform/clock.h"
#include "platform/coro_callback.h"
#include "restaurant/model/customer_balance.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/offline_upload.h"
#include "restaurant/model/passcode_guard.h"
#include "restaurant/model/peer_broadcast.h"
#include "restaurant/model/pending_payments.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/split_payment.h"
#include "restaurant/model/restaurant_checkout.h"
#include "restaurant/model/restaurant_log.h"
#include "restaurant/model/restaurant_store_keys.h"
#include "restaurant/model/sale_recovery.h"
#include "restaurant/model/ticket_kind.h"
#include "restaurant/model/ticket_sync.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPointer>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

namespace {
// Whole values (within rounding noise) without decimals, others with two.
QString compact(double v)
{
    // 12.0000000001 gives "12" and 12.5 gives "12.50". The cast to qint64 matters: QString::number
    // on a double switches to exponent form for large values, so 1234567 would read "1.23457e+06".
    const double r = std::round(v);
    return std::abs(v - r) < 1e-9 ? QString::number(qint64(r)) : money::fixed(v, 2);
}
}  // namespace

ResCheckout::ResCheckout(ResPosScreenState& state, TicketSync& sync, PeerBroadcast& peers, PasscodeGuard& guard,
                         PendingPayments& pending, QObject* parent)
    : QObject(parent), s(state), _sync(sync), _peers(peers), _guard(guard), _pending(pending)
{
    // receiptWanted carries a ResReceipt, and Qt must know the type at run time to copy it through
    // a queued connection.
    qRegisterMetaType<ResReceipt>();
}

BillFigures ResCheckout::figures() const
{
    // Computed anew from the cart, the tax rates and the discount on each call, with nothing
    // cached, so a change to the cart or discount needs no invalidation. Both forms of discount
    // are passed on; BillFigures settles which one applies.
    return BillFigures::of(s.currentCart(), s.selectedTable.name(),
                           RestaurantCheckout::knownTaxRates(s.shopData.taxRates()), s.bill.percentDiscount(),
                           s.bill.flatDiscount());
}

// Each of these getters runs the whole calculation again; code that needs several values of one
// bill should take figures() once, which also keeps them consistent.
double ResCheckout::subTotal() const { return figures().subTotal; }
double ResCheckout::discountPercent() const { return figures().discountPercent; }
void ResCheckout::setDiscountPercent(double pct) { s.bill.setPercentDiscount(pct); }
double ResCheckout::discountAmount() const { return figures().discountAmount; }
double ResCheckout::amountAfterDiscount() const { return figures().amountAfterDiscount; }
double ResCheckout::cgstAmount() const { return figures().cgst; }
double ResCheckout::sgstAmount() const { return figures().sgst; }
double ResCheckout::igstAmount() const { return figures().igst; }
double ResCheckout::taxAmount() const { return figures().taxAmount(); }
double ResCheckout::total() const { return figures().total; }
bool ResCheckout::_isTaxInclusiveTicket() const
{
    return TicketKind::ofTicket(s.selectedTable.name()).pricesIncludeTax();
}

// If 100 carries a tax of 5, the result is 0.05. The bill-total editor uses 1 + this rate as the
// factor between the amount after discount and the total.
double ResCheckout::_ticketTaxRate() const
{
    // The figures of 100 rupees give the rate the bill applies.
    return BillFigures::ofBase(100, !_isTaxInclusiveTicket(), RestaurantCheckout::knownTaxRates(s.shopData.taxRates()),
                               0)
               .taxAmount() /
        100;
}

double ResCheckout::_currentCartAmount() const { return ResCartLine::sumOf(s.currentCart()); }

// ---------------------------------------------------------------- discount

QString ResCheckout::_discountFieldText() const
{
    // A zero discount gives an empty text in both modes, so the field looks untouched instead of
    // showing "0".
    const BillFigures f = figures();
    if (_isFlatDiscount)
        return f.discountAmount > 0 ? compact(f.discountAmount) : QString();
    return f.discountPercent == 0 ? QString() : compact(f.discountPercent);
}

void ResCheckout::_toggleDiscountMode()
{
    // Taken before the bill is changed, because both branches derive the new form of the discount
    // from the old one.
    const BillFigures f = figures();
    if (!_isFlatDiscount) {
        // The flat amount is rounded to whole rupees: 10 % of 255 is 25.5 and becomes 26.
        // Switching back therefore need not return exactly the percentage that was there before.
        const double amount = money::roundHalfAway(f.subTotal * f.discountPercent / 100, 0);
        // A result of zero unsets the flat amount instead of storing a flat discount of 0.
        s.bill.setFlatDiscount(amount > 0 ? std::optional<double>(amount) : std::nullopt);
    } else {
        s.bill.setPercentDiscount(f.discountPercent);
    }
    _isFlatDiscount = !_isFlatDiscount;
}

void ResCheckout::_applyDiscountInput(const QString& text)
{
    // Text that is not a number counts as 0, so clearing the field removes the discount.
    const double v = json::toDouble(text.trimmed()).value_or(0);
    if (_isFlatDiscount) {
        s.bill.setFlatDiscount(std::max(v, 0.0));
    } else {
        // A percentage is held within 0 to 100, so 150 becomes 100. The flat amount above has a
        // lower limit only.
        s.bill.setPercentDiscount(std::clamp(v, 0.0, 100.0));
    }
}

QString ResCheckout::_editBillTotalHint() const
{
    // The undiscounted total is the ceiling: a subtotal of 400 at a rate of 0.05 shows 420.
    const double max = subTotal() * (1 + _ticketTaxRate());
    return QStringLiteral("Max ") + money::rupees(max, money::Places::Whole, money::Grouping::None) +
        QStringLiteral(" — anything lower is booked as a discount");
}

void ResCheckout::applyBillTotal(double newTotal)
{
    const double sub = subTotal();
    // The subtotal is a divisor below, so a ticket worth nothing is left alone.
    if (sub <= 0)
        return;
    // Works back from the total to a discount. With a subtotal of 400 and a rate of 0.05, a typed
    // 378 is 360 before tax, which is 40 less than 400, hence 10 %. A total above 420 gives a
    // negative percentage, which the clamp turns into 0.
    const double pct = (sub - newTotal / (1 + _ticketTaxRate())) / sub * 100;
    setDiscountPercent(std::clamp(pct, 0.0, 100.0));
}

QCoro::Task<> ResCheckout::_editBillTotal()
{
    if (s.currentCart().empty() || subTotal() <= 0 || !askAmount)
        co_return;
    // Remembered so that an answer given after the cashier has moved to another ticket is dropped
    // instead of discounting the wrong one.
    const QString ticket = s.selectedTable.name();
    const QString subtitle = ticket.isEmpty() ? QStringLiteral("Current ticket") : ticket;
    QCoro::Task<std::optional<double>> asking =
        askAmount(_editBillTotalHint(), subtitle, QStringLiteral("Edit bill total"), total());
    QCoro::Task<> editing =
        corocallback::whileAlive(this, std::move(asking), [this, ticket](std::optional<double> typed) {
            // No typed value, a negative one, or a changed ticket ends the edit without touching
            // the bill. Zero passes and becomes a 100 % discount.
            if (!s.mounted || !typed || *typed < 0 || s.selectedTable.name() != ticket)
                return;
            // One line with a quantity already sent is enough to route the change through the
            // passcode guard.
            bool sent = false;
            for (const Json& l : s.currentCart())
                sent = sent || ResCartLine::sentQtyOf(l) > 0;
            const double amount = *typed;
            // The lambda is handed to the guard and may outlive this callback, so it holds a
            // QPointer instead of a bare `this` and repeats the mounted and ticket checks when it
            // runs.
            QPointer<ResCheckout> self(this);
            auto apply = [self, amount, ticket] {
                if (!self || !self->s.mounted || self->s.selectedTable.name() != ticket)
                    return;
                self->applyBillTotal(amount);
                self->s.rebuild();
            };
            if (sent)
                _guard._guardedRemove(apply, true);
            else
                apply();
        });
    co_await std::move(editing);
}

// ------------------------------------------------------------- customers

double ResCheckout::_customerBalance(const Json& customer) const
{
    return customerbalance::of(customer, s.shopData.customers());
}

QString ResCheckout::_ledgerBalanceText() const
{
    return customerbalance::shortText(_customerBalance(s.selectedCustomer));
}

bool ResCheckout::_isSuspicious(const Json& customer) const
{
    return customerbalance::isSuspicious(customer, s.shopData.customers());
}

QString ResCheckout::_suspiciousNoteOf(const Json& customer) const
{
    return customerbalance::suspiciousNote(customer, s.shopData.customers());
}

// The customer is taken by value because the coroutine may still need it after the caller's object
// has gone.
QCoro::Task<> ResCheckout::_warnIfSuspicious(Json customer)
{
    if (!s.mounted || !_isSuspicious(customer) || !suspiciousWarning)
        co_return;
    co_await suspiciousWarning(customer, _suspiciousNoteOf(customer));
}

// ---------------------------------------------------------------- footer

void ResCheckout::syncFooterFields()
{
    // Runs first, since the steps below depend on _paidEdited: a new ticket must not inherit an
    // amount typed for the previous one.
    if (_footerTicket != s.selectedTable.name()) {
        _footerTicket = s.selectedTable.name();
        _paidEdited = false;
        _payStatus = QStringLiteral("PAID");
    }
    if (s.currentCart().empty())
        _paidEdited = false;
    // Until the cashier types, PAID follows the amount due in whole rupees; a due of 419.6 shows
    // "420".
    if (!_paidEdited) {
        const QString t = QString::number(qRound64(figures().due()));
        if (_paidText != t)
            _paidText = t;
    }
    // While the field has the focus its text is left alone, or a rebuild would overwrite what is
    // being typed.
    if (!s.discountFocus) {
        const QString t = _discountFieldText();
        if (_discountText != t)
            _discountText = t;
    }
}

std::optional<double> ResCheckout::typedPaidAmount() const { return json::toDouble(_paidText.trimmed()); }

void ResCheckout::markPaid(const QString& method)
{
    // This mark decides the road in _performCheckout: with it the sale is submitted, without it
    // the bill is kept as pending. It is removed after a completed bill, so it survives a refusal
    // and a retry takes the same road.
    _paidTickets.insert(s.selectedTable.name());
    s.bill.setPaymentMethod(method);
}

void ResCheckout::typePaid(const QString& text)
{
    _paidText = text;
    // Holds until the ticket changes, the cart empties or the status is set to PAID again.
    _paidEdited = true;
}

void ResCheckout::setPayStatus(const QString& status)
{
    _payStatus = status;
    if (status == QLatin1String("PAID")) {
        _paidEdited = false;
        _paidText = QString::number(qRound64(figures().due()));
    } else {
        // Counts as typed, otherwise the next syncFooterFields would replace the "0" with the
        // amount due.
        _paidEdited = true;
        _paidText = QStringLiteral("0");
    }
}

// ---------------------------------------------------------- offline queue

void ResCheckout::_loadPendingOfflineTables()
{
    QSet<QString> tickets = RestaurantCheckout::ticketsWithSaleOnItsWay();
    // The screen is rebuilt only when the set differs, so repeated calls cost no redraw.
    if (tickets != s.offlineQueuedTickets) {
        s.offlineQueuedTickets = std::move(tickets);
        if (s.mounted)
            s.rebuild();
    }
}

void ResCheckout::_loadPendingPayments() { _pending._loadPendingPayments(); }

bool ResCheckout::_addPendingPaymentReminder(const QString& customer, const QString& invoice, const Json& items,
                                             const Json& payload, const QString& table, double paid, double total)
{
    return _pending._addPendingPaymentReminder(customer, invoice, items, payload, table, paid, total);
}

QCoro::Task<> ResCheckout::syncOfflineData()
{
    if (_syncingOffline)
        co_return;
    _syncingOffline = true;
    QPointer<ResCheckout> self(this);
    QCoro::Task<> upload = offlineupload::syncOfflineData(s, _sync);
    co_await std::move(upload);
    // The object may have been destroyed during the upload; the flag is a member and can be
    // written only if it still exists.
    if (self)
        _syncingOffline = false;
}

bool ResCheckout::_hasPendingOfflineSaleFor(const QString& ticket, const Json& lines) const
{
    return RestaurantCheckout::saleOnItsWayFor(ticket, lines);
}

QString ResCheckout::_orderCreatorOf(const Json& lines) const
{
    return RestaurantCheckout::orderCreatorOf(lines, s.currentUserName);
}

void ResCheckout::noteQueued(const OutboxResult& r, const Json& sale)
{
    if (!r.message.isEmpty())
        s.notify(r.message, ResPosScreenState::kOrange, 6000);
    // A sale whose table_name is null belongs to no ticket, so none is marked.
    if (!json::member(sale, "table_name").is_null())
        s.offlineQueuedTickets.insert(json::textOf(json::member(sale, "table_name")));
}

// ---------------------------------------------------------------- checkout

// Everything a bill needs after the wait, captured when it began.
struct ResCheckout::Bill {
    // Fixed when billing starts: the cashier can select another ticket during a wait, and later
    // steps must still act on this one.
    QString ticket;
    RestaurantCheckout::BillCustomer customer;
    // The lines as billed. They are compared with the ticket's lines after the wait to find what
    // was added meanwhile.
    Json lines;
    BillFigures f;
    // `paid` includes the part paid online; `newBalance` is the customer's balance after this
    // bill.
    double paid = 0, newBalance = 0;
    QString method;
};

void ResCheckout::release(const Refresh& refresh)
{
    // Cleared before the callbacks, so what they redraw no longer shows a running checkout.
    screenBusy = false;
    if (refresh)
        refresh();
    if (s.mounted)
        s.rebuild();
}

QCoro::Task<> ResCheckout::checkout(Refresh refresh, std::optional<double> paid)
{
    const QString ticket = s.selectedTable.name();
    if (s.currentCart().empty()) {
        // Lines still in sight a moment ago may have been billed on the board or another till.
        const bool billed = s.masterCarts.peerLink().peerBilledSigs().contains(ticket) || s.billedAt.contains(ticket);
        s.rebuild();
        s.bumpCartVersion();
        s._showErrorModal(billed ? QStringLiteral("This order was already billed on another device.")
                                 : QStringLiteral("Cart is empty! Cannot checkout."));
        co_return;
    }
    // The notice that counts as confirmed: the lines are taken off this till and the emptied
    // ticket is saved, without asking the cashier. An unconfirmed notice is handled further down
    // with a question.
    if (RestaurantCheckout::billedElsewhere(s.masterCarts.peerLink().peerBilledSigs(), ticket, s.currentCart())) {
        s.masterCarts.set(ticket, Json::array());
        _sync._saveCartAndSync(QStringList{ticket});
        s.bumpCartVersion();
        s._showErrorModal(QStringLiteral("This order was already billed on another device."));
        co_return;
    }
    // A repeat within the window, or while the ticket is still in flight, ends here without a
    // message.
    if (!RestaurantCheckout::admit(ticket, _checkoutsInFlight, _lastCheckoutAt))
        co_return;
    if (!_isTaxInclusiveTicket() && !RestaurantCheckout::knownTaxRates(s.shopData.taxRates()).is_object()) {
        // Billed now it would leave out the GST: nothing is booked until the rates are known.
        _lastCheckoutAt.remove(ticket);
        s._showErrorModal(RestaurantCheckout::kNoTaxRatesText);
        co_return;
    }
    if (const auto refusal = RestaurantCheckout::amountRefusal(figures().total, paid)) {
        // The repeat guard's time is dropped because nothing was billed; otherwise a corrected
        // second attempt could be turned away as a double tap.
        _lastCheckoutAt.remove(ticket);
        s._showErrorModal(*refusal);
        co_return;
    }
    if (TicketKind::ofTicket(ticket).ticketNeedsCustomer() && !s.selectedCustomer.is_object()) {
        Q_EMIT closeDialogsWanted();
        Q_EMIT customerSheetWanted();
        co_return;
    }
    QPointer<ResCheckout> self(this);
    // A sale of these lines queued here, or billed on another till by its
    // unsigned notice (maybe forged): asked first.
    const bool queuedHere = _hasPendingOfflineSaleFor(ticket, s.currentCart());
    if (queuedHere ||
        RestaurantCheckout::billedElsewhere(s.masterCarts.peerLink().unconfirmedBilledSigs(), ticket,
                                            s.currentCart())) {
        _checkoutsInFlight.insert(ticket);  // no second question while this one is open
        const auto why = queuedHere ? RestaurantCheckout::Duplicate::QueuedHere
                                    : RestaurantCheckout::Duplicate::UnconfirmedNotice;
        // Without a dialog to ask, the answer is no, so a possible duplicate is not billed.
        const bool again = confirmDuplicateBill ? co_await confirmDuplicateBill(why) : false;
        if (!self)
            co_return;
        _checkoutsInFlight.remove(ticket);
        // _performCheckout takes the discount and customer from the screen, not from the ticket's
        // name. If another ticket was selected during the question, they would belong to the wrong
        // bill.
        if (!again || s.selectedTable.name() != ticket || !s.mounted) {
            _lastCheckoutAt.remove(ticket);
            co_return;
        }
    }
    _checkoutsInFlight.insert(ticket);
    QString failure;
    try {
        co_await _performCheckout(ticket, refresh, paid);
    } catch (const std::exception& e) {
        // Kept as text so that the handling below can first check that the object still exists.
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    _checkoutsInFlight.remove(ticket);
    if (!failure.isEmpty()) {
        // Never left spinning; what was queued or booked stays so.
        qCWarning(lcRestaurant) << "checkout of" << ticket << "failed:" << failure;
        release(refresh);
        s._showErrorModal(QStringLiteral("Checkout could not finish: ") + failure);
    }
    // Sent after a refusal or failure as well, once _performCheckout has run; it means the attempt
    // is over, not that a sale was booked. The early returns above do not emit it.
    Q_EMIT checkoutFinished(ticket);
}

QCoro::Task<> ResCheckout::_performCheckout(QString ticket, Refresh refresh, std::optional<double> paid)
{
    QPointer<ResCheckout> self(this);
    screenBusy = true;
    if (refresh)
        refresh();
    s.rebuild();

    Bill b;
    b.ticket = ticket;
    // The bill id is looked up with the ticket and ends when the bill lands or is stored as
    // pending, whereas the invoice number is made from the clock for each attempt.
    const QString offlineId = RestaurantCheckout::billIdOf(s.masterCarts, ticket);
    const QString invoiceNumber = RestaurantCheckout::newInvoiceNumber(Clock::nowMs());
    // A copy, so lines that reach the ticket during the waits below stay out of this bill.
    b.lines = s.masterCarts.linesOf(ticket);
    b.f = BillFigures::of(b.lines, ticket, RestaurantCheckout::knownTaxRates(s.shopData.taxRates()),
                          s.bill.percentDiscount(), s.bill.flatDiscount());
    // What was paid online is booked under its own method; the cashier was asked only for the rest.
    const double collected = paid.value_or(b.f.due());
    // With 100 paid online and 300 handed over, 400 is booked as paid.
    b.paid = b.f.paidOnline + collected;
    b.method = SplitPayment::withOnlinePart(s.bill.paymentMethod(), b.f.paidOnline, collected).method;
    // The ticket keeps a copy from when the customer was picked; the shop's list holds the balance since.
    b.customer = RestaurantCheckout::customerOf(s.selectedCustomer, s.shopData.customers());
    ResSalePayload sale = RestaurantCheckout::saleOf(b.f);
    sale.offlineId = offlineId;
    sale.invoiceNumber = invoiceNumber;
    sale.orderTakenBy = _orderCreatorOf(b.lines);
    sale.billedBy = s.currentUserName;
    sale.cart = b.lines;
    sale.paidAmount = b.paid;
    sale.paymentMethod = b.method;
    sale.tableName = ticket;
    sale.customerId = b.customer.id;
    Json payload = sale.toJson();
    RestaurantCheckout::markAwaitingCustomer(payload, b.customer);
    RestaurantCheckout::nameCustomer(payload, b.customer);
    // A total of 420 with 400 paid and an earlier balance of 50 leaves 70 owed.
    b.newBalance = b.f.total - b.paid + b.customer.previousBalance;

    if (!_paidTickets.contains(ticket)) {
        // Unpaid: kept for the panel to settle. The pending bill, the ticket
        // without its billed lines (marked for the next push) and the end of
        // its bill id are one write: a kill between two writes left the ticket
        // to be billed again beside its pending bill. Memory changes at once
        // (the panel shows it); nothing stays cleared unless it is stored.
        const Json entry = RestaurantCheckout::pendingEntry(b.customer.name, invoiceNumber, b.lines, payload, ticket,
                                                            b.paid, b.f.total);
        QCoro::Task<bool> keeping = salerecovery::keepPendingBill(s.masterCarts, entry, ticket, b.lines, offlineId);
        _pending.showAdded(entry);
        const bool written = co_await std::move(keeping);
        if (!self)
            co_return;
        if (!written) {
            // The entry was shown before the write was known to succeed, so the panel must be
            // brought back in line with what is stored.
            _pending.followStored();
            _lastCheckoutAt.remove(ticket);
            release(refresh);
            s._showErrorModal(QStringLiteral("The bill could not be saved as pending on this till. The ticket is "
                                             "unchanged; try again."));
            co_return;
        }
        // The payload marks this bill as pending; the callee tests only its presence. No landed id
        // is passed, because keepPendingBill has already ended the bill id.
        co_await _handleCheckoutSuccess(refresh, b, invoiceNumber, payload);
        co_return;
    }

    // Started outside the co_await: GCC 12 destroys a lambda or copy made
    // inside a co_await expression twice.
    QPointer<MasterCarts> carts(&s.masterCarts);
    QCoro::Task<OutboxResult> sending = RestaurantCheckout::submitSale(payload, s.isOnline, true);
    const OutboxResult sent = co_await std::move(sending);
    // Accepted and queued sales both count as secured: in either case the ticket must not be
    // billed again.
    const bool secured = sent.outcome == OutboxResult::Accepted || sent.outcome == OutboxResult::Queued;
    if (!self) {
        // The screen went while the sale was on its way: the ticket store
        // (the session's) is left as the bill leaves it; without it the
        // record stays for the next start's recovery.
        if (secured && carts)
            salerecovery::leaveTicketBilled(*carts, offlineId, ticket, b.lines);
        co_return;
    }
    // The paid mark and the lines are kept, and the guard's time is dropped, so the cashier can
    // try again at once.
    if (sent.outcome == OutboxResult::Refused || sent.outcome == OutboxResult::NotRecorded) {
        // Nothing is booked or queued: the ticket stays as it is and the cashier reads why.
        _lastCheckoutAt.remove(ticket);
        release(refresh);
        QString why = sent.message;
        if (sent.outcome == OutboxResult::NotRecorded)
            why = QStringLiteral("The sale could not be saved on this till; the ticket is unchanged. ") + why;
        s._showErrorModal(why.isEmpty() ? QStringLiteral("The server refused this bill.") : why.trimmed());
        co_return;
    }
    // The number made here stands unless the server's reply names a non-empty one of its own. A
    // queued sale keeps the local number.
    QString invoice = invoiceNumber;
    if (sent.outcome == OutboxResult::Accepted) {
        const Json& inv = json::member(sent.answer.reply, "invoice");
        if (!inv.is_null() && !json::textOf(inv).isEmpty())
            invoice = json::textOf(inv);
    } else {
        noteQueued(sent, payload);
    }
    // Named: GCC mishandles a temporary made by ?: inside a co_await.
    const QString landedId = secured ? offlineId : QString();
    co_await _handleCheckoutSuccess(refresh, b, invoice, std::nullopt, landedId);
}

QCoro::Task<> ResCheckout::_handleCheckoutSuccess(Refresh refresh, Bill b, QString invoice, std::optional<Json> pending,
                                                  QString landedId)
{
    const QString ticket = b.ticket;
    const QString customerId = json::textOf(b.customer.id);
    const bool hasCustomerId = b.customer.customer.is_object() && !b.customer.id.is_null();
    const double due = b.f.total - b.paid;

    // A kill after the receipt shows must not bring the billed lines back: the
    // emptied ticket, its unpushed marks, the end of the sale's in-flight
    // record and a pending bill reach the file in one write, before the receipt.
    auto& store = PrefsStore::instance();
    // Opened before the first change below and committed near the end; a store change moved
    // outside this span would no longer be part of the single write.
    PrefsStore::Batch batch(store);
    // Empty for a pending bill, whose records were already closed together with its stored entry.
    if (!landedId.isEmpty()) {
        RestaurantCheckout::saleLanded(landedId);
        RestaurantCheckout::billLanded(s.masterCarts, ticket, landedId);
    }
    s.pendingKotStatus.remove(ticket);
    // checkout() reads this to tell a ticket that was just billed from one that was simply empty.
    s.billedAt[ticket] = Clock::now();
    _peers._broadcastBilled(ticket, b.lines);
    screenBusy = false;
    if (refresh)
        refresh();
    if (s.isOnline) {
        // Not awaited: the receipt never waits on the held copy's removal.
        s.api.removeHoldCart(ticket, 6000);
    }

    // What is left of the ticket: lines added while the bill was on its way.
    // An unpaid bill left its ticket billed already, with the pending bill.
    const Json left = pending ? s.masterCarts.linesOf(ticket)
                              : RestaurantCheckout::linesLeftAfterBill(s.masterCarts.linesOf(ticket), b.lines);
    const bool special = RestaurantCheckout::closesWhenBilled(ticket);
    s.masterCarts.removedTickets.insert(ticket);
    // Such a ticket is removed altogether, and the selection falls back if it was in sight. If
    // lines were added meanwhile it stays open with just those.
    if (special && left.empty()) {
        s.masterCarts.remove(ticket);
        _sync._setTableCustomer(ticket, Json());
        if (s.selectedTable.name() == ticket)
            s.selectedTable.fallBack(s.masterCarts.names(), s.shopData.tables());
    } else {
        s.masterCarts.set(ticket, left);
        // The party has gone: the table's next order starts as walk-in.
        if (left.empty())
            _sync._setTableCustomer(ticket, Json());
    }
    // Also unsets a flat discount. The receipt is unaffected, since it uses the figures frozen in
    // the bill.
    setDiscountPercent(0);
    if (s.selectedTable.name() == ticket) {
        s.selectedCustomer = Json();
    } else if (special) {
        // The ticket now in sight brings its own customer: billed without it,
        // its bill would go out as walk-in.
        const auto it = s.tableCustomers.find(json::toStd(s.selectedTable.name()));
        s.selectedCustomer = it != s.tableCustomers.end() ? *it : Json();
    }
    screenBusy = false;
    _sync._saveCartAndSync(QStringList{ticket});
    // Must come before the commit, so that the ticket's save is not left waiting outside the
    // batch.
    _sync.flushSave();
    // Adds the unpaid rest to the customer's balance in the local list: a total of 500 with 300
    // paid turns 50 into 250. Rests up to 0.009 are treated as rounding noise, and a pending bill
    // is left out because it is settled from its own entry.
    if (hasCustomerId && due > 0.009 && !pending) {
        s.shopData.updateCustomers([&](Json& list) {
            for (Json& c : list)
                if (c.is_object() && json::textOf(json::member(c, "id")) == customerId) {
                    c["ledger_balance"] =
                        json::toDouble(json::textOf(json::member(c, "ledger_balance"))).value_or(0) + due;
                    break;
                }
        });
    }
    s.bumpCartVersion();
    s.rebuild();

    Q_EMIT closeDialogsWanted();
    _sync._pollLiveCarts();
    // Read before the mark is removed, since it decides the receipt's label. Dropping the mark
    // makes the ticket's next bill start as unpaid.
    const bool unpaid = !_paidTickets.contains(ticket);
    _paidTickets.remove(ticket);
    // Written on the store's thread; the receipt waits for the disk, the screen does not.
    QPointer<ResCheckout> self(this);
    QFuture<bool> writing = batch.commitInBackground();
    const bool written = co_await writing;
    // A failed write is logged but does not hold back the receipt, because the sale or pending
    // bill was secured earlier.
    if (!written)
        qCWarning(lcRestaurant) << "billed ticket" << ticket << "not written";
    if (!self)
        co_return;

    // Named: GCC mishandles a temporary made by ?: inside a coroutine.
    const std::optional<QString> label =
        unpaid ? std::optional<QString>(QStringLiteral("PENDING")) : std::optional<QString>(b.method);
    const ResReceipt r =
        RestaurantCheckout::receiptOf(invoice, b.customer, ticket, b.lines, b.f, b.paid, b.newBalance, label);
    Q_EMIT receiptWanted(resolve(r));
    co_return;
}

// ---------------------------------------------------------------- receipts

ResReceipt ResCheckout::resolve(ResReceipt r) const
{
    // Values the receipt already carries win; the screen fills only the gaps. After a wait the
    // screen may show another ticket or customer.
    if (!r.mobile)
        r.mobile = json::textOr(json::member(s.selectedCustomer, "mobile"));
    r.ticketText = r.ticket && !r.ticket->isEmpty() ? *r.ticket : s.selectedTable.name();
    r.label = r.paymentLabel.value_or(s.bill.paymentMethod());
    const QString ticket = r.ticketText;
    // The tax treatment follows the receipt's own ticket, not necessarily the selected one.
    r.derive(RestaurantCheckout::knownBusiness(s.shopData.businessDetails()),
             RestaurantCheckout::knownTaxRates(s.shopData.taxRates()), TicketKind::ofTicket(ticket).pricesIncludeTax());
    return r;
}

std::optional<ResReceipt> ResCheckout::estimate(std::optional<double> paid)
{
    if (s.currentCart().empty()) {
        s._showErrorModal(QStringLiteral("Cart is empty! Nothing to print."));
        return std::nullopt;
    }
    // An estimate works on the live cart and books nothing: no ticket, balance or paid mark is
    // changed.
    const BillFigures f = figures();
    ResReceipt r;
    r.invoice = QStringLiteral("ESTIMATE");
    r.customerName = s.selectedCustomer.is_object() ? json::textOr(json::member(s.selectedCustomer, "name"))
                                                    : QLatin1String(kWalkInCustomer);
    r.setLines(s.currentCart());
    r.billAmount = f.total;
    // Without a typed amount the whole due is assumed paid, on top of what was paid online.
    r.paid = f.paidOnline + paid.value_or(f.due());
    r.previousBalance = _customerBalance(s.selectedCustomer);
    r.newBalance = r.previousBalance + r.billAmount - r.paid;
    r.discount = f.discountAmount;
    return resolve(r);
}
