// Sign-in, the server side of sign-out, and the retail requests.
#include "server/api_service.h"

#include "core/background.h"
#include "core/dates.h"
#include "platform/clock.h"
#include "server/api_calls.h"
#include "server/api_urls.h"
#include "server/reply_reader.h"
#include "server/reply_text.h"
#include "server/result_styles.h"
#include "server/sales_history_read.h"
#include "server/server_log.h"
#include "server/session_keys.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

using namespace apicall;

namespace {

// A sign-in reply checked whole before anything is written.
struct SignInReply {
    // Goes to SessionKeys::writeAll, while `account` goes to the afterSignIn hook once the keys
    // are stored.
    SessionKeys::Values keys;
    SignedInAccount account;
};

// Reads what a successful sign-in needs; the first member of the wrong kind
// ends the reading with its description in `error`.
std::optional<SignInReply> readSignIn(const Json& reply, const QString& email, QString* error)
{
    // The kinds are checked before any value is taken out, because get<> throws on a mismatch and
    // login is not to throw.
    const Json& data = json::member(reply, "data");
    if (!data.is_object()) {
        *error = QStringLiteral("the reply has no 'data' object");
        return std::nullopt;
    }
    const Json& user = json::member(data, "user");
    if (!user.is_object()) {
        *error = QStringLiteral("the reply has no 'data.user' object");
        return std::nullopt;
    }
    const Json& token = json::member(data, "token");
    const Json& name = json::member(user, "name");
    const Json& role = json::member(user, "role");
    const Json& mode = json::member(user, "restaurant_mode");
    if (!token.is_string()) {
        *error = QStringLiteral("'data.token' is not text");
        return std::nullopt;
    }
    if (!name.is_string()) {
        *error = QStringLiteral("'data.user.name' is not text");
        return std::nullopt;
    }
    // A null role is accepted and gets a default below; a role of another kind, such as 3, refuses
    // the sign-in.
    if (!role.is_null() && !role.is_string()) {
        *error = QStringLiteral("'data.user.role' is not text");
        return std::nullopt;
    }
    // A null mode is fine, but a fraction, a boolean or a text such as "1" is refused instead of
    // being converted.
    if (!mode.is_null() && !mode.is_number_integer() && !mode.is_number_unsigned()) {
        *error = QStringLiteral("'data.user.restaurant_mode' is not an integer");
        return std::nullopt;
    }

    // Nothing below can refuse the reply any more: each required member has the right kind, and
    // the business details are optional.
    SignInReply r;
    r.keys.token = json::toQ(token.get<std::string>());
    r.keys.userName = json::toQ(name.get<std::string>());
    // The till's own clock in local time, not a time from the server.
    r.keys.loginAt = dates::isoLocal(Clock::now());
    r.keys.accountEmail = email;
    // An account without a role gets "salesman", and one without a mode gets 0.
    r.keys.userRole = role.is_string() ? json::toQ(role.get<std::string>()) : QStringLiteral("salesman");
    r.keys.restaurantMode = mode.is_null() ? 0 : mode.get<qint64>();
    r.account.email = email;
    r.account.userName = r.keys.userName;
    r.account.businessName = replyText(json::member(user, "business_name"));
    r.account.businessAddress = replyText(json::member(user, "business_address"));
    r.account.businessMobile = replyText(json::member(user, "mobile_number"));
    r.account.businessGst = replyText(json::member(user, "gst_number"));
    return r;
}

// The failure map of the retail and sign-in calls; createCustomer adds `reached` to it.
Json failed(const QString& message) { return Json{{"success", false}, {"message", json::toStd(message)}}; }

// The reply's `message` as text, or `fallback` when it has none.
QString messageOr(const Json& reply, const QString& fallback)
{
    return json::textOr(json::member(reply, "message"), fallback);
}

}  // namespace

// Signs in by steps that each end with a failure map: send, decode, judge, check, store. The hook
// runs last, since it relies on the stored keys.
QCoro::Task<Json> ApiService::login(QString email, QString password) const
{
    const QString trimmedEmail = email.trimmed();
    // The email is posted as typed; the trimmed form is used for the session keys and the account,
    // so both name the account the same way.
    const QByteArray form = formBody({{QStringLiteral("email"), email},
                                      {QStringLiteral("password"), password},
                                      {QStringLiteral("device_name"), QStringLiteral("Salesman_Device")}});
    // No token is attached, so one left from an earlier session does not travel with the new
    // sign-in.
    const auto o = co_await RequestFrame::send(
        capped(make("POST", QStringLiteral("/login"), HeaderSet::Form, Token::None, k20s, form), replycap::kAnswer));
    if (!o.reached)
        co_return failed(QStringLiteral("Server error: ") + o.error);
    QString error;
    // Decoded before the status is looked at, so a 401 with a JSON body can show the server's own
    // message. A page that is not JSON ends here as a server error.
    const auto reply = decodeObject(o, &error);
    if (!reply)
        co_return failed(QStringLiteral("Server error: ") + error);

    // Both are required: a 200 with `status` false is a refusal. The server answers with `status`
    // here, while the map returned to the caller uses `success`.
    if (o.status != 200 || json::member(*reply, "status") != Json(true))
        co_return failed(messageOr(*reply, QStringLiteral("Login Failed")));

    // The whole reply is checked before the first key is written, so a
    // malformed one never leaves half a session behind.
    const auto signIn = readSignIn(*reply, trimmedEmail, &error);
    if (!signIn) {
        qCWarning(lcServer).noquote() << "sign-in reply refused:" << error;
        co_return failed(QStringLiteral("Server error: ") + error);
    }
    // A failed write may have stored some keys, hence the removal of all of them before the
    // failure is reported.
    if (!SessionKeys::writeAll(signIn->keys)) {
        // No half session: without its token every request would go out bare.
        SessionKeys::removeAll();
        qCWarning(lcServer) << "sign-in not kept: the session could not be stored on this till";
        co_return failed(QStringLiteral("Sign-in failed: the session could not be stored securely on this till "
                                        "(check the app's settings folder)."));
    }
    // `step` refers to the shared hook state and not to a copy, so the hooks must not be replaced
    // until the awaited step has finished.
    if (const auto& step = apicall::hooks().afterSignIn) {
        try {
            co_await step(signIn->account);
        } catch (const std::exception& e) {
            // The keys are already stored, so a failing step is logged and the sign-in still
            // counts as successful.
            qCWarning(lcServer) << "after sign-in step failed:" << e.what();
        }
    }
    // `message` is present in the result even when the server sent none, as null; a given one is
    // passed on in its own kind.
    Json result{{"success", true}, {"message", nullptr}};
    const Json& message = json::member(*reply, "message");
    if (!message.is_null())
        result["message"] = message;
    co_return result;
}

// The token is looked up when the request is built, so call this before the session keys are
// removed. The send result is dropped, and the caller cannot tell whether the server heard it.
QCoro::Task<> ApiService::postLogout() const
{
    co_await RequestFrame::send(
        capped(make("POST", QStringLiteral("/logout"), HeaderSet::JsonReply, Token::Lookup, k6s), replycap::kAnswer));
}

// Loads the catalogue without a time-out of its own, decodes it on a worker thread, then lets the
// hook save the business details before the reply is returned.
QCoro::Task<Json> ApiService::fetchPosData() const
{
    auto o = co_await RequestFrame::send(
        capped(make("GET", QStringLiteral("/pos/data"), HeaderSet::JsonReply, Token::Lookup, kNoTimeout),
               replycap::kCatalogue));
    if (!o.reached)
        co_return failed(QStringLiteral("Network error: ") + o.error);
    // Checked before decoding, so an error page does not occupy the worker. A 503 gives "Server
    // returned error: 503".
    if (o.status != 200)
        co_return failed(QStringLiteral("Server returned error: %1").arg(o.status));
    // A catalogue of tens of thousands of products takes half a second to
    // read: on the background thread, below the interface's priority (and out
    // of the pool whose threads Qt's painting waits on). It gets its own copy
    // of the reply; the task is made in its own statement, then awaited.
    // The result comes back in a holder and is moved out (the future would
    // otherwise hand over a copy and free its own here).
    using Decoded = std::pair<std::optional<Json>, QString>;
    QFuture<std::shared_ptr<Decoded>> decoding = QtConcurrent::run(background::worker(), [o] {
        auto d = std::make_shared<Decoded>();
        d->first = decodeObject(o, &d->second);
        return d;
    });
    std::shared_ptr<Decoded> held = co_await decoding;
    // The reply's text is not needed beside what was read from it.
    o.body = QByteArray();
    Decoded decoded = std::move(*held);
    std::optional<Json>& reply = decoded.first;
    // An undecodable body is reported with the same prefix as a lost connection; the decoder's
    // text after it tells them apart.
    if (!reply)
        co_return failed(QStringLiteral("Network error: ") + decoded.second);
    if (json::member(*reply, "success") != Json(true))
        co_return failed(messageOr(*reply, QStringLiteral("Failed to load POS data")));
    if (const auto& save = apicall::hooks().saveBusinessDetails) {
        try {
            // The hook takes its Json by value, so `business` is still in the reply handed to the
            // caller.
            QCoro::Task<> saving = save(json::member(*reply, "business"));
            co_await std::move(saving);
        } catch (const std::exception& e) {
            // A failed save does not cost the caller the catalogue, which was read successfully.
            qCWarning(lcServer) << "saving the business details failed:" << e.what();
        }
    }
    // `reply` is a reference into `decoded`, so without the explicit move the whole catalogue
    // would be copied.
    co_return std::move(*reply);
}

// Picks the path and error prefix by kind, starting from the sale's values, so a new RetailCommand
// without a branch here would be posted as a sale.
QCoro::Task<ServerAnswer> ApiService::postRetailCommand(RetailCommand kind, Json body) const
{
    QString path = QStringLiteral("/pos/sale");
    QString prefix = QStringLiteral("Failed to process sale: ");
    if (kind == RetailCommand::DirectPayment) {
        path = QStringLiteral("/pos/direct-payment");
        prefix = QStringLiteral("Failed to process payment: ");
    } else if (kind == RetailCommand::CashOut) {
        path = QStringLiteral("/pos/transfer");
        prefix = QStringLiteral("Network error: ");
    }
    const auto o = co_await RequestFrame::send(
        money(withJson("POST", path, HeaderSet::JsonBodyJsonReply, Token::Lookup, k20s, body)));
    // The three kinds are judged by `success`; for CashOut the errors start with "Network error:
    // ", as in submitCashOut.
    co_return readReply(o, "success", prefix);
}

// The same request as postRetailCommand with Sale, shaped into a retail map; a change to the path
// or time-out belongs in both places.
QCoro::Task<Json> ApiService::submitSale(Json sale) const
{
    const auto o = co_await RequestFrame::send(
        money(withJson("POST", QStringLiteral("/pos/sale"), HeaderSet::JsonBodyJsonReply, Token::Lookup, k20s, sale)));
    co_return styles::retailCommand(o, QStringLiteral("Failed to process sale: "));
}

QCoro::Task<Json> ApiService::submitDirectPayment(Json payment) const
{
    const auto o = co_await RequestFrame::send(money(withJson(
        "POST", QStringLiteral("/pos/direct-payment"), HeaderSet::JsonBodyJsonReply, Token::Lookup, k20s, payment)));
    co_return styles::retailCommand(o, QStringLiteral("Failed to process payment: "));
}

// Three texts stand side by side in the parameters, so swapped arguments compile without
// complaint: the order is source, remarks, offline id. A retry must reuse the offline id.
QCoro::Task<Json> ApiService::submitCashOut(QString source, QString remarks, QString offlineId, double amount) const
{
    const Json body{{"offline_id", json::toStd(offlineId)},
                    {"amount", amount},
                    {"source", json::toStd(source)},
                    {"remarks", json::toStd(remarks)}};
    const auto o = co_await RequestFrame::send(money(
        withJson("POST", QStringLiteral("/pos/transfer"), HeaderSet::JsonBodyJsonReply, Token::Lookup, k20s, body)));
    co_return styles::retailCommand(o, QStringLiteral("Network error: "));
}

QCoro::Task<Json> ApiService::fetchDailyStats() const
{
    const auto o = co_await RequestFrame::send(
        make("GET", QStringLiteral("/pos/daily-stats"), HeaderSet::JsonReply, Token::Lookup, kNoTimeout));
    co_return styles::retailRead(o);
}

QCoro::Task<Json> ApiService::fetchSalesHistory() const
{
    // With an empty earlier body there is nothing to compare against, so this is a plain read. The
    // named variable lives until the awaited call is done.
    const QByteArray none;
    SalesHistoryRead read = co_await SalesHistoryRead::fetchUnlessSame(none);
    co_return std::move(read.reply);
}

// The id is encoded as one path segment. The outcome is shaped as a read and not as a command, and
// the request is not marked as money.
QCoro::Task<Json> ApiService::deleteSale(QString id) const
{
    const auto o = co_await RequestFrame::send(make("DELETE", QStringLiteral("/pos/sale/") + pathSegment(id),
                                                    HeaderSet::JsonReply, Token::Lookup, kNoTimeout));
    co_return styles::retailRead(o);
}

QCoro::Task<Json> ApiService::createCustomer(QString name, QString mobile, std::optional<QString> address,
                                             QString clientId) const
{
    Json body{{"name", json::toStd(name)}, {"mobile", json::toStd(mobile)}};
    // Tested after trimming: "   " is left out of the body, and " 5 High St " goes as "5 High St".
    if (address && !address->trimmed().isEmpty())
        body["address"] = json::toStd(address->trimmed());
    ApiRequest r =
        withJson("POST", QStringLiteral("/pos/customer"), HeaderSet::JsonBodyJsonReply, Token::Lookup, k6s, body);
    // Without an id the header is absent, and a repeated attempt could then make a second
    // customer.
    if (!clientId.isEmpty())
        r.headers.emplace_back(kClientIdHeader, clientId.toUtf8());
    const auto o = co_await RequestFrame::send(std::move(r));
    const QString prefix = QStringLiteral("Failed to create customer: ");
    // `reached: false` when the customer may not have been made (a queued one goes again).
    const auto notReached = [](const QString& message) {
        Json r = failed(message);
        r["reached"] = false;
        return r;
    };
    // The request may have arrived although no reply came back, so the result invites another
    // attempt.
    if (!o.reached)
        co_return notReached(prefix + o.error);
    // For these three the server's own object is returned unchanged, without a `reached` member. A
    // 422 thus brings the server's own explanation to the caller.
    if (o.status == 200 || o.status == 201 || o.status == 422) {
        QString error;
        if (auto reply = decodeObject(o, &error))
            co_return *reply;
        // A 200 or 201 that cannot be read may still have made the customer; trying again is
        // covered by the client id.
        co_return notReached(prefix + error);
    }
    const QString message = QStringLiteral("Server error: %1").arg(o.status);
    // The status decides whether a queued customer is tried again: with `reached` false it is,
    // while the plain failure has no such member and stands as the server's refusal.
    co_return notReachedStatus(o.status) ? notReached(message) : failed(message);
}

QCoro::Task<std::optional<Json>> ApiService::fetchKitchenStatus() const
{
    // make is used for its headers, token and 6 s limit; the address it builds from the empty path
    // is replaced on the next line, because the kitchen status has its own URL.
    ApiRequest r = make("GET", QString(), HeaderSet::JsonReply, Token::Lookup, k6s);
    r.url = ApiUrls::kitchenStatus();
    const auto o = co_await RequestFrame::send(std::move(r));
    // `orders` must be an array here, where the other optional reads in this class leave the
    // expected kind at its default.
    co_return styles::optionalRead(o, "orders", Json::value_t::array);
}
