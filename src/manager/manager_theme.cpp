#include "manager/manager_theme.h"

#include "core/colour.h"
#include "look/floating_messages.h"
#include "look/theme.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

using colour::argb;
using colour::withOpacity;

Mgr Mgr::of(const QWidget*) { return Mgr(theme::isDark()); }

#define MGR_COLOUR(name, darkValue, lightValue) \
    QColor Mgr::name() const { return dark ? (darkValue) : (lightValue); }

MGR_COLOUR(bg, argb(0xFF0B1120), argb(0xFFF4F6FB))
MGR_COLOUR(card, argb(0xFF111827), argb(0xFFFFFFFF))
MGR_COLOUR(ink, argb(0xFFF1F5F9), argb(0xFF0F172A))
MGR_COLOUR(muted, argb(0xFF94A3B8), argb(0xFF64748B))
MGR_COLOUR(line, argb(0xFF1F2937), argb(0xFFE6E9F0))
MGR_COLOUR(fieldLine, argb(0xFF3D4A5E), argb(0xFFD6D9E3))
MGR_COLOUR(neutralSoft, argb(0xFF172033), argb(0xFFF1F4F9))
MGR_COLOUR(accent, argb(0xFF34D399), argb(0xFF10B981))
MGR_COLOUR(green, argb(0xFF34D399), argb(0xFF059669))
MGR_COLOUR(red, argb(0xFFF87171), argb(0xFFDC2626))
MGR_COLOUR(amber, argb(0xFFFBBF24), argb(0xFFD97706))
MGR_COLOUR(rose, argb(0xFFFB7185), argb(0xFFE11D48))
MGR_COLOUR(violet, argb(0xFFA78BFA), argb(0xFF7C3AED))
MGR_COLOUR(tealInk, argb(0xFF5EEAD4), argb(0xFF047857))
MGR_COLOUR(redInk, argb(0xFFFCA5A5), argb(0xFFB91C1C))
MGR_COLOUR(amberInk, argb(0xFFFCD34D), argb(0xFFB45309))
MGR_COLOUR(blueInk, argb(0xFF93B4FF), argb(0xFF1D4ED8))
MGR_COLOUR(brandSoft, withOpacity(0xFF2DD4BF, 0.12), withOpacity(0xFF0D9488, 0.10))
MGR_COLOUR(gSoft, withOpacity(0xFF34D399, 0.14), withOpacity(0xFF10B981, 0.12))
MGR_COLOUR(greenSoft, withOpacity(0xFF059669, 0.16), argb(0xFFECFDF5))
MGR_COLOUR(redSoft, withOpacity(0xFFDC2626, 0.16), argb(0xFFFEF2F2))
MGR_COLOUR(amberSoft, withOpacity(0xFFD97706, 0.16), argb(0xFFFFF7E6))
MGR_COLOUR(blueSoft, withOpacity(0xFF2563EB, 0.16), argb(0xFFEFF4FF))
MGR_COLOUR(orangeSoft, withOpacity(0xFFEA580C, 0.12), argb(0xFFFFF4EC))

#undef MGR_COLOUR

LinearGradient Mgr::gGradient() const
{
    return dark ? LinearGradient::diagonal({argb(0xFF34D399), argb(0xFF10B981)})
                : LinearGradient::diagonal({argb(0xFF10B981), argb(0xFF059669)});
}

QList<BoxShadow> Mgr::shadow() const
{
    if (dark)
        return {{withOpacity(0xFF000000, 0.30), {0, 1}, 2, 0}, {withOpacity(0xFF000000, 0.45), {0, 10}, 30, -12}};
    return {{withOpacity(0xFF0F172A, 0.04), {0, 1}, 2, 0}, {withOpacity(0xFF0F172A, 0.12), {0, 8}, 24, -12}};
}

LinearGradient Mgr::brandGradient() { return LinearGradient::diagonal({argb(kBrandTeal), argb(kBrandGreen)}); }

// ---------------------------------------------------------------------------

namespace {

QString grouped(QString digits)
{
    if (digits.size() <= 3)
        return digits;
    QString head = digits.left(digits.size() - 3);
    const QString tail = digits.right(3);
    QStringList groups;
    while (head.size() > 2) {
        groups.prepend(head.right(2));
        head.chop(2);
    }
    if (!head.isEmpty())
        groups.prepend(head);
    return groups.join(QLatin1Char(',')) + QLatin1Char(',') + tail;
}

// "#,##,##0" (fractionDigits 0) or "#,##,##0.00" (2) for "en_IN".
QString indian(double value, int fractionDigits)
{
    if (!std::isfinite(value))
        value = 0;
    const bool negative = std::signbit(value);
    const double a = std::fabs(value);
    double whole = std::floor(a);
    const double scale = fractionDigits == 2 ? 100.0 : 1.0;
    double frac = std::round((a - whole) * scale);  // std::round: halves away from zero
    if (frac >= scale) {
        whole += 1;
        frac = 0;
    }
    QString out = negative ? QStringLiteral("-") : QString();
    out += grouped(QString::number(whole, 'f', 0));
    if (fractionDigits == 2)
        out += QLatin1Char('.') + QString::number(qint64(frac)).rightJustified(2, QLatin1Char('0'));
    return out;
}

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

} // namespace

QString inr(std::optional<double> value) { return QStringLiteral("\u20B9") + indian(value.value_or(0), 2); }
QString inr0(std::optional<double> value) { return QStringLiteral("\u20B9") + indian(value.value_or(0), 0); }
QString num0(std::optional<double> value) { return indian(value.value_or(0), 0); }
QString inr(const Json& value) { return inr(amountOf(value)); }
QString inr0(const Json& value) { return inr0(amountOf(value)); }
QString num0(const Json& value) { return num0(amountOf(value)); }

qint64 toI(const Json& value)
{
    constexpr qint64 lo = std::numeric_limits<qint64>::min();
    constexpr qint64 hi = std::numeric_limits<qint64>::max();
    if (value.is_number_integer())
        return value.is_number_unsigned() && value.get<quint64>() > quint64(hi) ? hi : value.get<qint64>();
    if (value.is_number()) {
        const double d = std::trunc(value.get<double>());
        if (std::isnan(d))
            return 0;
        if (d <= -9223372036854775808.0)
            return lo;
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

void mgrToast(const QWidget* context, const QString& message, bool error)
{
    FloatingMessage m;
    m.text = message;
    m.background = error ? Mgr::of(context).red() : argb(Mgr::kSuccess);
    m.textColor = Qt::white;
    m.bold = true;
    m.durationMs = 4000;
    FloatingMessages::hideCurrent(context);
    FloatingMessages::show(context, m);
}
