// The manager part of the back office: the pass-code unlock (403 for a wrong
// code, 429 after five wrong tries within a minute), the dashboard overview and
// the product catalogue (routes_manager_products.cpp); every manager read checks the pass-code header.
#include "shop.h"

#include <httplib.h>

#include <chrono>
#include <deque>
#include <map>

namespace {

constexpr int kMaxWrongTries = 5;
constexpr long long kWindowMs = 60'000;

long long steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Wrong pass codes per account, times in ms; guarded by the shop's lock.
std::map<std::string, std::deque<long long>>& wrongTries()
{
    static std::map<std::string, std::deque<long long>> tries;
    return tries;
}

Json overview(Json& shop, const httplib::Request& req)
{
    const std::string range = req.has_param("range") ? req.get_param_value("range") : "today";
    const std::string q = req.has_param("q") ? req.get_param_value("q") : "";
    double sales = 0, paid = 0, discount = 0;
    Json methods = Json::object();
    Json products = Json::object();
    Json bills = Json::array();
    for (const Json& sale : shop["sales"]) {
        const double total = num(get(sale, "total_amount")), got = num(get(sale, "paid_amount"));
        sales += total;
        paid += got;
        discount += num(get(sale, "discount"));
        const std::string m = text(get(sale, "payment_method"));
        if (!m.empty())
            methods[m] = round2(num(methods.value(m, Json(0))) + got);
        for (const Json& line : sale.value("items", Json::array())) {
            const std::string name = text(get(line, "name"));
            products[name] = round2(num(products.value(name, Json(0))) + num(get(line, "quantity"), 1) * num(get(line, "price")));
        }
        const std::string invoice = text(get(sale, "invoice_number"));
        if (q.empty() || invoice.find(q) != std::string::npos)
            bills.push_back({{"id", get(sale, "id")}, {"invoice", invoice}, {"total", round2(total)}, {"paid", round2(got)},
                             {"due", round2(total - got)}, {"method", m}, {"date", isoNow(sale.value("minutes_ago", 0))}});
    }
    const long long orders = (long long)shop["sales"].size();
    Json top = Json::array(), pieLabels = Json::array(), pieAmount = Json::array();
    for (const auto& [name, amount] : products.items()) {
        top.push_back({{"name", name}, {"amount", amount}, {"qty", 1}});
        pieLabels.push_back(name);
        pieAmount.push_back(amount);
    }
    return {
        {"range", {{"preset", range}, {"label", range == "today" ? "Today" : range}, {"days", 1}}},
        {"business", get(shop["business"], "name")},
        {"updated_at", isoNow()},
        {"kpi",
         {{"sales", round2(sales)}, {"tax", 0.0}, {"discount", round2(discount)}, {"orders", orders},
          {"avg", orders > 0 ? round2(sales / double(orders)) : 0.0}, {"paid", round2(paid)}, {"due", round2(sales - paid)}}},
        {"prev", {{"sales", 0.0}, {"orders", 0}, {"paid", 0.0}}},
        {"expense_total", 0.0},
        {"prev_expense", 0.0},
        {"voided", {{"count", 0}, {"amount", 0.0}}},
        {"customer_due_total", 0.0},
        {"customer_due_count", 0},
        {"trend", {{"labels", Json::array({"Today"})}, {"amount", Json::array({round2(sales)})}, {"orders", Json::array({orders})}}},
        {"trend_monthly", false},
        {"pie", {{"count", products.size()}, {"labels", pieLabels}, {"amount", pieAmount}, {"share", 100}}},
        {"hours", {{"labels", Json::array()}, {"amount", Json::array()}}},
        {"order_types", Json::array({{{"type", "counter"}, {"amount", round2(sales)}, {"orders", std::to_string(orders)}}})},
        {"methods", methods},
        {"billed_by", Json::array()},
        {"taken_by", Json::array()},
        {"top_products", top},
        {"unpaid_bills", Json::array()},
        {"customer_dues", Json::array()},
        {"expense_by_type", Json::object()},
        {"expense_by_method", Json::object()},
        {"expense_by_account", Json::array()},
        {"recent_expenses", Json::array()},
        {"bills", {{"data", bills}, {"page", req.has_param("page") ? std::atoi(req.get_param_value("page").c_str()) : 1}}},
    };
}

} // namespace

static std::string passcodeOf(Shop& shop) { return text(get(shop.data, "manager_passcode")); }

// Whether the request carries the shop's manager pass code; sends 403 otherwise.
bool managerPasscodeOk(Shop& shop, const httplib::Request& req, httplib::Response& res)
{
    const std::string code = passcodeOf(shop);
    if (!code.empty() && req.get_header_value("X-Manager-Passcode") == code)
        return true;
    sendJson(res, 403, {{"message", "Wrong manager passcode."}});
    return false;
}


void registerManagerRoutes(httplib::Server& server, Shop& shop)
{
    Shop* s = &shop;
    server.Post("/api/retail-manager/unlock", bodyRoute(s, [s](Json* a, Json& body, const httplib::Request&, httplib::Response& res) {
        auto& tries = wrongTries()[text(get(*a, "email"))];
        const long long now = steadyMs();
        while (!tries.empty() && now - tries.front() >= kWindowMs)
            tries.pop_front();
        if (int(tries.size()) >= kMaxWrongTries) {
            sendJson(res, 429, {{"message", "Too many tries. Wait a minute and try again."}});
            return;
        }
        const std::string code = passcodeOf(*s);
        if (code.empty() || text(get(body, "passcode")) != code) {
            tries.push_back(now);
            sendJson(res, 403, {{"message", "Wrong manager passcode."}});
            return;
        }
        tries.clear();
        Json& shopData = s->shopOf(*a);
        sendJson(res, 200, {{"success", true}, {"business", get(get(shopData, "business"), "name")},
                            {"restaurant_mode", get(*a, "restaurant_mode")}});
    }));
    server.Get("/api/retail-manager/overview", signedInRoute(s, [s](Json* a, const httplib::Request& req, httplib::Response& res) {
        if (managerPasscodeOk(*s, req, res))
            sendJson(res, 200, overview(s->shopOf(*a), req));
    }));
}
