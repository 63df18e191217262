/*
 * Writes amounts with Indian digit grouping and reads loosely typed reply values as numbers. The
 * formatters all end in one helper that turns a non-finite value into 0, while toI and toD are the
 * readers that also accept numeric text.
 */
#include "manager/model/mgr_format.h"

#include "core/money.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <limits>

namespace {

// The manager's amounts: Indian grouping, the sign before the digits
// ("₹-1,234.50"), nothing that is not finite.
QString indian(double value, int fractionDigits)
{
    return money::indian(std::isfinite(value) ? value : 0, fractionDigits);
}

// Numeric text is not an amount here: the JSON text "12" is formatted as 0, although toD reads it
// as 12. Callers holding text have to convert it first.
std::optional<double> amountOf(const Json& value)
{
    if (value.is_number())
        return value.get<double>();
    return std::nullopt;
}

QString textForReading(const Json& value)
{
    if (value.is_null())
        return QString();
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return json::textOf(value);
}

}  // namespace

QString inr(std::optional<double> value) { return QStringLiteral("\u20B9") + indian(value.value_or(0), 2); }
QString inr0(std::optional<double> value) { return QStringLiteral("\u20B9") + indian(value.value_or(0), 0); }
QString num0(std::optional<double> value) { return indian(value.value_or(0), 0); }
QString inr(const Json& value) { return inr(amountOf(value)); }
QString inr0(const Json& value) { return inr0(amountOf(value)); }
QString num0(const Json& value) { return num0(amountOf(value)); }

QString inr(double value) { return inr(std::optional<double>(value)); }
QString inr0(double value) { return inr0(std::optional<double>(value)); }
QString num0(double value) { return num0(std::optional<double>(value)); }

qint64 toI(const Json& value)
{
    constexpr qint64 lo = std::numeric_limits<qint64>::min();
    constexpr qint64 hi = std::numeric_limits<qint64>::max();
    // An unsigned value above the signed range would wrap to a negative number if read directly,
    // so it is compared first.
    if (value.is_number_integer())
        return value.is_number_unsigned() && value.get<quint64>() > quint64(hi) ? hi : value.get<qint64>();
    if (value.is_number()) {
        const double d = std::trunc(value.get<double>());
        if (std::isnan(d))
            return 0;
        if (d <= -9223372036854775808.0)
            return lo;
        // The bound is 2^63, which a double holds exactly, unlike the largest qint64. Converting a
        // double at or above it would be undefined.
        if (d >= 9223372036854775808.0)
            return hi;
        return qint64(d);
    }
    const QString t = textForReading(value).trimmed();
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    if (!integer.match(t).hasMatch())
        return 0;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (ok)
        return v;
    // The text is known to be all digits with an optional sign, so a failed conversion means
    // overflow and the sign picks the limit. "12.7" never gets here and reads as 0.
    return t.startsWith(QLatin1Char('-')) ? lo : hi;
}

double toD(const Json& value)
{
    if (value.is_number()) {
        const double d = value.get<double>();
        return std::isfinite(d) ? d : 0;
    }
    const QString t = textForReading(value).trimmed();
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!number.match(t).hasMatch())
        return 0;
    const double d = t.toDouble();
    return std::isfinite(d) ? d : 0;
}
