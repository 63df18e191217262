#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace dates {

// Local ISO-8601 text without zone: "2025-03-07T14:03:05.123".
QString isoLocal(const QDateTime& t);
// "2025-03-07": the year not padded, month and day in two digits.
QString ymd(const QDate& d);
// Reads ISO-8601 text (with or without zone, fraction or time) as local time.
std::optional<QDateTime> parseIso(const QString& text);

}  // namespace dates
