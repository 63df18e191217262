#include "offline/database_helper.h"

#include "offline/offline_log.h"
#include "offline/retail_journal.h"
#include "platform/app_paths.h"

#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

namespace {

const QString kConnection = QStringLiteral("pos_offline_queue");
// Table names are fixed here; values are always bound.
const QString kSales = QStringLiteral("sale_queue");
const QString kPayments = QStringLiteral("payment_queue");

struct DatabaseHelperState {
    QString openPath;  // the file the connection was opened on
    quint64 changes = 0;
    std::function<void()> writeHook;
};
DatabaseHelperState& databaseHelperState()
{
    static DatabaseHelperState s;
    return s;
}

[[noreturn]] void fail(const QString& what, const QSqlError& e)
{
    const QString text = QStringLiteral("offline queue: %1: %2").arg(what, e.text());
    qCWarning(lcOffline).noquote() << text;
    throw OfflineDbError(text.toStdString());
}

void exec(QSqlQuery& q, const QString& sql, const QString& what)
{
    if (!q.exec(sql))
        fail(what, q.lastError());
}

void createQueue(QSqlDatabase& db, const QString& table)
{
    QSqlQuery q(db);
    exec(q,
         QStringLiteral("CREATE TABLE IF NOT EXISTS %1 ("
                        "seq INTEGER PRIMARY KEY AUTOINCREMENT, "
                        "offline_id TEXT NOT NULL UNIQUE, "
                        "payload TEXT NOT NULL)")
             .arg(table),
         QStringLiteral("creating %1").arg(table));
}

QList<OfflineQueueRow> readQueue(const QString& table)
{
    QSqlDatabase db = DatabaseHelper::database();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    exec(q, QStringLiteral("SELECT offline_id, payload FROM %1 WHERE state = 'queued' ORDER BY seq").arg(table),
         QStringLiteral("reading %1").arg(table));
    QList<OfflineQueueRow> rows;
    while (q.next())
        rows.append({q.value(0).toString(), q.value(1).toString()});
    if (q.lastError().isValid())
        fail(QStringLiteral("reading %1").arg(table), q.lastError());
    return rows;
}

void save(const QString& table, const QString& offlineId, const Json& payload)
{
    QSqlDatabase db = DatabaseHelper::database();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO %1 (offline_id, payload, state, message) VALUES (?, ?, 'queued', '') "
                             "ON CONFLICT(offline_id) DO UPDATE SET payload = excluded.payload, state = 'queued', "
                             "message = ''")
                  .arg(table));
    q.addBindValue(offlineId);
    q.addBindValue(QString::fromStdString(json::dump(payload)));
    ++databaseHelperState().changes;
    DatabaseHelper::beforeWrite();
    if (!q.exec())
        fail(QStringLiteral("saving to %1").arg(table), q.lastError());
}

// Opens the file and creates both queues when it is new.
void setUp(QSqlDatabase& db, const QString& path)
{
    if (!db.open())
        fail(QStringLiteral("opening %1").arg(path), db.lastError());
    QSqlQuery q(db);
    // A damaged or foreign file fails here, and is left as it is.
    exec(q, QStringLiteral("PRAGMA user_version"), QStringLiteral("reading the schema version"));
    const int version = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    exec(q, QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("setting the journal"));
    q.finish();
    exec(q, QStringLiteral("PRAGMA synchronous=FULL"), QStringLiteral("setting the sync mode"));
    if (version < DatabaseHelper::kSchemaVersion) {
        if (!db.transaction())
            fail(QStringLiteral("creating the queues"), db.lastError());
        if (version == 0) {
            createQueue(db, kSales);
            createQueue(db, kPayments);
        }
        // Version 2: the money journal beside the queues.
        exec(q,
             QStringLiteral("CREATE TABLE IF NOT EXISTS money_journal ("
                            "seq INTEGER PRIMARY KEY AUTOINCREMENT, "
                            "kind TEXT NOT NULL, client_id TEXT NOT NULL, state TEXT NOT NULL, "
                            "body TEXT NOT NULL, note TEXT NOT NULL DEFAULT '', at INTEGER NOT NULL, "
                            "UNIQUE(kind, client_id))"),
             QStringLiteral("creating the money journal"));
        exec(q, QStringLiteral("PRAGMA user_version = %1").arg(DatabaseHelper::kSchemaVersion),
             QStringLiteral("writing the schema version"));
        if (!db.commit())
            fail(QStringLiteral("creating the queues"), db.lastError());
    } else if (version != DatabaseHelper::kSchemaVersion) {
        qCWarning(lcOffline) << "offline queue: schema version" << version << "found, expected"
                             << DatabaseHelper::kSchemaVersion;
    }
    // Each retail row says where it is (written, queued, refused, ...); a file of an older version gets the columns.
    RetailJournal::upgradeTables(db);
}

}  // namespace

Json OfflineQueueRow::toJson() const
{
    return Json{{"offline_id", json::toStd(offline_id)}, {"payload", json::toStd(payload)}};
}

QSqlDatabase DatabaseHelper::database()
{
    const QString path = AppPaths::supportFile(fileName());
    if (QSqlDatabase::contains(kConnection)) {
        QSqlDatabase db = QSqlDatabase::database(kConnection, false);
        if (db.isOpen() && databaseHelperState().openPath == path)
            return db;
    }
    return _initDatabase();
}

QSqlDatabase DatabaseHelper::_initDatabase()
{
    resetForTest();
    const QString path = AppPaths::supportFile(fileName());
    bool ok = false;
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
        db.setDatabaseName(path);
        try {
            setUp(db, path);
            ok = true;
        } catch (const OfflineDbError& e) {
            error = QString::fromUtf8(e.what());
            db.close();
        }
    }
    if (!ok) {
        QSqlDatabase::removeDatabase(kConnection);
        throw OfflineDbError(error.toStdString());
    }
    databaseHelperState().openPath = path;
    return QSqlDatabase::database(kConnection, false);
}

void DatabaseHelper::resetForTest()
{
    databaseHelperState().openPath.clear();
    if (!QSqlDatabase::contains(kConnection))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(kConnection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(kConnection);
}

QCoro::Task<QList<OfflineQueueRow>> DatabaseHelper::getPendingSales() { co_return readQueue(kSales); }

QCoro::Task<QList<OfflineQueueRow>> DatabaseHelper::getPendingPayments() { co_return readQueue(kPayments); }

QCoro::Task<> DatabaseHelper::saveSaleLocally(QString offlineId, Json payload)
{
    save(kSales, offlineId, payload);
    co_return;
}

QCoro::Task<> DatabaseHelper::savePaymentLocally(QString offlineId, Json payload)
{
    save(kPayments, offlineId, payload);
    co_return;
}

namespace {
int removeRows(const QStringList& offlineIds)
{
    if (offlineIds.isEmpty())
        return 0;
    QSqlDatabase db = DatabaseHelper::database();
    DatabaseHelper::beforeWrite();
    // One commit for both queues and every row: one sync to disk.
    if (!db.transaction())
        fail(QStringLiteral("deleting a row"), db.lastError());
    int removed = 0;
    try {
        for (const QString& table : {kSales, kPayments}) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("DELETE FROM %1 WHERE offline_id = ?").arg(table));
            for (const QString& id : offlineIds) {
                q.addBindValue(id);
                if (!q.exec())
                    fail(QStringLiteral("deleting from %1").arg(table), q.lastError());
                removed += std::max(0, q.numRowsAffected());
            }
        }
    } catch (const OfflineDbError&) {
        db.rollback();
        throw;
    }
    if (!db.commit())
        fail(QStringLiteral("deleting a row"), db.lastError());
    return removed;
}
int removeRow(const QString& offlineId) { return removeRows(QStringList{offlineId}); }
}  // namespace

QCoro::Task<int> DatabaseHelper::removeSyncedSale(QString offlineId)
{
    ++databaseHelperState().changes;
    co_return removeRow(offlineId);
}

QCoro::Task<int> DatabaseHelper::removeSentRow(QString offlineId)
{
    QSqlDatabase db = database();
    QSqlQuery q(db);
    exec(q, QStringLiteral("PRAGMA synchronous=NORMAL"), QStringLiteral("setting the sync mode"));
    const auto restore = qScopeGuard([&] { q.exec(QStringLiteral("PRAGMA synchronous=FULL")); });
    co_return removeRow(offlineId);
}

QCoro::Task<int> DatabaseHelper::removeSentRows(QStringList offlineIds)
{
    QSqlDatabase db = database();
    QSqlQuery q(db);
    exec(q, QStringLiteral("PRAGMA synchronous=NORMAL"), QStringLiteral("setting the sync mode"));
    const auto restore = qScopeGuard([&] { q.exec(QStringLiteral("PRAGMA synchronous=FULL")); });
    co_return removeRows(offlineIds);
}

void DatabaseHelper::setWriteHookForTest(std::function<void()> hook)
{
    databaseHelperState().writeHook = std::move(hook);
}

void DatabaseHelper::beforeWrite()
{
    if (const auto& hook = databaseHelperState().writeHook)
        hook();
}

quint64 DatabaseHelper::changeCount() { return databaseHelperState().changes; }

void DatabaseHelper::noteChange() { ++databaseHelperState().changes; }

QCoro::Task<std::optional<QString>> DatabaseHelper::queuedPayload(QString offlineId)
{
    QSqlDatabase db = database();
    for (const QString& table : {kSales, kPayments}) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT payload FROM %1 WHERE offline_id = ? AND state = 'queued'").arg(table));
        q.addBindValue(offlineId);
        if (!q.exec())
            fail(QStringLiteral("reading %1").arg(table), q.lastError());
        if (q.next())
            co_return q.value(0).toString();
    }
    co_return std::nullopt;
}

QCoro::Task<int> DatabaseHelper::pendingTotal()
{
    QSqlDatabase db = database();
    QSqlQuery q(db);
    exec(q,
         QStringLiteral("SELECT (SELECT COUNT(*) FROM %1 WHERE state = 'queued') + (SELECT COUNT(*) FROM %2 WHERE "
                        "state = 'queued')")
             .arg(kSales, kPayments),
         QStringLiteral("counting the queues"));
    co_return q.next() ? q.value(0).toInt() : 0;
}
