#include "shop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <httplib.h>

namespace {

// Seeded records carry "minutes_ago"; they become times of today's run.
void stampTimes(Json& list, const char* key)
{
    if (!list.is_array())
        return;
    long long span = 0;
    for (const Json& r : list)
        if (r.is_object() && r.contains("minutes_ago"))
            span = std::max(span, r["minutes_ago"].get<long long>());
    const double scale = todayScale(span);
    for (Json& r : list) {
        if (r.is_object() && r.contains("minutes_ago")) {
            r[key] = isoNow(std::llround(double(r["minutes_ago"].get<long long>()) * scale));
            r.erase("minutes_ago");
        }
    }
}

}  // namespace

bool Shop::load(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return false;
    data = Json::parse(in, nullptr, false);
    if (data.is_discarded() || !data.is_object())
        return false;
    // Every list and map the routes use exists from the start: an ordered
    // object is a vector, so adding a member later would move the others
    // under references that handlers hold.
    for (const char* key : {"accounts", "restaurant", "retail"})
        if (!data.contains(key))
            data[key] = std::string(key) == "accounts" ? Json::array() : Json::object();
    for (const char* key : {"tables", "products", "customers", "printers", "aggregator_channels", "special_orders",
                            "hold_carts", "sales", "expenses", "deposits", "customer_ledger"})
        if (!data["restaurant"][key].is_array())
            data["restaurant"][key] = Json::array();
    for (const char* key : {"live_carts", "live_meta", "business", "tax"})
        if (!data["restaurant"][key].is_object())
            data["restaurant"][key] = Json::object();
    for (const char* key : {"products", "customers", "sales", "payments", "transfers"})
        if (!data["retail"][key].is_array())
            data["retail"][key] = Json::array();
    if (!data["retail"]["business"].is_object())
        data["retail"]["business"] = Json::object();
    Json& res = data["restaurant"];
    stampTimes(res["special_orders"], "created_at");
    stampTimes(res["sales"], "created_at");
    stampTimes(res["expenses"], "created_at");
    Json& retail = data["retail"];
    stampTimes(retail["sales"], "created_at");
    stampTimes(retail["transfers"], "created_at");
    // Orders already in the kitchen at start are ready half a minute later.
    for (auto it = res["live_carts"].begin(); it != res["live_carts"].end(); ++it) {
        bool sent = false;
        for (const Json& l : *it)
            sent = sent || (get(l, "sent_qty").is_number() && get(l, "sent_qty").get<double>() > 0);
        if (sent)
            kitchenSince[it.key()] = epochSeconds() - 60;
    }
    return true;
}

Json* Shop::account(const std::string& email)
{
    for (Json& a : data["accounts"])
        if (a.value("email", "") == email)
            return &a;
    return nullptr;
}

Json& Shop::shopOf(const Json& account) { return data[account.value("shop", "retail")]; }

void sendJson(httplib::Response& res, int status, const Json& body)
{
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

std::optional<Json> jsonBody(const httplib::Request& req, httplib::Response& res)
{
    Json body = Json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        sendJson(res, 422,
                 {{"status", false}, {"success", false}, {"message", "The request body must be a JSON object."}});
        return std::nullopt;
    }
    return body;
}

Json* signedIn(Shop& shop, const httplib::Request& req, httplib::Response& res)
{
    const std::string auth = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    if (auth.rfind(prefix, 0) == 0) {
        auto it = shop.sessions.find(auth.substr(prefix.size()));
        if (it != shop.sessions.end())
            if (Json* a = shop.account(it->second))
                return a;
    }
    sendJson(res, 401, {{"status", false}, {"success", false}, {"message", "Unauthenticated."}});
    return nullptr;
}

RouteHandler signedInRoute(Shop* shop,
                           std::function<void(Json* account, const httplib::Request&, httplib::Response&)> handler)
{
    return [shop, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(shop->mutex);
        if (Json* a = signedIn(*shop, req, res))
            handler(a, req, res);
    };
}

RouteHandler
bodyRoute(Shop* shop,
          std::function<void(Json* account, Json& body, const httplib::Request&, httplib::Response&)> handler)
{
    return [shop, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(shop->mutex);
        Json* a = signedIn(*shop, req, res);
        if (!a)
            return;
        if (auto body = jsonBody(req, res))
            handler(a, *body, req, res);
    };
}

RouteHandler
bookOnceRoute(Shop* shop, const std::string& kind,
              std::function<void(Json* account, Json& body, const httplib::Request&, httplib::Response&)> handler)
{
    return [shop, kind, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(shop->mutex);
        Json* a = signedIn(*shop, req, res);
        if (!a)
            return;
        auto body = jsonBody(req, res);
        if (!body)
            return;
        const std::string clientId = text(get(*body, "offline_id"));
        const std::string key = text(get(*a, "email")) + "\n" + kind + "\n" + clientId;
        if (!clientId.empty()) {
            if (auto it = shop->booked.find(key); it != shop->booked.end()) {
                res.status = it->second.first;
                res.set_content(it->second.second, "application/json");
                return;
            }
        }
        handler(a, *body, req, res);
        if (!clientId.empty() && res.status >= 200 && res.status <= 299)
            shop->booked[key] = {res.status, res.body};
    };
}

long long epochSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

double todayScale(long long span)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const long long sinceMidnight = local.tm_hour * 60LL + local.tm_min;
    const long long open =
        sinceMidnight >= 9 * 60 + 30 ? sinceMidnight - (8 * 60 + 30) : std::max(0LL, sinceMidnight - 1);
    return span > 0 ? std::min(1.0, double(open) / double(span)) : 1.0;
}

std::string isoNow(long long minutesAgo)
{
    const std::time_t t = std::time_t(epochSeconds() - minutesAgo * 60);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    return buf;
}

double num(const Json& v, double fallback)
{
    if (v.is_number())
        return v.get<double>();
    if (v.is_string()) {
        try {
            size_t used = 0;
            const std::string s = v.get<std::string>();
            const double d = std::stod(s, &used);
            if (used == s.size() && std::isfinite(d))
                return d;
        } catch (...) {
        }
    }
    return fallback;
}

std::string text(const Json& v)
{
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_null())
        return "";
    return v.dump();
}

double round2(double v) { return std::round(v * 100.0) / 100.0; }

const Json& get(const Json& obj, const char* key)
{
    static const Json null;
    if (!obj.is_object())
        return null;
    auto it = obj.find(key);
    return it == obj.end() ? null : *it;
}

Json* findById(Json& list, const Json& id)
{
    if (!list.is_array())
        return nullptr;
    for (Json& e : list)
        if (e.is_object() && text(e.value("id", Json())) == text(id))
            return &e;
    return nullptr;
}

Json* findBy(Json& list, const char* key, const std::string& value)
{
    if (!list.is_array() || value.empty())
        return nullptr;
    for (Json& e : list)
        if (e.is_object() && text(e.value(key, Json())) == value)
            return &e;
    return nullptr;
}

void registerHealthRoutes(httplib::Server& server, Shop& shop)
{
    server.Get("/api/health", [&shop](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(shop.mutex);
        sendJson(res, 200, {{"status", true}, {"shop", shop.data.value("name", "")}});
    });
}
