#pragma once
#include "core/json.h"

#include <QString>
#include <optional>

// The money rules of a retail checkout, without widgets: what stops a sale,
// what the status line says, the customer's credit limit, the settlement and
// the sale request (`RetailSalePayload`).
namespace retail_checkout {

// What the operator has chosen for the sale.
struct Choice {
    bool cartEmpty = false;
    QString method = QStringLiteral("cash");  // cash, upi, card or credit
    bool walkIn = true;
    double total = 0;     // the final total (after the bill discount)
    double received = 0;  // 0 for credit
    bool credit() const { return method == QLatin1String("credit"); }
};

// The amount received: 0 for credit, else the trimmed text read as a number (0 when unreadable).
double amountReceived(const QString& text, bool credit);
// The first payment rule that fails, or nothing.
std::optional<QString> paymentBlocker(const Choice& c);

struct StatusLine {
    enum Tone { Amber, Muted, Green, Blue, Red };
    enum Icon { Wallet, Keyboard, Exchange, Savings, Verified, Error, Schedule };
    QString text;
    Tone tone;
    Icon icon;
};
StatusLine statusLine(const Choice& c);

// The figures of the blocking dialog.
struct LimitFigures {
    double limit = 0;
    double balance = 0;
    double amount = 0;
    double newTotal() const { return balance + amount; }
    double exceededBy() const { return newTotal() - limit; }
};
// The figures when `amount` on the account would pass the customer's limit; nothing otherwise.
std::optional<LimitFigures> creditLimitExceeded(const std::optional<Json>& customer, double amount);

struct Settlement {
    double paid = 0;
    double change = 0;
    QString method;
    // What must be tested against the credit limit (0: no test).
    double limitTest = 0;
};
Settlement settle(const Choice& c);

// The sale request, keys in order.
Json salePayload(const QString& offlineId, const Json& cart, double cartTotal, double billDiscount,
                 const QString& method, double paid, const std::optional<QString>& customerId);

// A line discount typed in the checkout: accepted when empty or a number
// from 0 to the line's price × quantity.
bool lineDiscountAccepts(const Json& line, const QString& text);

// The receipt's total due after a booked sale: the reply's new_balance when
// it has one that reads as a number, else previous balance + total − paid.
double totalDueAfter(const Json& reply, double previousBalance, double total, double paid);

// "Receipt" figures for the held-cart and checkout totals.
double finalTotal(double cartTotal, double billDiscount);

}  // namespace retail_checkout
