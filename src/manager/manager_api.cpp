#include "manager/manager_api.h"

#include "core/deployment.h"
#include "server/session_keys.h"

#include <QElapsedTimer>
#include <QUrl>

std::optional<QString> ManagerApi::passcode;
QString ManagerApi::businessName;

namespace {

QString textOfMember(const Json& v)
{
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    return json::textOf(v);
}

QString queryPart(const QString& key, const QString& value)
{
    return key + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

QString ManagerApi::base() { return Deployment::apiBaseUrl() + QStringLiteral("/retail-manager"); }

HeaderList ManagerApi::_headers(bool json, bool withPasscode)
{
    HeaderList h;
    if (const auto token = SessionKeys::token())
        h.emplace_back("Authorization", "Bearer " + token->toUtf8());
    h.emplace_back("Accept", "application/json");
    if (json)
        h.emplace_back("Content-Type", "application/json");
    if (withPasscode && passcode)
        h.emplace_back(kPasscodeHeader, passcode->toUtf8());
    return h;
}

Json ManagerApi::_decode(int status, const QByteArray& body)
{
    const auto parsed = json::parse(body);
    if (!parsed)
        throw ManagerApiException(QStringLiteral("Server error (%1). Please try again.").arg(status));
    Json reply = parsed->is_object() ? *parsed : Json{{"data", *parsed}};
    if (status >= 200 && status <= 299)
        return reply;
    const Json& message = json::member(reply, "message");
    if (status == 403)
        throw ManagerApiException(message.is_null() ? QStringLiteral("Wrong manager passcode.") : textOfMember(message), true);
    const Json& errors = json::member(reply, "errors");
    if (status == 422 && errors.is_object()) {
        QStringList lines;
        for (const auto& [key, value] : errors.items()) {
            if (value.is_array())
                for (const Json& e : value)
                    lines << textOfMember(e);
            else
                lines << textOfMember(value);
        }
        throw ManagerApiException(lines.isEmpty() ? QStringLiteral("Please check the form.") : lines.join(QLatin1Char('\n')));
    }
    if (status == 429)
        throw ManagerApiException(QStringLiteral("Too many tries. Wait a minute and try again."));
    throw ManagerApiException(message.is_null() ? QStringLiteral("Server error (%1).").arg(status) : textOfMember(message));
}

QCoro::Task<Json> ManagerApi::_send(ApiRequest request)
{
    request.timeoutMs = kTimeoutMs;
    QElapsedTimer clock;
    clock.start();
    const HttpOutcome out = co_await RequestFrame::send(std::move(request));
    if (!out.reached) {
        if (clock.elapsed() >= RequestFrame::effectiveTimeoutMs(kTimeoutMs))
            throw ManagerApiException(QStringLiteral("The server is taking too long. Check the internet and try again."));
        throw ManagerApiException(QStringLiteral("No internet connection. The Manager section needs to be online."));
    }
    co_return _decode(out.status, out.body);
}

QCoro::Task<Json> ManagerApi::_request(QByteArray verb, QString path, std::optional<Json> body, QString query,
                                       bool withPasscode)
{
    ApiRequest r;
    r.verb = verb;
    r.url = base() + path + (query.isEmpty() ? QString() : QLatin1Char('?') + query);
    r.headers = _headers(body.has_value(), withPasscode);
    if (body)
        r.body = json::dumpBytes(*body);
    co_return co_await _send(std::move(r));
}

QCoro::Task<void> ManagerApi::unlock(QString code)
{
    // The unlock never carries an older pass code along.
    const Json reply = co_await _request("POST", QStringLiteral("/unlock"), Json{{"passcode", code.toStdString()}}, {}, false);
    passcode = code;
    const Json& business = json::member(reply, "business");
    businessName = business.is_null() ? QString() : textOfMember(business);
}

QCoro::Task<Json> ManagerApi::overview(QString range, QString from, QString to, QString q, int page)
{
    QStringList parts{queryPart(QStringLiteral("range"), range)};
    if (!from.isEmpty())
        parts << queryPart(QStringLiteral("from"), from);
    if (!to.isEmpty())
        parts << queryPart(QStringLiteral("to"), to);
    if (!q.trimmed().isEmpty())
        parts << queryPart(QStringLiteral("q"), q.trimmed());
    parts << queryPart(QStringLiteral("page"), QString::number(page));
    co_return co_await _request("GET", QStringLiteral("/overview"), std::nullopt, parts.join(QLatin1Char('&')));
}

QCoro::Task<Json> ManagerApi::sale(qint64 id)
{
    co_return co_await _request("GET", QStringLiteral("/overview/sale/%1").arg(id), std::nullopt);
}

QCoro::Task<Json> ManagerApi::products() { co_return co_await _request("GET", QStringLiteral("/products"), std::nullopt); }

QCoro::Task<Json> ManagerApi::createProduct(Json body)
{
    co_return co_await _request("POST", QStringLiteral("/products"), std::move(body));
}

QCoro::Task<Json> ManagerApi::updateProduct(qint64 id, Json body)
{
    co_return co_await _request("PATCH", QStringLiteral("/products/%1").arg(id), std::move(body));
}

QCoro::Task<Json> ManagerApi::addStock(qint64 id, Json body)
{
    co_return co_await _request("POST", QStringLiteral("/products/%1/stock").arg(id), std::move(body));
}

QCoro::Task<Json> ManagerApi::togglePos(qint64 id)
{
    co_return co_await _request("POST", QStringLiteral("/products/%1/toggle-pos").arg(id), std::nullopt);
}

QCoro::Task<Json> ManagerApi::saveCombo(Json body) { co_return co_await _post(QStringLiteral("/combos"), std::move(body)); }

QCoro::Task<Json> ManagerApi::removeCombo(qint64 id)
{
    co_return co_await _request("DELETE", QStringLiteral("/combos/%1").arg(id), std::nullopt);
}

QCoro::Task<Json> ManagerApi::saveAddons(Json body)
{
    co_return co_await _post(QStringLiteral("/products/addons"), std::move(body));
}

QCoro::Task<Json> ManagerApi::applyBulkAddons(Json body)
{
    co_return co_await _post(QStringLiteral("/bulk-addons"), std::move(body));
}

QCoro::Task<Json> ManagerApi::_get(QString path) { co_return co_await _request("GET", path, std::nullopt); }

QCoro::Task<Json> ManagerApi::_post(QString path, Json body) { co_return co_await _request("POST", path, std::move(body)); }
