#include "retail/sale/model/retail_checkout.h"

#include "core/money.h"
#include "offline/retail_customer.h"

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
    return json::toDouble(text.trimmed()).value_or(0.0);
}

std::optional<QString> paymentBlocker(const Choice& c)
{
    if (c.cartEmpty)
        return QStringLiteral("CART IS EMPTY");
    if (!c.credit() && c.received <= 0)
        return QStringLiteral("ENTER AMOUNT RECEIVED");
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
    if (f.newTotal() <= f.limit)
        return std::nullopt;
    return f;
}

Settlement settle(const Choice& c)
{
    Settlement s;
    if (c.credit()) {
        s.method = QStringLiteral("credit");
        s.limitTest = c.total;
        return s;
    }
    s.method = c.method;
    if (c.total - c.received > 0.01) {  // a part payment: the rest is due
        s.paid = c.received;
        s.limitTest = c.total - c.received;
    } else if (!c.walkIn && c.received - c.total > 0.01) {  // an advance
        s.paid = c.received;
    } else {
        s.paid = std::min(c.total, c.received);
        s.change = c.received > c.total ? c.received - c.total : 0;
    }
    return s;
}

Json salePayload(const QString& offlineId, const Json& cart, double cartTotal, double billDiscount,
                 const QString& method, double paid, const std::optional<QString>& customerId)
{
    const bool credit = method == QLatin1String("credit");
    Json p = Json::object();
    p["offline_id"] = json::toStd(offlineId);
    p["cart"] = cart.is_array() ? cart : Json::array();
    p["total_amount"] = cartTotal;
    p["discount"] = billDiscount;
    p["payment_type"] = credit ? "credit" : "cash";
    p["payment_method"] = credit ? Json() : Json(json::toStd(method));
    p["paid_amount"] = paid;
    p["customer_id"] = customerId ? Json(json::toStd(*customerId)) : Json();
    return p;
}

bool lineDiscountAccepts(const Json& line, const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return true;
    const auto v = json::toDouble(t);
    if (!v)
        return false;
    const double max = json::doubleOr(json::member(line, "price")) * json::doubleOr(json::member(line, "quantity"));
    return *v >= 0 && *v <= max + 1e-9;
}

double totalDueAfter(const Json& reply, double previousBalance, double total, double paid)
{
    const Json& nb = json::member(reply, "new_balance");
    if (!nb.is_null())
        if (const auto v = json::toDouble(json::textOf(nb).trimmed()))
            return *v;
    return previousBalance + total - paid;
}

double finalTotal(double cartTotal, double billDiscount)
{
    const double t = cartTotal - billDiscount;
    return t > 0 ? t : 0;
}

}  // namespace retail_checkout
