/*
 * Sorts one HTTP outcome by early returns: transport is tested first, then the status, then the
 * body. The kind starts as NotReached, so the exits for an unknown answer fill in just a message.
 * Whatever passes them without a true flag ends as Refused.
 */
#include "server/reply_reader.h"

bool notReachedStatus(int status) { return status >= 500 || status == 408 || status == 429; }

ServerAnswer readReply(const HttpOutcome& o, const char* flag, const QString& failurePrefix)
{
    ServerAnswer a;
    a.status = o.reached ? o.status : 0;
    if (!o.reached) {
        a.message = failurePrefix + o.error;
        return a;
    }
    const QString serverError = QStringLiteral("Server error: %1").arg(o.status);
    if (notReachedStatus(o.status)) {
        a.message = serverError;
        return a;
    }
    QString error;
    const auto reply = decodeObject(o, &error);
    // Kept before the 2xx test, so that sessionExpired() can read the body of a 401.
    if (reply)
        a.reply = *reply;
    const QString message = reply ? json::textOr(json::member(*reply, "message"), QString()) : QString();
    if (o.ok2xx()) {
        if (!reply) {
            // Whatever it was, the server may have booked it: the answer is unknown.
            a.message = failurePrefix + error;
            return a;
        }
        // Compared as a JSON boolean: a flag of 1 or "true" is refused.
        if (json::member(*reply, flag) == Json(true)) {
            a.kind = ServerAnswer::Accepted;
            a.message = message;
            return a;
        }
    }
    a.kind = ServerAnswer::Refused;
    a.message = !message.isEmpty() ? message
        : o.ok2xx()                ? QStringLiteral("The server refused the request")
                                   : serverError;
    return a;
}
