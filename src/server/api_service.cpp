/*
 * Builds requests for the ApiService source files and keeps the process-wide hooks they consult.
 * make asks tokenFor for the token, turns it into headers and joins the base URL to the path;
 * withJson serialises its body and then goes through make. The token is looked up at build time,
 * so a request keeps the one that was current when it was made.
 */
#include "server/api_service.h"

#include "core/deployment.h"
#include "server/api_calls.h"
#include "server/session_keys.h"

namespace {
struct ServiceState {
    ApiHooks hooks;
};
ServiceState& serviceState()
{
    static ServiceState s;
    return s;
}
}  // namespace

namespace apicall {

std::optional<QString> tokenFor(Token token)
{
    // An installed hook decides alone: if it gives no token, the stored keys are not tried as a
    // fallback.
    if (token != Token::None && serviceState().hooks.sessionToken)
        return serviceState().hooks.sessionToken(token == Token::AuthTokenOnly);
    switch (token) {
    case Token::Lookup:
        return SessionKeys::token();
    case Token::AuthTokenOnly:
        return SessionKeys::authTokenOnly();
    case Token::None:
        break;
    }
    return std::nullopt;
}

ApiRequest make(const char* verb, const QString& path, HeaderSet set, Token token, std::optional<int> timeoutMs,
                QByteArray body)
{
    ApiRequest r;
    r.verb = verb;
    r.url = Deployment::apiBaseUrl() + path;
    r.headers = headersFor(set, tokenFor(token));
    r.body = std::move(body);
    r.timeoutMs = timeoutMs;
    return r;
}

ApiRequest withJson(const char* verb, const QString& path, HeaderSet set, Token token, std::optional<int> timeoutMs,
                    const Json& body)
{
    return make(verb, path, set, token, timeoutMs, json::dumpBytes(body));
}

Json statusFalse(const std::optional<QString>& message)
{
    Json j{{"status", false}};
    // Without a message the key is left out rather than sent as null.
    if (message)
        j["message"] = json::toStd(*message);
    return j;
}

const ApiHooks& hooks() { return serviceState().hooks; }

}  // namespace apicall

void ApiService::installHooks(ApiHooks hooks) { serviceState().hooks = std::move(hooks); }
void ApiService::resetHooksForTest() { serviceState().hooks = {}; }

std::optional<QString> ApiService::_getToken() { return apicall::tokenFor(apicall::Token::Lookup); }

HeaderList ApiService::_getHeaders() { return headersFor(HeaderSet::JsonBodyJsonReply, _getToken()); }
