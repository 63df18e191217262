#pragma once
#include "core/json.h"
#include "server/request_frame.h"

#include <QString>

// What one reply means, read in one place for every caller.
//   Accepted:   a 2xx JSON object whose flag (`success`, or `status` for the
//               restaurant) is true.
//   Refused:    the server itself said no: a JSON object with the flag not
//               true, a 401, 403 or 422 (even as a page), or a redirect (3xx,
//               never followed), reported with its status.
//   NotReached: the server was not reached: no connection, a time-out, a 5xx
//               (a gateway's or the server's own), or any other page that is
//               not a JSON object (a proxy's or a portal's).
struct ServerAnswer {
    enum Kind { Accepted, Refused, NotReached };
    Kind kind = NotReached;
    int status = 0;   // 0 when no HTTP status came back
    QString message;  // the server's message, or why it was not reached
    Json reply;       // the JSON object received, when there was one

    bool accepted() const { return kind == Accepted; }
    // The server no longer knows the session (401).
    bool sessionExpired() const { return status == 401; }
};

// `flag` names the member that says yes ("success" or "status"). Refusals and
// failures without a message of the server's own get `failurePrefix` + why.
ServerAnswer readReply(const HttpOutcome& outcome, const char* flag = "success",
                       const QString& failurePrefix = QStringLiteral("Network error: "));
