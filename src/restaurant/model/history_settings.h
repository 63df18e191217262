#pragma once
#include "core/json.h"

#include <QString>
#include <optional>

// What the sales history keeps in the preference store for a start without
// the server: the day's bills and totals as the server last sent them, with
// the day and the account they belong to, and the server's expenses.
class HistorySettings {
public:
    static constexpr const char* kSales = "cache_res_sales_history";
    static constexpr const char* kAggregates = "cache_res_sales_aggregates";
    static constexpr const char* kDay = "cache_res_sales_day";
    static constexpr const char* kAccount = "cache_res_sales_account";
    static constexpr const char* kExpenses = "cache_res_expenses";

    // The account and the day ("yyyy-MM-dd") the bills were kept for; nothing
    // when missing or not text.
    static std::optional<QString> salesAccount();
    static std::optional<QString> salesDay();
    // The bills' JSON text as kept; nothing when missing or not text.
    static std::optional<QString> salesText();
    // The totals: an empty map when missing, damaged or not a map.
    static Json aggregates();
    // Keeps the four in one write; false when the file was not reached.
    static bool keepSales(const QString& salesText, const QString& aggregatesText, const QString& day,
                          const QString& account);
    // Forgets the four (sign-out), in one write.
    static void forgetSales();

    // The server's expenses as kept: an empty list when missing, damaged or not a list.
    static Json expenses();
    static void keepExpenses(const Json& list);
};
