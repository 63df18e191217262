#pragma once
#include "core/json.h"
#include "offline/money_state.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// A row of the retail queues as read back: every field the server books is
// checked (text ids, finite amounts from 0 to money::kMaxBillable, lines
// with an id, a finite quantity above 0 and a finite price, customer ids
// that are ids). A row that fails was not written by this till.
struct RetailMoneyRecord {
    // Why `payload` could not have been queued under `offlineId` (the payment
    // queue holds direct payments and, marked `is_cash_out`, cash-outs);
    // empty when it could.
    static QString damageOf(bool paymentQueue, const QString& offlineId, const Json& payload);
};

// One row of the retail journal as stored.
struct RetailJournalRow {
    QString offlineId;
    bool paymentQueue = false;
    MoneyState state = MoneyState::Queued;
    QString payload;  // JSON text of the request as recorded
    QString message;  // why it was refused or set aside
};

// The retail money records, in the queue tables of the offline database
// (DatabaseHelper): each row carries its state, and each step is one
// transaction. A sale or payment on its way is Written before its request
// leaves and ends when the server books it (its row goes) or refuses it
// while the cashier waits; not reached, it becomes Queued, and the drain
// sends only Queued rows. A queued row the server refuses becomes Refused
// with the server's message and is never sent again; a stored row that fails
// RetailMoneyRecord becomes SetAside (logged) and is never sent. Throws
// OfflineDbError when the database fails. The writes run on the database's
// thread (DatabaseHelper); the reads on the caller's connection.
class RetailJournal {
public:
    // Records `row` under `offlineId` in `state`, replacing what that id held (and keeping its place).
    static QCoro::Task<> record(bool paymentQueue, QString offlineId, Json row, MoneyState state);
    // Moves the row with this id to `state` (with why); false when no row holds the id.
    static QCoro::Task<bool> setState(QString offlineId, MoneyState state, QString message = QString());
    static std::optional<MoneyState> stateOf(const QString& offlineId);
    // The rows in `state`, oldest first, sales before payments.
    static QList<RetailJournalRow> rowsIn(MoneyState state);
    static int countIn(MoneyState state);

    // What a stopped till left: every row Written or Sent (but those in `busy`,
    // on their way in this process) becomes Queued, or SetAside when damaged;
    // the in-flight lists an older version kept in the preference store are
    // moved in the same way, once, and their keys removed. Answers how many
    // rows were queued.
    static QCoro::Task<int> recover(QSet<QString> busy);
    static constexpr const char* kOldSalesKey = "retail_sales_in_flight";
    static constexpr const char* kOldPaymentsKey = "retail_payments_in_flight";
    static constexpr const char* kOldRecoveredKey = "retail_sales_recovered";

};
