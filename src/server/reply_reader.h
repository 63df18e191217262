#pragma once
#include "core/json.h"
#include "server/request_frame.h"

#include <QString>

// What one reply means, read in one place for every caller.
//   Accepted:   a 2xx JSON object whose flag (`success`, or `status` for the
//               restaurant) is true.
//   Refused:    the server itself said no: a 2xx JSON object with the flag not
//               true, a redirect (3xx, never followed), or any 4xx but 408 and
//               429, whatever its body (a JSON object or a proxy's page).
//               The message is the server's own when it sent one, else
//               "Server error: <code>".
//   NotReached: the request may not have been booked: no connection, a
//               time-out, a 5xx (a gateway's or the server's own, any body),
//               408 or 429, or a 2xx whose body cannot be read (the answer
//               was lost on the way). The same client id may go again.
struct ServerAnswer {
    enum Kind { Accepted, Refused, NotReached };
    Kind kind = NotReached;
    int status = 0;   // 0 when no HTTP status came back
    QString message;  // the server's message, or why it was not reached
    Json reply;       // the JSON object received, when there was one

    bool accepted() const { return kind == Accepted; }
    // The server no longer knows the session (tokenUnknown).
    bool sessionExpired() const { return tokenUnknown(status, reply); }
};

// `flag` names the member that says yes ("success" or "status"). Failures
// without a message of the server's own get `failurePrefix` + why.
ServerAnswer readReply(const HttpOutcome& outcome, const char* flag = "success",
                       const QString& failurePrefix = QStringLiteral("Network error: "));

// Whether a status means the server did not take the request in: 5xx, 408, 429.
bool notReachedStatus(int status);
