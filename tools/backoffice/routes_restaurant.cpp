// The restaurant floor: master data, live tables and carts, held carts,
// floors and tables, aggregator tickets, and the kitchen status.
#include "shop.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <httplib.h>
#include <map>

namespace {

// Seconds from a ticket's entry in kitchenSince until the kitchen status answers "ready" instead
// of "preparing". The status is worked out from elapsed time at each read: an entry made at 1000
// is "preparing" at 1089 and "ready" from 1090.
constexpr long long kKitchenReadyAfterSeconds = 90;

// Table names act as keys: live_carts, live_meta and kitchenSince are looked up by the same text,
// so the name decides whether a ticket is a table or a special order.
bool isTable(Json& res, const std::string& name) { return findBy(res["tables"], "name", name) != nullptr; }

// Sums price times quantity over the lines, counting a line without a qty as one piece. Lines of
// 100 x 2 and 50 with no qty give 250. Rounding happens once, on the sum and not per line.
double cartTotal(const Json& lines)
{
    double total = 0;
    // A ticket without a cart arrives here as null, so anything but an array totals 0.
    if (lines.is_array())
        for (const Json& l : lines)
            total += num(get(l, "price")) * num(get(l, "qty"), 1);
    return round2(total);
}

// Tells noteKitchen whether a ticket has a kitchen round running: one line with a sent_qty above 0
// is enough.
bool anySent(const Json& lines)
{
    if (lines.is_array())
        for (const Json& l : lines)
            if (num(get(l, "sent_qty")) > 0)
                return true;
    return false;
}

// What a push newly marks as sent, shown as the kitchen display would show it.
void logKitchenDisplay(const std::string& ticket, const Json& before, const Json& after)
{
    // Sent quantities of the old cart, summed per dish, variant and notes, so that lines which
    // were split, joined or reordered between two pushes still compare correctly.
    std::map<std::string, double> was;
    // Notes belong to the key, so the same dish with a different note counts as a separate kitchen
    // item.
    auto key = [](const Json& l) {
        return text(get(l, "id")) + "|" + text(get(l, "variant")) + "|" + text(get(l, "notes"));
    };
    // On a ticket's first push there is no earlier cart; the map then stays empty and everything
    // sent counts as new.
    if (before.is_array())
        for (const Json& l : before)
            was[key(l)] += num(get(l, "sent_qty"));
    std::string lines;
    for (const Json& l : after) {
        const double sent = num(get(l, "sent_qty"));
        // A reference into the map: lowering it below uses up the old quantity, so a second line
        // with the same key is not credited with it again. A key not seen before starts at 0.
        double& old = was[key(l)];
        if (sent > old)
            lines += "  " + std::to_string(static_cast<long long>(sent - old)) + " x " + text(get(l, "name")) + "\n";
        // With 3 sent before and new lines of 2 and 2, the first line leaves 1 over and prints
        // nothing, and the second prints 2 - 1 = 1.
        old = std::max(0.0, old - sent);
    }
    // A push that sends nothing new, such as one that only adds unsent lines, prints nothing, not
    // even the ticket name.
    if (!lines.empty())
        std::fprintf(stderr, "kitchen display: %s\n%s", ticket.c_str(), lines.c_str());
}

// The size a kitchen order names for a line: none (null) for a dish without
// one, which the order screens write as "base" (or "standalone", "combo deal").
Json kitchenVariant(const Json& line)
{
    // Only the comparison uses the lower-case form; a real size is returned below as the line
    // spelled it.
    const std::string v = lowerText(text(get(line, "variant")));
    if (v.empty() || v == "base" || v == "standalone" || v == "combo deal")
        return nullptr;
    return get(line, "variant");
}

// The kind of a special ticket from its name ("Delivery #3", "swiggy #12" ...).
std::string floorOfTicket(Json& res, const std::string& name)
{
    // Works on a lower-case copy, so the case of the ticket name does not matter. The channel
    // slugs are compared as stored and so match only when they are lower case themselves.
    std::string lower = name;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // Channels are tried first, so a ticket named after one gets the channel's name even if it
    // also contains "pickup".
    for (const Json& slug : res["aggregator_channels"]) {
        const std::string sl = text(slug);
        // The slug must be the whole name or be followed by "#" or " #". Slug "abc" matches "abc",
        // "abc#4" and "abc #4", but not "abcd #4".
        if (lower == sl || lower.rfind(sl + "#", 0) == 0 || lower.rfind(sl + " #", 0) == 0) {
            std::string title = sl;
            if (!title.empty())
                title[0] = char(std::toupper(static_cast<unsigned char>(title[0])));
            return title;
        }
    }
    // An app order a table was merged into keeps its kind.
    if (lower.rfind("app order", 0) == 0)
        return "App Order";
    // Found anywhere in the name, unlike the app order test above, which looks only at the start.
    if (lower.find("pickup") != std::string::npos)
        return "Pickup";
    // The fallback for every other name. Callers ask only about tickets that are not tables, so
    // there is no dine-in answer here.
    return "Delivery";
}

// What a live ticket carries besides its lines: when it opened, its customer.
Json& metaOf(Json& res, const std::string& ticket)
{
    // Indexing creates the entry when the ticket has none, so call this only for a ticket that
    // should have one. The reference points into res and is dead once the ticket's live_meta entry
    // is erased.
    Json& meta = res["live_meta"][ticket];
    if (!meta.is_object())
        meta = Json::object();
    return meta;
}

// The board shows an order's times as received: they go out as the server words them.
void clockTime(Json& record, const char* key)
{
    if (record.contains(key) && record[key].is_string())
        record[key] = displayStamp(record[key].get<std::string>(), true);
}

// Copies a ticket's stored times and customer onto a record about to be sent. The stored meta
// keeps its raw stamps; only the record gets display text.
void applyMeta(Json& record, const Json& meta)
{
    // A time is copied only when the meta has it, so a ticket that never went to the kitchen gets
    // no kot_sent_at.
    if (meta.contains("created_at"))
        record["created_at"] = meta["created_at"];
    if (meta.contains("kot_sent_at"))
        record["kot_sent_at"] = meta["kot_sent_at"];
    // Runs after the copying, since it rewrites whatever the record holds at that point.
    clockTime(record, "created_at");
    clockTime(record, "kot_sent_at");
    const Json& customer = get(meta, "customer");
    // A customer stored as null, as a push may send it, adds no customer fields at all.
    if (customer.is_object()) {
        record["customer"] = customer;
        // The name and mobile are repeated at the top level of the record, beside the full
        // customer object.
        record["customer_name"] = get(customer, "name");
        record["customer_mobile"] = get(customer, "mobile");
        if (customer.contains("id"))
            record["customer_id"] = customer["id"];
    }
}

// Records where a ticket's lines first went to the kitchen.
void noteKitchen(Shop& shop, Json& res, const std::string& ticket, const Json& lines)
{
    // Once no line is marked sent the round is over and its start is dropped, so the next send
    // starts a new round with a new time.
    if (!anySent(lines)) {
        shop.kitchenSince.erase(ticket);
        return;
    }
    // Later pushes of the same round keep the first time; otherwise each added dish would restart
    // the wait until "ready".
    if (!shop.kitchenSince.count(ticket)) {
        shop.kitchenSince[ticket] = epochSeconds();
        // The same moment twice: kitchenSince has seconds for the kitchen status to calculate
        // with, kot_sent_at has a stamp for the board to show.
        metaOf(res, ticket)["kot_sent_at"] = isoNow();
    }
}

// Builds the board in three passes: each table with its cart, then the stored special orders, then
// the carts that belong to neither. The second and third passes share one list, and the third
// skips names found in the first two, so a cart is not listed twice.
Json liveTables(Json& res)
{
    Json& carts = res["live_carts"];
    Json dineIn = Json::array();
    for (const Json& t : res["tables"]) {
        const std::string name = text(get(t, "name"));
        const Json& lines = get(carts, name.c_str());
        // Occupied is not stored; it follows from a non-empty cart under the table's name.
        const bool busy = lines.is_array() && !lines.empty();
        Json r{{"id", get(t, "id")},
               {"name", name},
               {"floor_name", get(t, "floor_name")},
               {"status", busy ? "occupied" : "available"},
               {"cart", busy ? lines : Json::array()},
               {"total", busy ? cartTotal(lines) : 0.0}};
        // A free table shows no times or customer, even if some meta is still stored under its
        // name.
        if (busy)
            applyMeta(r, get(res["live_meta"], name.c_str()));
        if (t.contains("app_dine"))
            r["app_dine"] = t["app_dine"];
        dineIn.push_back(r);
    }
    Json special = Json::array();
    for (const Json& o : res["special_orders"]) {
        // A copy, so the cart, total and display times set below do not get into the stored order.
        Json r = o;
        const std::string name = text(get(o, "name"));
        // The live cart wins over the one stored in the order, because the pushes from the tills
        // update only live_carts.
        if (get(carts, name.c_str()).is_array())
            r["cart"] = carts[name];
        // Indexing gives an order without a cart a null one, which totals 0.
        r["total"] = cartTotal(r["cart"]);
        clockTime(r, "created_at");
        clockTime(r, "kot_sent_at");
        special.push_back(r);
    }
    // What remains are tickets known only by their cart, such as a "Delivery #3" that came in
    // through a push.
    for (auto it = carts.begin(); it != carts.end(); ++it) {
        if (isTable(res, it.key()) || findBy(res["special_orders"], "name", it.key()) || !it->is_array() || it->empty())
            continue;
        // There is no record to take an id from, so the ticket name serves as the id, and the
        // floor is derived from the name.
        Json r{{"id", it.key()},       {"name", it.key()}, {"floor_name", floorOfTicket(res, it.key())},
               {"status", "occupied"}, {"cart", *it},      {"total", cartTotal(*it)}};
        applyMeta(r, get(res["live_meta"], it.key().c_str()));
        special.push_back(r);
    }
    // Copied one by one into an array, so a shop without held carts sends [] and not null.
    Json holds = Json::array();
    for (const Json& h : res["hold_carts"])
        holds.push_back(h);
    Json out{{"dine_in", dineIn}, {"special", special}, {"hold_carts", holds}};
    // The shop's rates, as the pos data gives them: a board bills with them.
    if (get(res, "tax").is_object())
        out["tax"] = get(res, "tax");
    return out;
}

}  // namespace

// Each handler picks the shop's data with shopOf(*a), so one route serves every account. Live
// tickets are spread over live_carts, live_meta and kitchenSince, all keyed by ticket name; code
// that closes a ticket must clear all three.
void registerRestaurantRoutes(httplib::Server& server, Shop& shopData)
{
    // The handlers copy this pointer and run long after this function has returned, so the Shop
    // must outlive the server.
    Shop* s = &shopData;

    server.Get("/api/res/pos-data", signedInRoute(s, [s](Json* a, const httplib::Request&, httplib::Response& res) {
                   Json& r = s->shopOf(*a);
                   // The books are addressed by kind, while the floor data is reached through
                   // shopOf.
                   const std::string kind = Shop::kindOf(*a);
                   // The book lists go out as they are stored, without being read back.
                   std::string body = R"({"status":true,"data":{"products":)";
                   // Appends the array's text straight to body, so the pieces must stay in this
                   // order: the key is already written and the next piece brings its own comma.
                   s->books.rawArray(body, kind, "products");
                   body += R"(,"tables":)" + r["tables"].dump();
                   body += R"(,"customers":)";
                   s->books.rawArray(body, kind, "customers");
                   body += R"(,"tax":)" + r["tax"].dump();
                   body += R"(,"business":)" + r["business"].dump();
                   body += R"(,"live_carts":)" + r["live_carts"].dump();
                   // Closes the data object and then the reply.
                   body += "}}";
                   sendJsonText(res, 200, std::move(body));
               }));

    server.Get("/api/res/live-tables", signedInRoute(s, [s](Json* a, const httplib::Request&, httplib::Response& res) {
                   sendJson(res, 200, {{"status", true}, {"data", liveTables(s->shopOf(*a))}});
               }));

    server.Post("/api/res/sync-live-cart",
                bodyRoute(s, [s](Json* a, Json& body, const httplib::Request&, httplib::Response& res) {
                    Json& r = s->shopOf(*a);
                    const Json& carts = get(body, "carts");
                    // Checked before anything is changed, so a malformed push leaves the floor as
                    // it was.
                    if (!carts.is_object()) {
                        sendJson(res, 422, {{"status", false}, {"message", "carts must be an object"}});
                        return;
                    }
                    for (auto it = carts.begin(); it != carts.end(); ++it) {
                        // One entry of the wrong type is passed over and the remaining tickets are
                        // still stored.
                        if (!it->is_array())
                            continue;
                        // An empty cart means the ticket was cleared, so its cart, times, customer
                        // and kitchen round go together. A special order of that name stays; only
                        // a removal takes it away.
                        if (it->empty()) {
                            r["live_carts"].erase(it.key());
                            r["live_meta"].erase(it.key());
                            s->kitchenSince.erase(it.key());
                            continue;
                        }
                        // Has to be asked before the cart is stored below, since afterwards every
                        // ticket would look old and none would get an opening time.
                        if (!r["live_carts"].contains(it.key()))
                            metaOf(r, it.key())["created_at"] = isoNow();
                        // Compares the stored cart with the pushed one, so it must run before the
                        // line that overwrites it.
                        logKitchenDisplay(it.key(), get(r["live_carts"], it.key().c_str()), *it);
                        r["live_carts"][it.key()] = *it;
                        noteKitchen(*s, r, it.key(), *it);
                    }
                    // Handled after the carts, so a customer sent along with a ticket's first cart
                    // finds that ticket. Customers of tickets without a live cart are ignored.
                    const Json& customers = get(body, "customers");
                    if (customers.is_object())
                        for (auto it = customers.begin(); it != customers.end(); ++it)
                            if (r["live_carts"].contains(it.key()))
                                metaOf(r, it.key())["customer"] = *it;
                    // Removals come last: a ticket named both in carts and in removals ends up
                    // removed. A push without removals skips the loop.
                    for (const Json& name : get(body, "removals")) {
                        const std::string n = text(name);
                        r["live_carts"].erase(n);
                        r["live_meta"].erase(n);
                        s->kitchenSince.erase(n);
                        Json& specials = r["special_orders"];
                        for (auto it = specials.begin(); it != specials.end(); ++it)
                            if (text(get(*it, "name")) == n) {
                                // Erasing invalidates the iterator, so the loop has to stop here;
                                // the first order of that name is the one removed.
                                specials.erase(it);
                                break;
                            }
                    }
                    sendJson(res, 200, {{"status", true}});
                }));

    server.Post("/api/res/hold-cart",
                bodyRoute(s, [s](Json* a, Json& body, const httplib::Request&, httplib::Response& res) {
                    Json& r = s->shopOf(*a);
                    const std::string table = text(get(body, "table_name"));
                    if (table.empty()) {
                        sendJson(res, 422, {{"status", false}, {"message", "table_name is required"}});
                        return;
                    }
                    // Keeps everything the till sent, then replaces the customer, total and time
                    // with the server's own values.
                    Json hold = body;
                    hold["customer"] = nullptr;
                    // A null customer_id leaves the customer null, and so does an id the books do
                    // not know; the cart is held either way.
                    if (auto c = s->books.byId(Shop::kindOf(*a), "customers", get(body, "customer_id"));
                        c && !get(body, "customer_id").is_null())
                        hold["customer"] = c->doc;
                    hold["total"] = cartTotal(get(body, "cart"));
                    hold["created_at"] = isoNow();
                    Json& holds = r["hold_carts"];
                    // One held cart per table_name: holding the same ticket again replaces the
                    // earlier one.
                    for (auto it = holds.begin(); it != holds.end(); ++it)
                        if (text(get(*it, "table_name")) == table) {
                            holds.erase(it);
                            break;
                        }
                    // Inserted at the front, which keeps the list newest first without sorting.
                    holds.insert(holds.begin(), hold);
                    sendJson(res, 200, {{"status", true}, {"message", "Cart held"}});
                }));

    // The shop's held carts, newest first (the poll reads them in /res/live-tables too).
    server.Get("/api/res/hold-cart", signedInRoute(s, [s](Json* a, const httplib::Request&, httplib::Response& res) {
                   Json holds = Json::array();
                   for (const Json& h : s->shopOf(*a)["hold_carts"])
                       holds.push_back(h);
                   sendJson(res, 200, {{"status", true}, {"data", holds}});
               }));

    // The ticket name is one percent-encoded path segment ("Delivery%20%233").
    server.Delete(R"(/api/res/hold-cart/(.+))",
                  signedInRoute(s, [s](Json* a, const httplib::Request& req, httplib::Response& res) {
                      Json& holds = s->shopOf(*a)["hold_carts"];
                      for (auto it = holds.begin(); it != holds.end(); ++it)
                          if (text(get(*it, "table_name")) == req.matches[1].str()) {
                              holds.erase(it);
                              sendJson(res, 200, {{"status", true}, {"message", "Held cart removed"}});
                              return;
                          }
                      sendJson(res, 404, {{"status", false}, {"message", "No held cart for this ticket"}});
                  }));

    server.Post(
        "/api/res/tables/create",
        bodyRoute(s, [s](Json* a, Json& body, const httplib::Request&, httplib::Response& res) {
            Json& r = s->shopOf(*a);
            const std::string name = text(get(body, "name"));
            // Names must be unique because the live cart is found by table name; two tables
            // sharing a name would show the same order.
            if (name.empty() || isTable(r, name)) {
                sendJson(res, 422,
                         {{"status", false},
                          {"message",
                           name.empty() ? "The name field is required." : "A table with this name already exists."}});
                return;
            }
            // A table made without a floor goes to "Main Floor", so the board has a floor to show
            // it under.
            std::string floor = text(get(body, "floor_name"));
            Json table{{"id", s->newId()},
                       {"name", name},
                       {"floor_name", floor.empty() ? "Main Floor" : floor},
                       {"admin_id", 1}};
            r["tables"].push_back(table);
            sendJson(res, 201, {{"status", true}, {"message", "Table created"}, {"table", table}});
        }));

    server.Post("/api/res/tables/update",
                bodyRoute(s, [s](Json* a, Json& body, const httplib::Request&, httplib::Response& res) {
                    Json& r = s->shopOf(*a);
                    // A pointer into the tables array, valid while no table is added or removed;
                    // the edits below go through it to the stored record.
                    Json* table = findById(r["tables"], get(body, "id"));
                    const std::string name = text(get(body, "name"));
                    if (!table) {
                        sendJson(res, 404, {{"status", false}, {"message", "Table not found."}});
                        return;
                    }
                    // Comparing addresses lets a table keep its own name, for instance when only
                    // its floor changes.
                    if (Json* other = findBy(r["tables"], "name", name); name.empty() || (other && other != table)) {
                        sendJson(res, 422, {{"status", false}, {"message", "A table with this name already exists."}});
                        return;
                    }
                    const std::string old = text((*table)["name"]);
                    if (old != name && r["live_carts"].contains(old)) {  // an open order follows its table
                        r["live_carts"][name] = r["live_carts"][old];
                        r["live_carts"].erase(old);
                    }
                    (*table)["name"] = name;
                    (*table)["floor_name"] = get(body, "floor_name");
                    sendJson(res, 200, {{"status", true}, {"message", "Table updated"}, {"table", *table}});
                }));

    server.Post(
        "/api/res/floors/rename",
        bodyRoute(s, [s](Json* a, Json& body, const httplib::Request&, httplib::Response& res) {
            const std::string from = text(get(body, "old_name")), to = text(get(body, "new_name"));
            // A floor has no record of its own; it exists as the floor_name its tables share. A
            // rename therefore rewrites each table, and a count of 0 means no such floor.
            int moved = 0;
            for (Json& t : s->shopOf(*a)["tables"])
                if (text(t["floor_name"]) == from) {
                    t["floor_name"] = to;
                    ++moved;
                }
            if (to.empty() || moved == 0) {
                sendJson(res, 422,
                         {{"status", false}, {"message", to.empty() ? "The new name is required." : "No such floor."}});
                return;
            }
            sendJson(res, 200, {{"status", true}, {"message", "Floor renamed"}, {"tables_moved", moved}});
        }));

    // The app-order actions are in routes_app_orders.cpp.

    // The kitchen reads from the server root, beside the API.
    server.Get(
        "/api/chef/kitchen-status", signedInRoute(s, [s](Json* a, const httplib::Request&, httplib::Response& res) {
            Json& r = s->shopOf(*a);
            Json orders = Json::array();
            // Read once, so all tickets in the reply are measured against the same moment.
            const long long now = epochSeconds();
            for (const auto& [ticket, since] : s->kitchenSince) {
                // A ticket without a cart in this account's shop is left out of the reply.
                const Json& lines = get(r["live_carts"], ticket.c_str());
                if (!lines.is_array())
                    continue;
                // Lists what has been sent, not what was ordered: a line of 3 with sent_qty 2
                // shows 2, and a line not sent yet is missing.
                Json items = Json::array();
                for (const Json& l : lines)
                    if (num(get(l, "sent_qty")) > 0)
                        items.push_back({{"quantity", num(get(l, "sent_qty"))},
                                         {"name", get(l, "name")},
                                         {"variant", kitchenVariant(l)}});
                // Null for a special ticket, whose floor is then derived from its name.
                const Json* table = findBy(r["tables"], "name", ticket);
                // A new kitchen round of the same ticket is a new order.
                orders.push_back({{"id", "K-" + ticket + "-" + std::to_string(since)},
                                  {"status", now - since >= kKitchenReadyAfterSeconds ? "ready" : "preparing"},
                                  {"table_name", ticket},
                                  {"floor_name", table ? get(*table, "floor_name") : Json(floorOfTicket(r, ticket))},
                                  {"items", items}});
            }
            sendJson(res, 200, {{"status", true}, {"orders", orders}});
        }));
}
