/*
 * Keeps one SQLite row per kind and client id, holding a state, a JSON body, a note and a time,
 * and also remembers refused and settled records in memory. A write hands its upsert to the
 * database thread as a transaction or joins a settings batch; memory follows only after the row
 * has landed. Lookups by state or id query the table on the calling thread's connection, while id
 * sets and settled bills come from a cache loaded on first use for each database path. Settings
 * values that are set aside get a generated label and are stored as records too.
 */
#include "offline/money_journal.h"

#include "core/prefs_store.h"
#include "offline/database_helper.h"
#include "offline/offline_log.h"
#include "platform/app_paths.h"
#include "platform/clock.h"

#include <QCoro/QCoroFuture>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

const QString kTable = QStringLiteral("money_journal");

struct MoneyJournalCache {
    QString path;  // the database file the cache was read from
    bool loaded = false;
    // Filled for refused and settled records only; the other states have to be read from the
    // table.
    QHash<QString, QHash<QString, MoneyJournal::State>> states;  // kind -> client id -> state
    QSet<QString> settledSales;
    QHash<QString, Json> settledBills;
};

// Moves on each cache load and each settled pending bill: the first load makes it 1, a bill
// settled after that makes it 2.
quint64& settledRevisionCounter()
{
    static quint64 r = 0;
    return r;
}

// Notes of refusals that landed in this process, by kind and in landing order. Loading the cache
// does not refill it, so notes from an earlier run do not come back.
QHash<QString, QStringList>& refusalsToShow()
{
    static QHash<QString, QStringList> r;
    return r;
}

MoneyJournalCache& moneyJournalCache()
{
    static MoneyJournalCache c;
    return c;
}

// Inverse of nameOf, found by trying the listed states. A state missing from this list would be
// written but never read back, as query skips names it cannot match.
std::optional<MoneyJournal::State> stateNamed(const QString& name)
{
    for (auto s : {MoneyJournal::State::Refused, MoneyJournal::State::SetAside, MoneyJournal::State::Settled,
                   MoneyJournal::State::Queued, MoneyJournal::State::Parked, MoneyJournal::State::Settling})
        if (MoneyJournal::nameOf(s) == name)
            return s;
    return std::nullopt;
}

QString settledSaleOf(const Json& bill)
{
    return json::textOr(json::member(json::member(bill, "payload"), "offline_id"));
}

// `where` is spliced into the SQL, so it must be fixed text with one placeholder per entry of
// `binds`, in the same order. Rows come back by seq, which an upsert leaves alone, so a record
// that changes state keeps its place.
QList<MoneyJournal::Entry> query(const QString& where, const QVariantList& binds)
{
    QList<MoneyJournal::Entry> out;
    QSqlDatabase db = DatabaseHelper::database();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(
        QStringLiteral("SELECT kind, client_id, state, body, note, at FROM %1 %2 ORDER BY seq").arg(kTable, where));
    for (const QVariant& b : binds)
        q.addBindValue(b);
    if (!q.exec())
        throw OfflineDbError(("money journal: reading: " + q.lastError().text()).toStdString());
    while (q.next()) {
        const auto state = stateNamed(q.value(2).toString());
        if (!state)
            continue;
        MoneyJournal::Entry e;
        e.kind = q.value(0).toString();
        e.clientId = q.value(1).toString();
        e.state = *state;
        // A body that does not parse becomes a null Json, and the record is still returned with
        // its state and note.
        e.body = json::parse(q.value(3).toString().toStdString()).value_or(Json());
        e.note = q.value(4).toString();
        e.at = q.value(5).toLongLong();
        out << e;
    }
    return out;
}

// The cache, read once per database file.
MoneyJournalCache& loadedCache()
{
    auto& c = moneyJournalCache();
    const QString path = AppPaths::supportFile(DatabaseHelper::fileName());
    // The path is compared on each call, so a changed app folder drops the old contents and loads
    // again.
    if (c.loaded && c.path == path)
        return c;
    c = MoneyJournalCache{};
    c.path = path;
    // Raised on a load as well, so a caller that remembered the previous number notices that the
    // settled bills may differ.
    ++settledRevisionCounter();
    try {
        QSqlDatabase db = DatabaseHelper::database();
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT kind, client_id, state FROM %1 WHERE state IN ('refused', 'settled')")
                        .arg(kTable)))
            throw OfflineDbError(q.lastError().text().toStdString());
        while (q.next())
            if (const auto s = stateNamed(q.value(2).toString()))
                c.states[q.value(0).toString()][q.value(1).toString()] = *s;
        // Ends the first statement before query() runs another on the same connection.
        q.finish();
        for (const MoneyJournal::Entry& e : query(QStringLiteral("WHERE kind = ? AND state = 'settled'"),
                                                  {QString::fromLatin1(MoneyJournal::kPendingBill)})) {
            c.settledBills.insert(e.clientId, e.body);
            if (const QString id = settledSaleOf(e.body); !id.isEmpty())
                c.settledSales.insert(id);
        }
        c.loaded = true;
    } catch (const std::exception& e) {
        // Read as empty until the folder changes: a broken file is not opened again on every read.
        c.loaded = true;
        qCWarning(lcOffline) << "money journal: not read:" << e.what();
    }
    return c;
}

}  // namespace

// These names are what the state column stores, and the cache's SELECT spells two of them out.
// Changing one leaves existing rows unmatched.
QString MoneyJournal::nameOf(State state)
{
    switch (state) {
    case State::Refused:
        return QStringLiteral("refused");
    case State::SetAside:
        return QStringLiteral("set_aside");
    case State::Settled:
        return QStringLiteral("settled");
    case State::Queued:
        return QStringLiteral("queued");
    case State::Parked:
        return QStringLiteral("parked");
    case State::Settling:
        return QStringLiteral("settling");
    }
    return QString();
}

namespace {

// The record's statement on `db`: replaces an earlier state of (kind, clientId).
void journalUpsert(QSqlDatabase& db, const QString& kind, const QString& clientId, const QString& state,
                   const QString& body, const QString& note, qint64 at)
{
    QSqlQuery q(db);
    // The conflict clause relies on a unique (kind, client_id) pair in the table. The second write
    // of a pair overwrites state, body, note and time in the existing row.
    q.prepare(QStringLiteral("INSERT INTO %1 (kind, client_id, state, body, note, at) VALUES (?, ?, ?, ?, ?, ?) "
                             "ON CONFLICT(kind, client_id) DO UPDATE SET state = excluded.state, "
                             "body = excluded.body, note = excluded.note, at = excluded.at")
                  .arg(kTable));
    q.addBindValue(kind);
    q.addBindValue(clientId);
    q.addBindValue(state);
    q.addBindValue(body);
    q.addBindValue(note.isNull() ? QStringLiteral("") : note);  // a null QString would bind as NULL
    q.addBindValue(at);
    if (!q.exec())
        throw OfflineDbError(q.lastError().text().toStdString());
}

// The record's write, on the database's thread.
QFuture<DiskAnswer<int>> journalWrite(const QString& kind, const QString& clientId, MoneyJournal::State state,
                                      const Json& body, const QString& note)
{
    // Name, body text and time are fixed here on the calling thread, so `at` tells when the write
    // was asked for, not when it was committed.
    return DatabaseHelper::transaction(
        QStringLiteral("money journal: writing"),
        [kind, clientId, state = MoneyJournal::nameOf(state), body = QString::fromStdString(json::dump(body)), note,
         at = Clock::nowMs()](QSqlDatabase& db) {
            journalUpsert(db, kind, clientId, state, body, note, at);
            // The answer needs some value to count as ok; the number itself is not looked at.
            return 1;
        });
}

// Memory once the record landed.
bool journalFollow(const QString& kind, const QString& clientId, MoneyJournal::State state, const Json& body,
                   const QString& note)
{
    if (state == MoneyJournal::State::Refused)
        refusalsToShow()[kind] << note;
    // This may be the first load, which then already finds the new row; inserting it again below
    // leaves the same contents.
    auto& c = loadedCache();
    if (c.loaded && (state == MoneyJournal::State::Refused || state == MoneyJournal::State::Settled)) {
        c.states[kind][clientId] = state;
        if (state == MoneyJournal::State::Settled && kind == QLatin1String(MoneyJournal::kPendingBill)) {
            c.settledBills.insert(clientId, body);
            ++settledRevisionCounter();
            if (const QString id = settledSaleOf(body); !id.isEmpty())
                c.settledSales.insert(id);
        }
    }
    return true;
}

// Memory after the write landed (false and logged when it did not).
bool journalLanded(const DiskAnswer<int>& answer, const QString& kind, const QString& clientId,
                   MoneyJournal::State state, const Json& body, const QString& note)
{
    if (!answer.ok()) {
        qCWarning(lcOffline) << "money journal: the" << MoneyJournal::nameOf(state) << kind << clientId
                             << "was not written:" << answer.error;
        return false;
    }
    return journalFollow(kind, clientId, state, body, note);
}

}  // namespace

bool MoneyJournal::put(const QString& kind, const QString& clientId, State state, const Json& body, const QString& note)
{
    // Blocks the calling thread until the transaction has ended; write() is the awaiting
    // counterpart.
    const auto answer = DatabaseHelper::waitFor(journalWrite(kind, clientId, state, body, note));
    return journalLanded(answer, kind, clientId, state, body, note);
}

void MoneyJournal::writeAlongside(PrefsStore::Batch& batch, const QString& kind, const QString& clientId, State state,
                                  const Json& body, const QString& note)
{
    PrefsStore::Alongside a;
    // Runs the bare upsert without opening a transaction here, on the connection of whichever
    // thread executes it. A failed statement leaves as an exception.
    a.statements = [kind, clientId, state = nameOf(state), text = QString::fromStdString(json::dump(body)), note,
                    at = Clock::nowMs()] {
        QSqlDatabase db = DatabaseHelper::database();
        journalUpsert(db, kind, clientId, state, text, note, at);
    };
    a.landed = [kind, clientId, state, body, note](bool ok) {
        if (ok)
            journalFollow(kind, clientId, state, body, note);
        else
            qCWarning(lcOffline) << "money journal: the" << nameOf(state) << kind << clientId << "was not written";
    };
    batch.alongside(std::move(a));
}

// The parameters are taken by value because they are used again after the co_await, when a
// caller's references might be gone.
QCoro::Task<bool> MoneyJournal::write(QString kind, QString clientId, State state, Json body, QString note)
{
    auto writing = journalWrite(kind, clientId, state, body, note);
    const auto answer = co_await writing;
    co_return journalLanded(answer, kind, clientId, state, body, note);
}

QList<MoneyJournal::Entry> MoneyJournal::entries(State state, const QString& kind)
{
    // A failed read looks like an empty list here; callers that must tell the two apart use
    // tryEntries.
    return tryEntries(state, kind).value_or(QList<Entry>());
}

std::optional<QList<MoneyJournal::Entry>> MoneyJournal::tryEntries(State state, const QString& kind)
{
    try {
        // An empty kind means records of every kind.
        if (kind.isEmpty())
            return query(QStringLiteral("WHERE state = ?"), {nameOf(state)});
        return query(QStringLiteral("WHERE state = ? AND kind = ?"), {nameOf(state), kind});
    } catch (const std::exception& e) {
        qCWarning(lcOffline) << e.what();
        return std::nullopt;
    }
}

// No record and a failed read both give nullopt; only the failure is logged.
std::optional<MoneyJournal::Entry> MoneyJournal::find(const QString& kind, const QString& clientId)
{
    try {
        const auto found = query(QStringLiteral("WHERE kind = ? AND client_id = ?"), {kind, clientId});
        if (!found.isEmpty())
            return found.first();
    } catch (const std::exception& e) {
        qCWarning(lcOffline) << e.what();
    }
    return std::nullopt;
}

QCoro::Task<bool> MoneyJournal::erase(QString kind, QString clientId, State state)
{
    // The state is part of the condition, so a record that has moved on survives: erasing as
    // queued what is now settled deletes nothing. The result is still true, as it only tells that
    // the statement ran.
    auto erasing = DatabaseHelper::transaction(
        QStringLiteral("money journal: erasing"),
        [kind, clientId, state = nameOf(state)](QSqlDatabase& db) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("DELETE FROM %1 WHERE kind = ? AND client_id = ? AND state = ?").arg(kTable));
            q.addBindValue(kind);
            q.addBindValue(clientId);
            q.addBindValue(state);
            if (!q.exec())
                throw OfflineDbError(q.lastError().text().toStdString());
            return q.numRowsAffected();
        });
    const auto answer = co_await erasing;
    if (!answer.ok()) {
        qCWarning(lcOffline) << "money journal: the" << nameOf(state) << kind << clientId
                             << "was not erased:" << answer.error;
        co_return false;
    }
    co_return true;
}

// Answers from the cache, so asking for a state other than refused or settled gives an empty set.
QSet<QString> MoneyJournal::idsIn(const QString& kind, State state)
{
    QSet<QString> ids;
    const auto& byId = loadedCache().states.value(kind);
    for (auto it = byId.begin(); it != byId.end(); ++it)
        if (it.value() == state)
            ids.insert(it.key());
    return ids;
}

QSet<QString> MoneyJournal::settledBillSales() { return loadedCache().settledSales; }

// Refers to the cache itself, so its contents change with later landings and reloads; copy it to
// keep a snapshot.
const QHash<QString, Json>& MoneyJournal::settledBills() { return loadedCache().settledBills; }

quint64 MoneyJournal::settledRevision()
{
    // Loads first, so that the load's own increment is already in the number returned.
    loadedCache();
    return settledRevisionCounter();
}

QString MoneyJournal::setAside(PrefsStore& store, const QString& key, const Json& value, const QString& why)
{
    // Key "cart" at time 1700 gives "cart_damaged_1700", and "cart_damaged_1700_" if that label is
    // taken in the settings or the journal.
    QString label = key + QStringLiteral("_damaged_") + QString::number(Clock::nowMs());
    while (store.contains(label) || find(key, label))
        label += QLatin1Char('_');
    if (!put(key, label, State::SetAside, value, why))
        store.setValue(label, value);  // kept where it was rather than lost
    return label;
}

Json MoneyJournal::setAsideValue(const QString& label)
{
    const int at = label.indexOf(QStringLiteral("_damaged_"));
    // Covers a label without the marker (-1) and one with no key before it (0). In
    // "cart_damaged_1700" the marker is at 4, so the kind is "cart".
    if (at <= 0)
        return Json();
    const auto e = find(label.left(at), label);
    return e && e->state == State::SetAside ? e->body : Json();
}

int MoneyJournal::moveSetAsideKeys(PrefsStore& store)
{
    QStringList moved;
    for (const QString& k : store.keys()) {
        const int at = k.indexOf(QStringLiteral("_damaged_"));
        if (at <= 0)
            continue;
        // A key already in the journal is not written again, so a run that stopped before the
        // removal can finish. A key whose write fails stays in the settings.
        if (!find(k.left(at), k) &&
            !put(k.left(at), k, State::SetAside, store.value(k), QStringLiteral("set aside by an earlier version")))
            continue;
        moved << k;
    }
    if (moved.isEmpty())
        return 0;
    // The settings keys are removed only after their records have landed, so a stop in between
    // leaves a duplicate rather than a loss.
    PrefsStore::Batch batch(store);
    for (const QString& k : moved)
        store.remove(k);
    if (batch.commit())
        qCInfo(lcOffline) << moved.size() << "set-aside list(s) moved out of the settings file into the money journal";
    return int(moved.size());
}

// Taking empties the list, so each note is handed out once.
QStringList MoneyJournal::takeRefusalsToShow(const QString& kind) { return refusalsToShow().take(kind); }

void MoneyJournal::resetForTest()
{
    moneyJournalCache() = MoneyJournalCache{};
    // Raised rather than set back to zero, so a number remembered before the reset does not match
    // afterwards.
    ++settledRevisionCounter();
    refusalsToShow().clear();
}
