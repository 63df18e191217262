#pragma once

// The preference keys of the restaurant's in-flight money lists. Their senders
// write them (OfflineSalesSync, expensequeue, Outbox); moneylists checks their
// rows. A header of its own so the checks need not include the senders.
namespace moneylistkeys {
inline constexpr const char* kSalesInFlight = "res_sales_in_flight";
inline constexpr const char* kExpensesInFlight = "res_expenses_in_flight";
inline constexpr const char* kAccountEntriesInFlight = "res_account_entries_in_flight";
}  // namespace moneylistkeys
