#pragma once

// The keys of the records the till keeps in the preference store for a
// restart without the server: the money lists and the restaurant's tickets.
// Their owners (the queues, the pending store, the ticket store) read and
// write them; the vault parks and brings back all of them together.
namespace storedkeys {
// Money lists.
inline constexpr const char* kOfflineSales = "offline_sales";
inline constexpr const char* kOfflineExpenses = "offline_expenses";
inline constexpr const char* kOfflineCustomers = "offline_customers";
inline constexpr const char* kPendingPayments = "pending_payment_sales";
// The restaurant's tickets.
inline constexpr const char* kMasterCarts = "pos_master_carts";
inline constexpr const char* kHeldCarts = "pos_held_carts";
inline constexpr const char* kTableCustomers = "pos_table_customers";
inline constexpr const char* kUnpushedTickets = "pos_unpushed_tickets";
inline constexpr const char* kTicketBillIds = "pos_ticket_bill_ids";
// The restaurant's money on its way to the server.
inline constexpr const char* kSalesInFlight = "res_sales_in_flight";
inline constexpr const char* kExpensesInFlight = "res_expenses_in_flight";
inline constexpr const char* kAccountEntriesInFlight = "res_account_entries_in_flight";
}  // namespace storedkeys
