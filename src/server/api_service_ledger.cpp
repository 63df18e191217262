/*
 * Posts one customer ledger entry that carries a client-made id, and returns the classified answer
 * instead of a result map.
 */
#include "server/customer_transaction.h"

#include "server/api_calls.h"
#include "server/reply_reader.h"

using namespace apicall;

QCoro::Task<ServerAnswer> postCustomerTransactionOnce(qint64 customerId, std::optional<QString> description,
                                                      QString type, double amount, QString method, QString clientId)
{
    // A missing description goes as an explicit null, while an empty one goes as "". `clientId` is
    // sent under the key `offline_id`; a retry must pass the same value to be recognisable as the
    // same entry.
    Json body{{"customer_id", customerId},
              {"type", json::toStd(type)},
              {"amount", amount},
              {"description", description ? Json(json::toStd(*description)) : Json()},
              {"method", json::toStd(method)},
              {"offline_id", json::toStd(clientId)}};
    const auto o = co_await RequestFrame::send(money(withJson("POST", QStringLiteral("/res/customer-transaction"),
                                                              HeaderSet::JsonBodyJsonReply, Token::Lookup, k8s, body)));
    co_return readReply(o, "status", QStringLiteral("Network Error: "));
}
