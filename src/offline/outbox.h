#pragma once
#include "core/json.h"
#include "server/reply_reader.h"

#include <QCoro/QCoroTask>
#include <QString>

// One request that moves money, as the retail screens and the drain hand it
// over: what it is, its client id (the offline id, sent on every attempt so
// the back office books it once) and its JSON body as posted.
struct OutboxCommand {
    // ResSale: a restaurant bill (POST /res/sales), queued in `offline_sales`.
    enum Kind { Sale, DirectPayment, CashOut, ResSale };
    Kind kind = Sale;
    QString clientId;
    Json body;  // carries offline_id = clientId

    // A queued row back as the command it was queued from; a row of the
    // payment queue holding `is_cash_out` is a cash-out.
    static OutboxCommand fromQueuedRow(bool paymentQueue, const QString& offlineId, const Json& payload);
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
};

// Send now or queue: the one place that decides what a money request's reply
// means. UI thread only.
class Outbox {
public:
    // Posts the command when there is a network; queues it when there is
    // none or the server was not reached.
    static QCoro::Task<OutboxResult> submit(OutboxCommand command);
    // One attempt, no queuing (the drain sends queued rows through this).
    static QCoro::Task<ServerAnswer> send(const OutboxCommand& command);
    // Queues the command; NotRecorded when the queue cannot be written.
    static QCoro::Task<OutboxResult> queue(const OutboxCommand& command);
};
