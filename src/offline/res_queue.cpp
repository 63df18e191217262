/*
 * Keeps two lists of unsent restaurant rows, held in memory, in step with the queued rows of the
 * money_journal table. The first read fills memory from the journal; after that a write goes to
 * the database first, and memory and the revision counter follow when it is reported as landed.
 * Reading, queuing and asking for the revision first bring over rows still kept under the old
 * preference keys. Parking and unparking change many rows at once, so they drop memory and let the
 * next read fill it again. Rows that fail the damage check go to the journal as set aside and stay
 * out of both lists.
 */
#include "offline/res_queue.h"

#include "core/prefs_store.h"
#include "offline/database_helper.h"
#include "offline/money_journal.h"
#include "offline/money_lists.h"
#include "offline/offline_log.h"
#include "offline/stored_keys.h"
#include "platform/app_paths.h"
#include "platform/clock.h"

#include <QCoro/QCoroFuture>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// The values of ResQueue::Kind, 0 for Sales and 1 for Expenses, index the arrays below; another
// kind needs this raised, or they are indexed past their end.
constexpr int kKinds = 2;

struct ResQueueCache {
    // Tells whose rows are held: when the current database path differs, everything here is
    // discarded.
    QString path;                      // the database file the rows were read from
    // Unset means not read yet, an empty array means read and found empty; the two must not be
    // confused.
    std::optional<Json> rows[kKinds];  // queued rows, oldest first (unread: nothing)
    // The offline ids of the rows at the same index, for quick lookups; each change to one must be
    // made to the other.
    QSet<QString> ids[kKinds];
};

ResQueueCache& resQueueCache()
{
    static ResQueueCache c;
    return c;
}

// Counts up and is not set back when memory is forgotten, so a value a reader has kept does not
// come round again for different rows.
quint64& resQueueRevision()
{
    static quint64 r = 0;
    return r;
}

ResQueueCache& resQueueCurrent()
{
    auto& c = resQueueCache();
    const QString path = AppPaths::supportFile(DatabaseHelper::fileName());
    // A changed path means another database, whose rows have nothing to do with those held. The
    // first call also lands here: with a path set, it takes the revision from 0 to 1.
    if (c.path != path) {
        c = ResQueueCache{};
        c.path = path;
        ++resQueueRevision();
    }
    return c;
}

QString resQueueIdOf(const Json& row) { return json::textOr(json::member(row, "offline_id")); }

// Gives resQueueLoaded something that outlives the call to return by reference when the journal
// could not be read.
const Json& resQueueEmpty()
{
    static const Json empty = Json::array();
    return empty;
}

// `statements` in one transaction (one sync to disk) on the database's thread.
template <typename F> auto resQueueWrite(const char* what, F statements)
{
    return DatabaseHelper::transaction(QString::fromLatin1(what), std::move(statements));
}

// Whether the write landed (logged when it did not).
template <typename T> bool resQueueLanded(const char* what, const DiskAnswer<T>& answer)
{
    if (!answer.ok())
        qCWarning(lcOffline) << "restaurant queue:" << what << "not written:" << answer.error;
    return answer.ok();
}

// Waited for: the rare steps (a start, a sign-in, a sign-out, an old key moved in).
template <typename F> auto resQueueWriteNow(const char* what, F statements)
{
    // Blocks until the statements have run, which is why callers may pass lambdas that capture
    // their locals by reference. Callers take an empty value as not written.
    auto answer = DatabaseHelper::waitFor(resQueueWrite(what, std::move(statements)));
    resQueueLanded(what, answer);
    return answer.value;
}

void resQueueExec(QSqlQuery& q)
{
    // Qt reports a failed statement by returning false; throwing leaves the whole lambda, so the
    // remaining rows of a loop are not attempted.
    if (!q.exec())
        throw OfflineDbError(q.lastError().text().toStdString());
}

// A row of the queue as read or about to be written: why it cannot be sent, empty when it can.
QString resQueueDamage(ResQueue::Kind kind, const QString& clientId, const Json& row)
{
    QString why = moneylists::damageOf(ResQueue::oldKey(kind), row);
    // Matters for rows read from the journal, where the id column and the body are stored
    // separately: column "a1" with offline_id "a2" counts as damaged. Callers that take the id
    // from the row itself cannot fail here.
    if (why.isEmpty() && resQueueIdOf(row) != clientId)
        why = QStringLiteral("its offline id is not the row's");
    return why;
}

void resQueueSetAside(ResQueue::Kind kind, const QString& clientId, const Json& row, const QString& why)
{
    // The log gets at most 200 characters of the row; the journal gets the whole row with the
    // reason.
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
    // The caller sees an empty queue, but the optional stays unset, so the failure is not
    // remembered as a queue without rows.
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
    // Stored together after the loop, so ids and rows describe the same set and leave out what was
    // set aside.
    c.ids[kind] = std::move(ids);
    c.rows[kind] = std::move(rows);
    return *c.rows[kind];
}

// Memory after a write that queued `row` (new at the end, or replaced in its place).
void resQueueHold(ResQueue::Kind kind, const Json& row)
{
    auto& c = resQueueCurrent();
    // Nothing to update while the queue is unread: the write has landed, so the first read will
    // find the row in the journal.
    if (!c.rows[kind])
        return;
    const QString id = resQueueIdOf(row);
    // Replacing in place keeps the order: with a, b, c held, a new b gives a, b, c again with the
    // new body, not a, c, b.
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
    // Rebuilt in one pass, which keeps the order of the rows that stay.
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

// The rows that can be queued; a damaged one the journal does not hold is set aside.
QList<Json> resQueueChecked(ResQueue::Kind kind, const QList<Json>& rows)
{
    QList<Json> checked;
    for (const Json& row : rows) {
        const QString id = resQueueIdOf(row);
        if (const QString why = resQueueDamage(kind, id, row); !why.isEmpty()) {
            // A damaged row the journal already holds keeps the state it has there, instead of
            // being put again as set aside. One without an id has no key to be stored under and is
            // just left out.
            if (!id.isEmpty() && !MoneyJournal::find(ResQueue::kindName(kind), id))
                resQueueSetAside(kind, id, row, why);
            continue;
        }
        checked << row;
    }
    return checked;
}

// Inserts the rows the journal does not hold yet, on `db`; answers which were new.
QList<Json> resQueueInsertStatements(QSqlDatabase& db, const QString& kind, const QList<Json>& rows, qint64 at)
{
    QList<Json> fresh;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO money_journal (kind, client_id, state, body, note, at) "
                             "VALUES (?, ?, 'queued', ?, '', ?) ON CONFLICT(kind, client_id) DO NOTHING"));
    for (const Json& row : rows) {
        // One prepared statement serves all rows: each exec starts the binding positions over, so
        // the four values must be added in placeholder order every time. The rows of one call
        // share the same time.
        q.addBindValue(kind);
        q.addBindValue(resQueueIdOf(row));
        q.addBindValue(QString::fromStdString(json::dump(row)));
        q.addBindValue(at);
        resQueueExec(q);
        // A conflict changes no row and counts 0. For a, b, a with b already in the journal, the
        // first a is new, b and the second a are not, so the answer holds one row.
        if (q.numRowsAffected() > 0)
            fresh << row;
    }
    return fresh;
}

// Memory after new rows landed.
void resQueueHoldNew(ResQueue::Kind kind, const QList<Json>& added)
{
    for (const Json& row : added)
        resQueueHold(kind, row);
    // One step for the whole group, and none when every row was already in the journal.
    if (!added.isEmpty())
        ++resQueueRevision();
}

// Queues the rows the journal does not hold yet; answers which were new.
std::optional<QList<Json>> resQueueInsertNew(ResQueue::Kind kind, const QList<Json>& rows)
{
    const QList<Json> checked = resQueueChecked(kind, rows);
    // Nothing to write is a success with no new rows, unlike the empty optional below, which means
    // the write failed.
    if (checked.isEmpty())
        return QList<Json>();
    const auto inserted = resQueueWriteNow(
        "queuing", [kind = ResQueue::kindName(kind), &checked, at = Clock::nowMs()](QSqlDatabase& db) {
            return resQueueInsertStatements(db, kind, checked, at);
        });
    if (!inserted)
        return std::nullopt;
    resQueueHoldNew(kind, *inserted);
    return *inserted;
}

// The statement that queues `row` (replaced in its place when queued already); whether it changed a row.
bool resQueueUpsert(QSqlDatabase& db, const QString& kind, const QString& id, const QString& text, qint64 at)
{
    QSqlQuery q(db);
    // The same id again stays one row, in its place; a row in another state is left as it is.
    q.prepare(QStringLiteral("INSERT INTO money_journal (kind, client_id, state, body, note, at) "
                             "VALUES (?, ?, 'queued', ?, '', ?) ON CONFLICT(kind, client_id) DO UPDATE SET "
                             "body = excluded.body WHERE money_journal.state = 'queued'"));
    q.addBindValue(kind);
    q.addBindValue(id);
    q.addBindValue(text);
    q.addBindValue(at);
    resQueueExec(q);
    // An insert and a rewrite of a queued row both count 1. If the id is there as refused, the
    // WHERE fails and the count is 0, which tells the caller to leave memory alone. A rewrite
    // changes the body and keeps the first time.
    return q.numRowsAffected() > 0;
}

}  // namespace

QString ResQueue::kindName(Kind kind)
{
    // Stored in the kind column and used in every lookup, so a changed name would no longer match
    // the rows already written.
    return QString::fromLatin1(kind == Sales ? MoneyJournal::kResSale : MoneyJournal::kResExpense);
}

QString ResQueue::oldKey(Kind kind)
{
    return QLatin1String(kind == Sales ? storedkeys::kOfflineSales : storedkeys::kOfflineExpenses);
}

// The reference points into the cache, so it must not be kept across a write or a change of state,
// which can alter or destroy the array behind it.
const Json& ResQueue::rows(Kind kind)
{
    moveOldKeys(PrefsStore::instance());
    return resQueueLoaded(kind);
}

int ResQueue::count(Kind kind) { return int(rows(kind).size()); }

bool ResQueue::holds(Kind kind, const QString& offlineId)
{
    // Called for its effect: it moves old keys and fills the id set, without which a first call
    // would answer false for a queued row.
    rows(kind);
    return resQueueCurrent().ids[kind].contains(offlineId);
}

QCoro::Task<bool> ResQueue::enqueue(Kind kind, Json row)
{
    moveOldKeys(PrefsStore::instance());
    resQueueLoaded(kind);
    const QString id = resQueueIdOf(row);
    if (const QString why = resQueueDamage(kind, id, row); !why.isEmpty()) {
        if (id.isEmpty())
            co_return false;
        resQueueSetAside(kind, id, row, why);
        // True here means the row was handed over to be set aside, not that it is queued.
        co_return true;
    }
    // The lambda owns copies of all it needs, since it runs on the database's thread while this
    // coroutine is suspended.
    auto queuing = resQueueWrite("queuing",
                                 [kind = kindName(kind), id, text = QString::fromStdString(json::dump(row)),
                                  at = Clock::nowMs()](QSqlDatabase& db) { return resQueueUpsert(db, kind, id, text, at); });
    const auto answer = co_await queuing;
    if (!resQueueLanded("queuing", answer))
        co_return false;
    if (*answer.value) {
        // A read during the wait may already have brought the row into memory; resQueueHold then
        // finds its id and replaces it instead of adding it twice.
        resQueueHold(kind, row);
        ++resQueueRevision();
    } else {
        qCInfo(lcOffline) << kindName(kind) << id << "is in the journal in another state; not queued again";
    }
    co_return true;
}

bool ResQueue::enqueueAlongside(PrefsStore::Batch& batch, Kind kind, const Json& row, std::shared_ptr<bool> landed)
{
    moveOldKeys(PrefsStore::instance());
    resQueueLoaded(kind);
    const QString id = resQueueIdOf(row);
    if (const QString why = resQueueDamage(kind, id, row); !why.isEmpty()) {
        if (id.isEmpty())
            return false;
        resQueueSetAside(kind, id, row, why);
        // Setting aside does not wait for the batch, so the flag is set at once.
        if (landed)
            *landed = true;
        return true;
    }
    // Carries the result from the statements to the landed callback, which both run after this
    // method has built them; hence shared rather than local.
    auto changed = std::make_shared<bool>(false);
    PrefsStore::Alongside a;
    a.statements = [changed, name = kindName(kind), id, text = QString::fromStdString(json::dump(row)),
                    at = Clock::nowMs()] {
        QSqlDatabase db = DatabaseHelper::database();
        *changed = resQueueUpsert(db, name, id, text, at);
    };
    a.landed = [changed, kind, row, id, landed](bool ok) {
        // Reports the write itself: it is true as well when the row was left alone because the
        // journal holds it in another state.
        if (landed)
            *landed = ok;
        if (!ok) {
            qCWarning(lcOffline) << "restaurant queue:" << kindName(kind) << id << "not queued: not written";
            return;
        }
        if (*changed) {
            resQueueHold(kind, row);
            ++resQueueRevision();
        } else {
            qCInfo(lcOffline) << kindName(kind) << id << "is in the journal in another state; not queued again";
        }
    };
    batch.alongside(std::move(a));
    // The row is only handed to the batch at this point; whether it was written shows in `landed`.
    return true;
}

int ResQueue::enqueueNewAlongside(PrefsStore::Batch& batch, Kind kind, const QList<Json>& rows)
{
    moveOldKeys(PrefsStore::instance());
    resQueueLoaded(kind);
    const QList<Json> checked = resQueueChecked(kind, rows);
    if (checked.isEmpty())
        return 0;
    // Counted before the batch is written: three sound rows with different ids, one of them in the
    // journal, give 2.
    int unheld = 0;
    for (const Json& row : checked)
        unheld += MoneyJournal::find(kindName(kind), resQueueIdOf(row)) ? 0 : 1;
    auto fresh = std::make_shared<QList<Json>>();
    PrefsStore::Alongside a;
    a.statements = [fresh, name = kindName(kind), checked, at = Clock::nowMs()] {
        QSqlDatabase db = DatabaseHelper::database();
        *fresh = resQueueInsertStatements(db, name, checked, at);
    };
    a.landed = [fresh, kind](bool ok) {
        // Memory takes the rows the statements really inserted, not the count above, and stays as
        // it was when the write failed.
        if (ok)
            resQueueHoldNew(kind, *fresh);
    };
    batch.alongside(std::move(a));
    return unheld;
}

bool ResQueue::replace(Kind kind, const QList<Json>& changed)
{
    if (changed.isEmpty())
        return true;
    QList<std::pair<QString, QString>> texts;
    for (const Json& row : changed)
        texts.append({resQueueIdOf(row), QString::fromStdString(json::dump(row))});
    const auto rewritten = resQueueWriteNow("rewriting", [kind = kindName(kind), texts](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.prepare(
            QStringLiteral("UPDATE money_journal SET body = ? WHERE kind = ? AND client_id = ? AND state = 'queued'"));
        for (const auto& [id, text] : texts) {
            q.addBindValue(text);
            q.addBindValue(kind);
            q.addBindValue(id);
            resQueueExec(q);
        }
        // The value is unused; having one at all is what tells the caller that the write landed.
        return 0;
    });
    if (!rewritten)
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

QCoro::Task<bool> ResQueue::remove(Kind kind, QSet<QString> offlineIds)
{
    if (offlineIds.isEmpty())
        co_return true;
    auto removing = resQueueWrite("removing", [kind = kindName(kind), offlineIds](QSqlDatabase& db) {
        QSqlQuery q(db);
        // The state condition protects a row with the same id that was refused, parked or set
        // aside.
        q.prepare(QStringLiteral("DELETE FROM money_journal WHERE kind = ? AND client_id = ? AND state = 'queued'"));
        for (const QString& id : offlineIds) {
            q.addBindValue(kind);
            q.addBindValue(id);
            resQueueExec(q);
        }
        return 0;
    });
    const auto answer = co_await removing;
    if (!resQueueLanded("removing", answer))
        co_return false;
    // Until the delete has landed the rows stay in memory, so a failed one leaves them queued in
    // both places.
    resQueueDrop(kind, offlineIds);
    ++resQueueRevision();
    co_return true;
}

QCoro::Task<bool> ResQueue::refuse(Kind kind, Json row, QString message)
{
    const QString id = resQueueIdOf(row);
    QCoro::Task<bool> refusing = MoneyJournal::write(kindName(kind), id, MoneyJournal::State::Refused, row, message);
    if (!co_await std::move(refusing))
        co_return false;
    // The journal keeps the row under its new state, so it leaves just the list in memory.
    resQueueDrop(kind, {id});
    ++resQueueRevision();
    co_return true;
}

namespace {

// Moves the account's rows of both kinds from one state to the other (one transaction); how many moved.
int moveParked(const QString& account, bool park)
{
    // Without an account there would be no note to find the rows by later, so nothing moves.
    if (account.isEmpty())
        return 0;
    const auto moved = resQueueWriteNow(park ? "parking" : "bringing back", [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.prepare(park
                      ? QStringLiteral("UPDATE money_journal SET state = 'parked', note = ? WHERE state = 'queued' AND "
                                       "kind IN (?, ?)")
                      : QStringLiteral("UPDATE money_journal SET state = 'queued', note = '' WHERE state = 'parked' "
                                       "AND note = ? AND kind IN (?, ?)"));
        // The same three values fit both statements: the account is the note to write when parking
        // and the note to match when bringing back. Rows parked under "A" are not touched by an
        // unpark for "B".
        q.addBindValue(account);
        q.addBindValue(ResQueue::kindName(ResQueue::Sales));
        q.addBindValue(ResQueue::kindName(ResQueue::Expenses));
        resQueueExec(q);
        return q.numRowsAffected();
    });
    const bool ok = moved.has_value();
    const int n = moved.value_or(0);
    // Done after a failure too; the next read then takes whatever the journal holds.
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
    // Parked rows are not held in memory, so each call reads the journal.
    for (Kind kind : {Sales, Expenses})
        n += int(MoneyJournal::entries(MoneyJournal::State::Parked, kindName(kind)).size());
    return n;
}

// Works through resQueueLoaded and resQueueInsertNew because rows() and enqueueNew() start by
// calling this method, and would come back here while the key still exists.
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
        // The key goes after the journal has the rows. A stop in between, or a failed commit,
        // leaves them in both places, and the next move finds their ids and inserts nothing twice.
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
    // Called for its effect: it notices a changed database path and raises the counter before it
    // is read.
    resQueueCurrent();
    return resQueueRevision();
}

void ResQueue::resetForTest() { resQueueForget(); }
