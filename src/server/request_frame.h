#pragma once
#include "core/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

class QNetworkAccessManager;

// The header sets of the back-office requests; each but Form carries the token when there is one.
enum class HeaderSet {
    JsonBodyJsonReply,  // Content-Type JSON, Accept JSON
    JsonReply,          // Accept JSON
    JsonBody,           // Content-Type JSON
    TokenOnly,          // no other header
    Form,               // Content-Type form, Accept JSON; never a token
};

using HeaderList = std::vector<std::pair<QByteArray, QByteArray>>;

// The header that carries a write's client id, the same on every attempt, so
// the back office books the write once (a customer, a manager's change).
inline constexpr const char* kClientIdHeader = "Idempotency-Key";

// The headers of a set, "Authorization" only when a token is given.
HeaderList headersFor(HeaderSet set, const std::optional<QString>& token);

// The most a reply body may hold, by what its request can need. A reply
// that grows past its cap is cut off there and the request counts as not
// reached: memory never follows a server (or anything in between) that sends
// without end.
namespace replycap {
// The answer to a command, a sign-in or an upload of queued records: a
// message and what was booked.
inline constexpr qint64 kAnswer = qint64(4) << 20;
// A list the till reads: sales history, live tables, held orders, a day's
// figures, customers, printers, the manager's reports.
inline constexpr qint64 kList = qint64(32) << 20;
// The shop's data with its catalogue (/pos/data, /res/pos-data): a 50,000-product
// catalogue is about 11 MB of JSON, so it has ten times that room.
inline constexpr qint64 kCatalogue = qint64(128) << 20;
// A product's picture.
inline constexpr qint64 kPicture = qint64(8) << 20;
}  // namespace replycap

struct ApiRequest {
    QByteArray verb;  // "GET", "POST", "DELETE"
    QString url;      // full address, path segments already encoded
    HeaderList headers;
    QByteArray body;               // empty: no body
    std::optional<int> timeoutMs;  // nothing: RequestFrame::kCeilingMs
    // Moves money or records (sales, payments, transfers, uploads): sent over
    // connections of its own, so polls never hold it back.
    bool movesMoney = false;
    // The most its reply body may hold (see replycap).
    qint64 replyCap = replycap::kList;
    // A poll's last body: the reply is compared with it as it arrives and,
    // while it matches, not copied; a reply found the same is this array.
    QByteArray likelyBody;
};

// The outcome of one attempt. `reached` is true when the server answered with
// an HTTP status (whatever it was); otherwise the request failed in transport
// (no connection, refused, TLS, time-out) and `error` tells why.
struct HttpOutcome {
    bool reached = false;
    int status = 0;
    QByteArray body;  // UTF-8, decoded from the reply's charset
    QByteArray contentType;  // the reply's Content-Type header
    QString error;
    bool timedOut = false;  // not reached: its time ran out (it was then aborted)
    bool sent = false;      // the request left this machine (it may have reached the server)
    bool tooLarge = false;  // not reached: its reply grew past the request's cap (it was then aborted)
    bool sameAsLikely = false;  // the body is the request's likelyBody, byte for byte

    bool ok2xx() const { return reached && status >= 200 && status <= 299; }
};

// Tells when the server answers again after a request could not reach it.
class ServerReach : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // A request got a 2xx reply after the last one failed in transport.
    void reconnected();
    // A request that carried the till's token was answered that the server
    // no longer knows it (tokenUnknown), whatever screen sent it.
    void sessionRejected();
};

// One request, one attempt. The time-out counts from the moment the request
// was sent (a request still waiting for a connection when it runs out is
// never sent); at the time-out the request is aborted, which frees its
// connection, and a late reply is never read: it ends the request whatever
// the reply does, a reply still streaming included. A reply longer than the
// request's cap is aborted as soon as it is known to be. Redirects are never
// followed: a 3xx is the server's answer. Never throws.
class RequestFrame {
public:
    // The wait of a request that names no time-out.
    static constexpr int kCeilingMs = 60'000;

    static QCoro::Task<HttpOutcome> send(ApiRequest request);

    // The process-wide HTTP clients, created on first use on the calling (UI)
    // thread: one for polls and reads, one for requests that move money.
    static QNetworkAccessManager* network();
    static QNetworkAccessManager* moneyNetwork();
    static ServerReach* reach();

    // Closes idle kept-alive connections (tests: before their server stops).
    static void dropConnections();

    // Tests: every time-out is multiplied by `scale` (1 restores the real ones).
    static void setTimeoutScaleForTest(double scale);
    static int effectiveTimeoutMs(int timeoutMs);
};

// What a caller is told of a reply that is not a JSON object.
inline const QString kUnreadableReply = QStringLiteral("the server's reply could not be read");

// The reply body as a JSON object. Nothing when it is not JSON or not an
// object; `error` is then kUnreadableReply and the decoder's text goes to the log.
std::optional<Json> decodeObject(const HttpOutcome& outcome, QString* error = nullptr);

// The server says the session's token is no longer known: a 401 whose JSON
// reply reads "Unauthenticated.". Any other 401 (a wrong passcode, PIN or
// manager code, a proxy's page) is a refusal like any other.
bool tokenUnknown(int status, const Json& reply);

// Form body (application/x-www-form-urlencoded, UTF-8), fields in order.
QByteArray formBody(const std::vector<std::pair<QString, QString>>& fields);

// One path segment, percent-encoded ("Delivery #3" -> "Delivery%20%233", "T/1" -> "T%2F1").
QString pathSegment(const QString& segment);
