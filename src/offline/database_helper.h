#pragma once
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>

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

// The retail offline queue's SQLite database "pos_offline.db" in the
// app-support folder, schema version 2, with two queues: sales, and direct
// payments with cash-outs, and the money journal (MoneyJournal). Rows keep the
// order in which they were queued. Each queue row has a state (RetailJournal):
// the calls here read and count only the queued rows, and queuing a row makes
// it queued. Each call is one statement of its own; a failure throws
// OfflineDbError. Opened once per process, on first use.
class DatabaseHelper {
public:
    static constexpr int kSchemaVersion = 2;
    static QString fileName() { return QStringLiteral("pos_offline.db"); }

    static QCoro::Task<QList<OfflineQueueRow>> getPendingSales();
    static QCoro::Task<QList<OfflineQueueRow>> getPendingPayments();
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

    // The open database (opened and set up on first use).
    static QSqlDatabase database();
    // Closes the database so the next use opens it again (tests: a new app folder).
    static void resetForTest();
    // Tests: runs just before each write of the queue tables (a row queued,
    // recorded, moved to another state or deleted), before it lands.
    static void setWriteHookForTest(std::function<void()> hook);
    // Each write of the queue tables calls it first (the test hook, when set).
    static void beforeWrite();

private:
    static QSqlDatabase _initDatabase();
};
