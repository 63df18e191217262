#pragma once
#include "core/json.h"

#include <QString>

// One bill taken across cash, UPI and card: the three typed amounts and what
// follows from them at every keystroke. Widget-free; the split dialog shows it.
class SplitPayment {
public:
    enum Method { Cash, Upi, Card };

    explicit SplitPayment(double billTotal = 0) : total(billTotal) { }

    double total;
    QString text[3];  // as typed, per method

    // The trimmed text as a number; 0 when empty or not a number.
    double amount(Method m) const;
    double sum() const;
    // Negative when the amounts exceed the bill.
    double remaining() const;
    // Within half a rupee of the bill: the split may be confirmed.
    bool balanced() const;
    // sum / total in 0..1; 0 for a bill of 0.
    double progress() const;
    // The fill buttons work while something is left to place either way.
    bool canFill() const;
    // Puts the remaining amount into one field (lowers it when over).
    void fill(Method m);

    // "Fully covers the bill", "₹300 still remaining" or "₹100 over the bill total".
    QString statusText() const;
    // "₹499 / ₹500".
    QString progressText() const;

    // "split:" and one "cash=300.00" part per method above 0, joined with "|";
    // a part paid online before comes last as "online=…".
    static QString methodText(double cash, double upi, double card, double online = 0);
    QString methodText() const;
    // A bill partly paid online: the sale's method (the online part under
    // "online", never UPI: that money did not reach the shop's UPI; what is
    // collected now under the chosen method: two methods as a split records
    // them) and the receipt's label ("CASH 189.00 + ONLINE 300.00").
    struct WithOnline {
        QString method, label;
    };
    static WithOnline withOnlinePart(const QString& chosen, double online, double collected);
    // A copy of a stored sale carrying the split method and the paid amount.
    Json applyTo(const Json& sale) const;
};
