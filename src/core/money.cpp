/*
 * Turns amounts and quantities into whole paise and thousandths, and writes amounts as text.
 * Rounding rests on roundedText(), which works on decimal digits: toPaise() and toMilli() reach it
 * through scaled() and roundHalfAway(), the text functions through fixed(). Display text is built
 * in layers, with rupees() calling indian() or fixed() and then placing the symbol and sign
 * itself. storedRupees() keeps the given text and only checks whether it can be believed.
 */
#include "core/money.h"

#include "core/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace money {

namespace {

    // Rounds the absolute value's shortest decimal text; returns digits with a
    // '.' and exactly `decimals` places (no sign).
    std::string roundedText(double a, int decimals)
    {
        // 400 characters hold any finite double in fixed form: the largest has 309 digits, and the
        // smallest needs fewer than 330 characters with its leading zeros.
        char buf[400];
        auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed);
        std::string s(buf, r.ptr);
        auto dot = s.find('.');
        std::string ip = dot == std::string::npos ? s : s.substr(0, dot);
        std::string fp = dot == std::string::npos ? std::string() : s.substr(dot + 1);
        if (int(fp.size()) < decimals)
            fp.append(size_t(decimals - int(fp.size())), '0');
        // Only the first dropped digit decides: 2.675 gives digits 267 with 5 dropped, so the
        // carry makes 268 and the result is 2.68.
        const bool up = int(fp.size()) > decimals && fp[size_t(decimals)] >= '5';
        std::string digits = ip + fp.substr(0, size_t(decimals));
        if (up) {
            int i = int(digits.size()) - 1;
            while (i >= 0) {
                if (digits[size_t(i)] == '9') {
                    digits[size_t(i)] = '0';
                    --i;
                } else {
                    ++digits[size_t(i)];
                    break;
                }
            }
            // The carry ran through every digit: 9.995 at two places becomes 000 and needs a
            // leading 1, giving 10.00.
            if (i < 0)
                digits.insert(digits.begin(), '1');
        }
        std::string intPart = digits.substr(0, digits.size() - size_t(decimals));
        if (intPart.empty())
            intPart = "0";
        std::string out = intPart;
        if (decimals > 0)
            out += "." + digits.substr(digits.size() - size_t(decimals));
        return out;
    }

    bool isZeroText(const std::string& t)
    {
        for (char c : t)
            if (c != '0' && c != '.')
                return false;
        return true;
    }

}  // namespace

double roundHalfAway(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    const std::string t = roundedText(std::fabs(value), decimals);
    const double v = std::stod(t);
    return value < 0 ? -v : v;
}

namespace {
    qint64 scaled(double value, int decimals, double factor)
    {
        if (!std::isfinite(value))
            return 0;
        // Beyond any amount or quantity a till holds: kept within range, not wrapped.
        const double limit = 1e15;
        // With this limit the scaled result fits qint64: 1e15 times 1000 is 1e18, below about
        // 9.2e18.
        const double r = roundHalfAway(std::clamp(value, -limit, limit), decimals);
        return std::llround(r * factor);
    }
}  // namespace

qint64 toPaise(double rupees) { return scaled(rupees, 2, 100.0); }

qint64 toMilli(double quantity) { return scaled(quantity, 3, 1000.0); }

qint64 valuePaise(qint64 pricePaise, qint64 quantityMilli)
{
    // The product of two 64-bit values can need 128 bits. Division truncates towards zero and the
    // remainder keeps the sign, so each sign has its own test: 333 paise by 1500 gives 499500,
    // quotient 499 and remainder 500, hence 500.
    const __int128 n = __int128(pricePaise) * quantityMilli;
    __int128 q = n / 1000;
    const __int128 r = n % 1000;
    if (r >= 500)
        ++q;
    else if (r <= -500)
        --q;
    const __int128 most = std::numeric_limits<qint64>::max();
    return qint64(std::clamp(q, -most, most));
}

QString fixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return QString::number(value);
    const std::string t = roundedText(std::fabs(value), decimals);
    // An amount that rounds to nothing loses its sign: -0.004 gives 0.00, not -0.00.
    const bool neg = value < 0 && !isZeroText(t);
    return QString::fromStdString((neg ? "-" : "") + t);
}

QString groupIndianDigits(const QString& digits)
{
    if (digits.size() <= 3)
        return digits;
    QString head = digits.left(digits.size() - 3);
    const QString tail = digits.right(3);
    QString out;
    // For 1234567 the tail is 567; the loop moves 34 out of 1234 and leaves 12 as the first group.
    while (head.size() > 2) {
        out.prepend(QLatin1Char(',') + head.right(2));
        head.chop(2);
    }
    return head + out + QLatin1Char(',') + tail;
}

QString indian(double value, int decimals)
{
    QString t = fixed(value, decimals);
    const bool neg = t.startsWith(QLatin1Char('-'));
    if (neg)
        t.remove(0, 1);
    const int dot = t.indexOf(QLatin1Char('.'));
    const QString ip = dot < 0 ? t : t.left(dot);
    const QString fp = dot < 0 ? QString() : t.mid(dot);
    return (neg ? QStringLiteral("-") : QString()) + groupIndianDigits(ip) + fp;
}

QString rupees(double value, Places places, Grouping grouping, Sign sign)
{
    if (!std::isfinite(value))
        value = 0;
    int decimals = places == Places::Two ? 2 : 0;
    // Judged before rounding: 4.999 is not whole, so it is written 5.00, while a difference under
    // 1e-9 counts as whole.
    if (places == Places::TwoUnlessWhole && std::abs(value - std::round(value)) >= 1e-9)
        decimals = 2;
    QString t = grouping == Grouping::Indian ? indian(value, decimals) : fixed(value, decimals);
    // The sign is read from the rounded text, so -0.4 with no places gives ₹0 without a minus.
    const bool negative = t.startsWith(QLatin1Char('-'));
    if (negative)
        t.remove(0, 1);
    if (!negative || sign == Sign::None)
        return QStringLiteral("₹") + t;
    if (sign == Sign::MinusAfterSymbol)
        return QStringLiteral("₹") + QChar(0x2212) + t;
    return (sign == Sign::Minus ? QString(QChar(0x2212)) : QStringLiteral("-")) + QStringLiteral("₹") + t;
}

QString storedRupees(const QString& storedText)
{
    return believableText(storedText) ? QStringLiteral("₹") + storedText : unbelievableAmountText();
}

bool believableText(const QString& storedText)
{
    const std::optional<double> value = json::toDouble(storedText);
    return value && billable(*value);
}

QString unbelievableAmountText() { return QStringLiteral("Amount not valid"); }

bool billable(double rupees) { return std::isfinite(rupees) && rupees >= 0 && rupees <= kMaxBillable; }

QString overBillLimitText()
{
    return QStringLiteral("Over the bill limit of ") + rupees(kMaxBillable) + QStringLiteral(": check the amount");
}

}  // namespace money
