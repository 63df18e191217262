// The expense and till-cash requests, classified for the outbox and the upload.
#include "server/res_expense_post.h"

#include "server/api_calls.h"

using namespace apicall;

// Marked as money and bounded to 6 s; `status` decides the answer, so the caller can tell a
// refusal from a server not reached.
QCoro::Task<ServerAnswer> postResExpense(Json expense)
{
    const auto o = co_await RequestFrame::send(money(
        withJson("POST", QStringLiteral("/res/expense"), HeaderSet::JsonBodyJsonReply, Token::Lookup, k6s, expense)));
    co_return readReply(o, "status", QStringLiteral("Network Error: "));
}

QCoro::Task<ServerAnswer> uploadResExpenses(Json expenses)
{
    // The whole batch travels as one `expenses` member in a single request, with 10 s instead of 6
    // s.
    const Json body{{"expenses", std::move(expenses)}};
    const auto o = co_await RequestFrame::send(money(withJson(
        "POST", QStringLiteral("/res/sync-expenses"), HeaderSet::JsonBodyJsonReply, Token::Lookup, k10s, body)));
    co_return readReply(o, "status", QStringLiteral("Network Error: "));
}
