#pragma once
// The sample shops held in memory by the stand-in back office. Everything a
// request changes stays here until the program ends.
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

using Json = nlohmann::ordered_json;

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

struct Shop {
    std::mutex mutex;  // handlers run on several threads; every handler holds it
    Json data;         // accounts, "restaurant" and "retail" shops, as loaded and changed since
    std::map<std::string, std::string> sessions;    // bearer token -> account e-mail
    std::map<std::string, long long> kitchenSince;  // ticket -> when its lines first reached the kitchen
    long long nextId = 10000;
    // The first answer to each money request, by account, kind and client id:
    // a request sent again gets that answer and books nothing.
    std::map<std::string, std::pair<int, std::string>> booked;

    bool load(const std::string& path);

    Json* account(const std::string& email);
    // The shop an account works in ("restaurant" or "retail").
    Json& shopOf(const Json& account);
    long long newId() { return nextId++; }
};

// Reply helpers shared by the route files.
void sendJson(httplib::Response& res, int status, const Json& body);
// The request body as a JSON object, or nothing (a 422 reply is sent).
std::optional<Json> jsonBody(const httplib::Request& req, httplib::Response& res);
// The signed-in account of the request's bearer token; sends 401 when there is none.
Json* signedIn(Shop& shop, const httplib::Request& req, httplib::Response& res);

// A route handler that runs under the shop's lock for the request's signed-in
// account (401 otherwise); with bodyRoute, also for its JSON object body (422 otherwise).
using RouteHandler = std::function<void(const httplib::Request&, httplib::Response&)>;
RouteHandler signedInRoute(Shop* shop,
                           std::function<void(Json* account, const httplib::Request&, httplib::Response&)> handler);
RouteHandler
bodyRoute(Shop* shop,
          std::function<void(Json* account, Json& body, const httplib::Request&, httplib::Response&)> handler);
// A bodyRoute for a request that moves money: booked once per client id
// (`offline_id`). The same id again, from the same account and of the same
// `kind`, is answered exactly as the first time and changes nothing.
RouteHandler
bookOnceRoute(Shop* shop, const std::string& kind,
              std::function<void(Json* account, Json& body, const httplib::Request&, httplib::Response&)> handler);

// Local time as "YYYY-MM-DDTHH:MM:SS", `minutesAgo` before now.
std::string isoNow(long long minutesAgo = 0);
// The factor that squeezes times up to `span` minutes ago into today's trading
// so far (from 08:30, or from midnight before 09:30), so that seeded records
// never spill into yesterday when the stand-in starts just after midnight.
double todayScale(long long span);
long long epochSeconds();
// A number from a number or numeric text; `fallback` otherwise.
double num(const Json& v, double fallback = 0.0);
// A value's text: strings as they are, numbers as written.
std::string text(const Json& v);
double round2(double v);
// A member of a JSON object, or a shared null (never inserts, unlike operator[]).
const Json& get(const Json& obj, const char* key);
// The first element of `list` whose "id" (as text) equals `id`'s text.
Json* findById(Json& list, const Json& id);
// The first element whose `key` (as text) equals a non-empty `value`.
Json* findBy(Json& list, const char* key, const std::string& value);

// Adds `count` generated products to the retail shop's product list (the
// demo's large catalogue, --catalogue N). False when there is no retail shop.
bool addGeneratedCatalogue(Shop& shop, int count);
// Adds a day of sample retail sales (before serving).
void addSampleRetailDay(Shop& shop);
// Adds the retail shop's earlier weeks of sales and till entries (before serving).
void addSampleRetailMonth(Shop& shop);

// Each group of requests registers its routes here.
void registerHealthRoutes(httplib::Server& server, Shop& shop);
void registerAuthRoutes(httplib::Server& server, Shop& shop);
void registerRetailRoutes(httplib::Server& server, Shop& shop);
void registerRestaurantRoutes(httplib::Server& server, Shop& shop);
void registerRestaurantBookRoutes(httplib::Server& server, Shop& shop);
// The manager console's unlock.
void registerManagerRoutes(httplib::Server& server, Shop& shop);
// The manager dashboard: the overview of a period and one bill in full.
void registerManagerDashboardRoutes(httplib::Server& server, Shop& shop);
// Whether the request carries the shop's manager pass code; sends 403 otherwise.
bool managerPasscodeOk(Shop& shop, const httplib::Request& req, httplib::Response& res);
// The manager console's products and combos: the list, create, edit, stock
// top-up, show/hide on the POS, combo save and delete.
void registerManagerProductRoutes(httplib::Server& server, Shop& shop);
// The product list of an account's shop, one list for the manager console and
// the sale screen's catalogue (created empty when missing).
Json& productsOf(Shop& shop, const Json& account);
// The products as the sale screen loads them: those not hidden from the POS.
Json posProducts(const Json& products);
// Demo controls outside the API (new special orders, kitchen-ready orders).
void registerAlertRoutes(httplib::Server& server, Shop& shop);
// The public product-picture list and the pictures, drawn when first asked for.
void registerPictureRoutes(httplib::Server& server, Shop& shop);
// A generated restaurant menu of `count` dishes (sizes, halves, add-ons, veg and non-veg).
Json generatedMenu(int count);
// POST /admin/big-menu (a generated menu) and /admin/sample-menu (back to the sample).
void registerMenuRoutes(httplib::Server& server, Shop& shop);
