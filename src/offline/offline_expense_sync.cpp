#include "offline/offline_expense_sync.h"

#include "core/prefs_store.h"
#include "offline/money_journal.h"
#include "offline/money_lists.h"
#include "offline/offline_log.h"
#include "offline/offline_sales_sync.h"
#include "offline/offline_vault.h"
#include "server/res_expense_post.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <deque>

namespace {

struct ExpenseUploadState {
    bool busy = false;
    QHash<QString, int> refused;  // offline id -> refusals in this process
    QSet<QString> onItsWay;       // posted by this process, not answered yet
};

ExpenseUploadState& expenseUpload()
{
    static ExpenseUploadState s;
    return s;
}

struct ExpenseUploadGuard {
    ExpenseUploadGuard() { expenseUpload().busy = true; }
    ~ExpenseUploadGuard() { expenseUpload().busy = false; }
};

QString expenseIdOf(const Json& entry) { return json::textOf(json::member(entry, "offline_id")); }

}  // namespace

bool isExpenseUploadRunning() { return expenseUpload().busy; }

int expensequeue::refusals(const QString& offlineId) { return expenseUpload().refused.value(offlineId); }

void expensequeue::resetForTest() { expenseUpload() = ExpenseUploadState{}; }

expensequeue::Appended expensequeue::append(PrefsStore& store, const Json& entry)
{
    Appended a;
    const QString key = QString::fromLatin1(kKey);
    Json list = moneylists::read(store, key, &a.setAside);
    const QString id = expenseIdOf(entry);
    auto same =
        std::find_if(list.begin(), list.end(), [&](const Json& e) { return !id.isEmpty() && expenseIdOf(e) == id; });
    if (same != list.end())
        *same = entry;
    else
        list.push_back(entry);
    a.written = moneylists::write(store, key, list);
    return a;
}

void expensequeue::beginInFlight(PrefsStore& store, const Json& entry)
{
    expenseUpload().onItsWay.insert(expenseIdOf(entry));
    OfflineSalesSync::beginInFlight(store, entry, kInFlightKey);
}

void expensequeue::endInFlight(PrefsStore& store, const QString& offlineId)
{
    OfflineSalesSync::endInFlight(store, offlineId, kInFlightKey);
    expenseUpload().onItsWay.remove(offlineId);
}

int expensequeue::recoverInFlight(PrefsStore& store)
{
    const QString flightKey = QString::fromLatin1(kInFlightKey);
    const Json inFlight = moneylists::read(store, flightKey);
    if (inFlight.empty())
        return 0;
    // Queued and out of flight in one write, the queue's text made once.
    PrefsStore::Batch batch(store);
    const QString key = QString::fromLatin1(kKey);
    Json queue = moneylists::read(store, key);
    Json kept = Json::array();
    int n = 0;
    for (const Json& entry : inFlight) {
        const QString id = expenseIdOf(entry);
        if (expenseUpload().onItsWay.contains(id)) {
            kept.push_back(entry);
            continue;
        }
        auto same = std::find_if(queue.begin(), queue.end(),
                                 [&](const Json& e) { return !id.isEmpty() && expenseIdOf(e) == id; });
        if (same != queue.end())
            *same = entry;
        else
            queue.push_back(entry);
        ++n;
    }
    if (n == 0)
        return 0;
    moneylists::write(store, key, queue);
    moneylists::write(store, flightKey, kept);
    if (!batch.commit())
        qCWarning(lcOffline) << "expenses left in flight are queued in memory; the settings file was not written "
                                "(the next write tries again)";
    qCInfo(lcOffline) << n << "expense(s) left unanswered by a stopped till were queued";
    return n;
}

QCoro::Task<> syncOfflinePosExpenses(ApiService)
{
    // The history's refresh and the 30 s upload both start this: one upload at a time.
    if (expenseUpload().busy)
        co_return;
    const ExpenseUploadGuard guard;
    auto& store = PrefsStore::instance();
    const QString key = QString::fromLatin1(expensequeue::kKey);
    expensequeue::recoverInFlight(store);
    const Json queue = moneylists::read(store, key);
    if (queue.empty())
        co_return;

    Json eligible = Json::array();
    for (const Json& entry : queue)
        if (expenseUpload().refused.value(expenseIdOf(entry)) < expensequeue::kGiveUpAfter)
            eligible.push_back(entry);
    if (eligible.empty())
        co_return;

    QSet<QString> synced;
    std::deque<Json> requests{eligible};
    while (!requests.empty()) {
        const Json batch = std::move(requests.front());
        requests.pop_front();
        const ServerAnswer answer = co_await uploadResExpenses(batch);
        if (answer.kind == ServerAnswer::NotReached || answer.sessionExpired()) {
            qCInfo(lcOffline) << "expense upload stopped:" << answer.message;
            break;
        }
        if (answer.kind == ServerAnswer::Refused) {
            if (batch.size() > 1) {
                // One refused entry must not hold back the others: each goes again alone.
                for (auto it = batch.rbegin(); it != batch.rend(); ++it)
                    requests.push_front(Json::array({*it}));
                continue;
            }
            const QString id = expenseIdOf(batch[0]);
            // Kept as refused, out of the queue: never sent again, shown to the cashier.
            if (MoneyJournal::put(QString::fromLatin1(MoneyJournal::kResExpense), id, MoneyJournal::State::Refused,
                                  batch[0], answer.message)) {
                qCWarning(lcOffline) << "queued expense" << id
                                     << "refused by the server; kept as refused, not sent again:" << answer.message;
                synced.insert(id);  // leaves the queue
                continue;
            }
            const int times = ++expenseUpload().refused[id];
            qCInfo(lcOffline) << "queued expense" << id << "refused by the server (" << times
                              << "times):" << answer.message;
            continue;
        }
        const Json& ids = json::member(answer.reply, "synced_ids");
        if (ids.is_array())
            for (const Json& id : ids)
                synced.insert(json::textOf(id));
    }
    if (synced.isEmpty())
        co_return;

    // Read again: entries queued while the requests ran are kept.
    Json kept = Json::array();
    for (const Json& entry : moneylists::read(store, key)) {
        const QString id = expenseIdOf(entry);
        if (synced.contains(id))
            expenseUpload().refused.remove(id);
        else
            kept.push_back(entry);
    }
    QFuture<bool> written;
    {
        PrefsStore::Batch batch(store);
        store.setString(key, json::toQ(json::dump(kept)));
        written = batch.commitInBackground();
    }
    co_await written;
    co_await OfflineVault::flush();
}
