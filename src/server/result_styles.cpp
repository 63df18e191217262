/*
 * Maps one HTTP outcome to the value an API method hands back, with one function for each reply
 * convention. They differ in which statuses let the body through, in the name of the verdict
 * member ("success" or "status") and in the failure wording. Bodies are decoded through
 * decodeObject() or readReply(); optionalRead() drops the error text, and flag() looks at the
 * status alone.
 */
#include "server/result_styles.h"

#include "server/reply_reader.h"

namespace styles {

namespace {
    std::string code(int status) { return std::to_string(status); }
}  // namespace

// Decodes the body solely for its error text; the decoded object is thrown away.
QString errorOf(const HttpOutcome& o)
{
    if (!o.reached)
        return o.error;
    QString error;
    decodeObject(o, &error);
    return error;
}

Json retailCommand(const HttpOutcome& o, const QString& failurePrefix)
{
    const ServerAnswer a = readReply(o, "success", failurePrefix);
    const bool replyStatus = o.reached && (o.status == 200 || o.status == 422);
    if (replyStatus && a.kind != ServerAnswer::NotReached && a.reply.is_object())
        return a.reply;
    // A 200 or 422 that gets this far gave no usable object, so it keeps the message of
    // readReply(); a 500 gives "Server error: 500".
    const QString message = o.reached && !replyStatus ? QStringLiteral("Server error: %1").arg(o.status) : a.message;
    return Json{
        {"success", false}, {"network_error", a.kind == ServerAnswer::NotReached}, {"message", json::toStd(message)}};
}

Json retailRead(const HttpOutcome& o)
{
    auto failure = [](const QString& error) {
        return Json{{"success", false}, {"message", json::toStd(QStringLiteral("Network error: ") + error)}};
    };
    if (!o.reached)
        return failure(o.error);
    // Only 200 counts as success: a 201 ends below as "Server error: 201". A 200 whose body does
    // not decode is reported with the network prefix.
    if (o.status == 200) {
        QString error;
        if (auto reply = decodeObject(o, &error))
            return std::move(*reply);
        return failure(error);
    }
    return Json{{"success", false}, {"message", "Server error: " + code(o.status)}};
}

Json restaurantCommand(const HttpOutcome& o, bool upload)
{
    auto failure = [](const QString& error) {
        return Json{{"status", false}, {"message", json::toStd(QStringLiteral("Network Error: ") + error)}};
    };
    if (!o.reached)
        return failure(o.error);
    if (o.ok2xx()) {
        QString error;
        if (auto reply = decodeObject(o, &error))
            return std::move(*reply);
        return failure(error);
    }
    // With `upload` set a 503 gives "Sync failed with status 503", otherwise "Server returned
    // error 503".
    const std::string message = (upload ? "Sync failed with status " : "Server returned error ") + code(o.status);
    return Json{{"status", false}, {"message", message}};
}

std::optional<Json> optionalRead(const HttpOutcome& o, const char* member, Json::value_t kind)
{
    if (!o.reached || o.status != 200)
        return std::nullopt;
    auto reply = decodeObject(o);
    if (!reply)
        return std::nullopt;
    // Without a member name the whole object is returned and `kind` is not consulted.
    if (!member)
        return reply;
    const auto it = reply->find(member);
    if (it == reply->end() || it->type() != kind)
        return std::nullopt;
    return std::move(*it);  // the reply is ours: a large member is not copied
}

Json raw(const HttpOutcome& o, const std::function<Json(const QString& error)>& failure)
{
    if (!o.reached)
        return failure(o.error);
    QString error;
    if (auto reply = decodeObject(o, &error))
        return std::move(*reply);
    return failure(error);
}

bool flag(const HttpOutcome& o) { return o.ok2xx(); }

}  // namespace styles
