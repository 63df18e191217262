#pragma once
#include "core/json.h"
#include "core/prefs_store.h"
#include "offline/stored_keys.h"
#include "server/api_service.h"

#include <QCoro/QCoroTask>
#include <optional>

// Uploads the queued expenses (ResQueue): the whole queue in one request, and
// when the server refuses it, each entry again alone, so one refused entry
// never holds back the others. An entry leaves the queue only when an
// accepted reply names its offline_id in `synced_ids` (entries added
// meanwhile stay). A reply that does not reach
// the server (time-out, no connection, 5xx) or a 401 ends the run and keeps
// the rest queued. An entry refused alone leaves the queue for the money
// journal as refused (never sent again; MoneyJournal::takeRefusalsToShow
// tells the cashier); when the journal cannot be written it stays queued,
// and one refused five times in this process waits for the next start. One upload runs at a time: a call
// while one is on its way returns at once and sends nothing.
QCoro::Task<> syncOfflinePosExpenses(ApiService api);
bool isExpenseUploadRunning();

namespace expensequeue {
constexpr int kGiveUpAfter = 5;

// The entry being posted right now ("res_expenses_in_flight"): written before
// the post, removed once the server answered or the entry was queued. What a
// stopped till left there is queued (same offline_id; one the journal holds
// already, queued, refused or set aside, stays as it is) by the next upload;
// entries on their way in this process are left alone.
constexpr const char* kInFlightKey = storedkeys::kExpensesInFlight;
void beginInFlight(PrefsStore& store, const Json& entry);
void endInFlight(PrefsStore& store, const QString& offlineId);
int recoverInFlight(PrefsStore& store);
// The same in `batch`'s write (the caller's, with what else it recovers); answers how many were left.
int recoverInFlight(PrefsStore& store, PrefsStore::Batch& batch);

// Times an entry was refused in this process (tests).
int refusals(const QString& offlineId);
void resetForTest();
}  // namespace expensequeue
