#pragma once
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QPromise>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

// One queued request of the retail offline queue.
struct OfflineQueueRow {
    QString offline_id;  // the request's offline id (a version 4 UUID)
    QString payload;     // the JSON text of the request as queued

    Json toJson() const;
    bool operator==(const OfflineQueueRow&) const = default;
};

// A statement of the retail offline queue failed (the database cannot be
// opened, read or written). The message says which step and why.
class OfflineDbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a job on the offline database's thread answered: its value, or why it failed.
template <class T> struct DiskAnswer {
    std::optional<T> value;
    QString error;

    bool ok() const { return value.has_value(); }
    // The value; throws OfflineDbError with the error when the job failed.
    T take()
    {
        if (!value)
            throw OfflineDbError(error.toStdString());
        return std::move(*value);
    }
};

// The retail offline queue's SQLite database "pos_offline.db" in the
// app-support folder, schema version 2, with two queues: sales, and direct
// payments with cash-outs, and the money journal (MoneyJournal). Rows keep the
// order in which they were queued. Each queue row has a state (RetailJournal):
// the calls here read and count only the queued rows, and queuing a row makes
// it queued. Each call is one statement of its own; a failure throws
// OfflineDbError.
//
// Every write runs on the database's own thread (one thread for the
// process's life, with its own connection), in the order the writes were
// handed over, so the interface thread never waits for a commit's sync to
// disk: a money step awaits its write's future before it goes on. Each
// thread that reads has a connection of its own, opened on first use; with
// the write-ahead log a read sees every commit that landed before it.
class DatabaseHelper {
public:
    static constexpr int kSchemaVersion = 2;
    static QString fileName() { return QStringLiteral("pos_offline.db"); }

    static QCoro::Task<QList<OfflineQueueRow>> getPendingSales();
    static QCoro::Task<QList<OfflineQueueRow>> getPendingPayments();
    // At most `limit` rows of one queue still queued, oldest first, after the
    // row numbered `afterSeq` (0: from the start); `lastSeq` numbers the last
    // one, to ask for the next page with. A drain reads a long queue this way.
    struct QueuePage {
        QList<OfflineQueueRow> rows;
        qint64 lastSeq = 0;
    };
    static QCoro::Task<QueuePage> pendingPage(bool paymentQueue, qint64 afterSeq, int limit);
    // Queues `payload` under `offlineId`. Queuing an id that is already
    // queued replaces its payload and keeps its place.
    static QCoro::Task<> saveSaleLocally(QString offlineId, Json payload);
    static QCoro::Task<> savePaymentLocally(QString offlineId, Json payload);
    // Deletes the row with this offline id from whichever queue holds it;
    // the number of rows deleted (0 when none was queued).
    static QCoro::Task<int> removeSyncedSale(QString offlineId);
    // The drain's delete of a row the server has just accepted: not synced to
    // disk on its own (a row that comes back after a power cut is sent again
    // with its id, which the back office books once) and not counted as a
    // change by someone else.
    static QCoro::Task<int> removeSentRow(QString offlineId);
    // The same for many rows in one transaction.
    static QCoro::Task<int> removeSentRows(QStringList offlineIds);
    // Grows whenever a row is queued, replaced or deleted other than by removeSentRow.
    static quint64 changeCount();
    // A row was queued or left the queue other than through the calls here.
    static void noteChange();
    // Rows in the sale queue plus rows in the payment queue.
    static QCoro::Task<int> pendingTotal();
    // The payload now queued under this offline id in either queue (none when
    // it has left the queue).
    static QCoro::Task<std::optional<QString>> queuedPayload(QString offlineId);

    // The calling thread's connection (opened and set up on first use).
    static QSqlDatabase database();

    // Runs `job(db)` on the database's thread with that thread's connection,
    // after every job handed over before it. Its exceptions become the answer's error.
    template <class F> static auto onDiskThread(F job) -> QFuture<DiskAnswer<std::invoke_result_t<F&, QSqlDatabase&>>>
    {
        using R = std::invoke_result_t<F&, QSqlDatabase&>;
        auto promise = std::make_shared<QPromise<DiskAnswer<R>>>();
        QFuture<DiskAnswer<R>> answered = promise->future();
        promise->start();
        runOnDiskThread([promise, path = currentPath(), job = std::move(job)]() mutable {
            DiskAnswer<R> answer;
            try {
                QSqlDatabase db = connectionTo(path);
                answer.value.emplace(job(db));
            } catch (const std::exception& e) {
                answer.error = QString::fromUtf8(e.what());
            }
            promise->addResult(std::move(answer));
            promise->finish();
        });
        return answered;
    }
    // The same inside one transaction (one sync to disk): see inTransaction.
    // `what` names the step in the error.
    template <class F> static auto transaction(QString what, F step)
    {
        return onDiskThread([what = std::move(what), step = std::move(step)](QSqlDatabase& db) mutable {
            return inTransaction(db, what, step);
        });
    }
    // Runs `step(db)` in one transaction on the calling thread's connection
    // `db`, the test write hook first; rolled back when a statement fails.
    template <class F> static auto inTransaction(QSqlDatabase& db, const QString& what, F& step)
    {
        beforeWrite();
        begin(db, what);
        try {
            auto result = step(db);
            commit(db, what);
            return result;
        } catch (...) {
            db.rollback();
            throw;
        }
    }
    // Blocks until the job ended: only for the rare steps of a start, a
    // sign-in, a sign-out and a repair, never for a money step.
    template <class T> static DiskAnswer<T> waitFor(QFuture<DiskAnswer<T>> future) { return future.result(); }
    // Hands `job` to the thread; a future of QtConcurrent::run is not used, as
    // waiting for one may run its job on the waiting thread.
    static void runOnDiskThread(std::function<void()> job);
    // Waits until every job handed over so far has ended (tests, benches; at exit the
    // thread ends with the application, after its last job).
    static void settle();
    // Closes the database so the next use opens it again (tests: a new app folder).
    static void resetForTest();
    // Tests: runs just before each write of the queue tables (a row queued,
    // recorded, moved to another state or deleted), before it lands.
    static void setWriteHookForTest(std::function<void()> hook);
    // Each write of the queue tables calls it first (the test hook, when set).
    static void beforeWrite();

private:
    static QString currentPath();
    static QSqlDatabase connectionTo(const QString& path);
    static void begin(QSqlDatabase& db, const QString& what);
    static void commit(QSqlDatabase& db, const QString& what);
};
