#pragma once
#include "core/json.h"
#include "offline/stored_keys.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class PrefsStore;

// A stored list or map: the value itself, or its JSON text (as some writers
// and the offline vault leave it); nothing when `key` is missing or its text
// does not parse.
std::optional<Json> storedJson(const PrefsStore& store, const char* key);

// The order screen's cached master data, as the loader writes it and the
// checkouts read it back when the server is not reached.
namespace mastercache {
inline constexpr const char* kProducts = "cache_products";
inline constexpr const char* kTables = "cache_tables";
inline constexpr const char* kCustomers = "cache_customers";
inline constexpr const char* kTax = "cache_tax";
inline constexpr const char* kBusiness = "cache_business";
// Keeps a map the server sent (the tax rates, the shop's details) under `key`
// as JSON text, as the loader does, so a later bill offline uses it. Nothing
// for a value that is not a map or is stored already.
void keep(const char* key, const Json& map);
// The tax rates and the shop's details the loader took from the server, kept
// in one write; a null one is left as it was.
void keepTaxAndBusiness(const Json& tax, const Json& business);
// The text kept under `key`; nothing when missing or not text.
std::optional<QString> text(const char* key);
// The map kept under `key` as JSON text; null when missing, damaged or not a map.
Json map(const char* key);
// The shop's details as last kept (`cache_business`): nothing when missing or
// not a map.
std::optional<Json> business();
}  // namespace mastercache

// The stored list of unpaid bills (`pending_payment_sales`, newest first),
// written by the order screen and the table board alike.
namespace pendingstore {
inline constexpr const char* kKey = storedkeys::kPendingPayments;
// The stored array (empty when missing). A value that is not an array is
// set aside as "pending_payment_sales_damaged_<epoch ms>" (kept). A bill the
// money journal holds as settled (the same key, table and total, and the same
// sale when it has one) is never read again: a repaired or merged settings
// file that brings it back loses it at once.
Json read(PrefsStore& store, QString* setAside = nullptr);
// Reads, changes and writes the stored list in one step; false when the
// file was not reached.
bool update(PrefsStore& store, const std::function<void(Json&)>& change);
// The same on the application's store.
bool update(const std::function<void(Json&)>& change);
// What tells bills apart: the invoice, else its time, table and total.
QString keyOf(const Json& entry);
// The bills of `keys` leave the list settled: the journal's records that
// they are settled and the list without them land in one transaction (the
// caller's batch, when one is open: with the sale's or the debit's record
// ended); false when the file was not reached.
bool settle(PrefsStore& store, const QSet<QString>& keys);
// The journal's record that the bill of `key` is being settled by `sale`,
// written before the sale's request leaves: a till stopped while it is on its
// way, whatever its settings file says after, finds the bill settling and
// never shows it as pending again (recoverSettling). False when not written:
// the sale is then not sent.
QCoro::Task<bool> recordSettling(PrefsStore& store, QString key, Json sale);
// The settlement did not happen (refused, not recorded): the bill is pending again.
QCoro::Task<bool> dropSettling(PrefsStore& store, QString key);
// At a start, before any screen: every bill a stopped till left settling has
// its sale queued with its id (the journal keeps an id it holds already as it
// is) and becomes settled; answers how many. One whose sale cannot be queued
// stays settling for the next start.
int recoverSettling();
}  // namespace pendingstore
