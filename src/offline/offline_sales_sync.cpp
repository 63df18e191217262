/*
 * Uploads the queued restaurant sales in batches, and edits the in-flight lists and the customer
 * queue in the preference store. A run cuts the eligible queue rows into batches and sends them in
 * turn; after an accepted reply the sales it names leave the queue before the next batch goes. A
 * refused batch is split into single sales, and a sale refused alone goes to the journal or, if
 * that fails, is counted. The running flag and the counts last only as long as the process. The
 * in-flight methods take the list's key, so expenses use them as well.
 */
#include "offline/offline_sales_sync.h"

#include "core/prefs_store.h"
#include "offline/money_lists.h"
#include "offline/offline_log.h"
#include "offline/offline_vault.h"
#include "offline/res_queue.h"
#include "offline/stored_keys.h"
#include "offline/upload_status.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QHash>
#include <algorithm>
#include <deque>

namespace {

struct OfflineSalesSyncState {
    bool running = false;
    QHash<QString, int> rejections;  // offline id -> refusals in this process
};

OfflineSalesSyncState& offlineSalesSyncState()
{
    static OfflineSalesSyncState s;
    return s;
}

// Ends a run on every way out: clears the flag and recounts without waiting.
struct RunGuard {
    ~RunGuard()
    {
        offlineSalesSyncState().running = false;
        uploadstatus::refresh();
    }
};

// Ids here and in `confirmed` both go through json::textOf, so they are compared as text. A reply
// without the list gives an empty set.
QSet<QString> syncedIds(const Json& reply)
{
    QSet<QString> ids;
    const Json& list = json::member(reply, "synced_ids");
    if (list.is_array())
        for (const Json& id : list)
            ids.insert(json::textOf(id));
    return ids;
}

bool confirmed(const Json& entry, const QSet<QString>& ids)
{
    return entry.is_object() && ids.contains(json::textOf(json::member(entry, "offline_id")));
}

// The text a queued customer is matched by: the mobile when there is one, otherwise the name. Two
// entries with the same mobile count as one customer, whatever their names.
QString customerKey(const Json& entry)
{
    if (!entry.is_object())
        return json::textOf(entry);
    const Json& mobile = json::member(entry, "mobile");
    if (!mobile.is_null())
        return json::textOf(mobile);
    return json::textOf(json::member(entry, "name"));
}

}  // namespace

// A missing value, or text that is not a JSON array, reads as an empty list. Unlike
// moneylists::read, this checks no rows and sets nothing aside.
Json OfflineSalesSync::_read(const PrefsStore& store, const QString& key)
{
    const Json& raw = store.value(key);
    if (raw.is_array())
        return raw;
    if (!raw.is_string())
        return Json::array();
    auto list = json::parse(raw.get_ref<const std::string&>());
    return list && list->is_array() ? *list : Json::array();
}

void OfflineSalesSync::_writeBack(PrefsStore& store, const QString& key, const Json& list)
{
    if (list.empty())
        store.remove(key);
    else
        store.setString(key, json::toQ(json::dump(list)));
}

const Json& OfflineSalesSync::storedInFlight()
{
    return PrefsStore::instance().value(QString::fromLatin1(kInFlightKey));
}

int OfflineSalesSync::storedCount(const QString& key) { return int(_read(PrefsStore::instance(), key).size()); }

// Rows already in the list are checked by the read, so damaged ones are set aside before the sale
// is added. The same sale begun twice is stored twice, and one endInFlight takes out both.
void OfflineSalesSync::beginInFlight(PrefsStore& store, const Json& sale, const char* listKey)
{
    const QString key = QString::fromLatin1(listKey);
    Json list = moneylists::read(store, key);
    list.push_back(sale);
    moneylists::write(store, key, list);
}

void OfflineSalesSync::endInFlight(PrefsStore& store, const QString& offlineId, const char* listKey)
{
    const QString key = QString::fromLatin1(listKey);
    if (!store.contains(key))
        return;
    Json kept = Json::array();
    for (const Json& e : moneylists::read(store, key))
        if (json::textOf(json::member(e, "offline_id")) != offlineId)
            kept.push_back(e);
    // When the ended sale was the last row, `kept` is empty and this removes the key.
    moneylists::write(store, key, kept);
}

bool OfflineSalesSync::isRunning() { return offlineSalesSyncState().running; }

void OfflineSalesSync::resetForTest() { offlineSalesSyncState() = OfflineSalesSyncState{}; }

// Answers nullopt when another run is under way, otherwise the table names of the sales booked in
// this run. A run that stops early still answers the tables gathered so far.
QCoro::Task<std::optional<QSet<QString>>> OfflineSalesSync::run(ApiService api, QStringList* refusals)
{
    if (offlineSalesSyncState().running)
        co_return std::nullopt;
    // No co_await lies between the test and this line, so two calls on one thread cannot both get
    // past it. The guard is made only after the test: a call that was turned away must not clear
    // the flag of the run in progress.
    offlineSalesSyncState().running = true;
    const RunGuard guard;
    QSet<QString> tables;

    // Entries the server refused too often wait for the next start; the others go.
    Json eligible = Json::array();
    for (const Json& entry : ResQueue::rows(ResQueue::Sales))
        if (offlineSalesSyncState().rejections.value(json::textOf(json::member(entry, "offline_id"))) < kGiveUpAfter)
            eligible.push_back(entry);

    std::deque<Json> batches;
    // Were the batch size 20, 45 sales would give batches of 20, 20 and 5; the inner bound keeps
    // the last one within the list.
    for (size_t from = 0; from < eligible.size(); from += kBatchSize) {
        Json batch = Json::array();
        for (size_t i = from; i < eligible.size() && i < from + kBatchSize; ++i)
            batch.push_back(eligible[i]);
        batches.push_back(std::move(batch));
    }
    while (!batches.empty()) {
        const Json batch = std::move(batches.front());
        batches.pop_front();
        const ServerAnswer answer = co_await api.uploadOfflineResSales(batch);
        // The batch just tried and those behind it stay queued, since only named sales are
        // removed. The logged number leaves out the batch just tried, which was already popped.
        if (answer.kind == ServerAnswer::NotReached || answer.sessionExpired()) {
            qCInfo(lcOffline) << "sales upload stopped with" << batches.size() << "batches left:" << answer.message;
            break;
        }
        if (answer.kind == ServerAnswer::Refused) {
            // Going in reverse to the front, the single sales keep their order and are sent before
            // the batches still waiting.
            if (batch.size() > 1) {
                // One refused sale must not hold back the others: each goes again alone.
                for (auto it = batch.rbegin(); it != batch.rend(); ++it)
                    batches.push_front(Json::array({*it}));
                continue;
            }
            const QString id = json::textOf(json::member(batch[0], "offline_id"));
            // The caller gets the message whether or not the journal takes the refusal.
            if (refusals)
                refusals->append(answer.message);
            // Kept as refused, out of the queue: never sent again, shown to the cashier.
            QCoro::Task<bool> refusing = ResQueue::refuse(ResQueue::Sales, batch[0], answer.message);
            if (co_await std::move(refusing)) {
                qCWarning(lcOffline) << "queued sale" << id
                                     << "refused by the server; kept as refused, not sent again:" << answer.message;
                continue;
            }
            // The refusal could not be stored, so the sale is still queued. Once its count reaches
            // kGiveUpAfter, later runs in this process pass it over.
            const int times = ++offlineSalesSyncState().rejections[id];
            qCInfo(lcOffline) << "queued sale" << id << "refused by the server (" << times
                              << "times):" << answer.message;
            continue;
        }
        const QSet<QString> ids = syncedIds(answer.reply);
        // An accepted reply that names no sale leaves this batch queued, and the run goes on with
        // the next one.
        if (ids.isEmpty())
            continue;
        // Filled from the batch, not from the reply, so an id the server names that was not in
        // this batch removes nothing.
        QSet<QString> booked;
        for (const Json& entry : batch) {
            if (!confirmed(entry, ids))
                continue;
            const QString id = json::textOf(json::member(entry, "offline_id"));
            booked.insert(id);
            offlineSalesSyncState().rejections.remove(id);
            const Json& table = json::member(entry, "table_name");
            if (!table.is_null())
                tables.insert(json::textOf(table));
        }
        // A sale booked but still queued after a kill goes again with its id, which the back office books once.
        QCoro::Task<bool> removing = ResQueue::remove(ResQueue::Sales, std::move(booked));
        // Awaited inside the loop, so the removal has finished before the next batch is sent.
        co_await std::move(removing);
    }
    co_return tables;
}

// Takes out of the stored queue the customers that were sent and are not in `remaining`. With A
// and B sent, B remaining and C added meanwhile, only A is dropped and B and C stay.
QCoro::Task<> writeBackCustomerQueue(PrefsStore& store, Json sent, Json remaining)
{
    // Collected first because staying wins: a key found in both lists is not dropped.
    QSet<QString> stay;
    if (remaining.is_array())
        for (const Json& e : remaining)
            stay.insert(customerKey(e));
    QSet<QString> drop;
    if (sent.is_array())
        for (const Json& e : sent)
            if (const QString k = customerKey(e); !stay.contains(k))
                drop.insert(k);

    // The queue is read afresh and written back with no co_await in between, so no other step on
    // this thread can add a customer that the write would then lose.
    const QString key = QLatin1String(storedkeys::kOfflineCustomers);
    Json kept = Json::array();
    for (const Json& entry : OfflineSalesSync::_read(store, key))
        if (!drop.contains(customerKey(entry)))
            kept.push_back(entry);
    OfflineSalesSync::_writeBack(store, key, kept);
    co_await OfflineVault::flush();
}
