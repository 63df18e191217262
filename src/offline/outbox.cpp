#include "offline/outbox.h"

#include "core/prefs_store.h"
#include "offline/database_helper.h"
#include "offline/offline_log.h"
#include "offline/offline_sales_sync.h"
#include "offline/offline_sync.h"
#include "offline/offline_sync_service.h"
#include "offline/offline_vault.h"
#include "server/api_service.h"
#include "server/res_sale_post.h"

OutboxCommand OutboxCommand::fromQueuedRow(bool paymentQueue, const QString& offlineId, const Json& payload)
{
    OutboxCommand c;
    c.clientId = offlineId;
    if (!paymentQueue) {
        c.kind = Sale;
        c.body = payload;
    } else if (json::flagOf(json::member(payload, "is_cash_out"))) {
        c.kind = CashOut;
        c.body = Json{{"offline_id", json::toStd(offlineId)},
                      {"amount", json::doubleOr(json::member(payload, "amount"), 0.0)},
                      {"source", json::toStd(json::textOr(json::member(payload, "source"), QStringLiteral("cash")))},
                      {"remarks", json::toStd(json::textOr(json::member(payload, "remarks"), QString()))}};
    } else {
        c.kind = DirectPayment;
        c.body = payload;
    }
    c.body["offline_id"] = json::toStd(offlineId);
    return c;
}

QCoro::Task<ServerAnswer> Outbox::send(const OutboxCommand& command)
{
    Json body = command.body;
    body["offline_id"] = json::toStd(command.clientId);
    if (command.kind == OutboxCommand::ResSale)
        co_return co_await postResSale(std::move(body));
    ApiService::RetailCommand kind = ApiService::RetailCommand::Sale;
    if (command.kind == OutboxCommand::DirectPayment)
        kind = ApiService::RetailCommand::DirectPayment;
    else if (command.kind == OutboxCommand::CashOut)
        kind = ApiService::RetailCommand::CashOut;
    co_return co_await ApiService().postRetailCommand(kind, std::move(body));
}

QCoro::Task<OutboxResult> Outbox::queue(const OutboxCommand& command)
{
    OutboxResult r;
    Json row = command.body;
    row["offline_id"] = json::toStd(command.clientId);
    if (command.kind == OutboxCommand::CashOut)
        row["is_cash_out"] = true;
    if (command.kind == OutboxCommand::ResSale) {
        const auto q = OfflineSalesSync::appendSale(PrefsStore::instance(), row);
        co_await OfflineVault::flush();
        OfflineSyncService::refreshStatus();
        if (!q.written) {
            qCWarning(lcOffline) << "outbox: the offline sales queue could not be written for" << command.clientId;
            r.outcome = OutboxResult::NotRecorded;
            r.message = QStringLiteral("It could not be saved on this till: the settings file could not be written.");
            co_return r;
        }
        r.outcome = OutboxResult::Queued;
        if (q.setAside)
            r.message =
                QStringLiteral("The stored offline sales could not be read; they were kept aside as ") + *q.setAside;
        co_return r;
    }
    try {
        if (command.kind == OutboxCommand::Sale)
            co_await OfflineSync::queueSale(command.clientId, std::move(row));
        else
            co_await OfflineSync::queuePayment(command.clientId, std::move(row));
        r.outcome = OutboxResult::Queued;
    } catch (const std::exception& e) {
        qCWarning(lcOffline) << "outbox: could not queue" << command.clientId << ":" << e.what();
        r.outcome = OutboxResult::NotRecorded;
        r.message = QStringLiteral("It could not be saved on this till: ") + QString::fromUtf8(e.what());
    }
    co_return r;
}

QCoro::Task<OutboxResult> Outbox::submit(OutboxCommand command)
{
    if (!co_await hasNetwork()) {
        OutboxResult r = co_await queue(command);
        r.noNetwork = true;
        co_return r;
    }
    const ServerAnswer answer = co_await send(command);
    OutboxResult r;
    switch (answer.kind) {
    case ServerAnswer::Accepted:
        r.outcome = OutboxResult::Accepted;
        r.message = answer.message;
        break;
    case ServerAnswer::Refused:
        r.outcome = OutboxResult::Refused;
        r.message = answer.message;
        break;
    case ServerAnswer::NotReached: {
        r = co_await queue(command);
        if (r.outcome == OutboxResult::NotRecorded)
            r.message = answer.message + QStringLiteral("; ") + r.message;
        break;
    }
    }
    r.answer = answer;
    co_return r;
}
