#pragma once
#include "core/json.h"
#include "server/api_service.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <optional>

class PrefsStore;

// Uploads the queued restaurant sales (`offline_sales`) in batches of 10 and
// removes what the server confirmed in `synced_ids`. A batch that is not
// answered with status true ends the run; unconfirmed sales stay queued and go
// again next time. Sales queued during a run wait for the next one.
class OfflineSalesSync {
public:
    static constexpr int kBatchSize = 10;
    static constexpr const char* kKey = "offline_sales";

    // The table names of the confirmed sales; nothing (and nothing sent) when
    // a run is already going on.
    static QCoro::Task<std::optional<QSet<QString>>> run(ApiService api);
    static bool isRunning();

    // A queue key's list: its JSON text decoded; empty when missing, broken or not a list.
    static Json _read(const PrefsStore& store, const QString& key);
    // Writes `list` back as JSON text, or removes the key when it is empty.
    static void _writeBack(PrefsStore& store, const QString& key, const Json& list);
    static void resetForTest();
};

// After a screen replayed the queued customers: drops from `offline_customers`
// those it sent that are not among the remaining ones, matching by mobile,
// else name. Writes the rest back (or removes the key) and flushes the vault.
QCoro::Task<> writeBackCustomerQueue(PrefsStore& store, Json sent, Json remaining);
