// The manager part of the back office: the pass-code unlock (403 for a wrong
// code, 429 after five wrong tries within a minute) and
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
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Wrong pass codes per account, times in ms; guarded by the shop's lock.
std::map<std::string, std::deque<long long>>& wrongTries()
{
    static std::map<std::string, std::deque<long long>> tries;
    return tries;
}

}  // namespace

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
    server.Post("/api/retail-manager/unlock",
                bodyRoute(s, [s](Json* a, Json& body, const httplib::Request&, httplib::Response& res) {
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
                    sendJson(res, 200,
                             {{"success", true},
                              {"business", get(get(shopData, "business"), "name")},
                              {"restaurant_mode", get(*a, "restaurant_mode")}});
                }));
}
