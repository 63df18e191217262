/*
 * Sends the manager section's HTTP requests and turns each reply into a JSON map or a
 * ManagerApiException. The public calls only choose verb, path, query and body; they meet in
 * _request, which adds the headers, and _send, which waits for the reply and passes it to _decode.
 * The pass code is shared static state: unlock stores it after the server has accepted it, and
 * _headers adds it to requests from then on. Large replies take a detour through a worker thread,
 * but their failures reach the caller as the same exception type.
 */
#include "manager/manager_api.h"

#include "core/background.h"
#include "core/deployment.h"
#include "server/session_keys.h"
#include "session/account/shop_session.h"

#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

// Shared by all sessions and consoles in the process. In this class only unlock() writes the two
// values; a refused request does not clear them.
std::optional<QString> ManagerApi::passcode;
QString ManagerApi::businessName;

namespace {

QString textOfMember(const Json& v)
{
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    return json::textOf(v);
}

// A reply decoded on a worker: the map, or the failure it stands for.
struct Decoded {
    // Exactly one of the two is set. _send relies on this: it checks `error` first and then
    // dereferences `reply` without a test.
    std::optional<Json> reply;
    std::optional<ManagerApiException> error;
};

// Shared, so that taking it from the future copies no reply.
std::shared_ptr<Decoded> decodeCaught(int status, const QByteArray& body)
{
    // Carries the exception across the thread as a value. Thrown inside QtConcurrent::run, it
    // would reach the future as a QUnhandledException, and callers that catch ManagerApiException
    // would miss it.
    try {
        return std::make_shared<Decoded>(Decoded{ManagerApi::_decode(status, body), std::nullopt});
    } catch (const ManagerApiException& e) {
        return std::make_shared<Decoded>(Decoded{std::nullopt, e});
    }
}

// Only the value is encoded, so keys must be plain ASCII names. Encoding keeps a value in one
// piece: "tea & milk" becomes tea%20%26%20milk, and its & does not start a new parameter.
QString queryPart(const QString& key, const QString& value)
{
    return key + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
}

}  // namespace

ManagerApi::Session ManagerApi::Session::of(ShopSession* shop)
{
    // The QPointer turns null when the shop object is destroyed, so the function can be called
    // after that. A living shop is the only source asked; the stored keys are not tried if it has
    // no token.
    return Session{[shop = QPointer<ShopSession>(shop)]() { return shop ? shop->token() : SessionKeys::token(); }};
}

QString ManagerApi::base() { return Deployment::apiBaseUrl() + QString::fromUtf8("/retail-manager"); }

HeaderList ManagerApi::_headers(const Session& session, bool json)
{
    HeaderList h;
    // A Session without a token function counts as having no token; calling the empty
    // std::function would throw.
    if (const auto token = session.token ? session.token() : std::nullopt)
        h.emplace_back("Authorization", "Bearer " + token->toUtf8());
    h.emplace_back("Accept", "application/json");
    if (json)
        h.emplace_back("Content-Type", "application/json");
    if (passcode)
        h.emplace_back(kPasscodeHeader, passcode->toUtf8());
    return h;
}

Json ManagerApi::_decode(int status, const QByteArray& body)
{
    // Parsing comes before the status check, so a body that is not JSON fails with the general
    // server error whatever the status, 200 and 403 included.
    const auto parsed = json::parse(body);
    if (!parsed)
        throw ManagerApiException(QString::fromUtf8("Server error (%1). Please try again.").arg(status));
    // Callers always get an object: a bare list [1,2] becomes {"data":[1,2]}. The lookups below
    // rely on this too.
    Json reply = parsed->is_object() ? *parsed : Json{{"data", *parsed}};
    if (status >= 200 && status <= 299)
        return reply;
    const Json& message = json::member(reply, "message");
    // The one case that sets `rejected`, by which callers can tell a refused pass code from other
    // failures.
    if (status == 403)
        throw ManagerApiException(
            message.is_null() ? QString::fromUtf8("Wrong manager passcode.") : textOfMember(message), true);
    const Json& errors = json::member(reply, "errors");
    // Joins the messages of all fields, one per line: {"name":["Required","Too
    // short"],"price":"Not a number"} gives three lines. An empty object gives the general form
    // text, and `errors` of another type falls through to the last throw.
    if (status == 422 && errors.is_object()) {
        QStringList lines;
        for (const auto& [key, value] : errors.items()) {
            if (value.is_array())
                for (const Json& e : value)
                    lines << textOfMember(e);
            else
                lines << textOfMember(value);
        }
        throw ManagerApiException(lines.isEmpty() ? QString::fromUtf8("Please check the form.")
                                                  : lines.join(QLatin1Char('\n')));
    }
    if (status == 429)
        throw ManagerApiException(QString::fromUtf8("Too many tries. Wait a minute and try again."));
    throw ManagerApiException(message.is_null() ? QString::fromUtf8("Server error (%1).").arg(status)
                                                : textOfMember(message));
}

QCoro::Task<Json> ManagerApi::_send(ApiRequest request)
{
    // Replaces any time-out the caller put in the request, so the same limit holds for all of
    // them.
    request.timeoutMs = kTimeoutMs;
    QElapsedTimer clock;
    clock.start();
    const HttpOutcome out = co_await RequestFrame::send(std::move(request));
    // Only requests that got no HTTP reply end here; error statuses go on to _decode. If the
    // effective limit is 20000 ms, a failure after 19000 ms or more counts as a time-out whatever
    // its wording, while one after 3 s without that wording is reported as no connection.
    if (!out.reached) {
        // The frame reports its time-out in words; the clock backs that up.
        const bool timedOut = out.error.startsWith(QString::fromUtf8("The request timed out")) ||
            clock.elapsed() >= RequestFrame::effectiveTimeoutMs(kTimeoutMs) * 95 / 100;
        if (timedOut)
            throw ManagerApiException(
                QString::fromUtf8("The server is taking too long. Check the internet and try again."));
        throw ManagerApiException(QString::fromUtf8("No internet connection. The Manager section needs to be online."));
    }
    // A body of 299999 bytes is decoded right here, one of 300000 on the worker.
    if (out.body.size() < kWorkerDecodeFrom)
        co_return _decode(out.status, out.body);
    // A large reply (the products of a big shop) is decoded off the interface thread.
    // Named first: GCC 12 mishandles temporaries inside a co_await expression.
    QFuture<std::shared_ptr<Decoded>> decoding =
        QtConcurrent::run(background::worker(), decodeCaught, out.status, out.body);
    const std::shared_ptr<Decoded> d = co_await decoding;
    // Thrown again inside the coroutine, so awaiting callers see the same exception as with a
    // small reply.
    if (d->error)
        throw *d->error;
    // Moves the map out of the shared result. The future still points to the same object, but
    // nothing reads it after this.
    co_return std::move(*d->reply);
}

// Parameters are taken by value because a coroutine outlives the call that starts it; references
// to a caller's temporaries would dangle after the first suspension. `query` must already be
// encoded, as it is appended unchanged.
QCoro::Task<Json> ManagerApi::_request(Session session, QByteArray verb, QString path, std::optional<Json> body,
                                       QString query, QString clientId)
{
    ApiRequest r;
    r.verb = verb;
    r.url = base() + path + (query.isEmpty() ? QString() : QLatin1Char('?') + query);
    // Content-Type is sent only with a body, so a POST without one, such as togglePos, goes out
    // without it.
    r.headers = _headers(session, body.has_value());
    if (!clientId.isEmpty())
        r.headers.emplace_back(kClientIdHeader, clientId.toUtf8());
    if (body)
        r.body = json::dumpBytes(*body);
    co_return co_await _send(std::move(r));
}

QCoro::Task<void> ManagerApi::unlock(Session session, QString code)
{
    // Like every request, it carries the pass code still held, if any.
    // (No braced Json with a string literal inside a coroutine: GCC 12 rejects it.)
    Json body = Json::object();
    body["passcode"] = code.toStdString();
    const Json reply =
        co_await _request(std::move(session), QByteArray("POST"), QString::fromUtf8("/unlock"), std::move(body));
    // Reached only when the request succeeded. After a refusal or a network failure the exception
    // leaves earlier, and the former pass code and business name stay in place.
    passcode = code;
    const Json& business = json::member(reply, "business");
    // Clears the name when the reply has none, so that of an earlier unlock does not linger.
    businessName = business.is_null() ? QString() : textOfMember(business);
}

QCoro::Task<Json> ManagerApi::overview(Session session, QString range, QString from, QString to, QString q, int page)
{
    QStringList parts{queryPart(QString::fromUtf8("range"), range)};
    if (!from.isEmpty())
        parts << queryPart(QString::fromUtf8("from"), from);
    if (!to.isEmpty())
        parts << queryPart(QString::fromUtf8("to"), to);
    // A search text of blanks alone is left out. With no dates, the text " tea " and page 2, the
    // query ends in &q=tea&page=2.
    if (!q.trimmed().isEmpty())
        parts << queryPart(QString::fromUtf8("q"), q.trimmed());
    parts << queryPart(QString::fromUtf8("page"), QString::number(page));
    co_return co_await _request(std::move(session), QByteArray("GET"), QString::fromUtf8("/overview"), std::nullopt,
                                parts.join(QLatin1Char('&')));
}

QCoro::Task<Json> ManagerApi::sale(Session session, qint64 id)
{
    co_return co_await _request(std::move(session), QByteArray("GET"), QString::fromUtf8("/overview/sale/%1").arg(id),
                                std::nullopt);
}

QCoro::Task<Json> ManagerApi::products(Session session)
{
    co_return co_await _request(std::move(session), QByteArray("GET"), QString::fromUtf8("/products"), std::nullopt);
}

QCoro::Task<Json> ManagerApi::createProduct(Session session, Json body, QString clientId)
{
    // The {} stands for the empty query. Both trailing parameters are QString, so without it the
    // client id would compile but be sent as the query string.
    co_return co_await _request(std::move(session), QByteArray("POST"), QString::fromUtf8("/products"), std::move(body),
                                {}, std::move(clientId));
}

QCoro::Task<Json> ManagerApi::updateProduct(Session session, qint64 id, Json body)
{
    // Takes no client id, so this request never carries the idempotency header.
    co_return co_await _request(std::move(session), QByteArray("PATCH"), QString::fromUtf8("/products/%1").arg(id),
                                std::move(body));
}

QCoro::Task<Json> ManagerApi::addStock(Session session, qint64 id, Json body, QString clientId)
{
    co_return co_await _request(std::move(session), QByteArray("POST"), QString::fromUtf8("/products/%1/stock").arg(id),
                                std::move(body), {}, std::move(clientId));
}

QCoro::Task<Json> ManagerApi::togglePos(Session session, qint64 id, QString clientId)
{
    // Sends no body and no target state, so a repeated attempt should reuse the same client id to
    // be recognised as a repeat.
    co_return co_await _request(std::move(session), QByteArray("POST"),
                                QString::fromUtf8("/products/%1/toggle-pos").arg(id), std::nullopt, {},
                                std::move(clientId));
}

QCoro::Task<Json> ManagerApi::saveCombo(Session session, Json body, QString clientId)
{
    co_return co_await _request(std::move(session), QByteArray("POST"), QString::fromUtf8("/combos"), std::move(body),
                                {}, std::move(clientId));
}

QCoro::Task<Json> ManagerApi::removeCombo(Session session, qint64 id, QString clientId)
{
    // The id is a number, so it can go into the path without encoding.
    co_return co_await _request(std::move(session), QByteArray("DELETE"), QString::fromUtf8("/combos/%1").arg(id),
                                std::nullopt, {}, std::move(clientId));
}

QCoro::Task<Json> ManagerApi::saveAddons(Session session, Json body)
{
    // Goes through _post, which has no client id parameter; a caller that needs one has to use a
    // call built on _request.
    co_return co_await _post(std::move(session), QString::fromUtf8("/products/addons"), std::move(body));
}

QCoro::Task<Json> ManagerApi::applyBulkAddons(Session session, Json body)
{
    co_return co_await _post(std::move(session), QString::fromUtf8("/bulk-addons"), std::move(body));
}

QCoro::Task<Json> ManagerApi::_get(Session session, QString path)
{
    co_return co_await _request(std::move(session), QByteArray("GET"), path, std::nullopt);
}

QCoro::Task<Json> ManagerApi::_post(Session session, QString path, Json body)
{
    co_return co_await _request(std::move(session), QByteArray("POST"), path, std::move(body));
}
