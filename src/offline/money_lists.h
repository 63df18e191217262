#pragma once
#include "core/json.h"

#include <QString>
#include <optional>

class PrefsStore;

// The restaurant's lists of money in the preference store: the queues
// earlier versions kept there (`offline_sales`, `offline_expenses`, JSON
// text, moved into the offline database by ResQueue, whose rows are checked
// by damageOf as well) and the in-flight lists
// (`res_sales_in_flight`, `res_expenses_in_flight`,
// `res_account_entries_in_flight`, JSON arrays). Whatever sends, queues or
// recovers their rows reads them here.
namespace moneylists {

// Why this till could not have written `row` into the list `key`; empty
// when it could, and for the rows of any other key. Every field the server
// books is checked: an object with an offline id that is text; a sale with
// lines (objects whose price and quantity, when given, are numbers or the
// text of one, the price from 0 to money::kMaxBillable, the quantity from 0
// to a million, and whose name is text), a total from 0 to money::kMaxBillable, paid, discount and taxes
// numbers in that range when given, table, invoice, method and staff text
// when given, a customer id none or a whole number; an expense or account
// entry with such an amount and its texts text; an account entry with a
// customer id.
QString damageOf(const QString& key, const Json& row);

// The list under `key` as this till wrote it (empty when missing). Rows it
// could not have written are set aside out of the settings file (the money
// journal, under "<key>_damaged_<epoch ms>") with a log line, and the list is
// written back without them, so they are never sent nor sent again and cost
// nothing at the next start; a value that is not a list is set aside whole;
// `setAside`, when given, then gets the label it went under.
Json read(PrefsStore& store, const QString& key, std::optional<QString>* setAside = nullptr);

// Writes `list` back as the key keeps it (a queue as JSON text, an in-flight
// list as an array); removes the key when the list is empty. False when the
// file was not reached.
bool write(PrefsStore& store, const QString& key, const Json& list);

// Keeps `value` set aside from `key` (MoneyJournal::setAside) and answers its label.
QString setAside(PrefsStore& store, const QString& key, const Json& value, const QString& why);

}  // namespace moneylists
