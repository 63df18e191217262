#include "restaurant/tables/model/table_checkout.h"

#include "core/prefs_store.h"
#include "offline/outbox.h"
#include "platform/clock.h"
#include "restaurant/model/customer_balance.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/order_channels.h"
#include "restaurant/model/pending_payments.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/restaurant_log.h"
#include "restaurant/tables/model/live_table.h"
#include "restaurant/tables/model/res_table_management_state.h"

#include <QPointer>

namespace {
QString tableCheckoutFloorOf(const Json& record) { return json::textOr(json::member(record, "floor_name")); }

QString tableCheckoutLower(const Json& record, const char* key)
{
    const Json& v = json::member(record, key);
    return v.is_null() ? QString() : json::textOf(v).toLower();
}

double tableCheckoutRate(const Json& taxRates, const char* key)
{
    const Json& v = json::member(taxRates, key);
    return v.is_null() ? 0 : json::toDouble(json::textOf(v)).value_or(0);
}
}  // namespace

// ------------------------------------------------------------------ kinds

namespace tablekinds {
bool isAppOrder(const Json& record)
{
    const QString floor = tableCheckoutFloorOf(record);
    return floor == QLatin1String("App Order") || floor == QLatin1String("App Pickup");
}

bool isSpecialOrder(const Json& record)
{
    const QString floor = tableCheckoutFloorOf(record);
    return floor == QLatin1String("App Order") || floor == QLatin1String("Delivery") ||
        floor == QLatin1String("Pickup") || floor == QLatin1String("App Pickup") ||
        OrderChannels::isAggregator(floor) || OrderChannels::isAggregator(LiveTable::nameOf(record));
}

bool isDeliveryOrPickup(const Json& record)
{
    const QString name = LiveTable::nameOf(record).toLower();
    return (name.contains(QLatin1String("delivery")) || name.contains(QLatin1String("pickup"))) && !isAppOrder(record);
}

bool isTaxInclusive(const Json& record)
{
    return isAppOrder(record) || OrderChannels::isTaxInclusive(tableCheckoutFloorOf(record)) ||
        OrderChannels::isTaxInclusive(LiveTable::nameOf(record));
}

bool isPaidOnline(const Json& record)
{
    const QString status = tableCheckoutLower(record, "payment_status");
    const QString method = tableCheckoutLower(record, "payment_method");
    return status == QLatin1String("paid") || status == QLatin1String("completed") ||
        method == QLatin1String("online") || method == QLatin1String("upi") || method == QLatin1String("razorpay") ||
        method == QLatin1String("stripe");
}

bool needsCustomer(const Json& record)
{
    const QString floor = tableCheckoutFloorOf(record);
    const QString name = LiveTable::nameOf(record);
    if (isAppOrder(record) || OrderChannels::isAggregator(floor) || OrderChannels::isAggregator(name))
        return false;
    const QString lower = name.toLower();
    return lower.contains(QLatin1String("delivery")) || lower.contains(QLatin1String("pickup"));
}

QString orderTypeLabel(const Json& record)
{
    const QString floor = tableCheckoutFloorOf(record);
    const QString name = LiveTable::nameOf(record);
    const QString lower = name.toLower();
    if (isAppOrder(record)) {
        const QString addressType = tableCheckoutLower(record, "address_type");
        if (floor == QLatin1String("App Pickup") || addressType == QLatin1String("pickup"))
            return QStringLiteral("App Pickup");
        if (addressType == QLatin1String("delivery") || lower.contains(QLatin1String("delivery")))
            return QStringLiteral("App Delivery");
        return QStringLiteral("App Order");
    }
    if (const auto type = OrderChannels::orderTypeOf(floor))
        return *type;
    if (const auto type = OrderChannels::orderTypeOf(name))
        return *type;
    if (floor == QLatin1String("Delivery") || lower.contains(QLatin1String("delivery")))
        return QStringLiteral("Delivery");
    if (floor == QLatin1String("Pickup") || lower.contains(QLatin1String("pickup")))
        return QStringLiteral("Pickup");
    return name.isEmpty() ? QStringLiteral("Dine In") : name;
}

QString appTaxNote(const Json& record, const Json& taxRates, bool receipt)
{
    const double c = tableCheckoutRate(taxRates, "cgst"), s = tableCheckoutRate(taxRates, "sgst");
    if (!isAppOrder(record) || (c <= 0 && s <= 0))
        return QString();
    const QString cs = QString::number(c, 'f', 1), ss = QString::number(s, 'f', 1);
    if (receipt)
        return QStringLiteral("CGST Applied: ") + cs + QStringLiteral("%   SGST Applied: ") + ss +
            QStringLiteral("% (Incl.)");
    return QStringLiteral("CGST ") + cs + QStringLiteral("% & SGST ") + ss + QStringLiteral("% Applied (Incl.)");
}
}  // namespace tablekinds

// ---------------------------------------------------------------- figures

TableCheckout::TableCheckout(ResTableManagementScreenState& board, QObject* parent) : QObject(parent), b(board)
{
    qRegisterMetaType<ResReceipt>();
}

double TableCheckout::baseOf(const Json& record)
{
    double base = json::toDouble(json::textOf(json::member(record, "total"))).value_or(0);
    if (json::member(record, "total").is_null())
        base = 0;
    const Json& cart = json::member(record, "cart");
    if (cart.is_object()) {
        const Json& sub = json::member(cart, "sub_total");
        if (sub.is_null())
            return 0;
        if (const auto v = json::toDouble(json::textOf(sub)))
            return *v;
    }
    return base;
}

BillFigures TableCheckout::figuresOf(const Json& record, const Json& taxRates, double discountPercent)
{
    return BillFigures::ofBase(baseOf(record), !tablekinds::isTaxInclusive(record), taxRates, discountPercent);
}

QString TableCheckout::foundCustomerName(const Json& record) const
{
    QString name = json::textOr(json::member(record, "customer_name"));
    if (name.isEmpty())
        name = json::textOr(json::member(json::member(record, "customer"), "name"));
    if (name.isEmpty())
        name = json::textOr(json::member(b._heldCustomerFor(record), "name"));
    return name;
}

// --------------------------------------------------------------- checkout

// Everything a bill needs after the wait, captured when it began.
struct TableCheckout::Bill {
    QString table, customerName, mobile, method;
    Json record, lines;
    BillFigures f;
    double paid = 0, previousBalance = 0;
    bool completed = false;
};

void TableCheckout::keep(const Refresh& refresh, const QString& table, bool chosen, const QString& message)
{
    b._lastCheckoutAt.remove(table);
    if (chosen)
        b._payChosen.insert(table);
    b._isLoading = false;
    if (refresh)
        refresh();
    b.rebuild();
    Q_EMIT notice(message, kRed);
}

QCoro::Task<> TableCheckout::_checkout(Refresh refresh, Json record, std::optional<double> paid, bool completed)
{
    const QString table = LiveTable::nameOf(record);
    if (b._checkoutInFlight.contains(table))
        co_return;
    const QDateTime now = Clock::now();
    if (const auto at = b._lastCheckoutAt.constFind(table);
        at != b._lastCheckoutAt.constEnd() && at->msecsTo(now) < kRepeatWindowMs)
        co_return;
    b._lastCheckoutAt[table] = now;
    const Json lines = LiveTable::_parseCartList(json::member(record, "cart"));
    if (lines.empty()) {
        Q_EMIT notice(QStringLiteral("Cart is empty! Cannot checkout."), kRed);
        co_return;
    }
    if (const auto mark = b.peerBilledSigs.constFind(table);
        mark != b.peerBilledSigs.constEnd() && *mark == cart::signature(lines)) {
        Q_EMIT closeDialogWanted();
        Q_EMIT notice(QStringLiteral("This order was already billed on another device."), kOrange);
        b.loadTables();
        co_return;
    }
    const QString foundName = foundCustomerName(record);
    if (tablekinds::needsCustomer(record) && !b._selectedCustomer.is_object() && foundName.isEmpty()) {
        Q_EMIT customerPickerWanted(record);
        co_return;
    }
    QPointer<TableCheckout> self(this);
    b._isLoading = true;
    if (refresh)
        refresh();
    b.rebuild();
    if (ResCheckout::hasQueuedSaleFor(table, lines)) {
        b._checkoutInFlight.insert(table);  // no second question while this one is open
        const bool again = _confirmDuplicateBill ? co_await _confirmDuplicateBill() : false;
        if (!self)
            co_return;
        b._checkoutInFlight.remove(table);
        if (!again) {
            b._lastCheckoutAt.remove(table);
            b._isLoading = false;
            if (refresh)
                refresh();
            b.rebuild();
            co_return;
        }
    }
    b._checkoutInFlight.insert(table);
    QString failure;
    try {
        co_await _performCheckout(refresh, record, lines, foundName, paid, completed);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    b._checkoutInFlight.remove(table);
    if (!failure.isEmpty()) {
        qCWarning(lcRestaurant) << "table checkout of" << table << "failed:" << failure;
        keep(refresh, table, false, QStringLiteral("Checkout could not finish: ") + failure);
    }
}

QCoro::Task<bool> TableCheckout::saveOfflineSale(Json sale)
{
    OutboxCommand c;
    c.kind = OutboxCommand::ResSale;
    c.clientId = json::textOf(json::member(sale, "offline_id"));
    c.body = std::move(sale);
    const bool hasTable = !json::member(c.body, "table_name").is_null();
    const QString table = json::textOf(json::member(c.body, "table_name"));
    QPointer<TableCheckout> self(this);
    const OutboxResult r = co_await Outbox::queue(c);
    const bool queued = r.outcome == OutboxResult::Queued;
    if (self && queued && hasTable)
        b._pendingOfflineTables.insert(table);
    co_return queued;
}

QCoro::Task<> TableCheckout::_performCheckout(Refresh refresh, Json record, Json lines, QString foundName,
                                              std::optional<double> paid, bool completed)
{
    QPointer<TableCheckout> self(this);
    Bill bill;
    bill.table = LiveTable::nameOf(record);
    bill.record = record;
    bill.lines = lines;
    bill.completed = completed;
    bill.f = figuresOf(record, b._taxRates, b._discountPercent);
    bill.paid = paid.value_or(bill.f.total);
    const QString offlineId = ResCheckout::newOfflineId(Clock::nowMs());
    const QString invoiceNumber = ResCheckout::newInvoiceNumber(Clock::nowMs());

    const Json held = b._heldCustomerFor(record);
    Json customer;  // the chosen one, as the shop's list holds it
    if (b._selectedCustomer.is_object()) {
        customer = customerbalance::entryOf(b._selectedCustomer, b._customers);
        bill.customerName = json::textOr(json::member(customer, "name"));
        bill.previousBalance = customerbalance::of(customer, b._customers);
        bill.mobile = json::textOr(json::member(customer, "mobile"));
    } else {
        bill.customerName = !foundName.isEmpty() ? foundName : json::textOr(json::member(held, "name"));
        bill.mobile = json::textOr(json::member(record, "customer_mobile"));
        if (bill.mobile.isEmpty())
            bill.mobile = json::textOr(json::member(json::member(record, "customer"), "mobile"));
        if (bill.mobile.isEmpty())
            bill.mobile = json::textOr(json::member(held, "mobile"));
    }
    if (bill.customerName.isEmpty())
        bill.customerName = QStringLiteral("Walk-in Customer");
    Json customerId;
    if (customer.is_object())
        customerId = json::member(customer, "id");
    else if (!json::member(record, "customer_id").is_null())
        customerId = json::member(record, "customer_id");
    else
        customerId = json::member(held, "id");

    Json payload = ResCheckout::buildPayload(offlineId, invoiceNumber,
                                             ResCheckout::orderCreatorOf(lines, b._currentUserName), b._currentUserName,
                                             lines, bill.f, bill.paid, b._paymentMethod, bill.table, customerId);
    // A customer made on this till has no server id yet: the sale waits in the
    // queue behind the customer's upload, which writes the id into it by mobile.
    const QString idText = json::textOf(customerId);
    const bool awaitsCustomerId =
        customer.is_object() && (idText.isEmpty() || idText == QLatin1String("0")) && !bill.mobile.isEmpty();
    if (awaitsCustomerId)
        payload["customer_mobile"] = json::toStd(bill.mobile);
    const double owed = bill.f.total - bill.paid + bill.previousBalance;

    const bool chosen = b._payChosen.remove(bill.table);
    if (!chosen && !tablekinds::isPaidOnline(record)) {
        // Unpaid: kept for the order screen to settle. Nothing is cleared unless it is stored.
        Json entry = Json::object();
        entry["invoice"] = json::toStd(invoiceNumber);
        entry["table"] = json::toStd(bill.table);
        entry["total"] = double(bill.f.total);
        entry["paid"] = double(bill.paid);
        entry["customer"] = json::toStd(bill.customerName);
        entry["items"] = lines;
        entry["time"] = json::toStd(Clock::now().toString(Qt::ISODateWithMs));
        entry["payload"] = payload;
        const bool stored =
            PendingPayments::update(PrefsStore::instance(), [&entry](Json& list) { list.insert(list.begin(), entry); });
        if (!stored) {
            keep(refresh, bill.table, false,
                 QStringLiteral("The bill could not be saved as pending on this terminal. The table is unchanged; "
                                "try again."));
            co_return;
        }
        Q_EMIT notice(
            QStringLiteral("Bill saved as PENDING — complete the payment from the floating window on the POS screen."),
            kOrange);
        b._paymentMethod = QStringLiteral("PENDING");
        bill.method = b._paymentMethod;
        co_await _handleCheckoutSuccess(refresh, bill, invoiceNumber, owed);
        co_return;
    }
    bill.method = b._paymentMethod;

    if (!b._isOnline || awaitsCustomerId) {
        const bool queued = co_await saveOfflineSale(payload);
        if (!self)
            co_return;
        if (!queued) {
            keep(refresh, bill.table, chosen,
                 QStringLiteral("The sale could not be saved on this terminal. The table is unchanged; try again."));
            co_return;
        }
        co_await _handleCheckoutSuccess(refresh, bill, invoiceNumber, owed);
        co_return;
    }

    // Started outside the co_await (see ResCheckout::_performCheckout).
    QCoro::Task<ResSaleSent> sending = ResCheckout::sendSale(
        payload, QPointer<QObject>(self.data()),
        [this](Json p) -> QCoro::Task<bool> { return saveOfflineSale(std::move(p)); }, false);
    const ResSaleSent sent = co_await std::move(sending);
    if (!self)
        co_return;
    const ServerAnswer& answer = sent.answer;
    if (answer.kind == ServerAnswer::Refused) {
        // Nothing is booked or queued: the table stays as it is and the cashier reads why.
        keep(refresh, bill.table, chosen,
             answer.message.isEmpty() ? QStringLiteral("The server refused this bill.") : answer.message);
        co_return;
    }
    if (answer.kind == ServerAnswer::NotReached) {
        if (!sent.queued) {
            keep(refresh, bill.table, chosen,
                 QStringLiteral("The server did not answer and the sale could not be saved on this terminal. The "
                                "table is unchanged; try again."));
            co_return;
        }
        Q_EMIT notice(QStringLiteral("Slow connection — sale saved and will sync automatically."), kOrange);
        co_await _handleCheckoutSuccess(refresh, bill, invoiceNumber, owed);
        co_return;
    }
    QString invoice = invoiceNumber;
    const Json& inv = json::member(answer.reply, "invoice");
    if (!inv.is_null() && !json::textOf(inv).isEmpty())
        invoice = json::textOf(inv);
    co_await _handleCheckoutSuccess(refresh, bill, invoice, 0);
}

QCoro::Task<> TableCheckout::_handleCheckoutSuccess(Refresh refresh, Bill bill, QString invoice, double newBalance)
{
    const QString table = bill.table;
    b._isLoading = false;
    if (refresh)
        refresh();
    b._pendingKotSync.remove(table);
    b._broadcastBilled(table, bill.lines);
    b._markPeerBilled(table, cart::signature(bill.lines));
    // Fire and forget: the board's peer mark keeps the table free here until the server agrees.
    b.api.syncLiveResCart(Json{{json::toStd(table), Json::array()}}, std::nullopt, QStringList{table});
    if (b._isOnline)
        b.api.removeHoldCart(table, 6000);
    b.masterCarts.set(table, Json::array());
    if (!b.masterCarts.save())
        qCWarning(lcRestaurant) << "billed table" << table << "not written to the ticket store";
    b.loadTables();
    b.rebuild();
    Q_EMIT billed(table);
    if (bill.completed) {
        Q_EMIT notice(QStringLiteral("Order Completed!"), kGreen);
        co_return;
    }
    Q_EMIT closeDialogWanted();

    ResReceipt r;
    r.invoice = invoice;
    r.customerName = bill.customerName;
    r.lines = bill.lines;
    r.billAmount = bill.f.total;
    r.previousBalance = bill.previousBalance;
    r.newBalance = newBalance;
    r.paid = bill.paid;
    r.discount = bill.f.discountAmount;
    r.mobile = bill.mobile;
    r.ticket = table;
    r.ticketText = table;
    r.showPaid = true;
    r.cgst = bill.f.cgst;
    r.sgst = bill.f.sgst;
    r.igst = bill.f.igst;
    r.paymentLabel = bill.method;
    r.label = bill.method;
    r.orderType = tablekinds::orderTypeLabel(bill.record);
    r.totalLabel = QStringLiteral("TOTAL AMOUNT:");
    r.subtotalRow = true;
    r.taxNote = tablekinds::appTaxNote(bill.record, b._taxRates, true);
    r.dialogBalanceAbove = 0.5;
    r.pdfBalanceAbove = 0.01;
    r.derive(b._business, b._taxRates, tablekinds::isTaxInclusive(bill.record));
    Q_EMIT receiptWanted(r);
}
