#pragma once
#include "core/json.h"
#include "offline/stored_keys.h"
#include "server/api_service.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class PrefsStore;

// Uploads the queued restaurant sales (ResQueue) in batches of 10 and
// removes what the server confirmed in `synced_ids`. A batch that does not
// reach the server (time-out, 5xx) or meets a 401 ends the run. A refused
// batch goes again entry by entry, so one bad sale never holds back the
// others; a sale refused alone leaves the queue for the money journal as
// refused (never sent again; MoneyJournal::takeRefusalsToShow tells the
// cashier). When the journal cannot be written it stays queued, and after
// five refusals in this process waits for the next start.
// Unconfirmed sales stay queued and go again next time. Sales queued during a
// run wait for the next one.
class OfflineSalesSync {
public:
    static constexpr int kBatchSize = 10;
    static constexpr int kGiveUpAfter = 5;

    // The table names of the confirmed sales; nothing (and nothing sent) when
    // a run is already going on. `refusals`, when given, gets the server's
    // message for each sale it refused in this run.
    static QCoro::Task<std::optional<QSet<QString>>> run(ApiService api, QStringList* refusals = nullptr);
    static bool isRunning();

    // A list kept as JSON text (the queued customers, the pending bills): decoded;
    // empty when missing, broken or not a list.
    static Json _read(const PrefsStore& store, const QString& key);
    // Writes `list` back as JSON text, or removes the key when it is empty.
    static void _writeBack(PrefsStore& store, const QString& key, const Json& list);
    static void resetForTest();

    // The sales being posted right now ("res_sales_in_flight"), kept by the
    // outbox: written before the post, removed once the server answered or the
    // sale was queued. What a killed till left there is queued when the next
    // shop session starts (Outbox::recoverRestaurantInFlight).
    static constexpr const char* kInFlightKey = storedkeys::kSalesInFlight;
    // The sales on their way as stored (null when none), read in place.
    static const Json& storedInFlight();
    // How many entries the stored list under `key` holds (as `_read` reads it).
    static int storedCount(const QString& key);
    // `key` names the list (the retail outbox keeps its own).
    static void beginInFlight(PrefsStore& store, const Json& sale, const char* key = kInFlightKey);
    static void endInFlight(PrefsStore& store, const QString& offlineId, const char* key = kInFlightKey);
};

// After a screen replayed the queued customers: drops from `offline_customers`
// those it sent that are not among the remaining ones, matching by mobile,
// else name. Writes the rest back (or removes the key) and flushes the vault.
QCoro::Task<> writeBackCustomerQueue(PrefsStore& store, Json sent, Json remaining);
