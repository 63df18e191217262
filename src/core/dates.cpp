#include "core/dates.h"

#include <QRegularExpression>

namespace dates {

QString isoLocal(const QDateTime& t) { return t.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")); }

QString ymd(const QDate& d)
{
    return QString::number(d.year()) + QLatin1Char('-') + QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0')) +
        QLatin1Char('-') + QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'));
}

std::optional<QDateTime> parseIso(const QString& text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    t.replace(QLatin1Char(' '), QLatin1Char('T'));
    // Qt reads at most milliseconds; cut microseconds and beyond.
    static const QRegularExpression frac(QStringLiteral("(\\.\\d{3})\\d+"));
    t.replace(frac, QStringLiteral("\\1"));
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid()) {
        // A bare date is midnight; a date followed by something unreadable is no time at all.
        if (t.size() != 10)
            return std::nullopt;
        const QDate d = QDate::fromString(t, Qt::ISODate);
        if (!d.isValid())
            return std::nullopt;
        dt = QDateTime(d, QTime(0, 0));
    }
    return dt.toLocalTime();
}

}  // namespace dates
