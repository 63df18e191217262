/*
 * Uploads the queued restaurant expenses, one run at a time, and queues again those a stopped till
 * left unanswered. A run recovers leftover in-flight entries, posts the eligible queue as one
 * request, splits a refused request into single entries, and at its end removes the entries the
 * server named. beginInFlight and endInFlight belong around a single post; the ids noted between
 * them tell recovery which entries still await an answer. Those ids, the busy flag and the refusal
 * counts live in process memory, while the queue and the in-flight list are stored.
 */
#include "offline/offline_expense_sync.h"

#include "core/prefs_store.h"
#include "offline/money_lists.h"
#include "offline/offline_log.h"
#include "offline/offline_sales_sync.h"
#include "offline/res_queue.h"
#include "server/res_expense_post.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <deque>
#include <memory>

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

// Its destructor clears the flag on every way out of the coroutine, early co_return included. A
// flag left set would turn away each later upload.
struct ExpenseUploadGuard {
    ExpenseUploadGuard() { expenseUpload().busy = true; }
    ~ExpenseUploadGuard() { expenseUpload().busy = false; }
};

QString expenseIdOf(const Json& entry) { return json::textOf(json::member(entry, "offline_id")); }

}  // namespace

bool isExpenseUploadRunning() { return expenseUpload().busy; }

// Answers 0 for an id never refused, and for one whose count was dropped after the server took it.
int expensequeue::refusals(const QString& offlineId) { return expenseUpload().refused.value(offlineId); }

void expensequeue::resetForTest() { expenseUpload() = ExpenseUploadState{}; }

void expensequeue::beginInFlight(PrefsStore& store, const Json& entry)
{
    // The id is noted before the entry is stored, and endInFlight forgets it only after the entry
    // is taken out. So while the entry is in the list, recoverInFlight finds its id and leaves it
    // alone.
    expenseUpload().onItsWay.insert(expenseIdOf(entry));
    OfflineSalesSync::beginInFlight(store, entry, kInFlightKey);
}

void expensequeue::endInFlight(PrefsStore& store, const QString& offlineId)
{
    OfflineSalesSync::endInFlight(store, offlineId, kInFlightKey);
    expenseUpload().onItsWay.remove(offlineId);
}

// Answers how many entries were left over, not how many became new queue rows: one that was queued
// before is counted too.
int expensequeue::recoverInFlight(PrefsStore& store, PrefsStore::Batch& batch)
{
    const QString flightKey = QString::fromLatin1(kInFlightKey);
    const Json inFlight = moneylists::read(store, flightKey);
    if (inFlight.empty())
        return 0;
    QList<Json> left;
    Json kept = Json::array();
    for (const Json& entry : inFlight) {
        if (expenseUpload().onItsWay.contains(expenseIdOf(entry)))
            kept.push_back(entry);
        else
            left << entry;
    }
    if (left.isEmpty())
        return 0;
    // Queued and out of flight in one transaction (an id queued before stays one row).
    const int fresh = ResQueue::enqueueNewAlongside(batch, ResQueue::Expenses, left);
    PrefsStore::Alongside told;
    // The key and the entries are captured by value because this may run after the function has
    // returned. The store is captured by reference and must outlive the batch's write.
    told.landed = [&store, flightKey, left](bool ok) {
        if (ok) {
            qCInfo(lcOffline) << left.size() << "expense(s) left unanswered by a stopped till were queued";
            return;
        }
        // Not queued: they stay in flight, in memory as on disk, for the next try.
        Json back = moneylists::read(store, flightKey);
        // The list was read afresh just above, so entries put in flight in the meantime stay next
        // to the ones put back.
        for (const Json& e : left)
            back.push_back(e);
        moneylists::write(store, flightKey, back);
        qCWarning(lcOffline) << "expenses left in flight stay there: the offline database could not be written";
    };
    batch.alongside(std::move(told));
    moneylists::write(store, flightKey, kept);
    Q_UNUSED(fresh);
    return int(left.size());
}

int expensequeue::recoverInFlight(PrefsStore& store)
{
    PrefsStore::Batch batch(store);
    return recoverInFlight(store, batch);
}

QCoro::Task<> syncOfflinePosExpenses(ApiService)
{
    // The history's refresh and the 30 s upload both start this: one upload at a time.
    if (expenseUpload().busy)
        co_return;
    const ExpenseUploadGuard guard;
    auto& store = PrefsStore::instance();
    expensequeue::recoverInFlight(store);
    // Refusals are counted only when the journal could not take them. With a limit of 5, an entry
    // refused 4 times still goes and one refused 5 times is passed over.
    Json eligible = Json::array();
    for (const Json& entry : ResQueue::rows(ResQueue::Expenses))
        if (expenseUpload().refused.value(expenseIdOf(entry)) < expensequeue::kGiveUpAfter)
            eligible.push_back(entry);
    if (eligible.empty())
        co_return;

    QSet<QString> synced;
    // The braces make one element, the whole array, so the first request carries every eligible
    // entry.
    std::deque<Json> requests{eligible};
    while (!requests.empty()) {
        const Json batch = std::move(requests.front());
        requests.pop_front();
        const ServerAnswer answer = co_await uploadResExpenses(batch);
        // Leaves the loop rather than the coroutine, so entries confirmed by earlier requests are
        // still removed below.
        if (answer.kind == ServerAnswer::NotReached || answer.sessionExpired()) {
            qCInfo(lcOffline) << "expense upload stopped:" << answer.message;
            break;
        }
        if (answer.kind == ServerAnswer::Refused) {
            // Pushed to the front in reverse, entries A, B, C go out again as A, B, C. A request
            // of one entry is never split, which ends the splitting.
            if (batch.size() > 1) {
                // One refused entry must not hold back the others: each goes again alone.
                for (auto it = batch.rbegin(); it != batch.rend(); ++it)
                    requests.push_front(Json::array({*it}));
                continue;
            }
            const QString id = expenseIdOf(batch[0]);
            // Kept as refused, out of the queue: never sent again, shown to the cashier.
            QCoro::Task<bool> refusing = ResQueue::refuse(ResQueue::Expenses, batch[0], answer.message);
            if (co_await std::move(refusing)) {
                qCWarning(lcOffline) << "queued expense" << id
                                     << "refused by the server; kept as refused, not sent again:" << answer.message;
                continue;
            }
            // Reached only when the refusal could not be stored. The entry is still queued, and
            // this count is what keeps it from being sent without end.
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
    // Must come before the removal below, which moves the set away.
    for (const QString& id : synced)
        expenseUpload().refused.remove(id);
    QCoro::Task<bool> removing = ResQueue::remove(ResQueue::Expenses, std::move(synced));
    co_await std::move(removing);
}
