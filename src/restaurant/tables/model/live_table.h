#pragma once
#include "core/json.h"

#include <QDateTime>
#include <QString>
#include <optional>

// A table or special order of GET /res/live-tables, kept as the server's map
// (the board copies it to change a value and stores it back as it is). These
// are its lenient readers: a missing or malformed value takes its default and
// never stops the board.
class LiveTable {
public:
    // The lines of a `cart` value: a list as it is; a map's `items`; JSON
    // text of either; no lines for anything else.
    static Json _parseCartList(const Json& cart);
    // The same lines without copying a list or a map's items (text is decoded into `scratch`).
    static const Json& linesOf(const Json& cart, Json& scratch);
    // A booked or kitchen time: an ISO 8601 date or date-time (local unless
    // zoned), else "h:mm AM/PM" (or "H:mm" with any other word) today; hours
    // and minutes past their range carry over as a calendar would.
    static std::optional<QDateTime> _parseTimeOfDayToday(const QString& text);
    // "S_" or "D_" and the text of `id`, else of `name`.
    static QString orderKey(const Json& record, bool special);
    // The record's name as text ("" when missing).
    static QString nameOf(const Json& record);
    // Sum of price × qty over lines (price 0, qty 1 when missing).
    static double cartSum(const Json& lines);
    // `total` as a decimal, 0 when missing or unreadable.
    static double totalOf(const Json& record);
    // The booked-time text: the first present of created_at, order_time, time, date.
    static QString bookedText(const Json& record);
    // Whether some kitchen line (no "(NK)" in its SKU) has a sent quantity of 1 or more.
    static bool kotSent(const Json& lines);
    // "7:05 PM": hour modulo 12 (0 as 12), two-digit minutes, AM before noon.
    static QString _formatClockTime(const QDateTime& t);
    // A copy of the record freed: empty cart, "available", total 0.0.
    static Json freed(const Json& record);
};
