/*
 * Four POST handlers that move an app order along by editing the shop's JSON: rejected, ready,
 * received by the kitchen, or paid online. The first three look the order up through appOrderOf,
 * which yields a pointer to the stored order and the name that keys live_carts, live_meta and
 * kitchenSince. A null pointer with a name set still means a live ticket; reject and received
 * accept that, ready does not. The payment handler goes by table name instead and changes only
 * that table's app_dine entry.
 */
#include "routes_app_orders.h"

#include "shop.h"

#include <cstdio>
#include <httplib.h>

namespace {

// The special order whose id (as text) is `id`; else a live ticket that the
// board rebuilt with its name as id. The order's name in `name`.
Json* appOrderOf(Json& res, const std::string& id, std::string* name)
{
    if (id.empty())
        return nullptr;
    for (Json& o : res["special_orders"])
        if (text(get(o, "id")) == id) {
            *name = text(get(o, "name"));
            // Points into the special_orders array, so it holds only until that array gains or
            // loses an element.
            return &o;
        }
    // No stored order matched. With id "App Order #12" and a live cart under that key, the caller
    // gets null and that name; with neither, name stays empty, which callers read as not found.
    if (get(res["live_carts"], id.c_str()).is_array())
        *name = id;
    return nullptr;
}

// Lines with sent_qty 0 and 2 give true at the second; an empty list or a value that is no list
// gives false.
bool anyLineSent(const Json& lines)
{
    if (lines.is_array())
        for (const Json& l : lines)
            if (num(get(l, "sent_qty")) > 0)
                return true;
    return false;
}

}  // namespace

void registerAppOrderRoutes(httplib::Server& server, Shop& shopData)
{
    // The handlers copy this pointer and run after registration has returned, so the shop must
    // outlive the server.
    Shop* s = &shopData;

    // A rejected order leaves the board: the order, its live cart and its kitchen entry go.
    server.Post("/api/res/reject-app-order",
                bodyRoute(s, [s](Json* a, Json& body, const httplib::Request&, httplib::Response& res) {
                    Json& r = s->shopOf(*a);
                    std::string name;
                    Json* order = appOrderOf(r, text(get(body, "cart_id")), &name);
                    if (!order && name.empty()) {
                        sendJson(res, 404, {{"status", false}, {"message", "Order not found."}});
                        return;
                    }
                    Json& specials = r["special_orders"];
                    // Matched by address, not by id: for a ticket without a stored order the
                    // pointer is null, nothing matches and only the entries below go.
                    for (auto it = specials.begin(); it != specials.end(); ++it)
                        if (&*it == order) {
                            specials.erase(it);
                            // The erase invalidates the iterator, so the loop must end here.
                            break;
                        }
                    r["live_carts"].erase(name);
                    r["live_meta"].erase(name);
                    s->kitchenSince.erase(name);
                    std::fprintf(stderr, "app order rejected: %s\n", name.c_str());
                    sendJson(res, 200, {{"status", true}, {"message", "Order rejected"}});
                }));

    server.Post("/api/res/mark-app-order-ready",
                bodyRoute(s, [s](Json* a, Json& body, const httplib::Request&, httplib::Response& res) {
                    std::string name;
                    Json* order = appOrderOf(s->shopOf(*a), text(get(body, "cart_id")), &name);
                    // The status is written on the stored order itself, so a name alone is not
                    // enough here.
                    if (!order) {
                        sendJson(res, 404, {{"status", false}, {"message", "Order not found."}});
                        return;
                    }
                    (*order)["status"] = "Ready";
                    std::fprintf(stderr, "customer told %s is ready\n", name.c_str());
                    sendJson(res, 200, {{"status", true}, {"message", "Customer notified"}});
                }));

    // The kitchen has the order: its status, the time, and the lines as marked.
    server.Post("/api/delivery/mark-received",
                bodyRoute(s, [s](Json* a, Json& body, const httplib::Request&, httplib::Response& res) {
                    Json& r = s->shopOf(*a);
                    std::string name;
                    Json* order = appOrderOf(r, text(get(body, "order_id")), &name);
                    const Json& lines = get(body, "cart_data");
                    // Checked before anything is written, so a refused body leaves the order as it
                    // was.
                    if (!lines.is_array()) {
                        sendJson(res, 422, {{"success", false}, {"message", "cart_data must be a list"}});
                        return;
                    }
                    if (!order && name.empty()) {
                        sendJson(res, 404, {{"success", false}, {"message", "Order not found."}});
                        return;
                    }
                    if (order) {
                        (*order)["status"] = "Received";
                        // A repeated call keeps the first time, while status and cart are
                        // overwritten.
                        if (!order->contains("kot_sent_at"))
                            (*order)["kot_sent_at"] = isoNow();
                        (*order)["cart"] = lines;
                    }
                    // The live cart, when the order has one, shows over the order's own lines.
                    if (get(r["live_carts"], name.c_str()).is_array())
                        r["live_carts"][name] = lines;
                    // The kitchen clock starts with the first sent line; an entry already there is
                    // kept, so marking again does not restart the wait.
                    if (anyLineSent(lines) && !s->kitchenSince.count(name))
                        s->kitchenSince[name] = epochSeconds();
                    sendJson(res, 200, {{"success", true}, {"message", "Order received"}});
                }));

    server.Post("/api/res/app-dine/confirm-payment",
                bodyRoute(s, [s](Json* a, Json& body, const httplib::Request&, httplib::Response& res) {
                    Json* table = findBy(s->shopOf(*a)["tables"], "name", text(get(body, "table_name")));
                    if (!table || !get(*table, "app_dine").is_object()) {
                        sendJson(res, 404, {{"status", false}, {"message", "No app order on this table."}});
                        return;
                    }
                    // A paid_amount of 0 is refused with 422; 250 goes on to set the flag.
                    if (num(get((*table)["app_dine"], "paid_amount")) <= 0) {
                        sendJson(res, 422, {{"status", false}, {"message", "Nothing was paid online."}});
                        return;
                    }
                    (*table)["app_dine"]["payment_confirmed"] = true;
                    sendJson(res, 200, {{"status", true}, {"message", "Online payment confirmed."}});
                }));
}
