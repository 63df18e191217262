#include "retail/home/home_look.h"

#include "core/colour.h"
#include "retail/home/retail_day_stats.h"

#include <QLocale>

namespace homelook {

QColor text(bool dark) { return dark ? QColor(Qt::white) : colour::withOpacity(0xFF000000, 0.87); }

QColor subdued(bool dark)
{
    return dark ? colour::withOpacity(0xFFFFFFFF, 0.54) : colour::withOpacity(0xFF000000, 0.54);
}

QColor fill(bool dark) { return dark ? colour::withOpacity(0xFFFFFFFF, 0.03) : colour::withOpacity(0xFF000000, 0.03); }

QString saleTime(const Json& text)
{
    if (text.is_null())
        return QString();
    const QString t = json::textOf(text);
    if (const auto at = RetailDayStats::parseSaleTime(t))
        return QLocale(QLocale::English).toString(*at, QStringLiteral("hh:mm AP"));
    // The hours and minutes of an ISO text; a shorter text shows as it is.
    if (t.size() >= 16)
        return t.mid(11, 5);
    return t.trimmed();
}

}  // namespace homelook
