#pragma once
#include "core/json.h"
#include "server/request_frame.h"

#include <QString>
#include <functional>
#include <optional>

// How an outcome becomes a method's result. Every style answers a value;
// none throws.
namespace styles {

// Sale, direct payment, cash-out as a map (readReply decides): 200 and 422
// give the reply; otherwise {success false, network_error (not reached),
// message}: "Server error: <code>" for another status, prefix + error else.
Json retailCommand(const HttpOutcome& o, const QString& failurePrefix);

// Daily stats, sales history, sale deletion: 200 gives the reply.
Json retailRead(const HttpOutcome& o);

// Restaurant commands: 2xx gives the reply; `upload` selects the upload wording.
Json restaurantCommand(const HttpOutcome& o, bool upload = false);

// 200 gives the reply, or its `member` when it has the kind `kind`;
// anything else gives nothing.
std::optional<Json> optionalRead(const HttpOutcome& o, const char* member = nullptr,
                                 Json::value_t kind = Json::value_t::object);

// The reply whatever the status; `failure(error)` when it is not a JSON object
// or the request failed.
Json raw(const HttpOutcome& o, const std::function<Json(const QString& error)>& failure);

// True for a 2xx status; the body is not read.
bool flag(const HttpOutcome& o);

// The transport or decoder error of an outcome that did not give a JSON object.
QString errorOf(const HttpOutcome& o);

}  // namespace styles
