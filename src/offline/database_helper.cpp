/*
 * Keeps the sales and payments waiting to be sent in an SQLite file, one table each, together with
 * the schema setup the file needs. The coroutines pass their SQL as a job to a single background
 * thread and await the answer, so the calling thread is not held up by the disk and the jobs run
 * in the order they were given. Each thread has its own connection, which connectionTo opens, sets
 * up and then reuses while the path stays the same. A database error is logged and thrown as
 * OfflineDbError. Reads of the queues return only rows in the state queued, oldest first.
 */
#include "offline/database_helper.h"

#include "offline/offline_log.h"
#include "platform/app_paths.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QMutex>
#include <QPointer>
#include <QPromise>
#include <QScopeGuard>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QThreadPool>
#include <QVariant>
#include <algorithm>
#include <atomic>

namespace {

// The application's main thread uses this name as it stands; other threads add a suffix to it in
// connectionName.
const QString kConnection = QStringLiteral("pos_offline_queue");
// Table names are fixed here; values are always bound.
const QString kSales = QStringLiteral("sale_queue");
const QString kPayments = QStringLiteral("payment_queue");

// Shared by the threads: the counter is atomic and needs no lock, while the hook may only be
// touched with hookLock held.
struct DatabaseHelperState {
    std::atomic<quint64> changes = 0;
    QMutex hookLock;
    std::function<void()> writeHook;
};
// Built on first use, which C++ guarantees to happen once even when two threads arrive together.
DatabaseHelperState& databaseHelperState()
{
    static DatabaseHelperState s;
    return s;
}

// The file this thread's connection was opened on (empty: none open).
thread_local QString openPath;

// One connection per thread: a connection is used only by the thread that opened it.
QString connectionName()
{
    // The thread's address in hex tells the other connections apart, as in
    // pos_offline_queue@7f3a10. Without an application object the plain name is used.
    QThread* here = QThread::currentThread();
    if (QCoreApplication* app = QCoreApplication::instance(); !app || app->thread() == here)
        return kConnection;
    return kConnection + QStringLiteral("@") + QString::number(quintptr(here), 16);
}

// Closes and forgets the calling thread's connection; it does nothing more when there is none. It
// cannot close another thread's, so each thread has to call it for itself.
void closeHere()
{
    openPath.clear();
    const QString name = connectionName();
    if (!QSqlDatabase::contains(name))
        return;
    {
        // The handle lives in its own block because removeDatabase needs every handle to the
        // connection gone. The false keeps this lookup from opening a closed connection.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Does not return, so code after a failed statement needs no path of its own. The logged text and
// the exception's text are the same.
[[noreturn]] void fail(const QString& what, const QSqlError& e)
{
    const QString text = QStringLiteral("offline queue: %1: %2").arg(what, e.text());
    qCWarning(lcOffline).noquote() << text;
    throw OfflineDbError(text.toStdString());
}

// For statements without bound values; those with values are prepared and run where they are
// built.
void exec(QSqlQuery& q, const QString& sql, const QString& what)
{
    if (!q.exec(sql))
        fail(what, q.lastError());
}

// Gives the queue tables of an older file the state and message columns the
// retail journal (RetailJournal) keeps each row's state in (the rows there are
// queued).
void upgradeQueueTables(QSqlDatabase& db)
{
    // Looks at the columns really present instead of the schema version, so it can run at each
    // opening and changes only what is missing.
    for (const QString& table : {kSales, kPayments}) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            fail(QStringLiteral("reading the columns of %1").arg(table), q.lastError());
        QSet<QString> columns;
        // Column 1 of table_info holds the column's name.
        while (q.next())
            columns.insert(q.value(1).toString());
        q.finish();
        // The existing rows need a value at once: SQLite accepts a new NOT NULL column only with a
        // default that is not null. The default makes the old rows queued, so they are still sent.
        if (!columns.contains(QStringLiteral("state")) &&
            !q.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN state TEXT NOT NULL DEFAULT 'queued'").arg(table)))
            fail(QStringLiteral("adding the state of %1").arg(table), q.lastError());
        if (!columns.contains(QStringLiteral("message")) &&
            !q.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN message TEXT NOT NULL DEFAULT ''").arg(table)))
            fail(QStringLiteral("adding the message of %1").arg(table), q.lastError());
        // The drain's pages and the counts by state read this, not the whole table.
        if (!q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1_by_state ON %1(state, seq)").arg(table)))
            fail(QStringLiteral("indexing %1").arg(table), q.lastError());
    }
}

// The state and message columns are not made here; upgradeQueueTables adds them to new and old
// files alike. AUTOINCREMENT does not hand out a used seq again, so seq gives the order of arrival
// even after deletions, and the UNIQUE offline_id is what the upsert in save relies on.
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

QList<OfflineQueueRow> readQueue(QSqlDatabase& db, const QString& table)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    exec(q, QStringLiteral("SELECT offline_id, payload FROM %1 WHERE state = 'queued' ORDER BY seq").arg(table),
         QStringLiteral("reading %1").arg(table));
    QList<OfflineQueueRow> rows;
    while (q.next())
        rows.append({q.value(0).toString(), q.value(1).toString()});
    // next() returns false at the end of the rows and on an error alike. Without this check a read
    // that broke off would pass for a shorter queue.
    if (q.lastError().isValid())
        fail(QStringLiteral("reading %1").arg(table), q.lastError());
    return rows;
}

QString textOf(const Json& payload) { return QString::fromStdString(json::dump(payload)); }

// Inserts the row, or replaces the payload of the one with the same offline_id. An existing row
// keeps its seq and so its place in the line, but goes back to queued with its message cleared. A
// repeated save therefore makes no second row. The result is 1 in both cases.
int save(QSqlDatabase& db, const QString& table, const QString& offlineId, const QString& payload)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO %1 (offline_id, payload, state, message) VALUES (?, ?, 'queued', '') "
                             "ON CONFLICT(offline_id) DO UPDATE SET payload = excluded.payload, state = 'queued', "
                             "message = ''")
                  .arg(table));
    q.addBindValue(offlineId);
    q.addBindValue(payload);
    if (!q.exec())
        fail(QStringLiteral("saving to %1").arg(table), q.lastError());
    return 1;
}

void databaseSetUpLocked(QSqlDatabase& db, QSqlQuery& q);

// Opens the file and creates both queues when it is new.
void setUp(QSqlDatabase& db, const QString& path)
{
    if (!db.open())
        fail(QStringLiteral("opening %1").arg(path), db.lastError());
    QSqlQuery q(db);
    // The database's thread writes while the interface thread reads: a moment's lock is waited out.
    exec(q, QStringLiteral("PRAGMA busy_timeout = 5000"), QStringLiteral("setting the lock wait"));
    q.finish();
    // A damaged or foreign file fails here, and is left as it is.
    exec(q, QStringLiteral("PRAGMA user_version"), QStringLiteral("reading the schema version"));
    q.finish();
    // WAL lets the readers go on while one connection writes. The journal mode, like the sync mode
    // below, cannot be changed inside a transaction, so both come before BEGIN IMMEDIATE. The
    // finish calls between the steps release each statement before the next one runs.
    exec(q, QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("setting the journal"));
    q.finish();
    // In WAL mode FULL syncs the log at each commit, so a saved sale survives a power cut.
    // removeOnDisk lowers this for a moment and puts it back.
    exec(q, QStringLiteral("PRAGMA synchronous=FULL"), QStringLiteral("setting the sync mode"));
    q.finish();
    // Another connection (the other thread, another till process) may set up
    // the same new file at the same moment: the schema is read and changed
    // under the write lock, so the second one finds it done.
    exec(q, QStringLiteral("BEGIN IMMEDIATE"), QStringLiteral("locking the file to set it up"));
    // A failure on the way undoes all of the setup, so no half-made schema is left. The rollback
    // runs on a query of its own and its result is not looked at, so the first error is the one
    // passed on.
    try {
        databaseSetUpLocked(db, q);
    } catch (...) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    exec(q, QStringLiteral("COMMIT"), QStringLiteral("setting up the file"));
}

void databaseSetUpLocked(QSqlDatabase& db, QSqlQuery& q)
{
    exec(q, QStringLiteral("PRAGMA user_version"), QStringLiteral("reading the schema version"));
    // SQLite gives a new file version 0, and a missing answer is treated the same.
    const int version = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    // A file of version 0 gets both queues and the journal; one of version 1 has its queues
    // already and gets only the journal. Each then has its version raised.
    if (version < DatabaseHelper::kSchemaVersion) {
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
    } else if (version != DatabaseHelper::kSchemaVersion) {
        // A file of a newer version is only reported in the log; the steps below run on it as on
        // any other.
        qCWarning(lcOffline) << "offline queue: schema version" << version << "found, expected"
                             << DatabaseHelper::kSchemaVersion;
    }
    // Each retail row says where it is (written, queued, refused, ...); a file of an older version gets the columns.
    upgradeQueueTables(db);
    // The till's records (PrefsStore's shelf: tickets, pending bills, money on its way), any version.
    exec(q,
         QStringLiteral("CREATE TABLE IF NOT EXISTS till_records (name TEXT PRIMARY KEY, value TEXT NOT NULL)"),
         QStringLiteral("creating the till's records"));
}

}  // namespace

Json OfflineQueueRow::toJson() const
{
    return Json{{"offline_id", json::toStd(offline_id)}, {"payload", json::toStd(payload)}};
}

// The path is worked out at each call, so when the file name changes, the next call moves this
// thread to the other file.
QSqlDatabase DatabaseHelper::database() { return connectionTo(currentPath()); }

QString DatabaseHelper::currentPath() { return AppPaths::supportFile(fileName()); }

// Returns the calling thread's open connection if it belongs to this path. Otherwise the old one
// is closed and a new one is opened and set up; when that fails, the half-open connection is
// removed again and OfflineDbError is thrown.
QSqlDatabase DatabaseHelper::connectionTo(const QString& path)
{
    const QString name = connectionName();
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen() && openPath == path)
            return db;
    }
    closeHere();
    // The result and the error text live outside the block, because the connection can be removed
    // only after the handle inside has gone; hence the exception is caught there and thrown again
    // below.
    bool ok = false;
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        try {
            setUp(db, path);
            ok = true;
            // The user's alone, with the journal files it opened with the mode it had.
            for (const QString& file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
                if (QFile::exists(file))
                    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        } catch (const OfflineDbError& e) {
            error = QString::fromUtf8(e.what());
            db.close();
        }
    }
    if (!ok) {
        QSqlDatabase::removeDatabase(name);
        throw OfflineDbError(error.toStdString());
    }
    // Set only after a successful setup. After a failure it stays empty, as closeHere left it, and
    // the next call starts afresh.
    openPath = path;
    return QSqlDatabase::database(name, false);
}

namespace {
QThreadPool* diskThread()
{
    // The application object owns the pool and deletes it; the QPointer then turns null, so a
    // later call makes a new pool instead of using the deleted one.
    static QPointer<QThreadPool> pool;
    if (!pool) {
        QObject* owner = QCoreApplication::instance();
        pool = new QThreadPool(owner);  // no application (a tool): kept to the end
        pool->setObjectName(QStringLiteral("offline database"));
        // One thread for the process's life: its connection stays open, and the jobs keep their order.
        pool->setMaxThreadCount(1);
        // A negative timeout means the idle thread does not expire. If it ended, the next job
        // would run on another thread and need a new connection.
        pool->setExpiryTimeout(-1);
    }
    return pool;
}

// Runs `job` on the thread and waits for it.
void runThereAndWait(std::function<void()> job)
{
    // Shared: the waiting thread may go on while finish() is still running there.
    auto promise = std::make_shared<QPromise<void>>();
    // Not to be called from the disk thread: the pool has only that one, so the job would wait
    // behind its own caller forever.
    QFuture<void> done = promise->future();
    promise->start();
    DatabaseHelper::runOnDiskThread([promise, job = std::move(job)] {
        job();
        promise->finish();
    });
    done.waitForFinished();
}
}  // namespace

// Returns at once; the job runs after those queued before it.
void DatabaseHelper::runOnDiskThread(std::function<void()> job) { diskThread()->start(std::move(job)); }

void DatabaseHelper::settle()
{
    // A job at the end of the line (waitForDone would also end the thread, and with it its connection).
    runThereAndWait([] {});
}

void DatabaseHelper::begin(QSqlDatabase& db, const QString& what)
{
    if (!db.transaction())
        fail(what, db.lastError());
}

void DatabaseHelper::commit(QSqlDatabase& db, const QString& what)
{
    if (!db.commit())
        fail(what, db.lastError());
}

// Two connections may be open, the caller's and the disk thread's, and each has to be closed on
// its own thread; the second call waits until that is done.
void DatabaseHelper::resetForTest()
{
    closeHere();
    runThereAndWait([] { closeHere(); });
}

QCoro::Task<QList<OfflineQueueRow>> DatabaseHelper::getPendingSales()
{
    auto reading = onDiskThread([](QSqlDatabase& db) { return readQueue(db, kSales); });
    auto answer = co_await reading;
    co_return answer.take();
}

QCoro::Task<QList<OfflineQueueRow>> DatabaseHelper::getPendingPayments()
{
    auto reading = onDiskThread([](QSqlDatabase& db) { return readQueue(db, kPayments); });
    auto answer = co_await reading;
    co_return answer.take();
}

// Reads the queue in pages by seq. With queued rows 3, 5 and 8 and a limit of 2, a start after 0
// gives rows 3 and 5 and lastSeq 5; the next call, after 5, gives row 8. Going on from a seq and
// not from a row count means that rows deleted between two pages do not make the next one skip
// any.
QCoro::Task<DatabaseHelper::QueuePage> DatabaseHelper::pendingPage(bool paymentQueue, qint64 afterSeq, int limit)
{
    auto reading = onDiskThread([paymentQueue, afterSeq, limit](QSqlDatabase& db) {
        const QString& table = paymentQueue ? kPayments : kSales;
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT seq, offline_id, payload FROM %1 WHERE state = 'queued' AND seq > ? "
                                 "ORDER BY seq LIMIT ?")
                      .arg(table));
        q.addBindValue(afterSeq);
        q.addBindValue(limit);
        if (!q.exec())
            fail(QStringLiteral("reading %1").arg(table), q.lastError());
        QueuePage page;
        // An empty page gives back the seq it was asked with, so the caller's position does not
        // fall back to 0.
        page.lastSeq = afterSeq;
        while (q.next()) {
            page.lastSeq = q.value(0).toLongLong();
            page.rows.append({q.value(1).toString(), q.value(2).toString()});
        }
        if (q.lastError().isValid())
            fail(QStringLiteral("reading %1").arg(table), q.lastError());
        return page;
    });
    auto answer = co_await reading;
    co_return answer.take();
}

namespace {
// The counter goes up before the write is queued, so a save that fails later is counted too. The
// job takes copies of its values because it runs on the other thread.
QCoro::Task<> saveOnDisk(const QString& table, QString offlineId, QString payload)
{
    ++databaseHelperState().changes;
    auto saving = DatabaseHelper::transaction(
        QStringLiteral("saving to %1").arg(table),
        [table, offlineId, payload](QSqlDatabase& db) { return save(db, table, offlineId, payload); });
    auto answer = co_await saving;
    answer.take();
}
}  // namespace

// The payload is turned into text here, on the calling thread, so the disk thread only gets a
// finished string.
QCoro::Task<> DatabaseHelper::saveSaleLocally(QString offlineId, Json payload)
{
    QCoro::Task<> saving = saveOnDisk(kSales, std::move(offlineId), textOf(payload));
    co_await std::move(saving);
}

QCoro::Task<> DatabaseHelper::savePaymentLocally(QString offlineId, Json payload)
{
    QCoro::Task<> saving = saveOnDisk(kPayments, std::move(offlineId), textOf(payload));
    co_await std::move(saving);
}

namespace {
// Deletes the rows from both queues in the caller's transaction; how many went.
int removeRows(QSqlDatabase& db, const QStringList& offlineIds)
{
    // The caller need not know which queue a row is in: each id is tried in both. With one id in
    // sales, one in payments and one in neither, the result is 1 + 1 + 0 = 2.
    int removed = 0;
    for (const QString& table : {kSales, kPayments}) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("DELETE FROM %1 WHERE offline_id = ?").arg(table));
        // The statement is prepared once per table and run for each id; after a run, binding
        // starts again at the first placeholder.
        for (const QString& id : offlineIds) {
            q.addBindValue(id);
            if (!q.exec())
                fail(QStringLiteral("deleting from %1").arg(table), q.lastError());
            // The driver reports -1 when it does not know the number of rows, which must not lower
            // the sum.
            removed += std::max(0, q.numRowsAffected());
        }
    }
    return removed;
}

// One commit for both queues and every row: one sync to disk, or none when `synced` is false.
QCoro::Task<int> removeOnDisk(QStringList offlineIds, bool synced)
{
    // Nothing to delete: no job is queued and no transaction opened.
    if (offlineIds.isEmpty())
        co_return 0;
    auto removing = DatabaseHelper::onDiskThread([offlineIds, synced](QSqlDatabase& db) {
        QSqlQuery q(db);
        // In WAL mode NORMAL commits without waiting for the disk. The file stays sound after a
        // power cut, but the deletion may be undone and the rows be there again. The mode is set
        // before the transaction begins, as SQLite does not change it inside one.
        if (!synced)
            exec(q, QStringLiteral("PRAGMA synchronous=NORMAL"), QStringLiteral("setting the sync mode"));
        // The connection is reused by later jobs, among them the saves that need FULL, so the mode
        // is put back on each way out, an exception included.
        const auto restore = qScopeGuard([&] {
            if (!synced)
                q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
        });
        const auto step = [&offlineIds](QSqlDatabase& inside) { return removeRows(inside, offlineIds); };
        return DatabaseHelper::inTransaction(db, QStringLiteral("deleting a row"), step);
    });
    auto answer = co_await removing;
    co_return answer.take();
}
}  // namespace

// Raises the change counter and waits for the deletion to be synced to disk, unlike removeSentRow
// and removeSentRows, which do neither.
QCoro::Task<int> DatabaseHelper::removeSyncedSale(QString offlineId)
{
    ++databaseHelperState().changes;
    QCoro::Task<int> removing = removeOnDisk(QStringList{std::move(offlineId)}, true);
    co_return co_await std::move(removing);
}

QCoro::Task<int> DatabaseHelper::removeSentRow(QString offlineId)
{
    QCoro::Task<int> removing = removeOnDisk(QStringList{std::move(offlineId)}, false);
    co_return co_await std::move(removing);
}

QCoro::Task<int> DatabaseHelper::removeSentRows(QStringList offlineIds)
{
    // All rows go in a single transaction, which costs far less than one commit for each.
    QCoro::Task<int> removing = removeOnDisk(std::move(offlineIds), false);
    co_return co_await std::move(removing);
}

void DatabaseHelper::setWriteHookForTest(std::function<void()> hook)
{
    auto& s = databaseHelperState();
    QMutexLocker lock(&s.hookLock);
    s.writeHook = std::move(hook);
}

void DatabaseHelper::beforeWrite()
{
    // The hook is copied under the lock but called without it, so a slow hook blocks nobody and
    // one that sets a new hook does not lock itself out.
    std::function<void()> hook;
    {
        auto& s = databaseHelperState();
        QMutexLocker lock(&s.hookLock);
        hook = s.writeHook;
    }
    if (hook)
        hook();
}

// Only the difference between two readings says anything: it tells that a save, a removeSyncedSale
// or a noteChange came in between, not how many rows changed.
quint64 DatabaseHelper::changeCount() { return databaseHelperState().changes; }

void DatabaseHelper::noteChange() { ++databaseHelperState().changes; }

// Sales are searched before payments and the first hit is returned. A row that exists in another
// state than queued counts as not found.
QCoro::Task<std::optional<QString>> DatabaseHelper::queuedPayload(QString offlineId)
{
    auto reading = onDiskThread([offlineId](QSqlDatabase& db) -> std::optional<QString> {
        for (const QString& table : {kSales, kPayments}) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.prepare(QStringLiteral("SELECT payload FROM %1 WHERE offline_id = ? AND state = 'queued'").arg(table));
            q.addBindValue(offlineId);
            if (!q.exec())
                fail(QStringLiteral("reading %1").arg(table), q.lastError());
            if (q.next())
                return q.value(0).toString();
        }
        return std::nullopt;
    });
    auto answer = co_await reading;
    co_return answer.take();
}

// Both counts come from a single statement and so from the same moment; with two, a write in
// between could make the sum match neither state.
QCoro::Task<int> DatabaseHelper::pendingTotal()
{
    auto counting = onDiskThread([](QSqlDatabase& db) {
        QSqlQuery q(db);
        exec(q,
             QStringLiteral("SELECT (SELECT COUNT(*) FROM %1 WHERE state = 'queued') + (SELECT COUNT(*) FROM %2 "
                            "WHERE state = 'queued')")
                 .arg(kSales, kPayments),
             QStringLiteral("counting the queues"));
        return q.next() ? q.value(0).toInt() : 0;
    });
    auto answer = co_await counting;
    co_return answer.take();
}
