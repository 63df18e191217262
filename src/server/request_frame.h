#pragma once
#include "core/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

class QNetworkAccessManager;

// The header sets of the back-office requests.
//   J: Authorization, Content-Type JSON, Accept JSON
//   R: Authorization, Accept JSON
//   H: Authorization, Content-Type JSON
//   A: Authorization only
//   F: Content-Type form (set by the form body), Accept JSON; never a token
enum class HeaderSet { J, R, H, A, F };

using HeaderList = std::vector<std::pair<QByteArray, QByteArray>>;

// The headers of a set, "Authorization" only when a token is given.
HeaderList headersFor(HeaderSet set, const std::optional<QString>& token);

struct ApiRequest {
    QByteArray verb;             // "GET", "POST", "DELETE"
    QString url;                 // full address, path segments already encoded
    HeaderList headers;
    QByteArray body;             // empty: no body
    std::optional<int> timeoutMs;  // nothing: wait as long as the HTTP client lets it
};

// The outcome of one attempt. `reached` is true when the server answered with
// an HTTP status (whatever it was); otherwise the request failed in transport
// (no connection, refused, TLS, time-out) and `error` tells why.
struct HttpOutcome {
    bool reached = false;
    int status = 0;
    QByteArray body;  // UTF-8, decoded from the reply's charset
    QString error;

    bool ok2xx() const { return reached && status >= 200 && status <= 299; }
};

// One request, one attempt. A reply later than the time-out is dropped, not
// cancelled. Never throws.
class RequestFrame {
public:
    static QCoro::Task<HttpOutcome> send(ApiRequest request);

    // The process-wide HTTP client, created on first use on the calling (UI) thread.
    static QNetworkAccessManager* network();

    // Closes idle kept-alive connections (tests: before their server stops).
    static void dropConnections();

    // Tests: every time-out is multiplied by `scale` (1 restores the real ones).
    static void setTimeoutScaleForTest(double scale);
    static int effectiveTimeoutMs(int timeoutMs);
};

// The reply body as a JSON object. Nothing when it is not JSON or not an
// object; `error` then holds the decoder's text.
std::optional<Json> decodeObject(const HttpOutcome& outcome, QString* error = nullptr);

// Form body (application/x-www-form-urlencoded, UTF-8), fields in order.
QByteArray formBody(const std::vector<std::pair<QString, QString>>& fields);

// One path segment, percent-encoded ("Delivery #3" -> "Delivery%20%233", "T/1" -> "T%2F1").
QString pathSegment(const QString& segment);
