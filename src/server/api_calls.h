#pragma once
// Building blocks shared by the ApiService source files (not for other folders).
#include "core/json.h"
#include "server/request_frame.h"

#include <QString>
#include <optional>

struct ApiHooks;

namespace apicall {

enum class Token {
    Lookup,         // auth_token, else the older keys
    AuthTokenOnly,  // auth_token alone
    None,
};

constexpr int k6s = 6000, k8s = 8000, k10s = 10000, k12s = 12000, k20s = 20000;
constexpr std::optional<int> kNoTimeout = std::nullopt;

std::optional<QString> tokenFor(Token token);

// A request to the API base URL + `path` (segments already encoded).
ApiRequest make(const char* verb, const QString& path, HeaderSet set, Token token, std::optional<int> timeoutMs,
                QByteArray body = {});
// The same with a JSON body (keys in their order, numbers keep their kind).
ApiRequest withJson(const char* verb, const QString& path, HeaderSet set, Token token, std::optional<int> timeoutMs,
                    const Json& body);

// The same request marked as moving money or records (its own connections);
// its reply is an answer, never a list.
inline ApiRequest money(ApiRequest r)
{
    r.movesMoney = true;
    r.replyCap = replycap::kAnswer;
    return r;
}

// The same request with another reply cap.
inline ApiRequest capped(ApiRequest r, qint64 cap)
{
    r.replyCap = cap;
    return r;
}

// A map {status: false} or {status: false, message}.
Json statusFalse(const std::optional<QString>& message = std::nullopt);

// The steps installed by the composition root.
const ApiHooks& hooks();

}  // namespace apicall
