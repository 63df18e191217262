#include "offline/res_queue.h"

#include "core/prefs_store.h"
#include "offline/stored_keys.h"
#include "offline/database_helper.h"
#include "offline/money_journal.h"
#include "offline/money_lists.h"
#include "offline/offline_log.h"
#include "platform/app_paths.h"
#include "platform/clock.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

constexpr int kKinds = 2;

struct ResQueueCache {
    QString path;                      // the database file the rows were read from
    std::optional<Json> rows[kKinds];  // queued rows, oldest first (unread: nothing)
    QSet<QString> ids[kKinds];
};

ResQueueCache& resQueueCache()
{
    static ResQueueCache c;
    return c;
}

quint64& resQueueRevision()
{
    static quint64 r = 0;
    return r;
}

ResQueueCache& resQueueCurrent()
{
    auto& c = resQueueCache();
    const QString path = AppPaths::supportFile(DatabaseHelper::fileName());
    if (c.path != path) {
        c = ResQueueCache{};
        c.path = path;
        ++resQueueRevision();
    }
    return c;
}

QString resQueueIdOf(const Json& row) { return json::textOr(json::member(row, "offline_id")); }

const Json& resQueueEmpty()
{
    static const Json empty = Json::array();
    return empty;
}

// Runs `statements` in one transaction (one sync to disk); false when it did not land (logged).
template <typename F> bool resQueueTransaction(const char* what, F&& statements)
{
    try {
        QSqlDatabase db = DatabaseHelper::database();
        DatabaseHelper::beforeWrite();
        if (!db.transaction())
            throw OfflineDbError(db.lastError().text().toStdString());
        try {
            statements(db);
        } catch (...) {
            db.rollback();
            throw;
        }
        if (!db.commit())
            throw OfflineDbError(db.lastError().text().toStdString());
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcOffline) << "restaurant queue:" << what << "not written:" << e.what();
        return false;
    }
}

void resQueueExec(QSqlQuery& q)
{
    if (!q.exec())
        throw OfflineDbError(q.lastError().text().toStdString());
}

// A row of the queue as read or about to be written: why it cannot be sent, empty when it can.
QString resQueueDamage(ResQueue::Kind kind, const QString& clientId, const Json& row)
{
    QString why = moneylists::damageOf(ResQueue::oldKey(kind), row);
    if (why.isEmpty() && resQueueIdOf(row) != clientId)
        why = QStringLiteral("its offline id is not the row's");
    return why;
}

void resQueueSetAside(ResQueue::Kind kind, const QString& clientId, const Json& row, const QString& why)
{
    qCWarning(lcOffline) << "a queued" << ResQueue::kindName(kind) << clientId << "this till could not have written ("
                         << why << ") is set aside, never sent:" << QString::fromStdString(json::dump(row)).left(200);
    MoneyJournal::put(ResQueue::kindName(kind), clientId, MoneyJournal::State::SetAside, row, why);
}

// The queued rows as held in memory, read from the journal the first time.
const Json& resQueueLoaded(ResQueue::Kind kind)
{
    auto& c = resQueueCurrent();
    if (c.rows[kind])
        return *c.rows[kind];
    auto entries = MoneyJournal::tryEntries(MoneyJournal::State::Queued, ResQueue::kindName(kind));
    if (!entries)
        return resQueueEmpty();  // read again next time
    Json rows = Json::array();
    QSet<QString> ids;
    for (MoneyJournal::Entry& e : *entries) {
        if (const QString why = resQueueDamage(kind, e.clientId, e.body); !why.isEmpty()) {
            resQueueSetAside(kind, e.clientId, e.body, why);
            continue;
        }
        ids.insert(e.clientId);
        rows.push_back(std::move(e.body));
    }
    c.ids[kind] = std::move(ids);
    c.rows[kind] = std::move(rows);
    return *c.rows[kind];
}

// Memory after a write that queued `row` (new at the end, or replaced in its place).
void resQueueHold(ResQueue::Kind kind, const Json& row)
{
    auto& c = resQueueCurrent();
    if (!c.rows[kind])
        return;
    const QString id = resQueueIdOf(row);
    if (c.ids[kind].contains(id)) {
        for (Json& e : *c.rows[kind])
            if (resQueueIdOf(e) == id)
                e = row;
    } else {
        c.rows[kind]->push_back(row);
        c.ids[kind].insert(id);
    }
}

void resQueueDrop(ResQueue::Kind kind, const QSet<QString>& ids)
{
    auto& c = resQueueCurrent();
    if (!c.rows[kind])
        return;
    Json kept = Json::array();
    for (Json& e : *c.rows[kind])
        if (!ids.contains(resQueueIdOf(e)))
            kept.push_back(std::move(e));
    *c.rows[kind] = std::move(kept);
    c.ids[kind].subtract(ids);
}

void resQueueForget()
{
    auto& c = resQueueCurrent();
    for (int k = 0; k < kKinds; ++k) {
        c.rows[k].reset();
        c.ids[k].clear();
    }
    ++resQueueRevision();
}

// Queues the rows the journal does not hold yet; answers which were new.
std::optional<QList<Json>> resQueueInsertNew(ResQueue::Kind kind, const QList<Json>& rows)
{
    QList<Json> added;
    QList<Json> checked;
    for (const Json& row : rows) {
        const QString id = resQueueIdOf(row);
        if (const QString why = resQueueDamage(kind, id, row); !why.isEmpty()) {
            if (!id.isEmpty() && !MoneyJournal::find(ResQueue::kindName(kind), id))
                resQueueSetAside(kind, id, row, why);
            continue;
        }
        checked << row;
    }
    if (checked.isEmpty())
        return added;
    const qint64 now = Clock::nowMs();
    const bool ok = resQueueTransaction("queuing", [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO money_journal (kind, client_id, state, body, note, at) "
                                 "VALUES (?, ?, 'queued', ?, '', ?) ON CONFLICT(kind, client_id) DO NOTHING"));
        for (const Json& row : checked) {
            q.addBindValue(ResQueue::kindName(kind));
            q.addBindValue(resQueueIdOf(row));
            q.addBindValue(QString::fromStdString(json::dump(row)));
            q.addBindValue(now);
            resQueueExec(q);
            if (q.numRowsAffected() > 0)
                added << row;
        }
    });
    if (!ok)
        return std::nullopt;
    for (const Json& row : added)
        resQueueHold(kind, row);
    if (!added.isEmpty())
        ++resQueueRevision();
    return added;
}

}  // namespace

QString ResQueue::kindName(Kind kind)
{
    return QString::fromLatin1(kind == Sales ? MoneyJournal::kResSale : MoneyJournal::kResExpense);
}

QString ResQueue::oldKey(Kind kind)
{
    return QLatin1String(kind == Sales ? storedkeys::kOfflineSales : storedkeys::kOfflineExpenses);
}

const Json& ResQueue::rows(Kind kind)
{
    moveOldKeys(PrefsStore::instance());
    return resQueueLoaded(kind);
}

int ResQueue::count(Kind kind) { return int(rows(kind).size()); }

bool ResQueue::holds(Kind kind, const QString& offlineId)
{
    rows(kind);
    return resQueueCurrent().ids[kind].contains(offlineId);
}

bool ResQueue::enqueue(Kind kind, const Json& row)
{
    moveOldKeys(PrefsStore::instance());
    resQueueLoaded(kind);
    const QString id = resQueueIdOf(row);
    if (const QString why = resQueueDamage(kind, id, row); !why.isEmpty()) {
        if (id.isEmpty())
            return false;
        resQueueSetAside(kind, id, row, why);
        return true;
    }
    bool queued = false;
    const bool ok = resQueueTransaction("queuing", [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        // The same id again stays one row, in its place; a row in another state is left as it is.
        q.prepare(QStringLiteral("INSERT INTO money_journal (kind, client_id, state, body, note, at) "
                                 "VALUES (?, ?, 'queued', ?, '', ?) ON CONFLICT(kind, client_id) DO UPDATE SET "
                                 "body = excluded.body WHERE money_journal.state = 'queued'"));
        q.addBindValue(kindName(kind));
        q.addBindValue(id);
        q.addBindValue(QString::fromStdString(json::dump(row)));
        q.addBindValue(Clock::nowMs());
        resQueueExec(q);
        queued = q.numRowsAffected() > 0;
    });
    if (!ok)
        return false;
    if (queued) {
        resQueueHold(kind, row);
        ++resQueueRevision();
    } else {
        qCInfo(lcOffline) << kindName(kind) << id << "is in the journal in another state; not queued again";
    }
    return true;
}

bool ResQueue::replace(Kind kind, const QList<Json>& changed)
{
    if (changed.isEmpty())
        return true;
    const bool ok = resQueueTransaction("rewriting", [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.prepare(
            QStringLiteral("UPDATE money_journal SET body = ? WHERE kind = ? AND client_id = ? AND state = 'queued'"));
        for (const Json& row : changed) {
            q.addBindValue(QString::fromStdString(json::dump(row)));
            q.addBindValue(kindName(kind));
            q.addBindValue(resQueueIdOf(row));
            resQueueExec(q);
        }
    });
    if (!ok)
        return false;
    auto& c = resQueueCurrent();
    for (const Json& row : changed)
        if (c.ids[kind].contains(resQueueIdOf(row)))
            resQueueHold(kind, row);
    ++resQueueRevision();
    return true;
}

std::optional<int> ResQueue::enqueueNew(Kind kind, const QList<Json>& rows)
{
    moveOldKeys(PrefsStore::instance());
    resQueueLoaded(kind);
    const auto added = resQueueInsertNew(kind, rows);
    if (!added)
        return std::nullopt;
    return int(added->size());
}

bool ResQueue::remove(Kind kind, const QSet<QString>& offlineIds)
{
    if (offlineIds.isEmpty())
        return true;
    const bool ok = resQueueTransaction("removing", [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("DELETE FROM money_journal WHERE kind = ? AND client_id = ? AND state = 'queued'"));
        for (const QString& id : offlineIds) {
            q.addBindValue(kindName(kind));
            q.addBindValue(id);
            resQueueExec(q);
        }
    });
    if (!ok)
        return false;
    resQueueDrop(kind, offlineIds);
    ++resQueueRevision();
    return true;
}

bool ResQueue::refuse(Kind kind, const Json& row, const QString& message)
{
    const QString id = resQueueIdOf(row);
    if (!MoneyJournal::put(kindName(kind), id, MoneyJournal::State::Refused, row, message))
        return false;
    resQueueDrop(kind, {id});
    ++resQueueRevision();
    return true;
}

namespace {

// Moves the account's rows of both kinds from one state to the other (one transaction); how many moved.
int moveParked(const QString& account, bool park)
{
    if (account.isEmpty())
        return 0;
    int n = 0;
    const bool ok = resQueueTransaction(park ? "parking" : "bringing back", [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.prepare(park ? QStringLiteral("UPDATE money_journal SET state = 'parked', note = ? WHERE state = 'queued' AND "
                                        "kind IN (?, ?)")
                       : QStringLiteral("UPDATE money_journal SET state = 'queued', note = '' WHERE state = 'parked' "
                                        "AND note = ? AND kind IN (?, ?)"));
        q.addBindValue(account);
        q.addBindValue(ResQueue::kindName(ResQueue::Sales));
        q.addBindValue(ResQueue::kindName(ResQueue::Expenses));
        resQueueExec(q);
        n = q.numRowsAffected();
    });
    resQueueForget();
    if (ok && n > 0)
        qCInfo(lcOffline) << n
                          << (park ? "queued restaurant row(s) parked until their account signs in again"
                                   : "parked restaurant row(s) queued again for their account");
    return ok ? n : 0;
}

}  // namespace

int ResQueue::park(const QString& account) { return moveParked(account, true); }

int ResQueue::unpark(const QString& account) { return moveParked(account, false); }

int ResQueue::parkedCount()
{
    int n = 0;
    for (Kind kind : {Sales, Expenses})
        n += int(MoneyJournal::entries(MoneyJournal::State::Parked, kindName(kind)).size());
    return n;
}

int ResQueue::moveOldKeys(PrefsStore& store)
{
    int n = 0;
    for (Kind kind : {Sales, Expenses}) {
        const QString key = oldKey(kind);
        if (!store.contains(key))
            continue;
        PrefsStore::Batch batch(store);
        // Damaged rows are set aside here, with a log line.
        const Json list = moneylists::read(store, key);
        const QList<Json> rows(list.begin(), list.end());
        // Before the queue's rows are first read: the old rows come first.
        resQueueLoaded(kind);
        const auto added = resQueueInsertNew(kind, rows);
        if (!added) {
            batch.commit();
            continue;  // stays under the key; the next read tries again
        }
        store.remove(key);
        if (!batch.commit())
            qCWarning(lcOffline) << "the old" << key
                                 << "is in the journal; its key leaves the settings file at the "
                                    "next write";
        if (!rows.isEmpty())
            qCInfo(lcOffline) << rows.size() << "row(s) of the old" << key << "moved to the offline database,"
                              << added->size() << "new";
        n += int(added->size());
    }
    return n;
}

quint64 ResQueue::revision()
{
    moveOldKeys(PrefsStore::instance());
    resQueueCurrent();
    return resQueueRevision();
}

void ResQueue::resetForTest() { resQueueForget(); }
