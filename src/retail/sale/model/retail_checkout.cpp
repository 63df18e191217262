/*
 * Judges a payment and works out what is booked for it. paymentBlocker() gives the first reason to
 * stop, statusLine() words the difference between received and total, and settle() turns the same
 * Choice into the amount paid, the change and the sum to hold against the credit limit.
 * salePayload() writes a sale as JSON with rounded amounts. None of the functions keeps state
 * between calls. The texts work in rupees with a 0.01 margin, settle() in paise with a margin of
 * 1, so the two should be changed together.
 */
#include "retail/sale/model/retail_checkout.h"

#include "core/money.h"
#include "offline/retail_customer.h"
#include "retail/sale/model/retail_cart_line.h"

#include <algorithm>
#include <cmath>

namespace retail_checkout {

namespace {
    QString rupees(double v) { return money::rupees(v, money::Places::Two, money::Grouping::None); }
}  // namespace

double amountReceived(const QString& text, bool credit)
{
    if (credit)
        return 0;
    // Unreadable text counts as 0, which paymentBlocker() stops for a sale not on credit.
    return json::toDouble(text.trimmed()).value_or(0.0);
}

std::optional<QString> paymentBlocker(const Choice& c)
{
    // The first match wins, so the order decides which message shows when several apply.
    if (c.cartEmpty)
        return QStringLiteral("CART IS EMPTY");
    if (!c.credit() && c.received <= 0)
        return QStringLiteral("ENTER AMOUNT RECEIVED");
    // Nothing over the bill limit leaves the till: a scanned price or amount never does.
    if (!money::billable(c.total) || (!c.credit() && !money::billable(c.received)))
        return money::overBillLimitText();
    if (!c.credit() && c.walkIn && c.received < c.total - 0.01)
        return QStringLiteral("WALK-IN MUST PAY IN FULL");
    if (c.credit() && c.walkIn)
        return QStringLiteral("PICK A CUSTOMER FOR CREDIT");
    return std::nullopt;
}

StatusLine statusLine(const Choice& c)
{
    if (c.credit())
        return {QStringLiteral("Whole ") + rupees(c.total) + QStringLiteral(" goes on the account as DUE"),
                StatusLine::Amber, StatusLine::Wallet};
    if (!(c.received > 0))
        return {QStringLiteral("Enter how much the customer paid"), StatusLine::Muted, StatusLine::Keyboard};
    // For a total of 250, 300 received is 50 change for a walk-in but a 50 advance for a customer
    // with an account; 200 is 50 short for the one and 50 due for the other.
    const double diff = c.received - c.total;
    if (diff > 0.01 && c.walkIn)
        return {QStringLiteral("CHANGE to return  ") + rupees(diff), StatusLine::Green, StatusLine::Exchange};
    if (diff > 0.01)
        return {QStringLiteral("ADVANCE  ") + rupees(diff) + QStringLiteral("  credited to the account"),
                StatusLine::Blue, StatusLine::Savings};
    if (diff >= -0.01)
        return {QStringLiteral("Settled in full — nothing left on the account"), StatusLine::Green,
                StatusLine::Verified};
    if (c.walkIn)
        return {QStringLiteral("Walk-in must pay in full — ") + rupees(-diff) + QStringLiteral(" short"),
                StatusLine::Red, StatusLine::Error};
    return {QStringLiteral("DUE  ") + rupees(-diff) + QStringLiteral("  added to the account"), StatusLine::Amber,
            StatusLine::Schedule};
}

std::optional<LimitFigures> creditLimitExceeded(const std::optional<Json>& customer, double amount)
{
    if (amount <= 0.01 || !customer)
        return std::nullopt;
    const RetailCustomer c = RetailCustomer::fromJson(*customer);
    if (!c.hasCreditLimit)
        return std::nullopt;
    LimitFigures f;
    f.balance = c.balance;
    f.limit = c.creditLimit;
    f.amount = amount;
    // Reaching the limit exactly is still allowed. No customer, no limit or an amount up to 0.01
    // never counts as exceeded.
    if (f.newTotal() <= f.limit)
        return std::nullopt;
    return f;
}

Settlement settle(const Choice& c)
{
    // Worked out in whole paise: what is booked and handed back carries no float noise.
    const qint64 total = money::toPaise(c.total), received = money::toPaise(c.received);
    Settlement s;
    if (c.credit()) {
        s.method = QStringLiteral("credit");
        s.limitTest = money::fromPaise(total);
        return s;
    }
    s.method = c.method;
    // One paisa short still counts as paid in full. With 60 received of 100, 60 is booked and 40
    // goes to the limit test.
    if (total - received > 1) {  // a part payment: the rest is due
        s.paid = money::fromPaise(received);
        s.limitTest = money::fromPaise(total - received);
    } else if (!c.walkIn && received - total > 1) {  // an advance
        s.paid = money::fromPaise(received);
    } else {
        // Books no more than the sale is worth: a walk-in handing over 500 for 430 gives paid 430
        // and change 70. An account customer lands here when the two differ by at most one paisa.
        s.paid = money::fromPaise(std::min(total, received));
        s.change = money::fromPaise(received > total ? received - total : 0);
    }
    return s;
}

Json salePayload(const QString& offlineId, const Json& cart, double cartTotal, double billDiscount,
                 const QString& method, double paid, const std::optional<QString>& customerId)
{
    const bool credit = method == QLatin1String("credit");
    Json p = Json::object();
    p["offline_id"] = json::toStd(offlineId);
    // A copy, so the rounding below leaves the caller's cart as it was; anything but an array is
    // sent as an empty cart.
    p["cart"] = cart.is_array() ? cart : Json::array();
    // Every amount in whole paise and every quantity in thousandths, each
    // line's keys where they stand.
    for (Json& line : p["cart"]) {
        if (!line.is_object())
            continue;
        // Values that are not numbers, and missing keys, are left as they are.
        for (const char* key : {"price", "discount"})
            if (const Json& v = json::member(line, key); v.is_number())
                line[key] = money::paise(v.get<double>());
        if (const Json& v = json::member(line, "quantity"); v.is_number())
            line["quantity"] = money::milli(v.get<double>());
    }
    p["total_amount"] = money::paise(cartTotal);
    p["discount"] = money::paise(billDiscount);
    // Any method other than credit has the type cash; the method itself goes into payment_method,
    // which is null for credit.
    p["payment_type"] = credit ? "credit" : "cash";
    p["payment_method"] = credit ? Json() : Json(json::toStd(method));
    p["paid_amount"] = money::paise(paid);
    p["customer_id"] = customerId ? Json(json::toStd(*customerId)) : Json();
    return p;
}

bool lineDiscountAccepts(const Json& line, const QString& text)
{
    const QString t = text.trimmed();
    // An empty field is accepted as no discount.
    if (t.isEmpty())
        return true;
    const auto v = json::toDouble(t);
    if (!v)
        return false;
    // The whole value may be given away: a line worth 80.00 accepts 80 but not 80.01.
    return *v >= 0 && money::toPaise(*v) <= retail_cart::valuePaise(line);
}

double totalDueAfter(const Json& reply, double previousBalance, double total, double paid)
{
    const Json& nb = json::member(reply, "new_balance");
    // A readable balance in the reply wins, be it number or text. Otherwise it is worked out here:
    // 500 owed before, a sale of 300 and 200 paid leave 600.
    if (!nb.is_null())
        if (const auto v = json::toDouble(json::textOf(nb).trimmed()))
            return *v;
    return money::paise(previousBalance + total - paid);
}

double finalTotal(double cartTotal, double billDiscount)
{
    const qint64 t = money::toPaise(cartTotal) - money::toPaise(billDiscount);
    // A bill discount above the cart total gives 0, not a negative bill: 120 less 150 is 0.
    return t > 0 ? money::fromPaise(t) : 0;
}

}  // namespace retail_checkout
