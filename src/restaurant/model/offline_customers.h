#pragma once
#include "core/json.h"
#include "offline/stored_keys.h"

#include <QString>

class PrefsStore;

// The queue of customers created while the server could not take them: a
// JSON array of {name, mobile} stored as text under `offline_customers`,
// oldest first. The table board appends the same record.
namespace offlinecustomers {

constexpr const char* kKey = storedkeys::kOfflineCustomers;
// Where an unreadable queue value is moved so that it is kept, not read.
constexpr const char* kAsideKey = "offline_customers_unreadable";

// The queue; absent counts as empty. A value that is not a JSON array is
// moved aside under kAsideKey (appended to what was moved there before) and
// the queue reads as empty.
Json read(PrefsStore& store);
// Appends one {name, mobile}, texts exactly as typed; false when the key
// could not be written.
bool append(PrefsStore& store, const QString& name, const QString& mobile);
// The same on the application's store.
bool append(const QString& name, const QString& mobile);

}  // namespace offlinecustomers
