// The restaurant requests under /res/ and the delivery hand-over.
#include "server/api_service.h"
#include "server/res_sale_post.h"

#include "server/api_calls.h"
#include "server/reply_reader.h"
#include "server/result_styles.h"

using namespace apicall;

namespace {

// Makes a failure builder for styles::raw that ignores the error text. The reply is held by value
// in the closure, so each call hands out its own copy.
std::function<Json(const QString&)> fixed(Json reply)
{
    return [reply = std::move(reply)](const QString&) { return reply; };
}

// Makes a failure builder that puts `prefix` before the error. With "status" and "Failed to reject
// order: ", the error "timed out" gives {status: false, message: "Failed to reject order: timed
// out"}. The closure keeps the two pointers and not their text, so pass string literals or other
// text that outlives it.
std::function<Json(const QString&)> prefixed(const char* statusKey, const char* prefix)
{
    return [statusKey, prefix](const QString& error) {
        return Json{{statusKey, false}, {"message", json::toStd(QString::fromUtf8(prefix) + error)}};
    };
}

// The failure result of the hold-cart and printer commands; it has no `message`, so callers must
// not count on one.
const Json kStatusFalse = Json{{"status", false}};
const Json kNetworkError = Json{{"status", false}, {"message", "Network Error"}};

}  // namespace

// The body has no `offline_id`, unlike postCustomerTransactionOnce, which posts to the same path.
// A repeated call therefore carries nothing that marks it as the same entry.
QCoro::Task<Json> ApiService::postCustomerTransaction(qint64 customerId, QString description, QString type,
                                                      double amount, QString method) const
{
    const Json body{{"customer_id", customerId},
                    {"type", json::toStd(type)},
                    {"amount", amount},
                    {"description", json::toStd(description)},
                    {"method", json::toStd(method)}};
    const auto o = co_await RequestFrame::send(money(withJson("POST", QStringLiteral("/res/customer-transaction"),
                                                              HeaderSet::JsonBodyJsonReply, Token::Lookup, k8s, body)));
    co_return styles::restaurantCommand(o);
}

// Sends the sale as given and shapes the outcome into a restaurant map; postResSale below makes
// the identical request but returns the classified answer.
QCoro::Task<Json> ApiService::submitResSale(Json sale) const
{
    const auto o = co_await RequestFrame::send(
        money(withJson("POST", QStringLiteral("/res/sales"), HeaderSet::JsonBodyJsonReply, Token::Lookup, k6s, sale)));
    co_return styles::restaurantCommand(o);
}

// For callers that must know whether the server refused the sale or was not reached. Path,
// headers, time-out and money marking have to stay in step with submitResSale.
QCoro::Task<ServerAnswer> postResSale(Json sale)
{
    const auto o = co_await RequestFrame::send(
        money(withJson("POST", QStringLiteral("/res/sales"), HeaderSet::JsonBodyJsonReply, Token::Lookup, k6s, sale)));
    co_return readReply(o, "status", QStringLiteral("Failed to process sale: "));
}

QCoro::Task<Json> ApiService::submitResExpense(Json expense) const
{
    const auto o = co_await RequestFrame::send(money(
        withJson("POST", QStringLiteral("/res/expense"), HeaderSet::JsonBodyJsonReply, Token::Lookup, k6s, expense)));
    co_return styles::restaurantCommand(o);
}

// Not marked as money, so it shares the ordinary connections although it changes a customer's
// record.
QCoro::Task<Json> ApiService::setCustomerSuspicious(qint64 customerId, std::optional<QString> note,
                                                    bool suspicious) const
{
    const Json body{
        {"customer_id", customerId}, {"suspicious", suspicious}, {"note", note ? Json(json::toStd(*note)) : Json()}};
    const auto o = co_await RequestFrame::send(withJson("POST", QStringLiteral("/res/customer-suspicious"),
                                                        HeaderSet::JsonBodyJsonReply, Token::Lookup, k8s, body));
    co_return styles::restaurantCommand(o);
}

// Uploads the parked sales in one request; the list is moved under `sales`, and the upload flag
// tells the result style that this is a batch.
QCoro::Task<Json> ApiService::syncOfflineResSales(Json sales) const
{
    const Json body{{"sales", std::move(sales)}};
    const auto o = co_await RequestFrame::send(money(
        withJson("POST", QStringLiteral("/res/sync-sales"), HeaderSet::JsonBodyJsonReply, Token::Lookup, k10s, body)));
    co_return styles::restaurantCommand(o, /*upload=*/true);
}

// The body and path match syncOfflineResSales; only the reading differs, giving a ServerAnswer
// whose reply the caller can search for the synced ids.
QCoro::Task<ServerAnswer> ApiService::uploadOfflineResSales(Json sales) const
{
    const Json body{{"sales", std::move(sales)}};
    const auto o = co_await RequestFrame::send(money(
        withJson("POST", QStringLiteral("/res/sync-sales"), HeaderSet::JsonBodyJsonReply, Token::Lookup, k10s, body)));
    co_return readReply(o, "status", QStringLiteral("Network Error: "));
}

// Same shape as the sales upload, with the list under `expenses`; uploadResExpenses sends the same
// request for callers that want the classified answer.
QCoro::Task<Json> ApiService::syncOfflineResExpenses(Json expenses) const
{
    const Json body{{"expenses", std::move(expenses)}};
    const auto o = co_await RequestFrame::send(money(withJson(
        "POST", QStringLiteral("/res/sync-expenses"), HeaderSet::JsonBodyJsonReply, Token::Lookup, k10s, body)));
    co_return styles::restaurantCommand(o, /*upload=*/true);
}

// No member name is passed to the reader, so the result is the whole object and not its `data`
// part.
QCoro::Task<std::optional<Json>> ApiService::fetchResSalesHistory() const
{
    const auto o = co_await RequestFrame::send(
        make("GET", QStringLiteral("/res/sales-history"), HeaderSet::JsonReply, Token::Lookup, k6s));
    co_return styles::optionalRead(o);
}

QCoro::Task<std::optional<Json>> ApiService::fetchLiveTables() const
{
    const auto o = co_await RequestFrame::send(
        make("GET", QStringLiteral("/res/live-tables"), HeaderSet::JsonReply, Token::Lookup, k6s));
    co_return styles::optionalRead(o, "data");
}

namespace {
// Shared by the three polls. It sends the GET, hands the body back without parsing it, and reports
// whether it equals the earlier one. The parameters are taken by value because the coroutine still
// needs them after the request has been awaited.
QCoro::Task<ApiService::BodyRead> fetchBodyUnlessSame(QString path, QByteArray previous, qint64 cap = replycap::kList)
{
    ApiRequest request = capped(make("GET", path, HeaderSet::JsonReply, Token::Lookup, k6s), cap);
    // A copy and not a move: `previous` is compared again once the reply is in. QByteArray shares
    // its data, so the bytes are not duplicated.
    request.likelyBody = previous;
    const auto o = co_await RequestFrame::send(std::move(request));
    ApiService::BodyRead read;
    // Any status but 200 counts as not received, including other 2xx codes; the caller then gets
    // an empty body with both flags false and should keep what it has.
    if (!o.reached || o.status != 200)
        co_return read;
    read.received = true;
    read.body = o.body;
    // An empty `previous` means there was no earlier read, so even an empty reply is not called
    // unchanged and the first poll gets processed. The flag from the request layer is tested
    // first, which spares the byte comparison when it is set.
    read.unchanged = !previous.isEmpty() && (o.sameAsLikely || o.body == previous);
    co_return read;
}
}  // namespace

// Not a coroutine itself: it returns the helper's task, and the moved body lives in that task's
// frame. The same holds for the two wrappers below.
QCoro::Task<ApiService::BodyRead> ApiService::fetchLiveTablesUnlessSame(QByteArray previous) const
{
    return fetchBodyUnlessSame(QStringLiteral("/res/live-tables"), std::move(previous));
}

QCoro::Task<ApiService::BodyRead> ApiService::fetchResSalesHistoryUnlessSame(QByteArray previous) const
{
    return fetchBodyUnlessSame(QStringLiteral("/res/sales-history"), std::move(previous));
}

// Needs the catalogue cap in place of the helper's default list cap, matching fetchResPosData.
QCoro::Task<ApiService::BodyRead> ApiService::fetchResPosDataUnlessSame(QByteArray previous) const
{
    return fetchBodyUnlessSame(QStringLiteral("/res/pos-data"), std::move(previous), replycap::kCatalogue);
}

// Wraps the bytes in a made-up 200 outcome so that they pass through the same reader as
// fetchLiveTables and fetchResPosData. The real status is not known here, so pass bodies from a
// BodyRead whose `received` is true. It touches no shared state of this class and can run off the
// interface thread.
std::optional<Json> ApiService::dataOf(const QByteArray& body)
{
    HttpOutcome o;
    o.reached = true;
    o.status = 200;
    o.body = body;
    return styles::optionalRead(o, "data");
}

QCoro::Task<std::optional<Json>> ApiService::fetchResPosData() const
{
    const auto o = co_await RequestFrame::send(capped(
        make("GET", QStringLiteral("/res/pos-data"), HeaderSet::JsonReply, Token::Lookup, k6s), replycap::kCatalogue));
    co_return styles::optionalRead(o, "data");
}

// Pushes the open carts and reduces the outcome to a yes or no, so the caller learns nothing about
// why a push failed.
QCoro::Task<bool> ApiService::syncLiveResCart(Json carts, std::optional<Json> customers,
                                              std::optional<QStringList> removals) const
{
    Json body{{"carts", std::move(carts)}};
    if (customers)
        body["customers"] = std::move(*customers);
    // An empty removals list is left out, but `customers` is sent whenever it is given, even when
    // empty: carts [] with customers [] and removals [] gives {carts: [], customers: []}.
    if (removals && !removals->isEmpty())
        body["removals"] = json::fromStringList(*removals);
    const auto o = co_await RequestFrame::send(withJson("POST", QStringLiteral("/res/sync-live-cart"),
                                                        HeaderSet::JsonBodyJsonReply, Token::Lookup, k6s, body));
    co_return styles::flag(o);
}

// Uses auth_token alone, without the older keys, and sets no time-out of its own. placeHoldCart is
// the bounded form.
QCoro::Task<Json> ApiService::holdResCart(Json hold) const
{
    const auto o = co_await RequestFrame::send(withJson("POST", QStringLiteral("/res/hold-cart"), HeaderSet::JsonBody,
                                                        Token::AuthTokenOnly, kNoTimeout, hold));
    co_return styles::raw(o, fixed(kStatusFalse));
}

// The ticket name is free text, so it is encoded as one path segment; a name such as "A/1" would
// otherwise be read as two.
QCoro::Task<Json> ApiService::deleteHoldCart(QString ticketName) const
{
    const auto o =
        co_await RequestFrame::send(make("DELETE", QStringLiteral("/res/hold-cart/") + pathSegment(ticketName),
                                         HeaderSet::TokenOnly, Token::AuthTokenOnly, kNoTimeout));
    co_return styles::raw(o, fixed(kStatusFalse));
}

// Here the time-out is a plain int, so unlike holdResCart the caller has to choose a limit. No
// error prefix is passed to the reader.
QCoro::Task<ServerAnswer> ApiService::placeHoldCart(Json hold, int timeoutMs) const
{
    const auto o = co_await RequestFrame::send(
        withJson("POST", QStringLiteral("/res/hold-cart"), HeaderSet::JsonBody, Token::AuthTokenOnly, timeoutMs, hold));
    co_return readReply(o, "status");
}

// Must build the same path as deleteHoldCart, encoding included, or the two would address
// different tickets.
QCoro::Task<ServerAnswer> ApiService::removeHoldCart(QString ticketName, int timeoutMs) const
{
    const auto o =
        co_await RequestFrame::send(make("DELETE", QStringLiteral("/res/hold-cart/") + pathSegment(ticketName),
                                         HeaderSet::TokenOnly, Token::AuthTokenOnly, timeoutMs));
    co_return readReply(o, "status");
}

// Sends the DELETE without a time-out or the money marking and returns the server's map; a failure
// carries the fixed "Network Error" whatever the cause. voidResSale is the classified form.
QCoro::Task<Json> ApiService::deleteResSale(qint64 id) const
{
    const auto o = co_await RequestFrame::send(make("DELETE", QStringLiteral("/res/sales/") + QString::number(id),
                                                    HeaderSet::JsonReply, Token::Lookup, kNoTimeout));
    co_return styles::raw(o, fixed(kNetworkError));
}

QCoro::Task<ServerAnswer> ApiService::voidResSale(qint64 id, std::optional<int> timeoutMs) const
{
    // It changes a record: never held back behind polls.
    const auto o = co_await RequestFrame::send(money(make("DELETE", QStringLiteral("/res/sales/") + QString::number(id),
                                                          HeaderSet::JsonReply, Token::Lookup, timeoutMs)));
    // A NotReached answer does not prove that the sale still stands, since the server may have
    // voided it before the reply was lost.
    co_return readReply(o, "status", QStringLiteral("Network Error: "));
}

// Classifies the reply by `success`, then replaces the message for the two failing kinds. An
// accepted answer keeps what readReply produced.
QCoro::Task<ServerAnswer> ApiService::checkDeletePasscode(QString passcode, std::optional<int> timeoutMs) const
{
    const Json body{{"passcode", json::toStd(passcode)}};
    const auto o = co_await RequestFrame::send(
        capped(withJson("POST", QStringLiteral("/res/verify-passcode"), HeaderSet::JsonBodyJsonReply,
                        Token::AuthTokenOnly, timeoutMs, body),
               replycap::kAnswer));
    ServerAnswer a = readReply(o, "success", QStringLiteral("Network Error: "));
    if (a.kind == ServerAnswer::NotReached) {
        // Replaces the detailed error with one fixed text, so that the prefix and the technical
        // cause do not show in the passcode prompt.
        a.message = QStringLiteral("Network Error");
    } else if (a.kind == ServerAnswer::Refused) {
        // The message is taken from the reply itself and not from readReply. Text and numbers are
        // used, so 42 becomes "42"; a null, list or object gives "Invalid Passcode".
        const Json& m = json::member(a.reply, "message");
        a.message = m.is_string() || m.is_number() ? json::textOf(m) : QStringLiteral("Invalid Passcode");
    }
    co_return a;
}

// Turns the classified answer into a map. A JSON object that came with a 200 is passed on with its
// other members intact; other outcomes get a map built from the classification.
QCoro::Task<Json> ApiService::verifyDeletePasscode(QString passcode, std::optional<int> timeoutMs) const
{
    const ServerAnswer a = co_await checkDeletePasscode(passcode, timeoutMs);
    // A 200 with {success: false, message: "Wrong"} keeps its own members and gains network_error
    // false. A 403 page fails this test and becomes {success: false, message: "Invalid Passcode",
    // network_error: false}.
    if (a.kind != ServerAnswer::NotReached && a.status == 200 && a.reply.is_object()) {
        Json reply = a.reply;
        reply["network_error"] = false;
        co_return reply;
    }
    co_return Json{{"success", a.kind == ServerAnswer::Accepted},
                   {"message", json::toStd(a.message)},
                   {"network_error", a.kind == ServerAnswer::NotReached}};
}

// All or nothing: the list is returned only when the reply is well formed throughout, so an empty
// result can mean no printers or a failed read.
QCoro::Task<std::vector<Json>> ApiService::fetchResPrinters() const
{
    const auto o = co_await RequestFrame::send(
        make("GET", QStringLiteral("/res/printers"), HeaderSet::JsonReply, Token::Lookup, kNoTimeout));
    std::vector<Json> printers;
    if (!o.reached)
        co_return printers;
    const auto reply = decodeObject(o);
    // The comparison is strict about kind: a `status` of 1 or "true" is not accepted as true.
    if (!reply || json::member(*reply, "status") != Json(true))
        co_return printers;
    const Json& list = json::member(*reply, "printers");
    if (!list.is_array())
        co_return printers;
    for (const Json& p : list) {
        // One entry that is not an object discards the printers already collected. Two good
        // entries followed by a text give an empty list and not a list of two.
        if (!p.is_object())
            co_return std::vector<Json>{};
        printers.push_back(p);
    }
    co_return printers;
}

// The port goes as text and is not checked here, so the caller must validate it before saving.
QCoro::Task<Json> ApiService::saveResPrinter(QString name, QString ip, QString port) const
{
    const Json body{{"name", json::toStd(name)}, {"ip", json::toStd(ip)}, {"port", json::toStd(port)}};
    const auto o = co_await RequestFrame::send(withJson("POST", QStringLiteral("/res/printers"),
                                                        HeaderSet::JsonBodyJsonReply, Token::Lookup, kNoTimeout, body));
    co_return styles::raw(o, fixed(kStatusFalse));
}

QCoro::Task<Json> ApiService::deleteResPrinter(QString id) const
{
    const auto o = co_await RequestFrame::send(make("DELETE", QStringLiteral("/res/printers/") + pathSegment(id),
                                                    HeaderSet::TokenOnly, Token::Lookup, kNoTimeout));
    co_return styles::raw(o, fixed(kStatusFalse));
}

// Keeps two cases apart: an empty list means the server enabled no channel and replaces the cached
// set, while nothing means the answer could not be used.
QCoro::Task<std::optional<QStringList>> ApiService::fetchAggregatorChannels() const
{
    const auto o = co_await RequestFrame::send(
        make("GET", QStringLiteral("/res/aggregator-channels"), HeaderSet::JsonReply, Token::Lookup, k8s));
    const auto reply = styles::optionalRead(o);
    if (!reply || json::member(*reply, "status") != Json(true))
        co_return std::nullopt;
    const Json& enabled = json::member(*reply, "enabled");
    // With `status` true, a null `enabled` counts as a valid answer of no channels. Returning
    // nothing here would leave old channels switched on in the cache.
    if (enabled.is_null())
        co_return QStringList{};
    if (!enabled.is_array())
        co_return std::nullopt;
    co_return json::toStringList(enabled);
}

QCoro::Task<Json> ApiService::createResTable(QString name, QString floorName) const
{
    const Json body{{"name", json::toStd(name)}, {"floor_name", json::toStd(floorName)}};
    const auto o = co_await RequestFrame::send(withJson("POST", QStringLiteral("/res/tables/create"),
                                                        HeaderSet::JsonBodyJsonReply, Token::Lookup, kNoTimeout, body));
    co_return styles::raw(o, fixed(kNetworkError));
}

// The id is moved into the body without conversion, so 7 stays a number and "7" stays a text.
QCoro::Task<Json> ApiService::updateResTable(Json id, QString name, QString floorName) const
{
    const Json body{{"id", std::move(id)}, {"name", json::toStd(name)}, {"floor_name", json::toStd(floorName)}};
    const auto o = co_await RequestFrame::send(withJson("POST", QStringLiteral("/res/tables/update"),
                                                        HeaderSet::JsonBodyJsonReply, Token::Lookup, k12s, body));
    co_return styles::raw(o, fixed(kNetworkError));
}

// Floors are addressed by name and not by id, so `oldName` has to be the name exactly as the
// server holds it.
QCoro::Task<Json> ApiService::renameResFloor(QString oldName, QString newName) const
{
    const Json body{{"old_name", json::toStd(oldName)}, {"new_name", json::toStd(newName)}};
    const auto o = co_await RequestFrame::send(withJson("POST", QStringLiteral("/res/floors/rename"),
                                                        HeaderSet::JsonBodyJsonReply, Token::Lookup, k12s, body));
    co_return styles::raw(o, fixed(kNetworkError));
}

namespace {
// The app-order requests carry the JSON header set of _getHeaders.
ApiRequest appOrderRequest(const QString& path, const HeaderList& headers, std::optional<int> timeoutMs,
                           const Json& body)
{
    // Token::None avoids a token lookup whose result would be thrown away, since the next line
    // replaces the whole header list. The token comes from the `headers` the caller passes.
    ApiRequest r = withJson("POST", path, HeaderSet::JsonBodyJsonReply, Token::None, timeoutMs, body);
    r.headers = headers;
    return r;
}
}  // namespace

// The one app-order request here with a time-out; after 10 s it ends as a failure with the prefix
// below.
QCoro::Task<Json> ApiService::confirmAppDinePayment(QString tableName) const
{
    const Json body{{"table_name", json::toStd(tableName)}};
    const auto o = co_await RequestFrame::send(
        appOrderRequest(QStringLiteral("/res/app-dine/confirm-payment"), _getHeaders(), k10s, body));
    co_return styles::raw(o, prefixed("status", "Could not confirm the payment: "));
}

// Sets no time-out, so the caller waits for as long as the request layer allows.
QCoro::Task<Json> ApiService::rejectAppOrder(QString cartId) const
{
    const Json body{{"cart_id", json::toStd(cartId)}};
    const auto o = co_await RequestFrame::send(
        appOrderRequest(QStringLiteral("/res/reject-app-order"), _getHeaders(), kNoTimeout, body));
    co_return styles::raw(o, prefixed("status", "Failed to reject order: "));
}

QCoro::Task<Json> ApiService::markAppOrderReady(QString cartId) const
{
    const Json body{{"cart_id", json::toStd(cartId)}};
    const auto o = co_await RequestFrame::send(
        appOrderRequest(QStringLiteral("/res/mark-app-order-ready"), _getHeaders(), kNoTimeout, body));
    co_return styles::raw(o, prefixed("status", "Failed to mark order ready: "));
}

// The failure map uses `success`, unlike the other app-order requests, which use `status`; a
// caller that tests `status` would miss the failure.
QCoro::Task<Json> ApiService::markAppOrderReceived(QString orderId, Json cartData) const
{
    const Json body{{"order_id", json::toStd(orderId)}, {"cart_data", std::move(cartData)}};
    const auto o = co_await RequestFrame::send(
        appOrderRequest(QStringLiteral("/delivery/mark-received"), _getHeaders(), kNoTimeout, body));
    co_return styles::raw(o, prefixed("success", "Failed: "));
}
