#pragma once
#include "core/prefs_store.h"

#include <string>

// The preference store's shelf for the till's records (PrefsStore::RecordShelf):
// the table till_records of the offline database (DatabaseHelper's file, a
// full sync at each commit), one row per key, its value as JSON text. It
// holds the restaurant's ticket store (tickets, unpushed sets and seen
// copies, bill ids), the pending bills and the money on its way (sales,
// expenses, account entries): a write of the store lands all of them in one
// transaction, so a bill's record, its emptied ticket and the end of its bill
// id come back together or not at all, whatever the settings file does (a
// power cut, a restored copy). The shelf is used when the store's file sits in
// the app-support folder beside the database; its reads and writes run on the
// database's thread.
namespace recordshelf {
// Whether the preference key is one of the till's records kept on the shelf.
bool holds(const std::string& key);
PrefsStore::RecordShelf shelf();
// Gives the process's store the shelf; it is read at the store's next open().
void install();
}  // namespace recordshelf
