#include "retail/home/retail_insights_format.h"

#include "core/money.h"
#include "platform/clock.h"

#include <charconv>
#include <cmath>
#include <string>

namespace insights {

namespace {
    int clock12(int h) { return h % 12 == 0 ? 12 : h % 12; }
}  // namespace

QString _money(double x)
{
    if (!std::isfinite(x))
        x = 0;
    // The sign is the value's, even when it rounds to ₹0 (-0.4 -> "-₹0").
    return (x < 0 ? QStringLiteral("-") : QString()) +
        money::rupees(std::fabs(x), money::Places::Whole, money::Grouping::Indian);
}

QString _num(double x)
{
    if (!std::isfinite(x))
        return QStringLiteral("0");
    char buf[512];
    if (x == std::floor(x)) {
        // Whole: digits only ("-0" never shows); no cast, so huge values stay exact.
        auto r = std::to_chars(buf, buf + sizeof buf, x == 0 ? 0.0 : x, std::chars_format::fixed, 0);
        return QString::fromLatin1(buf, int(r.ptr - buf));
    }
    // Not whole: exactly one decimal, even when it rounds to one (2.96 gives
    // "3.0"). The exact binary value to many places, then halves up at one
    // decimal on the magnitude; the sign stays (-0.04 gives "-0.0").
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::fixed, 60);
    std::string s(buf, r.ptr);
    const auto dot = s.find('.');
    std::string digits = s.substr(0, dot) + s.substr(dot + 1, 1);
    if (s[dot + 2] >= '5') {
        int i = int(digits.size()) - 1;
        while (i >= 0 && digits[size_t(i)] == '9')
            digits[size_t(i--)] = '0';
        if (i < 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[size_t(i)];
    }
    const QString out =
        QString::fromStdString(digits.substr(0, digits.size() - 1) + "." + digits.substr(digits.size() - 1));
    return (x < 0 ? QStringLiteral("-") : QString()) + out;
}

QString _hourLabel(int h)
{
    const QString suffix = (h + 1 < 12 || h == 23) ? QStringLiteral("AM") : QStringLiteral("PM");
    return QStringLiteral("%1\u2013%2 %3").arg(clock12(h)).arg(clock12(h + 1)).arg(suffix);
}

QString _hourShort(int h)
{
    return QString::number(clock12(h)) + (h <= 11 ? QStringLiteral("a") : QStringLiteral("p"));
}

QString _ago(const QDateTime& t)
{
    const qint64 m = t.msecsTo(Clock::now()) / 60'000;  // cut toward zero
    if (m < 1)
        return QStringLiteral("Just now");
    if (m < 60)
        return QStringLiteral("%1 min ago").arg(m);
    return QStringLiteral("%1 hr %2 min ago").arg(m / 60).arg(m % 60);
}

QString timeOfDay(const QDateTime& t)
{
    const QTime tm = t.time();
    return QStringLiteral("%1:%2 %3")
        .arg(clock12(tm.hour()))
        .arg(tm.minute(), 2, 10, QLatin1Char('0'))
        .arg(tm.hour() >= 12 ? QStringLiteral("PM") : QStringLiteral("AM"));
}

int percent(double share)
{
    if (!std::isfinite(share))
        return 0;
    return int(money::roundHalfAway(share * 100.0, 0));
}

}  // namespace insights
