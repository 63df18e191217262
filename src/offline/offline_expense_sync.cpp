#include "offline/offline_expense_sync.h"

#include "core/prefs_store.h"
#include "offline/offline_log.h"

#include <QSet>

namespace {

bool& inFlight()
{
    static bool busy = false;
    return busy;
}

struct InFlight {
    InFlight() { inFlight() = true; }
    ~InFlight() { inFlight() = false; }
};

}  // namespace

bool isExpenseUploadRunning() { return inFlight(); }

QCoro::Task<> syncOfflinePosExpenses(ApiService api)
{
    // The history's refresh and the 30 s upload both start this: one upload at a time.
    if (inFlight())
        co_return;
    const InFlight guard;
    const QString key = QStringLiteral("offline_expenses");
    const auto text = PrefsStore::instance().getString(key);
    if (!text)
        co_return;
    const auto queue = json::parse(*text);
    if (!queue || !queue->is_array() || queue->empty())
        co_return;

    const Json reply = co_await api.syncOfflineResExpenses(*queue);
    if (json::member(reply, "status") != Json(true))
        co_return;

    QSet<QString> synced;
    const Json& ids = json::member(reply, "synced_ids");
    if (ids.is_array())
        for (const Json& id : ids)
            synced.insert(json::textOf(id));

    // Read again: entries queued while the request ran are kept.
    auto& store = PrefsStore::instance();
    Json current = Json::array();
    if (const auto now = store.getString(key)) {
        const auto parsed = json::parse(*now);
        if (!parsed || !parsed->is_array()) {
            qCWarning(lcOffline) << "expense queue unreadable after upload; left as it is";
            co_return;
        }
        current = *parsed;
    }
    Json kept = Json::array();
    for (const Json& entry : current)
        if (!synced.contains(json::textOf(json::member(entry, "offline_id"))))
            kept.push_back(entry);
    store.setString(key, json::toQ(json::dump(kept)));
}
