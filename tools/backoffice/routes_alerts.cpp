// Demo controls for the restaurant's alerts, outside the API the application
// calls: a new special order for the new-order chime, and an order the
// kitchen has just finished for the kitchen-ready dialog.
//   POST /admin/new-order      {"kind": "delivery" | "pickup" | "app" | "swiggy" | "zomato"}
//   POST /admin/kitchen-ready  {"table_name": "T-3"}   (any table when omitted; a name that is no table is refused)
#include "shop.h"

#include <httplib.h>

namespace {

constexpr long long kReadyAfterSeconds = 90;  // as the kitchen status reports it

struct Kind {
    const char* key;
    const char* floor;
    const char* prefix;
};

const Kind kKinds[] = {
    {"delivery", "Delivery", "Delivery #"}, {"pickup", "Pickup", "Pickup #"}, {"app", "App Order", "App Order #"},
    {"swiggy", "Swiggy", "swiggy #"},       {"zomato", "Zomato", "zomato #"},
};

// One line of the first product, as the order screens write cart lines.
Json sampleLine(Shop& shop, double sentQty)
{
    const Json& products = shop.books.view("restaurant", "products");
    const Json p = products.is_array() && !products.empty()
        ? products[0]
        : Json{{"id", 1}, {"name", "Masala Dosa"}, {"selling_price", 120.0}};
    return {
        {"id", get(p, "id")}, {"name", get(p, "name")}, {"sku", get(p, "sku")}, {"price", num(get(p, "selling_price"))},
        {"qty", 1},           {"sent_qty", sentQty},    {"variant", "base"},    {"notes", ""}};
}

}  // namespace

void registerAlertRoutes(httplib::Server& server, Shop& shopData)
{
    Shop* s = &shopData;

    server.Post("/admin/new-order", [s](const httplib::Request& req, httplib::Response& res) {
        Shop::Work work(*s, &res);
        Json body = req.body.empty() ? Json::object() : Json::parse(req.body, nullptr, false);
        if (!body.is_object()) {
            sendJson(res, 422, {{"status", false}, {"message", "the body must be a JSON object"}});
            return;
        }
        const std::string want = get(body, "kind").is_string() ? body["kind"].get<std::string>() : "delivery";
        const Kind* kind = nullptr;
        for (const Kind& k : kKinds)
            if (want == k.key)
                kind = &k;
        if (!kind) {
            sendJson(res, 422,
                     {{"status", false}, {"message", "kind is one of delivery, pickup, app, swiggy, zomato"}});
            return;
        }
        Json& r = s->data["restaurant"];
        const long long id = s->newId();
        Json order{{"id", id},
                   {"name", std::string(kind->prefix) + std::to_string(id % 1000)},
                   {"floor_name", kind->floor},
                   {"status", "Pending"},
                   {"payment_method", "online"},
                   {"payment_status", "paid"},
                   {"customer", {{"name", "Walk-in online"}, {"mobile", ""}}},
                   {"created_at", isoNow()},
                   {"cart", Json::array({sampleLine(*s, 0)})}};
        r["special_orders"].push_back(order);
        sendJson(res, 201, {{"status", true}, {"order", order}});
    });

    server.Post("/admin/kitchen-ready", [s](const httplib::Request& req, httplib::Response& res) {
        Shop::Work work(*s, &res);
        Json body = req.body.empty() ? Json::object() : Json::parse(req.body, nullptr, false);
        if (!body.is_object()) {
            sendJson(res, 422, {{"status", false}, {"message", "the body must be a JSON object"}});
            return;
        }
        Json& r = s->data["restaurant"];
        std::string ticket = text(get(body, "table_name"));
        if (ticket.empty()) {
            // A table whose order is not in the kitchen yet, else the first table.
            for (const Json& t : r["tables"]) {
                const std::string name = text(get(t, "name"));
                if (!s->kitchenSince.count(name)) {
                    ticket = name;
                    break;
                }
            }
            if (ticket.empty() && r["tables"].is_array() && !r["tables"].empty())
                ticket = text(get(r["tables"][0], "name"));
        }
        if (ticket.empty()) {
            sendJson(res, 404, {{"status", false}, {"message", "the sample shop has no tables"}});
            return;
        }
        // Only a dine-in table: a cart under any other name would show as a new order.
        if (!findBy(r["tables"], "name", ticket)) {
            sendJson(res, 404, {{"status", false}, {"message", "no table is named " + ticket}});
            return;
        }
        Json& carts = r["live_carts"];
        Json& lines = carts[ticket];
        bool sent = false;
        if (lines.is_array())
            for (const Json& l : lines)
                sent = sent || num(get(l, "sent_qty")) > 0;
        else
            lines = Json::array();
        if (!sent)
            lines.push_back(sampleLine(*s, 1));
        // Cooked a while ago: the next kitchen status reports it ready. A ticket
        // already in the kitchen starts a new round, so every request alerts.
        long long since = epochSeconds() - kReadyAfterSeconds;
        if (auto it = s->kitchenSince.find(ticket); it != s->kitchenSince.end() && it->second <= since)
            since = it->second - 1;
        s->kitchenSince[ticket] = since;
        sendJson(res, 200,
                 {{"status", true}, {"table_name", ticket}, {"id", "K-" + ticket + "-" + std::to_string(since)}});
    });
}
