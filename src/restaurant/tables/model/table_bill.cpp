/*
 * Holds one open bill for a table or special order and works out what its dialog shows. Opening it
 * resets the payment method, discount and customer kept on the board, reads the billed lines once,
 * then calls sync(). Changing the discount goes through sync() again, which takes a fresh total
 * from figures() and refills the paid field. The bill keeps a reference to the board, so the board
 * must outlive it. A separate coroutine creates a customer on the server, or queues one offline,
 * and hands it to the board.
 */
#include "restaurant/tables/model/table_bill.h"

#include "core/money.h"
#include "core/shown_text.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/ticket_customers.h"
#include "restaurant/model/ticket_kind.h"
#include "restaurant/tables/model/live_table.h"
#include "restaurant/tables/model/res_table_management_state.h"
#include "restaurant/tables/model/table_checkout.h"

#include <QPointer>
#include <QUuid>
#include <algorithm>

bool TableBill::opensFor(const Json& record)
{
    // Special orders open whatever their status or cart; the checks below decide for the other
    // tables.
    if (TicketKind::ofRecord(record).isSpecialOrder())
        return true;
    const QString status = json::textOr(json::member(record, "status"));
    if (status == QLatin1String("occupied") || status == QLatin1String("Received"))
        return true;
    // With another status, a table still opens when its cart has at least one line.
    return !LiveTable::_parseCartList(json::member(record, "cart")).empty();
}

TableBill::TableBill(Json rec, ResTableManagementScreenState& board) : record(std::move(rec)), b(board)
{
    // charged() reads both `record` and `b`, so it can run here because the initialiser list has
    // set them.
    lines = ResBillLine::listOf(LiveTable::_parseCartList(json::member(charged(), "cart")));
    const TicketKind kind = TicketKind::ofRecord(record);
    special = kind.isSpecialOrder();
    // The board has one set of bill values for all tables, so a discount left from the previous
    // bill would otherwise apply to this one. `_payChosen` is kept per table and is not reset
    // here.
    b._paymentMethod = QStringLiteral("CASH");
    b._discountPercent = 0;
    b._selectedCustomer = Json();
    const tablekinds::OnlinePayment online = tablekinds::onlinePaymentOf(record);
    paidOnline = online.inFull;
    paidOnlinePart = online.part.value_or(0);
    deliveryOrPickup = kind.isNamedDeliveryOrPickup();
    const Json held = b.heldCustomerFor(record);
    // The name comes from the first non-empty source: the record's own key, its nested customer,
    // then the held customer. The mobile below follows the same order.
    displayName = json::textOr(json::member(record, "customer_name"));
    if (displayName.isEmpty())
        displayName = json::textOr(json::member(json::member(record, "customer"), "name"));
    if (displayName.isEmpty())
        displayName = json::textOr(json::member(held, "name"));
    displayMobile = json::textOr(json::member(record, "customer_mobile"));
    if (displayMobile.isEmpty())
        displayMobile = json::textOr(json::member(json::member(record, "customer"), "mobile"));
    if (displayMobile.isEmpty())
        displayMobile = json::textOr(json::member(held, "mobile"));
    if (deliveryOrPickup && held.is_object())
        b._selectedCustomer = held;
    // This comes last because it needs the paid-online fields set above, and for a bill paid in
    // full it replaces the CASH set earlier with UPI.
    sync();
}

QString TableBill::table() const { return LiveTable::nameOf(record); }

Json TableBill::charged() const { return TableCheckout::chargedRecord(record, b.menuPrices()); }

BillFigures TableBill::figures() const { return TableCheckout::figuresOf(charged(), b._taxRates, b._discountPercent); }

void TableBill::sync()
{
    const BillFigures f = figures();
    // A total of 800 with 300 paid online fills in "500"; the cast drops any fraction, and a part
    // larger than the total gives "0". A bill paid online in full overwrites even typed text.
    if (!typed || paidOnline)
        paidText = QString::number(qint64(std::max(0.0, f.total - paidOnlinePart)));
    if (paidOnline)
        b._paymentMethod = QStringLiteral("UPI");
    // An action lasts only while the board is loading, so setting one without that flag loses it
    // at the next sync().
    if (!b._isLoading)
        action = None;
}

void TableBill::typePaid(const QString& text)
{
    // Clearing the field counts as typing too: it then stays empty through later syncs and
    // paidAmount() gives nothing.
    typed = true;
    paidText = text;
}

void TableBill::setDiscountText(const QString& text)
{
    // Empty or non-numeric text counts as 0 %.
    b._discountPercent = json::toDouble(text.trimmed()).value_or(0);
    sync();
}

void TableBill::choosePayment(const QString& label)
{
    if (!paymentEnabled(label))
        return;
    // The mark is stored under the table's name on the board, so it remains after this object is
    // gone.
    b._payChosen.insert(table());
    b._paymentMethod = label;
}

QString TableBill::paidPartText() const
{
    if (paidOnlinePart <= 0)
        return QString();
    return QStringLiteral("Paid online ") + rupees(paidOnlinePart) + QStringLiteral(" · due ") +
        rupees(std::max(0.0, figures().total - paidOnlinePart));
}

std::optional<double> TableBill::paidAmount() const
{
    if (paidText.trimmed().isEmpty())
        return std::nullopt;
    return json::toDouble(paidText.trimmed());
}

void TableBill::setRecordCustomer(const Json& customer)
{
    record["customer_name"] = json::member(customer, "name");
    record["customer_mobile"] = json::member(customer, "mobile");
    // A customer queued offline has a null id, and that null is written here.
    record["customer_id"] = json::member(customer, "id");
}

QString TableBill::customerTitle() const
{
    // The customer selected on the board comes before the name found at opening, so a new pick
    // shows at once.
    if (const QString n = json::textOr(json::member(b._selectedCustomer, "name")); !n.isEmpty())
        return n;
    return displayName.isEmpty() ? QStringLiteral("Assign Customer") : displayName;
}

QString TableBill::customerSubtitle() const
{
    if (const QString m = json::textOr(json::member(b._selectedCustomer, "mobile")); !m.isEmpty())
        return m;
    return displayMobile.isEmpty() ? QStringLiteral("Required for Delivery & Pickup") : displayMobile;
}

QString TableBill::taxNote() const { return tablekinds::appTaxNote(record, b._taxRates, false); }

QString TableBill::nameText(const ResBillLine& line)
{
    return shown_text::name(line.line.displayName(QStringLiteral("Item")));
}

QString TableBill::rupees(double amount) { return money::rupees(amount, money::Places::Two, money::Grouping::None); }

QString TableBill::priceText(const ResBillLine& line) { return QStringLiteral("@ ") + rupees(line.line.price); }

QString TableBill::amountText(const ResBillLine& line) { return rupees(line.wholeAmount()); }

QString TableBill::appDineText() const
{
    const Json& dine = json::member(record, "app_dine");
    if (!dine.is_object())
        return QString();
    // Going through text lets the amount be either a JSON number or a numeric string.
    const double paid = json::toDouble(json::textOf(json::member(dine, "paid_amount"))).value_or(0);
    if (paid > 0)
        return QStringLiteral("Paid online ") + money::rupees(paid, money::Places::Two, money::Grouping::None) +
            (json::member(dine, "payment_confirmed") == Json(true) ? QStringLiteral(" • confirmed")
                                                                   : QStringLiteral(" • please confirm"));
    return QStringLiteral("Not paid online — take payment at checkout");
}

QCoro::Task<std::optional<Json>> createTableCustomer(ResTableManagementScreenState& board, QString name, QString mobile)
{
    if (name.isEmpty() || mobile.isEmpty())
        co_return std::nullopt;
    // The board can be destroyed while the request is awaited, so the reference must not be used
    // afterwards until this pointer has been checked.
    QPointer<ResTableManagementScreenState> alive(&board);
    // One id for every attempt of this save: a reply lost and sent again makes one customer.
    const Json reply = co_await board.api.createCustomer(name, mobile, std::nullopt,
                                                         QUuid::createUuid().toString(QUuid::WithoutBraces));
    Json customer;
    if (json::member(reply, "success") == Json(true) && json::member(reply, "customer").is_object()) {
        customer = json::member(reply, "customer");
        const Json& m = json::member(customer, "mobile");
        if (m.is_null() || json::textOf(m).isEmpty())
            customer["mobile"] = json::toStd(mobile);
    } else {
        customer = Json{{"id", nullptr}, {"name", json::toStd(name)}, {"mobile", json::toStd(mobile)}};
        // A failed write still leaves the customer on the bill.
        TicketCustomers::_queueOfflineCustomer(name, mobile);
    }
    // The offline queueing above has already happened by now, so the customer is kept even when
    // the board is gone.
    if (!alive)
        co_return customer;
    board._customers.push_back(customer);
    board._selectedCustomer = customer;
    board.rebuild();
    co_return customer;
}
