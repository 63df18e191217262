/*
 * Shows the stored list of pending bills on the screen and settles them. The store is the source:
 * follow copies what was read into the screen state, and changes are written to the store first.
 * The _resolve methods turn an entry into a sale with a lasting offline id through preparedSale,
 * set its method and amounts, and pass it to settleWithSale, which records the attempt, sends it
 * and takes the bill off the list. A bill without a payload that goes on an account is sent
 * through the outbox as a debit instead. _settling keeps a bill from being settled twice at once.
 */
#include "restaurant/model/pending_payments.h"

#include "core/money.h"
#include "core/prefs_store.h"
#include "offline/money_journal.h"
#include "offline/offline_sales_sync.h"
#include "offline/outbox.h"
#include "offline/res_queue.h"
#include "platform/clock.h"
#include "restaurant/model/customer_ledger.h"
#include "restaurant/model/kitchen_output.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/restaurant_checkout.h"
#include "restaurant/model/restaurant_log.h"
#include "restaurant/model/split_payment.h"

#include <QPointer>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {
// Goes through the value's text, so the number 120.5 and the string "120.5" read alike. Text that
// is not a number gives the fallback, just as null does.
double numberOr(const Json& v, double fallback)
{
    if (v.is_null())
        return fallback;
    return json::toDouble(json::textOf(v)).value_or(fallback);
}

QString offlineIdOf(const Json& sale) { return json::textOr(json::member(sale, ResSalePayload::kOfflineId)); }

// The settled bill with this key leaves the stored list (whoever holds the screen).
bool removeStored(const QString& entryKey) { return pendingstore::settle(PrefsStore::instance(), {entryKey}); }
}  // namespace

// The state and the kitchen are kept by reference and not owned. The QPointers taken before each
// wait exist because this object or the screen may be gone when the answer arrives.
PendingPayments::PendingPayments(ResPosScreenState& state, KitchenOutput& kitchen, QObject* parent)
    : QObject(parent), s(state), _kitchen(kitchen)
{
}

// ------------------------------------------------------------------- texts

QString PendingPayments::pillText(int n)
{
    return QString::number(n) + QStringLiteral(" PENDING PAYMENT") + (n == 1 ? QString() : QStringLiteral("S"));
}

QString PendingPayments::headerText(int n) { return QStringLiteral("PENDING PAYMENTS (%1)").arg(n); }

QString PendingPayments::rowTitle(const Json& entry)
{
    return json::textOr(json::member(entry, "table")) + QStringLiteral("  •  ") +
        json::textOr(json::member(entry, "invoice"));
}

double PendingPayments::totalOf(const Json& entry) { return numberOr(json::member(entry, "total"), 0); }

double PendingPayments::paidOnlineOf(const Json& entry)
{
    // A negative amount counts as nothing paid online, so it cannot raise what is left to take.
    return std::max(0.0, numberOr(json::member(entry, "paid_online"), 0));
}

// A total of 500 with 200 paid online leaves 300; with 600 paid online it leaves 0, not -100.
double PendingPayments::toTakeOf(const Json& entry) { return std::max(0.0, totalOf(entry) - paidOnlineOf(entry)); }

QString PendingPayments::rupees(double amount)
{
    return money::rupees(amount, money::Places::Whole, money::Grouping::None);
}

QString PendingPayments::itemText(const Json& item)
{
    return json::textOr(json::member(item, "name")) + QStringLiteral(" x") + QString::number(ResCartLine::qtyOf(item));
}

QString PendingPayments::itemAmountText(const Json& item) { return rupees(ResCartLine::amountOf(item)); }

QString PendingPayments::keyOf(const Json& entry) { return pendingstore::keyOf(entry); }

// ------------------------------------------------------------ stored list

void PendingPayments::follow(const Json& stored)
{
    // Entries that are not objects stay off the screen, as the panel and the key comparison work
    // on objects. No signal is emitted here, so callers must announce the change themselves.
    Json list = Json::array();
    for (const Json& e : stored)
        if (e.is_object())
            list.push_back(e);
    s.pendingPayments = std::move(list);
    if (_highlighted.is_object()) {
        // The open row is found again by its key: it then shows the freshly read copy, or closes
        // when its bill has left the list.
        const QString open = keyOf(_highlighted);
        _highlighted = Json();
        for (const Json& e : s.pendingPayments)
            if (keyOf(e) == open)
                _highlighted = e;
    }
    if (s.pendingPayments.empty())
        _overlayShown = false;
}

// -------------------------------------------------------------- the panel

bool PendingPayments::dropSettled(PrefsStore& store, const QSet<QString>& queuedToo)
{
    // Gathers the offline ids of sales already waiting in the queue, plus those the caller knows
    // of. A bill whose payload carries one of them needs no further payment, and leaving it listed
    // would invite a second one.
    QSet<QString> queued = queuedToo;
    for (const Json& sale : ResQueue::rows(ResQueue::Sales))
        if (const QString id = offlineIdOf(sale); !id.isEmpty())
            queued.insert(id);
    const auto settled = [&](const Json& e) {
        const QString id = offlineIdOf(json::member(e, "payload"));
        // An entry without an offline id cannot be matched to a queued sale, so it stays pending.
        return !id.isEmpty() && queued.contains(id);
    };
    const Json stored = readStored(store);
    QSet<QString> keys;
    for (const Json& e : stored)
        if (settled(e))
            keys.insert(keyOf(e));
    // Without a match nothing is written, and false tells the caller that its own copy of the list
    // is still current.
    if (keys.isEmpty())
        return false;
    pendingstore::settle(store, keys);
    qCInfo(lcRestaurant) << "pending bills whose sale is queued left the pending list";
    return true;
}

bool PendingPayments::holdsSale(PrefsStore& store, const QString& offlineId)
{
    // A bill settled already held it too: its ticket was emptied when it was billed.
    if (!offlineId.isEmpty() && MoneyJournal::settledBillSales().contains(offlineId))
        return true;
    const Json stored = readStored(store);
    // An empty id matches nothing here; otherwise it would equal the empty id of entries that have
    // no payload or no id yet.
    return !offlineId.isEmpty() && std::any_of(stored.begin(), stored.end(), [&](const Json& e) {
        return offlineIdOf(json::member(e, "payload")) == offlineId;
    });
}

void PendingPayments::_loadPendingPayments()
{
    auto& store = PrefsStore::instance();
    QString aside;
    Json stored = readStored(store, &aside);
    if (!aside.isEmpty() && s.mounted)
        s.notify(QStringLiteral("The stored pending payments could not be read; they were kept aside as ") + aside,
                 ResPosScreenState::kOrange, 6000);
    // The list read above still has the bills just dropped, so it is read again before it reaches
    // the screen.
    if (dropSettled(store))
        stored = readStored(store);
    if (stored.empty())
        return;
    // Cleared before follow, which would otherwise reopen the row that was open earlier.
    _highlighted = Json();
    follow(stored);
    _minimized = true;
    // `stored` may hold nothing but entries that follow leaves out, so the filtered list decides
    // whether the panel appears.
    if (!s.pendingPayments.empty())
        _showOrRefreshPendingPaymentOverlay();
}

void PendingPayments::reload()
{
    const Json before = s.pendingPayments;
    follow(readStored(PrefsStore::instance()));
    // Unchanged content ends here, which spares the screen a rebuild and leaves the panel's
    // minimized state alone.
    if (s.pendingPayments == before)
        return;
    if (before.empty() && !s.pendingPayments.empty())
        _minimized = true;  // as at the screen's start
    // For an empty list follow has already turned the overlay off, so observers just need the
    // signal to hide it.
    if (!s.pendingPayments.empty())
        _showOrRefreshPendingPaymentOverlay();
    else
        Q_EMIT panelChanged();
    s.rebuild();
}

bool PendingPayments::_addPendingPaymentReminder(const QString& customer, const QString& invoice, const Json& items,
                                                 const Json& payload, const QString& table, double paid, double total)
{
    const Json entry = RestaurantCheckout::pendingEntry(customer, invoice, items, payload, table, paid, total);
    // The bill is shown after it has been written. On false nothing appears in the panel, and the
    // caller has to deal with the bill that was not kept.
    if (!RestaurantCheckout::writePendingEntry(entry))
        return false;
    showAdded(entry);
    return true;
}

void PendingPayments::showAdded(const Json& entry)
{
    follow(readStored(PrefsStore::instance()));
    _minimized = false;
    // Has to come after follow, which resets the highlight to the row that was open before.
    _highlighted = entry;
    _showOrRefreshPendingPaymentOverlay();
}

void PendingPayments::followStored()
{
    // Unlike reload, this emits even when nothing changed, does not bring up the overlay and does
    // not rebuild the screen.
    follow(readStored(PrefsStore::instance()));
    Q_EMIT panelChanged();
}

void PendingPayments::_showOrRefreshPendingPaymentOverlay()
{
    if (!s.mounted)
        return;
    _overlayShown = true;
    Q_EMIT panelChanged();
}

void PendingPayments::setMinimized(bool on)
{
    _minimized = on;
    Q_EMIT panelChanged();
}

bool PendingPayments::isOpen(const Json& entry) const
{
    // Compared by key and not by content, so a row stays open when its entry gains a payload or is
    // read again.
    return _highlighted.is_object() && keyOf(_highlighted) == keyOf(entry);
}

void PendingPayments::toggleRow(const Json& entry)
{
    // There is one highlight, so opening a row closes the one that was open.
    _highlighted = isOpen(entry) ? Json() : entry;
    Q_EMIT panelChanged();
}

bool PendingPayments::removeSettled(const Json& entry)
{
    const bool written = removeStored(keyOf(entry));
    // Read back from the store, not edited in memory, so the panel shows what the store holds
    // after the removal; the return value tells whether the removal was written.
    follow(readStored(PrefsStore::instance()));
    Q_EMIT panelChanged();
    return written;
}

// ------------------------------------------------------------- settlement

bool PendingPayments::hasCustomerId(const Json& sale) { return RestaurantCheckout::hasCustomerId(sale); }

Json PendingPayments::saleFromEntry(const Json& entry, qint64 nowMs)
{
    ResSalePayload sale;
    sale.offlineId = RestaurantCheckout::newOfflineId(nowMs);
    sale.invoiceNumber = json::textOr(json::member(entry, "invoice"));
    const Json& items = json::member(entry, "items");
    sale.cart = items.is_array() ? items : Json::array();
    sale.totalAmount = totalOf(entry);
    // An entry without a readable paid amount counts as paid in full: a total of 500 gives 500
    // paid and therefore no due.
    sale.paidAmount = numberOr(json::member(entry, "paid"), sale.totalAmount);
    // A starting value: the methods that settle through preparedSale replace the payment method
    // before the sale is sent.
    sale.paymentMethod = QStringLiteral("cash");
    sale.tableName = json::textOr(json::member(entry, "table"));
    return sale.toJson();
}

namespace {
// The entry's sale with an offline id that stays the same on every attempt:
// one built (or given an id) here is first stored in the entry.
std::optional<Json> preparedSale(ResPosScreenState& s, PendingPayments& pp, const Json& entry)
{
    const Json& payload = json::member(entry, "payload");
    if (payload.is_object() && !offlineIdOf(payload).isEmpty())
        return payload;
    // A payload that lacks an id keeps its other fields and gains one below; the sale is rebuilt
    // from the entry's own fields when there is no payload object at all.
    Json built = payload.is_object() ? payload : PendingPayments::saleFromEntry(entry, Clock::nowMs());
    if (offlineIdOf(built).isEmpty())
        built[ResSalePayload::kOfflineId] = json::toStd(RestaurantCheckout::newOfflineId(Clock::nowMs()));
    const QString k = PendingPayments::keyOf(entry);
    // The id has to be stored before the sale is sent. If it were made anew for a second try, the
    // server would see two different sales for one bill.
    const bool written = PendingPayments::update(PrefsStore::instance(), [&](Json& list) {
        for (Json& e : list)
            if (e.is_object() && PendingPayments::keyOf(e) == k)
                e["payload"] = built;
    });
    if (!written) {
        s.notify(QStringLiteral("This bill could not be saved on this till; it stays pending."),
                 ResPosScreenState::kRed);
        // No sale is returned, so the callers stop before anything is sent under an id that this
        // till would not remember.
        return std::nullopt;
    }
    // The screen's copy gets the same payload, so a further attempt from the panel finds the id
    // without another write.
    for (Json& e : s.pendingPayments)
        if (PendingPayments::keyOf(e) == k)
            e["payload"] = built;
    Q_UNUSED(pp);
    return built;
}
}  // namespace

// Adds the due to the balance in the shop data held here, so the screen shows it without waiting
// for fresh customer data. A null id or a customer list that is not an array changes nothing.
void PendingPayments::raiseBalance(const Json& customerId, double due)
{
    if (customerId.is_null() || !s.shopData.customers().is_array())
        return;
    // Ids are compared as text, so a numeric 7 matches a stored "7".
    const QString wanted = json::textOf(customerId);
    bool raised = false;
    s.shopData.updateCustomers([&](Json& list) {
        for (Json& c : list)
            if (c.is_object() && !json::member(c, "id").is_null() && json::textOf(json::member(c, "id")) == wanted) {
                c["ledger_balance"] = numberOr(json::member(c, "ledger_balance"), 0) + due;
                raised = true;
                // Ends the lambda at the first match, so a customer listed twice is raised once.
                return;
            }
    });
    if (raised && s.mounted)
        s.rebuild();
}

QCoro::Task<PendingPayments::Submitted> PendingPayments::_submitDeferredSale(Json payload)
{
    QPointer<ResPosScreenState> screen(&s);
    // The table name is read before the payload is moved into submitSale; afterwards it would be
    // gone.
    const QString table = json::member(payload, ResSalePayload::kTableName).is_null()
        ? QString()
        : json::textOf(json::member(payload, ResSalePayload::kTableName));
    const bool hasTable = !json::member(payload, ResSalePayload::kTableName).is_null();
    // Started outside the co_await (see ResCheckout::_performCheckout). An
    // accepted or queued sale stays in flight until its bill leaves the list.
    QCoro::Task<OutboxResult> sending = RestaurantCheckout::submitSale(std::move(payload), s.isOnline, true);
    const OutboxResult r = co_await std::move(sending);
    switch (r.outcome) {
    case OutboxResult::Accepted:
        co_return Submitted::Posted;
    case OutboxResult::Refused:
        if (screen)
            s.notify(r.message.isEmpty() ? QStringLiteral("The server refused this sale; the bill stays pending.")
                                         : r.message,
                     ResPosScreenState::kRed);
        co_return Submitted::Refused;
    case OutboxResult::Queued:
        if (screen) {
            // Tests for a null name, not an empty one: a sale without a table marks no ticket as
            // queued.
            if (hasTable)
                s.offlineQueuedTickets.insert(table);
            if (!r.message.isEmpty())
                s.notify(r.message, ResPosScreenState::kOrange, 6000);
        }
        co_return Submitted::Queued;
    case OutboxResult::NotRecorded:
        // Leaves the switch for the shared ending below, which reports that the sale was not saved
        // and returns NotRecorded.
        break;
    }
    if (screen)
        s.notify(QStringLiteral("The sale could not be saved on this till; the bill stays pending. ") + r.message,
                 ResPosScreenState::kRed);
    co_return Submitted::NotRecorded;
}

// The common path of the settlements that send a sale. The order matters: mark the bill in memory,
// record the attempt with its sale, open the drawer, send, then clear the record or remove the
// bill. `due` is what the customer's balance rises by; a caller that raises it itself passes 0.
QCoro::Task<bool> PendingPayments::settleWithSale(Json entry, Json sale, bool cashDrawer, double due)
{
    const QString k = keyOf(entry);
    // Set before the first wait, because the resolve methods test isSettling at their start; a
    // second tap during the request then ends there.
    _settling.insert(k);
    Q_EMIT panelChanged();
    QPointer<PendingPayments> self(this);
    // "Settling" with its sale before the request leaves: whatever the
    // settings file says after a stop, the bill never shows as pending again.
    QCoro::Task<bool> marking = pendingstore::recordSettling(PrefsStore::instance(), k, sale);
    if (!co_await std::move(marking)) {
        if (self) {
            _settling.remove(k);
            s.notify(QStringLiteral("This bill could not be saved on this till; it stays pending."),
                     ResPosScreenState::kRed);
            Q_EMIT panelChanged();
        }
        co_return false;
    }
    // Waits for the record but not for the server: the drawer opens although the sale may still be
    // refused, and stays shut when the bill could not be recorded.
    if (cashDrawer && self)
        _kitchen._openCashTill();  // not awaited; its failure is its own message
    const Submitted result = co_await _submitDeferredSale(sale);
    if (!secured(result)) {
        // The sale was not secured, so the record made above is withdrawn and the bill can be
        // settled again. This is done even when the panel has gone, since the record lies in the
        // store.
        QCoro::Task<bool> dropping = pendingstore::dropSettling(PrefsStore::instance(), k);
        co_await std::move(dropping);
        if (self) {
            _settling.remove(k);
            Q_EMIT panelChanged();
        }
        co_return false;
    }
    // Settled in the journal, out of the list and the sale's in-flight record
    // ended: one transaction.
    PrefsStore::Batch batch(PrefsStore::instance());
    // Placed inside the batch together with the removal below, so a stop in between cannot end the
    // sale's in-flight record while its bill is still listed.
    RestaurantCheckout::saleLanded(offlineIdOf(sale));
    if (!self) {
        removeStored(k);  // the screen has gone; the stored bill still leaves
        co_return true;
    }
    _settling.remove(k);
    // A small tolerance absorbs rounding in the subtraction: a due of 0.004 leaves the balance
    // alone, 0.01 raises it. A negative due from an overpayment is passed over as well.
    if (hasCustomerId(sale) && due > 0.009)
        raiseBalance(json::member(sale, "customer_id"), due);
    removeSettled(entry);
    // A failed commit is logged and the result stays true, because the sale itself is already
    // secured and must not be offered for payment again.
    if (!batch.commit())
        qCWarning(lcRestaurant) << "settled bill" << k << "not written";
    co_return true;
}

QCoro::Task<bool> PendingPayments::_resolvePendingPayment(Json entry, QString method)
{
    if (isSettling(entry))
        co_return false;
    auto prepared = preparedSale(s, *this, entry);
    if (!prepared)
        co_return false;
    Json sale = std::move(*prepared);
    const double total = numberOr(json::member(sale, "total_amount"), 0);
    // With a total of 500 and 200 paid online, 300 is collected now and paid_amount becomes 500,
    // so nothing is due. When the online part covers the total, collected is 0 and the drawer
    // stays shut.
    if (const double online = paidOnlineOf(entry); online > 0) {
        // Only the rest is taken now; the online part stays booked as paid online.
        const double collected = std::max(0.0, total - online);
        sale["payment_method"] = json::toStd(SplitPayment::withOnlinePart(method, online, collected).method.toLower());
        sale["paid_amount"] = online + collected;
        const bool cash = collected > 0 && method == QLatin1String("CASH");
        co_return co_await settleWithSale(std::move(entry), std::move(sale), cash, 0);
    }
    sale["payment_method"] = json::toStd(method.toLower());
    // A total of 500 with a paid_amount of 400 leaves 100 due; without a paid_amount the total is
    // assumed and the due is 0. It is worked out here because sale is moved in the next statement.
    const double due = total - numberOr(json::member(sale, "paid_amount"), total);
    co_return co_await settleWithSale(std::move(entry), std::move(sale), method == QLatin1String("CASH"), due);
}

QCoro::Task<bool> PendingPayments::_resolvePendingPaymentSplit(Json entry, double cash, double upi, double card)
{
    if (isSettling(entry))
        co_return false;
    auto prepared = preparedSale(s, *this, entry);
    if (!prepared)
        co_return false;
    Json sale = std::move(*prepared);
    // A part paid online before is booked under its own method beside what is taken now.
    const double online = paidOnlineOf(entry);
    sale["payment_method"] = json::toStd(SplitPayment::methodText(cash, upi, card, online));
    // For a total of 500 with 200 online, 100 cash and 150 UPI, paid_amount is 450 and the due 50.
    // settleWithSale puts that on the balance if the sale names a customer.
    sale["paid_amount"] = online + cash + upi + card;
    const double due = numberOr(json::member(sale, "total_amount"), 0) - (online + cash + upi + card);
    co_return co_await settleWithSale(std::move(entry), std::move(sale), cash > 0, due);
}

// Takes one of two routes. An entry with a payload is sent as a sale that names the customer; one
// without it is booked as a debit on the customer's account. Both end with the balance raised by
// the due and a message.
QCoro::Task<bool> PendingPayments::_resolvePendingOnAccount(Json entry, Json customer, QString method, double paidNow)
{
    if (isSettling(entry))
        co_return false;
    const double online = paidOnlineOf(entry);
    // For a total of 500 with 100 paid online and 150 paid now, 250 is due.
    const double due = std::max(0.0, toTakeOf(entry) - paidNow);
    const auto serverId = CustomerLedgerEntry::serverIdOf(customer);
    const QString mobile = json::textOr(json::member(customer, "mobile")).trimmed();
    const QString name = json::textOr(json::member(customer, "name"));
    const bool cashNow = paidNow > 0 && method == QLatin1String("CASH");
    QPointer<PendingPayments> self(this);
    bool ok = false;
    if (json::member(entry, "payload").is_object()) {
        // With neither a server id nor a mobile, nothing in the sale would tell the server whose
        // account it belongs to.
        if (!serverId && mobile.isEmpty()) {
            s.notify(QStringLiteral("This customer has no account on the server yet; the bill stays pending."),
                     ResPosScreenState::kRed);
            co_return false;
        }
        auto prepared = preparedSale(s, *this, entry);
        if (!prepared)
            co_return false;
        Json sale = std::move(*prepared);
        // Without a server id the sale carries the mobile and waits for the customer's upload.
        sale["customer_id"] = serverId ? json::member(customer, "id") : Json();
        sale["customer_name"] = json::toStd(name);
        sale["customer_mobile"] = json::toStd(json::textOr(json::member(customer, "mobile")));
        sale["paid_amount"] = online + paidNow;
        sale["payment_method"] = json::toStd(SplitPayment::withOnlinePart(method, online, paidNow).method.toLower());
        // The due is passed as 0 because this method raises the balance itself further down;
        // passing it here would add it twice.
        ok = co_await settleWithSale(entry, std::move(sale), cashNow, 0);
        // Nothing that belongs to this object may be used once it is gone, so the balance and the
        // message are skipped then, as they are after a failure.
        if (!self || !ok)
            co_return ok;
    } else {
        // A debit is addressed by the account's server id, so here a mobile number is no
        // substitute.
        if (!serverId) {
            s.notify(QStringLiteral("This customer is not on the server yet. Put the bill on the account once the "
                                    "customer is uploaded."),
                     ResPosScreenState::kRed);
            co_return false;
        }
        const QString k = keyOf(entry);
        _settling.insert(k);
        Q_EMIT panelChanged();
        const QString invoice = json::textOr(json::member(entry, "invoice"));
        // One id per bill: the same debit sent again is booked once.
        const QString clientId = QStringLiteral("UNPAID-") + k;
        const std::optional<QString> description = QStringLiteral("Unpaid bill ") + invoice;
        const QString debit = QStringLiteral("debit");
        const QString cash = QStringLiteral("cash");
        const qint64 accountId = *serverId;
        OutboxCommand onAccount = OutboxCommand::accountEntry(accountId, description, debit, due, cash, clientId);
        // Keeps the debit's in-flight record after the server has accepted it, until landed ends
        // it in the same batch that removes the bill.
        onAccount.keepInFlightUntilLanded = true;
        QCoro::Task<OutboxResult> sending = Outbox::submit(onAccount);
        const OutboxResult sent = co_await std::move(sending);
        const ServerAnswer& reply = sent.answer;
        if (sent.outcome == OutboxResult::Accepted) {
            // The debit's record ends, the bill settled in the journal and out
            // of the list: one transaction.
            onAccount.clientId = sent.clientId.isEmpty() ? clientId : sent.clientId;
            PrefsStore::Batch batch(PrefsStore::instance());
            Outbox::landed(onAccount);
            if (self) {
                _settling.remove(k);
                removeSettled(entry);
            } else {
                // The panel has gone, so there is no list to refresh, but the bill must still
                // leave the store or it would be offered for payment again.
                removeStored(k);
            }
            if (!batch.commit())
                qCWarning(lcRestaurant) << "bill" << k << "settled on account not written";
        }
        // The stored side is finished by now; with the panel gone, the answer is all that is left
        // to report.
        if (!self)
            co_return reply.accepted();
        _settling.remove(k);
        if (!reply.accepted()) {
            // The server's own words when it refused; otherwise why it was not reached.
            const QString m = reply.kind == ServerAnswer::Refused && reply.reply.is_object()
                ? json::textOr(json::member(reply.reply, "message"))
                : reply.message;
            if (s.mounted)
                s.notify(m.isEmpty() ? QStringLiteral("Could not save to account") : m, ResPosScreenState::kRed);
            Q_EMIT panelChanged();
            co_return false;
        }
        // In this route the drawer opens after the server has accepted the debit, whereas
        // settleWithSale opens it before sending.
        if (cashNow)
            _kitchen._openCashTill();
    }
    // Without a server id the balance shown here is left as it is; the sale went out with the
    // mobile instead.
    if (serverId)
        raiseBalance(json::member(customer, "id"), due);
    if (s.mounted)
        s.notify(rupees(due) + QStringLiteral(" added as due on ") +
                     (name.isEmpty() ? QStringLiteral("customer") : name) + QStringLiteral("'s account"),
                 ResPosScreenState::kGreen);
    co_return true;
}
