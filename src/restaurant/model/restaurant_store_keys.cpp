/*
 * Keeps two kinds of settings values: cached master data as JSON text, and the list of unpaid
 * bills, checked against the money journal. Reading the bills is also a clean-up, since one the
 * journal holds as settled is dropped and the shorter list written back. Paying a bill starts with
 * recordSettling, which writes a settling record; settle then takes the bill off the list, or
 * dropSettling erases the record. recoverSettling takes up the records still settling at a start.
 */
#include "restaurant/model/restaurant_store_keys.h"

#include "core/prefs_store.h"
#include "offline/money_journal.h"
#include "offline/money_lists.h"
#include "offline/offline_log.h"
#include "offline/res_queue.h"

#include <QMultiHash>
#include <optional>

std::optional<Json> storedJson(const PrefsStore& store, const char* key)
{
    const QString k = QString::fromLatin1(key);
    if (!store.contains(k))
        return std::nullopt;
    const Json& raw = store.value(k);
    // Text is parsed and any other value is returned as it is. A stored null therefore answers a
    // null Json, not nothing, so a caller has to check the type too.
    if (raw.is_string())
        return json::parse(std::string_view(raw.get_ref<const std::string&>()));
    return raw;
}

namespace mastercache {
void keep(const char* key, const Json& map)
{
    if (!map.is_object())
        return;
    auto& store = PrefsStore::instance();
    // The dumped text is what gets compared, so an unchanged map causes no write; a missing key
    // differs from any text and is written.
    const QString text = json::toQ(json::dump(map));
    if (store.getString(QString::fromLatin1(key)) != text)
        store.setString(QString::fromLatin1(key), text);
}

void keepTaxAndBusiness(const Json& tax, const Json& business)
{
    auto& store = PrefsStore::instance();
    PrefsStore::Batch batch(store);
    // Hides the namespace's keep inside this function. Null is skipped for each value separately,
    // so a missing tax map does not stop the shop's details from being kept.
    const auto keep = [&](const char* k, const Json& v) {
        const QString text = json::toQ(json::dump(v));
        if (!v.is_null() && store.getString(QString::fromLatin1(k)) != text)
            store.setString(QString::fromLatin1(k), text);
    };
    keep(kTax, tax);
    keep(kBusiness, business);
}

std::optional<QString> text(const char* key) { return PrefsStore::instance().getString(QString::fromLatin1(key)); }

Json map(const char* key)
{
    const auto stored = text(key);
    if (!stored)
        return Json();
    Json v = json::parse(*stored).value_or(Json());
    return v.is_object() ? v : Json();
}

std::optional<Json> business()
{
    const auto text = PrefsStore::instance().getString(QString::fromLatin1(kBusiness));
    if (!text)
        return std::nullopt;
    auto parsed = json::parse(*text);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}
}  // namespace mastercache

namespace pendingstore {
namespace {
    QString saleIdOf(const Json& entry)
    {
        return json::textOr(json::member(json::member(entry, "payload"), "offline_id"));
    }

    // The settled bills by their key (several bills may share an invoice number).
    const QMultiHash<QString, Json>& settledByKey()
    {
        // The index lives between calls and is refilled only when the journal's revision moves;
        // `built` starts empty, so the first call fills it. Callers hold a reference to this same
        // object, so a call after a journal change alters what they are looking at.
        static QMultiHash<QString, Json> index;
        static std::optional<quint64> built;
        const quint64 revision = MoneyJournal::settledRevision();
        if (built != revision) {
            index.clear();
            const QHash<QString, Json>& settled = MoneyJournal::settledBills();
            for (auto it = settled.begin(); it != settled.end(); ++it)
                index.insert(keyOf(*it), *it);
            built = revision;
        }
        return index;
    }

    // The same bill as one settled: its key, table and total, and its sale when it has one
    // (a bill of another till with the same invoice number is not it).
    bool settledBill(const Json& entry, const QMultiHash<QString, Json>& settled)
    {
        if (!entry.is_object())
            return false;
        const QString sale = saleIdOf(entry);
        // Equal keys lie next to each other in a QMultiHash, so the walk ends at the first other
        // key. With invoice 12 settled for table T1, a pending 12 for table T2 does not match and
        // stays. An entry without a sale id matches on key, table and total alone.
        for (auto it = settled.constFind(keyOf(entry)); it != settled.constEnd() && it.key() == keyOf(entry); ++it)
            if (json::textOf(json::member(entry, "table")) == json::textOf(json::member(*it, "table")) &&
                json::textOf(json::member(entry, "total")) == json::textOf(json::member(*it, "total")) &&
                (sale.isEmpty() || sale == saleIdOf(*it)))
                return true;
        return false;
    }
}  // namespace

QString keyOf(const Json& entry)
{
    const QString invoice = json::textOr(json::member(entry, "invoice"));
    if (!invoice.isEmpty())
        return invoice;
    // Without an invoice, time 10:05, table T3 and total 240 give "@10:05|T3|240". Bills that
    // agree in all three share one key and are settled together.
    return QStringLiteral("@") + json::textOr(json::member(entry, "time")) + QLatin1Char('|') +
        json::textOr(json::member(entry, "table")) + QLatin1Char('|') + json::textOf(json::member(entry, "total"));
}

Json read(PrefsStore& store, QString* setAside)
{
    std::optional<QString> aside;
    const QString key = QString::fromLatin1(kKey);
    Json list = moneylists::read(store, key, &aside);
    if (aside && setAside)
        *setAside = *aside;
    if (list.empty())
        return list;
    const QMultiHash<QString, Json>& settled = settledByKey();
    if (settled.isEmpty())
        return list;
    Json kept = Json::array();
    for (Json& e : list)
        if (!settledBill(e, settled))
            kept.push_back(std::move(e));
    // Moving entries out leaves `list` at its old length, so the difference is the number dropped:
    // 5 stored and 4 kept logs 1. Without a drop nothing is written.
    if (kept.size() != list.size()) {
        qCWarning(lcOffline) << list.size() - kept.size()
                             << "pending bill(s) settled already came back in the settings file; dropped again";
        store.setString(key, json::toQ(json::dump(kept)));
    }
    return kept;
}

bool update(PrefsStore& store, const std::function<void(Json&)>& change)
{
    // Goes through read(), so `change` never sees a bill already settled and cannot write it back.
    Json list = read(store);
    change(list);
    return store.setString(QString::fromLatin1(kKey), json::toQ(json::dump(list)));
}

bool update(const std::function<void(Json&)>& change) { return update(PrefsStore::instance(), change); }

namespace {
    // The journal's id of a settled bill: its key, and its sale when it has one.
    QString settledIdOf(const Json& entry)
    {
        // Invoice 41 paid by sale s9 gives "41#s9", and "41" without a sale. The suffix keeps
        // apart bills that share an invoice number.
        const QString sale = saleIdOf(entry);
        return sale.isEmpty() ? keyOf(entry) : keyOf(entry) + QLatin1Char('#') + sale;
    }
}  // namespace

namespace {
    // The stored bills of `key`, each with `sale` as its payload when given.
    QList<Json> billsOf(PrefsStore& store, const QString& key, const Json& sale = Json())
    {
        QList<Json> bills;
        for (const Json& e : read(store))
            if (e.is_object() && keyOf(e) == key) {
                // The sale goes into a copy and the stored list stays as it is. With the payload
                // set, settledIdOf includes the sale's id, and recoverSettling later finds in the
                // record the sale it has to queue.
                Json bill = e;
                if (sale.is_object())
                    bill["payload"] = sale;
                bills << bill;
            }
        return bills;
    }
}  // namespace

QCoro::Task<bool> recordSettling(PrefsStore& store, QString key, Json sale)
{
    const QList<Json> bills = billsOf(store, key, sale);
    for (const Json& e : bills) {
        QCoro::Task<bool> writing = MoneyJournal::write(QString::fromLatin1(MoneyJournal::kPendingBill), settledIdOf(e),
                                                        MoneyJournal::State::Settling, e);
        if (!co_await std::move(writing))
            co_return false;
    }
    // No bill under this key means no record was written, so the answer is false although no write
    // failed.
    co_return !bills.isEmpty();
}

QCoro::Task<bool> dropSettling(PrefsStore& store, QString key)
{
    // Starts true, so a key without bills counts as erased.
    bool erased = true;
    for (const Json& e : billsOf(store, key)) {
        QCoro::Task<bool> erasing =
            MoneyJournal::erase(QString::fromLatin1(MoneyJournal::kPendingBill), settledIdOf(e),
                                MoneyJournal::State::Settling);
        // The await stands before `&&` so that every erase runs even after one has failed; the
        // other way round, the first failure would skip the rest.
        erased = co_await std::move(erasing) && erased;
    }
    co_return erased;
}

int recoverSettling()
{
    const auto settling =
        MoneyJournal::tryEntries(MoneyJournal::State::Settling, QString::fromLatin1(MoneyJournal::kPendingBill));
    if (!settling)
        return 0;
    int n = 0;
    for (const MoneyJournal::Entry& e : *settling) {
        const Json& sale = json::member(e.body, "payload");
        if (!sale.is_object() || json::textOr(json::member(sale, "offline_id")).isEmpty())
            continue;
        // Queued first, settled second: a stop between the two leaves the bill settling, to be
        // taken up again. The reverse order could leave a settled bill whose sale was never
        // queued.
        if (!ResQueue::enqueueNew(ResQueue::Sales, {sale}))
            continue;  // the next start tries again
        // The pending list is not touched here; the bill leaves it when read() next matches it
        // with this settled record.
        if (!MoneyJournal::put(e.kind, e.clientId, MoneyJournal::State::Settled, e.body))
            continue;
        qCInfo(lcOffline) << "pending bill" << keyOf(e.body) << "left settling by a stopped till: its sale"
                          << json::textOr(json::member(sale, "offline_id")) << "is queued, the bill settled";
        ++n;
    }
    return n;
}

bool settle(PrefsStore& store, const QSet<QString>& keys)
{
    const QString listKey = QString::fromLatin1(kKey);
    // The journal's records and the list without the bills: one transaction.
    PrefsStore::Batch batch(store);
    // Taken from moneylists directly, since the loop below drops the settled bills itself and the
    // list is written once.
    Json list = moneylists::read(store, listKey);
    const QMultiHash<QString, Json>& settled = settledByKey();
    Json kept = Json::array();
    for (Json& e : list) {
        // With bills 7, 8 and 9 stored and `keys` holding 8, bills 7 and 9 are kept unless already
        // settled, and 8 gets a record. Entries that are not objects stay in the list.
        if (!e.is_object() || !keys.contains(keyOf(e))) {
            if (!settledBill(e, settled))
                kept.push_back(std::move(e));
            continue;
        }
        const QString id = settledIdOf(e);
        // A bill whose id is settled already still leaves the list, but its record is not written
        // a second time.
        if (!MoneyJournal::settledBills().contains(id))
            MoneyJournal::writeAlongside(batch, QString::fromLatin1(MoneyJournal::kPendingBill), id,
                                         MoneyJournal::State::Settled, e);
    }
    store.setString(listKey, json::toQ(json::dump(kept)));
    return batch.commit();
}
}  // namespace pendingstore
