/*
 * Works out how far the cash, UPI and card amounts typed for a bill cover its total, and turns
 * them into the payment text a sale carries. The sums are parsed from the text fields at each
 * call, so no stored figure has to follow an edit.
 */
#include "restaurant/model/split_payment.h"

#include "core/money.h"

#include <algorithm>
#include <cmath>

// An empty or unreadable field counts as 0.
double SplitPayment::amount(Method m) const { return json::toDouble(text[m].trimmed()).value_or(0); }

double SplitPayment::sum() const { return amount(Cash) + amount(Upi) + amount(Card); }

double SplitPayment::remaining() const { return total - sum(); }

// Looser than canFill: with 99.60 entered on a bill of 100 the split is balanced, yet fill can
// still add the 0.40.
bool SplitPayment::balanced() const { return std::abs(remaining()) < 0.5; }

double SplitPayment::progress() const { return total > 0 ? std::clamp(sum() / total, 0.0, 1.0) : 0.0; }

bool SplitPayment::canFill() const { return std::abs(remaining()) >= 0.005; }

void SplitPayment::fill(Method m)
{
    if (!canFill())
        return;
    // The method keeps its own amount and takes the rest: total 500, cash 200 and card 100 make
    // cash 400. If the other methods already cover the total, the result is zero or less and the
    // field is cleared.
    const double v = amount(m) + remaining();
    if (v <= 0)
        text[m].clear();
    else if (v == std::floor(v))
        text[m] = QString::number(qint64(v));
    else
        text[m] = money::fixed(v, 2);
}

QString SplitPayment::statusText() const
{
    if (balanced())
        return QStringLiteral("Fully covers the bill");
    if (remaining() > 0)
        return money::rupees(remaining(), money::Places::Whole, money::Grouping::None) +
            QStringLiteral(" still remaining");
    return money::rupees(-remaining(), money::Places::Whole, money::Grouping::None) +
        QStringLiteral(" over the bill total");
}

QString SplitPayment::progressText() const
{
    return money::rupees(sum(), money::Places::Whole, money::Grouping::None) + QStringLiteral(" / ") +
        money::rupees(total, money::Places::Whole, money::Grouping::None);
}

QString SplitPayment::methodText(double cash, double upi, double card, double online)
{
    QStringList parts;
    if (cash > 0)
        parts << QStringLiteral("cash=") + money::fixed(cash, 2);
    if (upi > 0)
        parts << QStringLiteral("upi=") + money::fixed(upi, 2);
    if (card > 0)
        parts << QStringLiteral("card=") + money::fixed(card, 2);
    if (online > 0)
        parts << QStringLiteral("online=") + money::fixed(online, 2);
    // Cash 200 and UPI 50.5 give "split:cash=200.00|upi=50.50"; parts of zero or less are left
    // out.
    return QStringLiteral("split:") + parts.join(QLatin1Char('|'));
}

QString SplitPayment::methodText() const { return methodText(amount(Cash), amount(Upi), amount(Card)); }

SplitPayment::WithOnline SplitPayment::withOnlinePart(const QString& chosen, double online, double collected)
{
    if (online <= 0)
        return {chosen, chosen};
    if (chosen.startsWith(QLatin1String("split:"), Qt::CaseInsensitive)) {
        // The split already names its parts, so the online one is appended and `collected` is not
        // used.
        const QString method = chosen + QStringLiteral("|online=") + money::fixed(online, 2);
        return {method, method};
    }
    double cash = 0, upi = 0, card = 0;
    const QString m = chosen.toUpper();
    // The conditional picks the variable to add to; a method other than CARD or UPI counts as
    // cash.
    if (collected > 0)
        (m == QLatin1String("CARD") ? card : m == QLatin1String("UPI") ? upi : cash) += collected;
    QStringList parts;
    if (cash > 0)
        parts << QStringLiteral("CASH ") + money::fixed(cash, 2);
    if (upi > 0)
        parts << QStringLiteral("UPI ") + money::fixed(upi, 2);
    if (card > 0)
        parts << QStringLiteral("CARD ") + money::fixed(card, 2);
    if (cash <= 0 && upi <= 0 && card <= 0)
        return {QStringLiteral("ONLINE"), QStringLiteral("ONLINE")};
    parts << QStringLiteral("ONLINE ") + money::fixed(online, 2);
    // Card with 300 collected and 200 online gives "split:card=300.00|online=200.00" and "CARD
    // 300.00 + ONLINE 200.00".
    return {methodText(cash, upi, card, online), parts.join(QStringLiteral(" + "))};
}

Json SplitPayment::applyTo(const Json& sale) const
{
    Json copy = sale;
    if (!copy.is_object())
        return copy;
    copy["payment_method"] = json::toStd(methodText());
    // Records what was entered, not the total, so a balanced split may differ from the bill by
    // under 0.5.
    copy["paid_amount"] = sum();
    return copy;
}
