#pragma once
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class PrefsStore;
class ResPosScreenState;

// The order screen's own upload of what was made offline: the queued
// customers first, then the queued sales (through OfflineSalesSync). A
// customer that gets its server id has it written into the tickets, the
// queued sales and the pending bills that hold it, before the sales go.
namespace offlineupload {

// One upload unless one is already running (`isSyncingOffline`).
QCoro::Task<> syncOfflineData(ResPosScreenState& s);
// The customer step.
QCoro::Task<> _syncOfflineCustomers(ResPosScreenState& s, PrefsStore& store);

// Gives the server's customer to everything that holds the local customer
// with this mobile (no id): the customer list (its first such entry), the
// tickets' customers, the selected customer, and the entries of
// `offline_sales` and `pending_payment_sales` (stored and in memory) whose
// sale has no customer id and carries this `customer_mobile`. Each stored
// key is read, changed and written in one step.
void patchLocalCustomer(ResPosScreenState& s, PrefsStore& store, const QString& mobile, const Json& serverCustomer);
// Only the stored queues (`offline_sales`, `pending_payment_sales`).
void patchStoredSales(PrefsStore& store, const QString& mobile, const Json& serverCustomer);
// The server's customer (one with an id) with this mobile in a list, or nothing.
std::optional<Json> serverCustomerByMobile(const Json& customers, const QString& mobile);
// The same for one sale payload; true when it changed.
bool patchSale(Json& sale, const QString& mobile, const Json& serverCustomer);

}  // namespace offlineupload
