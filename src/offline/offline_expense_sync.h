#pragma once
#include "core/json.h"
#include "server/api_service.h"

#include <QCoro/QCoroTask>
#include <optional>

class PrefsStore;

// Uploads the `offline_expenses` queue: the whole queue in one request, and
// when the server refuses it, each entry again alone, so one refused entry
// never holds back the others. An entry leaves the queue only when an
// accepted reply names its offline_id in `synced_ids` (the queue is read
// again first, so entries added meanwhile stay). A reply that does not reach
// the server (time-out, no connection, 5xx) or a 401 ends the run and keeps
// the rest queued. An entry refused alone leaves the queue for the money
// journal as refused (never sent again; MoneyJournal::takeRefusalsToShow
// tells the cashier); when the journal cannot be written it stays queued,
// and one refused five times in this process waits for the next start. One upload runs at a time: a call
// while one is on its way returns at once and sends nothing.
QCoro::Task<> syncOfflinePosExpenses(ApiService api);
bool isExpenseUploadRunning();

namespace expensequeue {
constexpr const char* kKey = "offline_expenses";
constexpr int kGiveUpAfter = 5;

// Appends one entry to the queue and writes it at once. The same entry
// queued again (same offline_id, a retry after a failed write) stays one
// entry. A stored value that cannot be read as a list is set aside in the
// money journal as "offline_expenses_damaged_<epoch ms>" and the queue starts afresh.
struct Appended {
    bool written = false;  // the store's file was reached
    std::optional<QString> setAside;
};
Appended append(PrefsStore& store, const Json& entry);

// The entry being posted right now ("res_expenses_in_flight"): written before
// the post, removed once the server answered or the entry was queued. What a
// stopped till left there is queued (same offline_id) by the next upload;
// entries on their way in this process are left alone.
constexpr const char* kInFlightKey = "res_expenses_in_flight";
void beginInFlight(PrefsStore& store, const Json& entry);
void endInFlight(PrefsStore& store, const QString& offlineId);
int recoverInFlight(PrefsStore& store);

// Times an entry was refused in this process (tests).
int refusals(const QString& offlineId);
void resetForTest();
}  // namespace expensequeue
