#pragma once
#include "core/deployment.h"
#include "core/json.h"
#include "server/request_frame.h"
#include "server/session_keys.h"

#include <QCoro/QCoroTask>
#include <optional>

// One request to the stand-in as the manager console sends it: the signed-in
// token, and the pass code header unless `passcode` is empty.
struct ManagerCall {
    std::optional<QString> passcode = QStringLiteral("2468");
    QByteArray clientId;       // sent as Idempotency-Key when set
    bool underManager = true;  // the path is below /retail-manager
};

inline HttpOutcome managerSend(const QByteArray& verb, const QString& path, const QByteArray& body = {},
                               const ManagerCall& call = {})
{
    ApiRequest r;
    r.verb = verb;
    r.url = Deployment::apiBaseUrl() + (call.underManager ? QStringLiteral("/retail-manager") : QString()) + path;
    r.headers = headersFor(body.isEmpty() ? HeaderSet::JsonReply : HeaderSet::JsonBodyJsonReply, SessionKeys::token());
    if (call.passcode)
        r.headers.emplace_back("X-Manager-Passcode", call.passcode->toUtf8());
    if (!call.clientId.isEmpty())
        r.headers.emplace_back("Idempotency-Key", call.clientId);
    r.body = body;
    r.timeoutMs = 5000;
    return QCoro::waitFor(RequestFrame::send(r));
}

inline Json bodyOf(const HttpOutcome& o) { return json::parse(o.body).value_or(Json()); }

inline Json findById(const Json& items, int id)
{
    for (const Json& p : items)
        if (p.value("id", 0) == id)
            return p;
    return Json();
}
