#pragma once
#include "core/json.h"
#include "offline/stored_keys.h"
#include "server/reply_reader.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class PrefsStore;

// One request that moves money, as the retail screens and the drain hand it
// over: what it is, its client id (the offline id, sent on every attempt so
// the back office books it once) and its JSON body as posted.
struct OutboxCommand {
    // ResSale: a restaurant bill (POST /res/sales), queued in ResQueue's sales.
    // ResExpense: an expense or till cash (POST /res/expense), queued in ResQueue's expenses.
    // AccountEntry: a debit or credit on a restaurant customer's account (POST
    // /res/customer-transaction); never queued: accepted, refused or not reached.
    enum Kind { Sale, DirectPayment, CashOut, ResSale, ResExpense, AccountEntry };
    Kind kind = Sale;
    QString clientId;
    Json body;                           // carries offline_id = clientId
    Json queuedExtras = Json::object();  // members added to the queued row only (after the body's)
    // A restaurant sale whose outcome the caller writes together with its
    // own records (the emptied ticket, the settled bill): its in-flight record
    // outlives an Accepted or Queued answer (a sale queued without a post is
    // written in flight too) until the caller calls Outbox::landed. A kill in
    // between is recovered: the sale queued again with its id, and what the
    // caller never wrote done by the recovery's writer.
    bool keepInFlightUntilLanded = false;

    // A queued row back as the command it was queued from; a row of the
    // payment queue holding `is_cash_out` is a cash-out.
    static OutboxCommand fromQueuedRow(bool paymentQueue, const QString& offlineId, const Json& payload);
    // An account entry with the body the server reads: customer_id, type, amount,
    // description (null when none), method, offline_id.
    static OutboxCommand accountEntry(qint64 customerId, const std::optional<QString>& description, const QString& type,
                                      double amount, const QString& method, const QString& clientId);
};

// What became of a command.
struct OutboxResult {
    enum Outcome {
        Accepted,     // the server booked it
        Queued,       // the server was not reached: it waits in the queue and is sent later
        Refused,      // the server said no (`message`): nothing is booked or queued
        NotRecorded,  // neither posted nor queued (`message` says why): recorded nowhere
    };
    Outcome outcome = NotRecorded;
    QString message;
    bool noNetwork = false;  // Queued without trying: no network connection
    ServerAnswer answer;     // the server's answer when it was asked
    QString clientId;        // the id it went with (a sale rung again after a stop keeps its first id)
};

// Send now or queue: the one place that decides what a money request's reply
// means. UI thread only.
class Outbox {
public:
    // Posts the command when there is a network; queues it when there is
    // none or the server was not reached. A command whose body holds a
    // number that is not finite is neither sent nor queued (NotRecorded).
    //
    // While a command is on its way it is recorded: a retail one Written in
    // RetailJournal (ended when booked or refused, queued when not reached), a
    // restaurant one in the preference store (res_sales_in_flight,
    // res_expenses_in_flight), so a till stopped during the post loses
    // nothing: recoverInFlight (retail) and recoverRestaurantInFlight queue it
    // at the next start with its id. A retail command whose record cannot be
    // written is not sent (NotRecorded). The client id is the caller's (a
    // retail sale's is its bill's): nothing is matched by content.
    static QCoro::Task<OutboxResult> submit(OutboxCommand command);
    // Queues what a stopped till left in flight (RetailJournal::recover: not
    // what is on its way in this process); answers how many.
    static QCoro::Task<int> recoverInFlight();
    // Queues the restaurant sales and expenses (res_sales_in_flight,
    // res_expenses_in_flight) a stopped till left unanswered (an id the
    // queue's journal holds already, in any state, is not queued again),
    // leaving alone what is on its way in this process, and keeps the account entries it
    // left as unconfirmed (dropping those older than a day). Each sale left
    // in flight (queued now or before) is handed to `alsoWrite`, whose changes
    // reach the file in the same store write that ends its in-flight record,
    // after its queued row landed. The shop session
    // runs it when it starts, before any screen, through the restaurant's
    // recovery (salerecovery::recoverKilledSales); answers how many were queued.
    using RecoveredSaleWriter = std::function<void(PrefsStore& store, const Json& sale)>;
    static int recoverRestaurantInFlight(const RecoveredSaleWriter& alsoWrite = {});
    // An account entry is never queued. Its record (res_account_entries_in_flight)
    // ends when the server accepts or refuses it; one whose answer never came
    // (a stopped till, a time-out) stays a day as unconfirmed: the server may
    // hold it. The same entry (customer, type, amount, method, note) submitted
    // again goes with that id, so it is booked once; the same entry on its way
    // already is NotRecorded. Not reached answers NotRecorded (`answer` not
    // reached); one not sent (on its way already, a number not finite) NotRecorded
    // with `answer` refused. One kept in flight until landed
    // (keepInFlightUntilLanded) keeps its record when Accepted: the caller
    // ends it (Outbox::landed) in the write of what the entry settles.
    static constexpr const char* kAccountEntriesInFlightKey = storedkeys::kAccountEntriesInFlight;
    // The unconfirmed entries on a customer's account, oldest first.
    static QList<Json> unconfirmedAccountEntries(qint64 customerId);
    // Sends each unconfirmed account entry not on its way now again, with its
    // own id (the server books an id once), oldest first, and stops at the
    // first that does not reach the server (it stays unconfirmed). Answers
    // what became of each that was answered: Accepted or Refused, its
    // `clientId`, and in `message` the cashier's words for it. Each accepted
    // one is handed to `alsoWrite`, whose changes land in the transaction that
    // ends its record (an unpaid bill's debit settles the bill).
    using AcceptedEntryWriter = std::function<void(PrefsStore& store, const OutboxResult& accepted)>;
    static QCoro::Task<QList<OutboxResult>> resendUnconfirmedAccountEntries(AcceptedEntryWriter alsoWrite = {});
    // Ends a command's in-flight record (one kept by keepInFlightUntilLanded).
    static void landed(const OutboxCommand& command);
    // This process is posting the command with this client id now.
    static bool isOnItsWay(const QString& clientId);
    // One attempt, no queuing (the drain sends queued rows through this).
    static QCoro::Task<ServerAnswer> send(const OutboxCommand& command);
    // Queues the command; NotRecorded when the queue cannot be written. A
    // restaurant sale kept in flight until landed is written in flight first
    // (when it is not yet), then queued.
    static QCoro::Task<OutboxResult> queue(const OutboxCommand& command);

private:
    static QCoro::Task<OutboxResult> submitAccountEntry(OutboxCommand command);
    static QCoro::Task<OutboxResult> submitRetail(OutboxCommand command);
};
