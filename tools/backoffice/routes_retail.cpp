// The retail shop: catalogue, sales, Direct Pay, Cash Out, the day's figures
// and customer creation (shared with the restaurant).
#include "shop.h"

#include <httplib.h>

namespace {

// A sale as the retail home lists it: the customer as a map and each line
// with its product.
Json saleRecord(Json& shop, const Json& sale)
{
    Json r = sale;
    r.erase("customer_id");
    r.erase("offline_id");
    Json customer = nullptr;
    if (Json* c = findById(shop["customers"], sale.value("customer_id", Json()));
        c && !get(sale, "customer_id").is_null())
        customer = {{"id", (*c)["id"]},
                    {"name", (*c)["name"]},
                    {"mobile", c->value("mobile", c->value("phone", ""))},
                    {"address", c->value("address", c->value("village", ""))}};
    r["customer"] = customer;
    Json items = Json::array();
    for (const Json& line : sale.value("items", Json::array())) {
        Json l = line;
        const double qty = num(get(line, "quantity"), 1), price = num(get(line, "price"));
        l["subtotal"] = round2(qty * price - num(line.value("discount", Json(0))));
        if (Json* p = findById(shop["products"], line.value("product_id", Json())))
            l["product"] = {{"id", (*p)["id"]},
                            {"name", (*p)["name"]},
                            {"unit_type", (*p)["unit_type"]},
                            {"unit_weight", (*p)["unit_weight"]}};
        items.push_back(l);
    }
    r["items"] = items;
    return r;
}

// Stock moves by packs; a loose line moves its share of a pack.
void moveStock(Json& shop, const Json& items, double sign)
{
    for (const Json& line : items) {
        Json* p = findById(shop["products"], line.value("product_id", Json()));
        if (!p)
            continue;
        double packs = num(get(line, "quantity"), 1);
        if (line.value("unit_mode", "unit") == "loose")
            packs /= std::max(1.0, num((*p)["unit_weight"], 1));
        (*p)["stock_quantity"] = round2(num((*p)["stock_quantity"]) + sign * packs);
    }
}

struct DayFigures {
    double cash = 0, upi = 0, card = 0, sold = 0, paid = 0, discount = 0;
};

DayFigures figures(Json& shop)
{
    DayFigures f;
    for (const Json& sale : shop["sales"]) {
        const double paid = num(get(sale, "paid_amount"));
        const std::string m = text(get(sale, "payment_method"));
        (m == "upi" ? f.upi : m == "card" ? f.card : f.cash) += m.empty() ? 0 : paid;
        f.sold += num(get(sale, "total_amount"));
        f.paid += paid;
        f.discount += num(get(sale, "discount"));
    }
    for (const Json& p : shop["payments"]) {
        if (p.value("type", "") != "payment")
            continue;
        const std::string m = p.value("payment_method", "cash");
        (m == "upi" ? f.upi : m == "card" ? f.card : f.cash) += num(get(p, "amount"));
    }
    return f;
}

// Cash taken out of the drawer today.
double cashTransfers(Json& shop)
{
    double out = 0;
    for (const Json& t : shop["transfers"])
        if (t.value("source", "cash") == "cash")
            out += num(get(t, "amount"));
    return out;
}

}  // namespace

void registerRetailRoutes(httplib::Server& server, Shop& shopData)
{
    Shop* s = &shopData;

    server.Get("/api/pos/data", signedInRoute(s, [s](Json* a, const httplib::Request&, httplib::Response& res) {
                   Json& shop = s->shopOf(*a);
                   sendJson(res, 200,
                            {{"success", true},
                             {"products", posProducts(productsOf(*s, *a))},
                             {"customers", shop.value("customers", Json::array())},
                             {"business", shop["business"]}});
               }));

    // The demo's switch for the sale road: POST /admin/sale-failure {"status": 503 | 404 | 0}.
    // 503 answers as a server that is down (the till books the sale offline),
    // 404 as a refusal the till shows; 0 books sales again.
    server.Post("/admin/sale-failure", [s](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(s->mutex);
        auto body = jsonBody(req, res);
        if (!body)
            return;
        const int status = int(num(get(*body, "status")));
        s->data["sale_failure"] = status == 503 || status == 404 ? status : 0;
        sendJson(res, 200, {{"success", true}, {"sale_failure", s->data["sale_failure"]}});
    });

    server.Post(
        "/api/pos/sale",
        bookOnceRoute(s, "sale", [s](Json* a, Json& body, const httplib::Request&, httplib::Response& res) {
            if (const int failure = int(num(get(s->data, "sale_failure"))); failure == 503) {
                sendJson(res, 503, {{"message", "Service unavailable"}});
                return;
            } else if (failure == 404) {
                sendJson(res, 404, {{"success", false}});
                return;
            }
            Json& shop = s->shopOf(*a);
            const std::string offlineId = text(body.value("offline_id", Json()));
            if (Json* done = findBy(shop["sales"], "offline_id", offlineId)) {  // a queued sale sent again
                Json reply{
                    {"success", true}, {"message", "Sale already recorded"}, {"invoice", (*done)["invoice_number"]}};
                if (Json* c = findById(shop["customers"], done->value("customer_id", Json()));
                    c && !get(*done, "customer_id").is_null())
                    reply["new_balance"] = (*c)["ledger_balance"];
                sendJson(res, 200, reply);
                return;
            }
            const Json cart = body.value("cart", Json::array());
            if (!cart.is_array() || cart.empty()) {
                sendJson(res, 422, {{"success", false}, {"message", "The cart is empty."}});
                return;
            }
            const Json customerId = body.value("customer_id", Json());
            Json* customer = customerId.is_null() ? nullptr : findById(shop["customers"], customerId);
            if (!customerId.is_null() && !customer) {
                sendJson(res, 422, {{"success", false}, {"message", "Customer not found."}});
                return;
            }
            // total_amount is the cart before the bill discount.
            const double total = num(body["total_amount"]), discount = num(body["discount"]);
            const double paid = num(body["paid_amount"]);
            const double bill = std::max(0.0, total - discount);
            const double onAccount = bill - paid;  // below 0: an advance
            if (!customer && onAccount > 0.01) {
                sendJson(res, 422, {{"success", false}, {"message", "A walk-in customer must pay in full."}});
                return;
            }
            const Json& limited = customer ? get(*customer, "has_credit_limit") : Json();
            if (customer && onAccount > 0.01 && (limited == Json(true) || limited == Json(1) || limited == Json("1"))) {
                const double next = num((*customer)["ledger_balance"]) + onAccount;
                if (next > num(get(*customer, "credit_limit")) + 0.001) {
                    sendJson(res, 422, {{"success", false}, {"message", "Credit limit exceeded."}});
                    return;
                }
            }
            Json items = Json::array();
            for (const Json& line : cart) {
                const std::string name = text(get(line, "name"));
                Json* p = findById(shop["products"], get(line, "id"));
                if (!p) {
                    sendJson(res, 422, {{"success", false}, {"message", "Product not found: " + name}});
                    return;
                }
                double packs = num(get(line, "quantity"), 1);
                if (line.value("unit_mode", "unit") == "loose")
                    packs /= std::max(1.0, num((*p)["unit_weight"], 1));
                if (packs > num((*p)["stock_quantity"]) + 1e-6) {
                    sendJson(res, 422, {{"success", false}, {"message", "Not enough stock of " + name + "."}});
                    return;
                }
                items.push_back({{"product_id", get(line, "id")},
                                 {"name", get(line, "name")},
                                 {"quantity", num(get(line, "quantity"), 1)},
                                 {"price", num(get(line, "price"))},
                                 {"discount", num(line.value("discount", Json(0)))},
                                 {"unit_mode", line.value("unit_mode", "unit")},
                                 {"unit_type", line.value("unit_type", Json(""))},
                                 {"unit_weight", num(line.value("unit_weight", Json(1)), 1)}});
            }
            const long long id = s->newId();
            Json sale{{"id", id},
                      {"invoice_number", "RTL-" + std::to_string(id)},
                      {"offline_id", offlineId},
                      {"created_at", isoNow()},
                      {"total_amount", total},
                      {"paid_amount", paid},
                      {"discount", discount},
                      {"payment_method", body.value("payment_method", Json())},
                      {"customer_id", customerId},
                      {"items", items}};
            moveStock(shop, items, -1);
            shop["sales"].push_back(sale);
            Json reply{{"success", true}, {"message", "Sale completed"}, {"invoice", get(sale, "invoice_number")}};
            if (customer) {
                (*customer)["ledger_balance"] = round2(num((*customer)["ledger_balance"]) + onAccount);
                reply["new_balance"] = (*customer)["ledger_balance"];
            }
            sendJson(res, 200, reply);
        }));

    server.Delete(
        R"(/api/pos/sale/(.+))", signedInRoute(s, [s](Json* a, const httplib::Request& req, httplib::Response& res) {
            Json& sales = s->shopOf(*a)["sales"];
            for (auto it = sales.begin(); it != sales.end(); ++it) {
                if (text((*it)["id"]) != req.matches[1].str())
                    continue;
                Json& shop = s->shopOf(*a);
                moveStock(shop, (*it)["items"], +1);
                // What the sale put on the customer's account comes off again.
                const Json customerId = it->value("customer_id", Json());
                if (Json* c = customerId.is_null() ? nullptr : findById(shop["customers"], customerId)) {
                    const double bill = std::max(0.0, num(get(*it, "total_amount")) - num(get(*it, "discount")));
                    const double onAccount = bill - num(get(*it, "paid_amount"));
                    if (std::abs(onAccount) > 0.009)
                        (*c)["ledger_balance"] = round2(num((*c)["ledger_balance"]) - onAccount);
                }
                sales.erase(it);
                sendJson(res, 200, {{"success", true}, {"message", "Sale deleted"}});
                return;
            }
            sendJson(res, 404, {{"success", false}, {"message", "Sale not found"}});
        }));

    server.Post(
        "/api/pos/direct-payment",
        bookOnceRoute(s, "direct-payment", [s](Json* a, Json& body, const httplib::Request&, httplib::Response& res) {
            Json& shop = s->shopOf(*a);
            if (findBy(shop["payments"], "offline_id", text(body.value("offline_id", Json())))) {
                sendJson(res, 200, {{"success", true}, {"message", "Payment already recorded"}});
                return;
            }
            Json* customer = findById(shop["customers"], body.value("customer_id", Json()));
            const double amount = num(body["amount"]);
            const std::string type = body.value("type", "payment");
            if (!customer || amount <= 0 || (type != "payment" && type != "adjustment_charge")) {
                sendJson(
                    res, 422,
                    {{"success", false}, {"message", customer ? "Invalid amount or type." : "Customer not found."}});
                return;
            }
            const double sign = type == "payment" ? -1 : +1;
            (*customer)["ledger_balance"] = round2(num((*customer)["ledger_balance"]) + sign * amount);
            Json record = body;
            record["created_at"] = isoNow();
            shop["payments"].push_back(record);
            sendJson(res, 200,
                     {{"success", true},
                      {"message", type == "payment" ? "Payment recorded" : "Charge added"},
                      {"new_balance", (*customer)["ledger_balance"]}});
        }));

    server.Post("/api/pos/transfer",
                bookOnceRoute(s, "transfer", [s](Json* a, Json& body, const httplib::Request&, httplib::Response& res) {
                    Json& shop = s->shopOf(*a);
                    if (findBy(shop["transfers"], "offline_id", text(body.value("offline_id", Json())))) {
                        sendJson(res, 200, {{"success", true}, {"message", "Cash out already recorded"}});
                        return;
                    }
                    const double amount = num(body["amount"]);
                    if (amount <= 0) {
                        sendJson(res, 422, {{"success", false}, {"message", "The amount must be above zero."}});
                        return;
                    }
                    Json record{{"offline_id", body.value("offline_id", Json(""))},
                                {"amount", amount},
                                {"source", body.value("source", Json("cash"))},
                                {"remarks", body.value("remarks", Json(""))},
                                {"created_at", isoNow()}};
                    shop["transfers"].push_back(record);
                    sendJson(res, 200, {{"success", true}, {"message", "Cash out recorded"}});
                }));

    server.Get(
        "/api/pos/daily-stats", signedInRoute(s, [s](Json* a, const httplib::Request&, httplib::Response& res) {
            Json& shop = s->shopOf(*a);
            const DayFigures f = figures(shop);
            Json logs = Json::array();
            for (const Json& t : shop["transfers"])
                logs.push_back({{"remarks", get(t, "remarks")},
                                {"created_at", get(t, "created_at")},
                                {"amount", get(t, "amount")},
                                {"source", get(t, "source")}});
            sendJson(
                res, 200,
                {{"success", true},
                 {"stats",
                  {{"cash", round2(f.cash - cashTransfers(shop))}, {"upi", round2(f.upi)}, {"card", round2(f.card)}}},
                 {"logs", logs}});
        }));

    server.Get("/api/pos/sales-history",
               signedInRoute(s, [s](Json* a, const httplib::Request&, httplib::Response& res) {
                   Json& shop = s->shopOf(*a);
                   const DayFigures f = figures(shop);
                   Json sales = Json::array();
                   for (auto it = shop["sales"].rbegin(); it != shop["sales"].rend(); ++it)  // newest first
                       sales.push_back(saleRecord(shop, *it));
                   sendJson(res, 200,
                            {{"success", true},
                             {"summary",
                              {{"total_sales_amount", round2(f.sold)},
                               {"total_sold_amount", round2(f.paid)},
                               {"total_discount", round2(f.discount)},
                               {"cash_collection", round2(f.cash)},
                               {"upi_collection", round2(f.upi)},
                               {"card_collection", round2(f.card)}}},
                             {"sales", sales}});
               }));

    // Both skins create customers here.
    server.Post(
        "/api/pos/customer", bodyRoute(s, [s](Json* a, Json& body, const httplib::Request&, httplib::Response& res) {
            Json& shop = s->shopOf(*a);
            const std::string name = text(body.value("name", Json()));
            const std::string mobile = text(body.value("mobile", Json()));
            if (name.empty()) {
                sendJson(res, 422, {{"success", false}, {"message", "The name field is required."}});
                return;
            }
            if (!mobile.empty() && findBy(shop["customers"], "mobile", mobile)) {
                sendJson(res, 422,
                         {{"success", false}, {"message", "A customer with this mobile number already exists."}});
                return;
            }
            Json customer{{"id", s->newId()}, {"name", name}, {"mobile", mobile}};
            if (body.contains("address"))
                customer["address"] = body["address"];
            customer["ledger_balance"] = 0;
            shop["customers"].push_back(customer);
            sendJson(res, 201, {{"success", true}, {"message", "Customer created"}, {"customer", customer}});
        }));
}
