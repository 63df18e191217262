#pragma once
#include "core/json.h"

#include <QString>
#include <optional>

class PrefsStore;

// The restaurant's lists of money in the preference store: the queues
// (`offline_sales`, `offline_expenses`, JSON text) and the in-flight lists
// (`res_sales_in_flight`, `res_expenses_in_flight`,
// `res_account_entries_in_flight`, JSON arrays). Whatever sends, queues or
// recovers their rows reads them here.
namespace moneylists {

// Why this till could not have written `row` into the list `key`: not an
// object, an offline id that is not text (or is empty), a sale without
// lines, an amount (a sale's `total_amount`, an expense's or an entry's
// `amount`) that is not a number from 0 to money::kMaxBillable. Empty when
// it could have, and for the rows of any other key.
QString damageOf(const QString& key, const Json& row);

// The list under `key` as this till wrote it (empty when missing). Rows it
// could not have written are moved, with a log line, to
// "<key>_damaged_<epoch ms>" and the list is written back without them, so
// they are never sent nor sent again; a value that is not a list is moved
// there whole; `setAside`, when given, then gets the key it went to.
Json read(PrefsStore& store, const QString& key, std::optional<QString>* setAside = nullptr);

// Writes `list` back as the key keeps it (a queue as JSON text, an in-flight
// list as an array); removes the key when the list is empty. False when the
// file was not reached.
bool write(PrefsStore& store, const QString& key, const Json& list);

// Keeps `value` under "<key>_damaged_<epoch ms>" (a fresh key, never over
// another) and answers that key.
QString setAside(PrefsStore& store, const QString& key, const Json& value);

}  // namespace moneylists
