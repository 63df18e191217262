#pragma once
#include "core/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <optional>

// The retail day's figures, worked out in one pass from today's sales as the
// server lists them, the sales still waiting in the offline queue (only
// counted) and the server's day summary (whose positive figures win).
// Pure: reads its inputs, keeps nothing. Never fails on a record's values:
// missing or unreadable amounts count as 0, and so does every amount of a
// sale whose total the till cannot believe (money::believableText: negative,
// over the bill limit, not a number), as the restaurant history counts it.
struct RetailDayStats {
    // One product's tally.
    struct ProductStat {
        QString name;
        double qty = 0;
        double revenue = 0;
    };

    double totalSales = 0;
    double collected = 0;
    double dueGiven = 0;
    double discount = 0;
    int billCount = 0;
    int pendingCount = 0;
    int lineCount = 0;
    double itemQty = 0;
    int productCount = 0;
    double cashCollection = 0;
    double upiCollection = 0;
    double cardCollection = 0;
    QList<ProductStat> topProducts;   // at most 5, best revenue first
    std::array<double, 24> hourly{};  // sales value per local hour
    std::optional<int> peakHour;
    std::optional<QString> bestCustomerName;
    std::optional<QString> bestCustomerVillage;
    double bestCustomerAmount = 0;
    std::optional<QDateTime> lastSaleAt;  // local time

    // `sales`: the server's list of today's sales; `pending`: the offline
    // rows; `summary`: the day summary map. Non-lists count as empty.
    static RetailDayStats from(const Json& sales, const Json& pending, const Json& summary);

    // collected / totalSales, within 0..1; 0 when there are no sales.
    double collectedShare() const;

    // The number rule: a value's text form read as a decimal number; null,
    // empty, unreadable, "inf" and "nan" give 0.
    static double _d(const Json& value);
    // Whether an amount is one the till can believe (money::believableText; missing counts as 0).
    static bool believable(const Json& amount);
    // The amount by the number rule when believable, else 0.
    static double believableAmount(const Json& value);
    // An ISO-8601 date and time (a space may stand for the "T"; a zone
    // designator is honoured) in local time; nothing when it does not read.
    static std::optional<QDateTime> parseSaleTime(const QString& text);
};
