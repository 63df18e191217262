#include "server/reply_reader.h"

namespace {

bool refusalStatus(int status) { return status == 401 || status == 403 || status == 422; }

}  // namespace

ServerAnswer readReply(const HttpOutcome& o, const char* flag, const QString& failurePrefix)
{
    ServerAnswer a;
    a.status = o.reached ? o.status : 0;
    if (!o.reached) {
        a.message = failurePrefix + o.error;
        return a;
    }
    const QString serverError = QStringLiteral("Server error: %1").arg(o.status);
    if (o.status >= 500) {
        a.message = serverError;
        return a;
    }
    if (o.status >= 300 && o.status <= 399) {
        a.kind = ServerAnswer::Refused;
        a.message = serverError;
        return a;
    }
    QString error;
    const auto reply = decodeObject(o, &error);
    if (!reply) {
        if (refusalStatus(o.status)) {
            a.kind = ServerAnswer::Refused;
            a.message = serverError;
        } else {
            a.message = o.ok2xx() ? failurePrefix + error : serverError;
        }
        return a;
    }
    a.reply = *reply;
    const QString message = json::textOr(json::member(*reply, "message"), QString());
    if (o.ok2xx() && json::member(*reply, flag) == Json(true)) {
        a.kind = ServerAnswer::Accepted;
        a.message = message;
        return a;
    }
    a.kind = ServerAnswer::Refused;
    a.message = !message.isEmpty() ? message
        : o.ok2xx()                ? QStringLiteral("The server refused the request")
                                   : serverError;
    return a;
}
