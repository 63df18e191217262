// The restaurant's books: sales and their uploads, expenses, the day's
// history, customer ledgers, printers, channels and the admin passcode.
#include "shop.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <httplib.h>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace {

// Takes its argument by value and changes that copy. The conversion through unsigned char is
// needed because tolower is undefined for negative char values.
std::string lower(std::string t)
{
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return t;
}

// Derives a sale's order type from its ticket name alone. The tests run from the most specific to
// the most general, and a name that matches none, such as "T4", is a table.
std::string orderTypeOf(Json& res, const std::string& table)
{
    // Both sides must be lower case to match: the name is converted here, the channel slugs are
    // used as stored.
    const std::string l = lower(table);
    for (const Json& slug : res["aggregator_channels"]) {
        const std::string sl = text(slug);
        // The whole slug, or the slug followed by "#" or " #", so a longer word that merely starts
        // with the slug does not count.
        if (l == sl || l.rfind(sl + "#", 0) == 0 || l.rfind(sl + " #", 0) == 0) {
            std::string t = sl;
            t[0] = char(std::toupper(static_cast<unsigned char>(t[0])));
            return t;
        }
    }
    if (l.find("app order") != std::string::npos)
        return "App Order";
    // Must stay ahead of the plain "pickup" test below, which "App Pickup #2" would also pass.
    if (l.find("app pickup") != std::string::npos)
        return "App Pickup";
    if (l.find("delivery") != std::string::npos)
        return "Delivery";
    if (l.find("pickup") != std::string::npos)
        return "Pickup";
    // Sales are also made at tables, so the fallback is dine-in, where the floor's own naming of
    // special tickets falls back to delivery.
    return "Dine-In";
}

// A bill takes its own lines off the table's live ticket: lines another till
// added after the bill (the next party's order) stay. A bill whose lines carry
// no line ids (an older till) closes the ticket whole. True when the ticket is
// left empty.
bool takeBilledLines(Json& res, const std::string& table, const Json& billed)
{
    // Indexing creates a null cart when the table has none. That returns true, and the caller then
    // erases the entry again.
    Json& cart = res["live_carts"][table];
    if (!cart.is_array() || !billed.is_array())
        return true;
    // Billed quantity per line id, still to be taken off the cart. A bill that lists the same line
    // twice adds up.
    std::map<std::string, double> take;
    for (const Json& line : billed) {
        const std::string id = text(get(line, "line_id"));
        // One billed line without an id is enough to close the whole ticket, since it cannot be
        // matched to a cart line.
        if (id.empty())
            return true;
        // Reads qty, then quantity, and counts 1 when neither is given; the cart side below reads
        // its lines the same way.
        take[id] += num(get(line, "qty"), num(get(line, "quantity"), 1));
    }
    Json left = Json::array();
    // Each line is a copy, so it can be changed and moved into the new list while the old cart is
    // still being read.
    for (Json line : cart) {
        const auto it = take.find(text(get(line, "line_id")));
        // Not on the bill, so it stays as it is. A cart line without an id also ends here, because
        // empty ids never get into the map.
        if (it == take.end()) {
            left.push_back(std::move(line));
            continue;
        }
        // What is left of the line. With 3 in the cart and 2 billed, 1 stays and nothing remains
        // to be taken.
        const double qty = num(get(line, "qty"), num(get(line, "quantity"), 1)) - it->second;
        // A surplus is carried to the next cart line of the same id: with 3 billed against lines
        // of 1 and 4, the first goes, 2 carry over, and the second keeps 2.
        it->second = std::max(0.0, -qty);
        // The small tolerance drops a line whose remainder is only floating-point residue of
        // fractional quantities.
        if (qty <= 0.0001)
            continue;
        line["qty"] = qty;
        // Sent can never exceed what remains: a line of 5 with 4 sent, of which 3 are billed,
        // keeps qty 2 and sent_qty 2.
        line["sent_qty"] = std::min(qty, num(get(line, "sent_qty")));
        left.push_back(std::move(line));
    }
    // The cart is a reference into live_carts, so this assignment is what updates the ticket.
    cart = std::move(left);
    return cart.empty();
}

// Books one sale; false when its offline id was booked before.
bool bookSale(Shop& shop, Json& res, const std::string& kind, const Json& sale, std::string* invoice)
{
    Books& books = shop.books;
    const std::string offlineId = text(get(sale, "offline_id"));
    // The offline id makes booking repeatable: a sale sent twice is found here, nothing is
    // changed, and the caller gets the first invoice number back.
    if (auto done = books.byRef(kind, "sales", offlineId)) {
        *invoice = text(done->doc["invoice_number"]);
        return false;
    }
    const long long id = shop.newId();
    // A till may number its own bills, and its number is kept. Without one the sale's id is used,
    // so id 57 becomes INV-57.
    std::string inv = text(get(sale, "invoice_number"));
    if (inv.empty())
        inv = "INV-" + std::to_string(id);
    const std::string table = text(get(sale, "table_name"));
    const Json customerId = get(sale, "customer_id");
    // Stays empty for a sale without a customer; the ledger work below is then skipped, and the
    // name and mobile come from the sale itself.
    std::optional<Books::Row> customer;
    if (!customerId.is_null())
        customer = books.byId(kind, "customers", customerId);
    // Amounts are stored as numbers whatever form they came in. A missing paid_amount counts as
    // fully paid, and a missing payment method as CASH.
    Json record{{"id", id},
                {"invoice_number", inv},
                {"offline_id", offlineId},
                {"created_at", isoNow()},
                {"order_type", orderTypeOf(res, table)},
                {"table_name", table},
                {"customer_name", customer ? customer->doc["name"] : get(sale, "customer_name")},
                {"customer_mobile", customer ? customer->doc["mobile"] : get(sale, "customer_mobile")},
                {"customer_id", customerId},
                {"payment_method", get(sale, "payment_method").is_null() ? Json("CASH") : get(sale, "payment_method")},
                {"total_amount", num(get(sale, "total_amount"))},
                {"paid_amount", num(get(sale, "paid_amount"), num(get(sale, "total_amount")))},
                {"discount", num(get(sale, "discount"))},
                {"cgst", num(get(sale, "cgst"))},
                {"sgst", num(get(sale, "sgst"))},
                {"igst", num(get(sale, "igst"))},
                {"items", get(sale, "cart").is_array() ? get(sale, "cart") : Json::array()},
                {"order_by", get(sale, "order_taken_by")},
                {"billed_by", get(sale, "billed_by")},
                {"is_voided", false}};
    // Read from the finished record, so the defaults for a missing paid_amount are already applied
    // and such a sale has no due.
    const double due = num(record["total_amount"]) - num(record["paid_amount"]);
    // The tolerance of just under 0.01 keeps rounding residue from becoming a debt. An overpaid
    // bill has a negative due and leaves the balance alone.
    if (customer && due > 0.009) {
        const double before = num(customer->doc["ledger_balance"]);
        // A bill of 500 with 300 paid leaves 200 due; a balance of 50 becomes 250, and the ledger
        // entry shows 50 before and 250 after.
        customer->doc["ledger_balance"] = round2(before + due);
        books.update(kind, "customers", *customer);
        // The bill's due as a ledger entry, so a balance can be followed by hand.
        books.insert(kind, "customer_ledger",
                     {{"customer_id", customer->doc["id"]},
                      {"type", "debit"},
                      {"amount", round2(due)},
                      {"method", record["payment_method"]},
                      {"description", "Due of bill " + inv},
                      {"balance_before", before},
                      {"balance_after", customer->doc["ledger_balance"]},
                      {"offline_id", offlineId},
                      {"created_at", isoNow()}});
    }
    books.insert(kind, "sales", record);
    // True means nothing is left on the ticket, so every trace of it goes: cart, meta, kitchen
    // round and special order. Otherwise the ticket stays open with the lines that were not
    // billed.
    if (takeBilledLines(res, table, record["items"])) {
        // Also removes the null cart that the check creates for a table without a live ticket.
        res["live_carts"].erase(table);
        res["live_meta"].erase(table);
        shop.kitchenSince.erase(table);
        Json& specials = res["special_orders"];
        for (auto it = specials.begin(); it != specials.end(); ++it)
            if (text(get(*it, "name")) == table) {
                // The iterator is invalid after the erase, so the loop ends at the first order of
                // that name.
                specials.erase(it);
                break;
            }
    } else if (Json& meta = res["live_meta"][table];
               meta.is_object() && !customerId.is_null() && text(get(get(meta, "customer"), "id")) == text(customerId)) {
        // The billed party's customer leaves with its lines.
        meta.erase("customer");
    }
    *invoice = inv;
    // True tells the caller this call did the booking; the invoice is set in both cases.
    return true;
}

// Files an expense under the day the till entered it, and returns false without writing when its
// offline id is already booked.
bool bookExpense(Shop& shop, const std::string& kind, const Json& entry, const std::string& by)
{
    const std::string offlineId = text(get(entry, "offline_id"));
    // Both the direct request and the upload end here, so an entry that arrives both ways is
    // booked once.
    if (shop.books.byRef(kind, "expenses", offlineId))
        return false;
    // The day it was entered on the till: an entry queued yesterday and sent
    // today is yesterday's, whatever time of day it shows.
    std::string day = dayOfStamp(text(get(entry, "date")));
    // Without a usable date on the entry, the current booking day is taken.
    if (day.empty())
        day = bookingDay();
    std::string method = text(get(entry, "payment_method"));
    std::transform(method.begin(), method.end(), method.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    // A name on the entry wins over `by`, the signed-in account's name, because another account
    // may send the queue than the one that made the entry.
    const std::string author = text(get(entry, "created_by_name"));
    shop.books.insert(kind, "expenses",
                      {{"id", shop.newId()},
                       {"amount", num(get(entry, "amount"))},
                       {"note", text(get(entry, "note"))},
                       {"payment_method", method.empty() ? "CASH" : method},
                       {"reference_no", offlineId},
                       {"created_by_name", author.empty() ? by : author},
                       // The server's own time: the till's display text is no date.
                       {"created_at", isoNow()},
                       {"transaction_type",
                        get(entry, "transaction_type").is_null() ? Json("expense") : get(entry, "transaction_type")}},
                      day);
    return true;
}

// A payment method a sale may name; "online" is what an app order was paid before the till.
bool knownMethod(const std::string& m) { return m == "cash" || m == "upi" || m == "card" || m == "online"; }

// Why a posted sale cannot be booked; empty when it can.
std::string saleProblem(const Json& sale)
{
    // Checked first because the offline id is what bookSale uses to recognise a repeated sale.
    if (text(get(sale, "offline_id")).empty())
        return "The sale has no offline_id.";
    // Must be a JSON number; a number written as text is refused here, although cart lines may
    // carry one. A total below 0 gets the same answer.
    if (!get(sale, "total_amount").is_number() || num(get(sale, "total_amount")) < 0)
        return "The sale's total_amount is not a number.";
    // May be left out, which bookSale reads as paid in full.
    if (!get(sale, "paid_amount").is_null() && !get(sale, "paid_amount").is_number())
        return "The sale's paid_amount is not a number.";
    // Lower-cased for checking only: "CASH" passes, and the sale is stored with the method as it
    // was sent.
    const std::string method = lower(text(get(sale, "payment_method")));
    if (method.rfind("split:", 0) == 0) {
        // "split:cash=300.00|upi=199.60": known methods with amounts only.
        std::string rest = method.substr(6);
        // Takes one part per round. In "cash=300.00|upi=199.60" the bar is at 11, so the first
        // part is "cash=300.00" with name "cash"; the rest from 12 on is the second part, and it
        // has no bar, which ends the loop.
        while (!rest.empty()) {
            const size_t bar = rest.find('|');
            const std::string part = rest.substr(0, bar);
            const size_t eq = part.find('=');
            const std::string name = part.substr(0, eq);
            // A part without "=" is tested first; only after that does eq + 1 point to where the
            // amount begins.
            if (eq == std::string::npos || !knownMethod(name) ||
                part.find_first_not_of("0123456789.", eq + 1) != std::string::npos)
                return "Unknown payment_method " + method + ".";
            rest = bar == std::string::npos ? std::string() : rest.substr(bar + 1);
        }
    } else if (!method.empty() && !knownMethod(method)) {
        return "Unknown payment_method " + method + ".";
    }
    // No customer at all is a walk-in sale and passes; an id of 0 or a blank one is refused, so it
    // cannot be taken for a walk-in.
    const Json& customerId = get(sale, "customer_id");
    if (!customerId.is_null() && (text(customerId) == "0" || text(customerId).empty()))
        return "The sale names customer 0.";
    // The table name decides the order type and which live ticket the bill closes.
    if (text(get(sale, "table_name")).empty())
        return "The sale names no table.";
    // A line's quantity (not below 0) and price, where given, are finite numbers (or their text).
    const Json& cart = get(sale, "cart");
    // Whether there is a cart at all is checked by saleRefusal before it calls this.
    if (cart.is_array())
        for (const Json& line : cart)
            for (const std::string key : {"qty", "price"}) {
                const Json& v = get(line, key.c_str());
                // NaN is the fallback for a value that cannot be read as a number, so unreadable
                // text fails the finite test instead of passing as 0. Null is let through, since
                // both fields may be left out.
                const double d = num(v, std::nan(""));
                if (!v.is_null() && (!std::isfinite(d) || (key == "qty" && d < 0)))
                    return "A cart line's " + key + " is not a number: " + v.dump() + ".";
            }
    return std::string();
}

// Why a request cannot be booked: the status and message its direct request answers.
struct Refusal {
    // Means something only together with a message. Callers must test the message, because a
    // default Refusal also has 422 here and still stands for "can be booked".
    int status = 422;
    std::string message;  // empty: it can be booked
};

// What POST /res/sales refuses, for the direct request and the queue's upload alike.
Refusal saleRefusal(Shop& shop, const std::string& kind, const Json& sale)
{
    // Checked here and not in bookSale, which would store an empty item list.
    if (!get(sale, "cart").is_array() || get(sale, "cart").empty())
        return {422, "The bill has no items."};
    // The form of the sale is checked before the customer is looked up, so an ill-formed sale gets
    // its own message even if the customer is unknown too.
    if (std::string why = saleProblem(sale); !why.empty())
        return {422, why};
    const Json customerId = get(sale, "customer_id");
    // A walk-in sale has no account to check, so it is accepted here.
    if (customerId.is_null())
        return {};
    auto c = shop.books.byId(kind, "customers", customerId);
    if (!c)
        return {422, "Customer not found."};
    // A customer whose account is on hold cannot be billed here: the refusal the till must show.
    if (get(c->doc, "is_blocked") == Json(true))
        return {422, "Account of " + text(get(c->doc, "name")) +
                    " is on hold: take the payment another way or ask the manager."};
    return {};
}

// Checks the amount alone, for the direct request and the upload alike; bookExpense fills in a
// missing date, method or author.
Refusal expenseRefusal(const Json& entry)
{
    if (num(get(entry, "amount")) <= 0)
        return {422, "The amount must be above zero."};
    return {};
}

// An upload of queued rows. `refusal` says why a row cannot be booked, as its
// direct request would; a refused upload books none of its rows (its work is
// rolled back) and answers the first refused row's status and message with
// every refused row in `refused`, so the till sends each row alone.
void uploadRows(httplib::Response& res, const Json& rows, const std::string& what,
                const std::function<Refusal(const Json&)>& refusal, const std::function<void(const Json&)>& book)
{
    // Two passes over the rows: the first only checks, the second books. Nothing is written until
    // every row has passed, so a refusal leaves no half-booked upload.
    Json refused = Json::array();
    Refusal first;
    for (const Json& row : rows) {
        // A row without an offline id could not be reported back, so it is skipped in both passes
        // and appears in neither reply list. The two conditions must stay the same, or the second
        // pass would book rows the first never checked.
        if (!row.is_object() || text(get(row, "offline_id")).empty())
            continue;
        const Refusal no = refusal(row);
        if (no.message.empty())
            continue;
        // The reply as a whole carries the first refusal; later ones go only into the refused
        // list.
        if (first.message.empty())
            first = no;
        refused.push_back({{"offline_id", get(row, "offline_id")}, {"status", no.status}, {"message", no.message}});
    }
    if (!first.message.empty()) {
        sendJson(res, first.status, {{"status", false}, {"message", first.message}, {"refused", refused}});
        return;
    }
    // Ids of rows that were booked earlier are listed too, because the till needs to know that
    // they have arrived, not when.
    Json synced = Json::array();
    for (const Json& row : rows) {
        if (!row.is_object() || text(get(row, "offline_id")).empty())
            continue;
        // Must accept a row that is already booked, including one that appears twice in the same
        // upload; both booking functions return without writing then.
        book(row);
        synced.push_back(get(row, "offline_id"));
    }
    sendJson(res, 200,
             {{"status", true},
              {"message", "Synced " + std::to_string(synced.size()) + " " + what},
              {"synced_ids", synced}});
}

}  // namespace

// Requests that write money come in two forms, direct and queued. Both use the same refusal and
// booking functions, so a rule changed there applies to both. Handlers reach the records through
// shop.books by kind, and floor data through shopOf.
void registerRestaurantBookRoutes(httplib::Server& server, Shop& shopData)
{
    // Copied into every handler, so the Shop must outlive the server.
    Shop* s = &shopData;

    server.Post("/api/res/sales",
                bookOnceRoute(s, "res-sale", [s](Json* a, Json& body, const httplib::Request&, httplib::Response& res) {
                    const std::string kind = Shop::kindOf(*a);
                    // Refused before bookSale runs, which does not validate anything itself.
                    if (const Refusal no = saleRefusal(*s, kind, body); !no.message.empty()) {
                        sendJson(res, no.status, {{"status", false}, {"message", no.message}});
                        return;
                    }
                    std::string invoice;
                    // False when the sale was in the books already. The reply is still a success
                    // with the first invoice number, so a till that retries can finish its bill.
                    const bool fresh = bookSale(*s, s->shopOf(*a), kind, body, &invoice);
                    sendJson(res, 200,
                             {{"status", true},
                              {"message", fresh ? "Sale recorded" : "Sale already recorded"},
                              {"invoice", invoice}});
                }));

    // The queue's uploads refuse a row as its direct request would (uploadRows).
    server.Post("/api/res/sync-sales",
                bodyRoute(s, [s](Json* a, Json& body, const httplib::Request&, httplib::Response& res) {
                    const std::string kind = Shop::kindOf(*a);
                    // The lambdas refer to locals of this handler. That works because uploadRows
                    // calls them before it returns and keeps neither.
                    uploadRows(
                        res, get(body, "sales"), "sales",
                        [&](const Json& sale) {
                            // Booked before: its checks passed then, and it is answered as booked.
                            if (s->books.byRef(kind, "sales", text(get(sale, "offline_id"))))
                                return Refusal{};
                            return saleRefusal(*s, kind, sale);
                        },
                        [&](const Json& sale) {
                            // The upload answers with offline ids only, so the invoice number is
                            // not passed on.
                            std::string invoice;
                            bookSale(*s, s->shopOf(*a), kind, sale, &invoice);
                        });
                }));

    server.Post(
        "/api/res/expense",
        bookOnceRoute(s, "res-expense", [s](Json* a, Json& body, const httplib::Request&, httplib::Response& res) {
            // An expense refused here is never looked up, so the amount rule also holds for a
            // repeated request that reaches this handler.
            if (const Refusal no = expenseRefusal(body); !no.message.empty()) {
                sendJson(res, no.status, {{"status", false}, {"message", no.message}});
                return;
            }
            // The account's name is the author unless the entry names one itself.
            bookExpense(*s, Shop::kindOf(*a), body, text((*a)["name"]));
            sendJson(res, 200, {{"status", true}, {"message", "Expense saved"}});
        }));

    server.Post("/api/res/sync-expenses",
                bodyRoute(s, [s](Json* a, Json& body, const httplib::Request&, httplib::Response& res) {
                    const std::string kind = Shop::kindOf(*a);
                    uploadRows(
                        res, get(body, "expenses"), "expenses",
                        [&](const Json& e) {
                            // Answered as booked without checking again, as with sales, so a row
                            // the books already hold cannot block the upload.
                            if (s->books.byRef(kind, "expenses", text(get(e, "offline_id"))))
                                return Refusal{};
                            return expenseRefusal(e);
                        },
                        [&](const Json& e) { bookExpense(*s, kind, e, text((*a)["name"])); });
                }));

    // The day's bills, expenses and till cash, and money received, with the
    // balances of every customer. Each bill's text is kept while its record
    // stays, and the whole reply while nothing it shows changes.
    struct ResHistoryCache {
        // Finished JSON text of each bill, found by the record's address. The Shared kept beside
        // the text holds on to the record, so the address cannot pass to another one. This relies
        // on a changed record arriving as a new object and not being edited in place.
        std::unordered_map<const Json*, std::pair<Books::Shared, std::string>> bills;
        // The key describes everything the stored body was built from; the two must be replaced
        // together.
        std::string key, body;
    };
    // Held by a shared pointer because the handler outlives this function and needs the same
    // caches at every call. There is one cache per kind, so shops do not overwrite each other's
    // reply.
    auto replies = std::make_shared<std::map<std::string, ResHistoryCache>>();
    server.Get("/api/res/sales-history",
               preparedRoute(s, [s, replies](Json* a, const httplib::Request&, httplib::Response& res) {
                   Json& r = s->shopOf(*a);
                   const std::string kind = Shop::kindOf(*a);
                   // Taken once and used for the key and for every dated list, so a request that
                   // runs across the change of day does not mix two days.
                   const std::string day = bookingDay();
                   Books& books = s->books;
                   // The shop's accounts, then whoever else billed today.
                   Json salesmen = Json::array();
                   // Names already listed. The insert reports whether a name is new, which drops
                   // duplicates and keeps the order of first appearance.
                   std::set<std::string> named;
                   auto addSalesman = [&salesmen, &named](const Json& name) {
                       const std::string t = text(name);
                       if (!t.empty() && named.insert(t).second)
                           salesmen.push_back({{"salesman_name", t}});
                   };
                   // Accounts are listed even if they have not billed today; the sales below then
                   // add only the names not among them.
                   for (const Json& acc : s->data["accounts"])
                       if (get(acc, "shop") == Json("restaurant"))
                           addSalesman(get(acc, "name"));
                   for (const Books::Shared& sale : books.records(kind, "sales", day))
                       addSalesman(get(*sale, "billed_by"));
                   // The account's pass code is the sample shop's admin_pin setting.
                   const bool passcode = !text(s->data["admin_pin"]).empty();
                   // Turned into text once, since both the cache key and the reply need it.
                   const std::string business = r["business"].dump();
                   ResHistoryCache& cache = (*replies)[kind];
                   // Whatever the reply shows has to be covered by this key. A field added to the
                   // body from another source needs its part here, or old replies would keep going
                   // out after it changes.
                   std::string key = day + (passcode ? "/1/" : "/0/") + salesmen.dump() + business;
                   // One generation number per collection stands for its content, which saves
                   // comparing the records.
                   for (const char* coll : {"sales", "customers", "expenses", "deposits"})
                       key += "/" + std::to_string(books.generation(kind, coll));
                   // A fresh cache has an empty key, which cannot equal one built here, so the
                   // first request always builds the reply.
                   if (key == cache.key) {
                       sendJsonText(res, 200, cache.body);
                       return;
                   }
                   // Balances and marks by customer id, written out as an
                   // object would be (a later record of an id takes its value).
                   std::vector<std::pair<std::string, std::string>> balances, suspicious;
                   // Position of each id in the matching list, so a repeated id is found without
                   // searching.
                   std::unordered_map<std::string, size_t> balanceAt, suspiciousAt;
                   // For ids 7, 9, 7 the list ends with two members, 7 before 9, and 7 has the
                   // value that came last.
                   auto put = [](auto& list, auto& at, const std::string& id, std::string value) {
                       auto [it, added] = at.emplace(id, list.size());
                       if (added)
                           list.emplace_back(id, std::move(value));
                       else
                           list[it->second].second = std::move(value);
                   };
                   for (const Books::Shared& c : books.records(kind, "customers")) {
                       const std::string id = text(get(*c, "id"));
                       // Stored as JSON text, because the object writer below pastes values in
                       // unchanged.
                       put(balances, balanceAt, id, Json(num(get(*c, "ledger_balance"))).dump());
                       // Customers without the mark are left out, so being present in this object
                       // is the mark itself.
                       if (get(*c, "is_suspicious") == Json(true))
                           put(suspicious, suspiciousAt, id, get(*c, "suspicious_note").dump());
                   }
                   // Only the ids are quoted and escaped here; values must already be valid JSON
                   // text.
                   auto object = [](const std::vector<std::pair<std::string, std::string>>& members) {
                       std::string out = "{";
                       for (const auto& [id, value] : members) {
                           // The opening brace alone has size 1, so the comma is left out before
                           // the first member only.
                           if (out.size() > 1)
                               out += ',';
                           out += Json(id).dump();
                           out += ':';
                           out += value;
                       }
                       return out + "}";
                   };
                   auto& kept = cache.bills;
                   // Collects the texts still in use. Bills that are no longer in today's list are
                   // not carried over, which keeps the cache from growing day after day.
                   std::unordered_map<const Json*, std::pair<Books::Shared, std::string>> next;
                   std::string body = R"({"status":true,"data":{"sales":[)";
                   bool first = true;
                   for (const Books::Shared& sale : books.records(kind, "sales", day)) {
                       auto& entry = next[sale.get()];
                       if (auto it = kept.find(sale.get()); it != kept.end()) {
                           // Moved, not copied: the old map is thrown away after the loop.
                           entry = std::move(it->second);
                       } else {
                           // The record belongs to the books, so the offline id is removed and the
                           // time reworded on a copy.
                           Json copy = *sale;
                           copy.erase("offline_id");
                           // The list and the reprint show the bill's time as received.
                           if (copy.contains("created_at") && copy["created_at"].is_string())
                               copy["created_at"] = displayStamp(copy["created_at"].get<std::string>());
                           entry = {sale, copy.dump()};
                       }
                       if (!first)
                           body += ',';
                       first = false;
                       body += entry.second;
                   }
                   // From here on only the bills in this reply are kept, together with the records
                   // that their addresses belong to.
                   kept = std::move(next);
                   // Writes a collection's records of the day as a JSON array, as stored; an empty
                   // day gives [].
                   auto dayList = [&](const char* coll) {
                       Json out = Json::array();
                       for (const Books::Shared& e : books.records(kind, coll, day))
                           out.push_back(*e);
                       return out.dump();
                   };
                   body += R"(],"aggregates":{"has_passcode":)";
                   // Tells the till only whether a passcode is set, not what it is.
                   body += passcode ? "true" : "false";
                   body += R"(,"salesman_collections":)" + salesmen.dump();
                   body += R"(,"customer_balances":)" + object(balances);
                   body += R"(,"suspicious_customers":)" + object(suspicious);
                   // Both stock members go out as empty objects; nothing in this handler fills
                   // them.
                   body += R"(,"product_stock":{},"raw_material_stock":{},"expenses":)" + dayList("expenses");
                   body += R"(,"deposits":)" + dayList("deposits");
                   body += R"(},"business":)" + business + "}}";
                   // Stored only after the body is complete, so the key does not promise a reply
                   // that was never built.
                   cache.key = std::move(key);
                   // A copy, because the body itself is moved into the response on the next line.
                   cache.body = body;
                   sendJsonText(res, 200, std::move(body));
               }));

    server.Delete(R"(/api/res/sales/(\d+))",
                  signedInRoute(s, [s](Json* a, const httplib::Request& req, httplib::Response& res) {
                      const std::string kind = Shop::kindOf(*a);
                      // The route pattern admits digits only, but the match is text, so the id is
                      // looked up as a string.
                      auto sale = s->books.byId(kind, "sales", Json(req.matches[1].str()));
                      if (!sale) {
                          sendJson(res, 404, {{"status", false}, {"message", "Sale not found."}});
                          return;
                      }
                      // A record without the flag reads as null here, which is not true, so it can
                      // still be voided.
                      if (sale->doc["is_voided"] == Json(true)) {
                          sendJson(res, 422, {{"status", false}, {"message", "This sale is already voided."}});
                          return;
                      }
                      // The sale stays in the books and in the day's list; the mark is how it is
                      // told apart.
                      sale->doc["is_voided"] = true;
                      s->books.update(kind, "sales", *sale);
                      sendJson(res, 200, {{"status", true}, {"message", "Sale voided"}});
                  }));

    // Booked once per client id (offline_id): a retry after a lost reply gets the first answer.
    server.Post("/api/res/customer-transaction",
                bookOnceRoute(s, "res-customer-transaction",
                              [s](Json* a, Json& body, const httplib::Request&, httplib::Response& res) {
                                  const std::string kind = Shop::kindOf(*a);
                                  // May be empty; it is not read until the test below has passed.
                                  auto c = s->books.byId(kind, "customers", get(body, "customer_id"));
                                  const double amount = num(get(body, "amount"));
                                  const std::string type = text(get(body, "type"));
                                  // Direction is given by type and not by sign, so the amount must
                                  // be above 0 and a type other than the two is refused.
                                  if (!c || amount <= 0 || (type != "debit" && type != "credit")) {
                                      // An unknown customer answers 404 even if the amount or type
                                      // is wrong as well.
                                      sendJson(res, c ? 422 : 404,
                                               {{"status", false},
                                                {"message", c ? "Invalid amount or type." : "Customer not found."}});
                                      return;
                                  }
                                  const double previous = num(c->doc["ledger_balance"]);
                                  // The balance is what the customer owes: debit adds, credit
                                  // takes off. From 200, a credit of 150 leaves 50 and a credit of
                                  // 250 leaves -50.
                                  c->doc["ledger_balance"] = round2(previous + (type == "debit" ? amount : -amount));
                                  s->books.update(kind, "customers", *c);
                                  // Upper-cased so that "upi" and "UPI" are stored alike in the
                                  // ledger and the deposits.
                                  std::string method = text(get(body, "method"));
                                  std::transform(method.begin(), method.end(), method.begin(),
                                                 [](unsigned char ch) { return char(std::toupper(ch)); });
                                  // Every entry, so a balance can be followed by hand.
                                  s->books.insert(kind, "customer_ledger",
                                                  {{"customer_id", c->doc["id"]},
                                                   {"type", type},
                                                   {"amount", amount},
                                                   {"method", method},
                                                   {"description", get(body, "description")},
                                                   {"balance_before", previous},
                                                   {"balance_after", c->doc["ledger_balance"]},
                                                   {"offline_id", get(body, "offline_id")},
                                                   {"created_at", isoNow()}});
                                  // A credit is money that came in, so it is also entered as a
                                  // deposit, which the day's history lists. A debit goes to the
                                  // ledger alone.
                                  if (type == "credit") {
                                      // Money received later names its bill: "Pay later INV-…".
                                      std::string ref = text(get(body, "description"));
                                      // The prefix is 10 characters long, so "Pay later INV-57"
                                      // gives the reference "INV-57". Any other description is
                                      // kept whole as the reference.
                                      if (ref.rfind("Pay later ", 0) == 0)
                                          ref = ref.substr(10);
                                      s->books.insert(kind, "deposits",
                                                      {{"ref_invoice", ref},
                                                       {"amount", amount},
                                                       {"method", method},
                                                       {"received_by", (*a)["name"]},
                                                       {"customer_id", c->doc["id"]},
                                                       {"customer_name", c->doc["name"]},
                                                       {"customer_mobile", c->doc["mobile"]},
                                                       {"created_at", isoNow()}});
                                  }
                                  // Returns both balances, so the till can show the change without
                                  // asking again.
                                  sendJson(res, 200,
                                           {{"status", true},
                                            {"message", "Transaction recorded"},
                                            {"previous_balance", previous},
                                            {"ledger_balance", c->doc["ledger_balance"]}});
                              }));

    server.Post(
        "/api/res/customer-suspicious",
        bodyRoute(s, [s](Json* a, Json& body, const httplib::Request&, httplib::Response& res) {
            const std::string kind = Shop::kindOf(*a);
            auto c = s->books.byId(kind, "customers", get(body, "customer_id"));
            if (!c) {
                sendJson(res, 404, {{"status", false}, {"message", "Customer not found."}});
                return;
            }
            // Only a JSON true sets the mark; a missing value or any other one removes it.
            const bool flag = get(body, "suspicious") == Json(true);
            c->doc["is_suspicious"] = flag;
            // Removing the mark also clears the note, so an old reason does not return when the
            // customer is marked again.
            c->doc["suspicious_note"] = flag ? get(body, "note") : Json("");
            s->books.update(kind, "customers", *c);
            sendJson(res, 200, {{"status", true}, {"message", flag ? "Customer marked suspicious" : "Mark removed"}});
        }));

    // Sends the stored list as it is, with the ids that the delete route expects.
    server.Get("/api/res/printers", signedInRoute(s, [s](Json* a, const httplib::Request&, httplib::Response& res) {
                   sendJson(res, 200, {{"status", true}, {"printers", s->shopOf(*a)["printers"]}});
               }));

    server.Post(
        "/api/res/printers", bodyRoute(s, [s](Json* a, Json& body, const httplib::Request&, httplib::Response& res) {
            // The port may be left out and is then stored as null.
            if (text(get(body, "name")).empty() || text(get(body, "ip")).empty()) {
                sendJson(res, 422, {{"status", false}, {"message", "Name and IP are required."}});
                return;
            }
            Json printer{
                {"id", s->newId()}, {"name", get(body, "name")}, {"ip", get(body, "ip")}, {"port", get(body, "port")}};
            // Appended with its new id already set; the same record goes back to the till, which
            // learns the id from it.
            s->shopOf(*a)["printers"].push_back(printer);
            sendJson(res, 200, {{"status", true}, {"message", "Printer saved"}, {"printer", printer}});
        }));

    server.Delete(R"(/api/res/printers/(.+))",
                  signedInRoute(s, [s](Json* a, const httplib::Request& req, httplib::Response& res) {
                      // A reference to the stored list, so the erase below changes the shop's data
                      // directly.
                      Json& printers = s->shopOf(*a)["printers"];
                      for (auto it = printers.begin(); it != printers.end(); ++it)
                          if (text(get(*it, "id")) == req.matches[1].str()) {
                              printers.erase(it);
                              sendJson(res, 200, {{"status", true}, {"message", "Printer removed"}});
                              return;
                          }
                      sendJson(res, 404, {{"status", false}, {"message", "Printer not found."}});
                  }));

    server.Get("/api/res/aggregator-channels",
               signedInRoute(s, [s](Json* a, const httplib::Request&, httplib::Response& res) {
                   // The same slugs from which a sale's order type and a special ticket's floor
                   // are derived.
                   sendJson(res, 200, {{"status", true}, {"enabled", s->shopOf(*a)["aggregator_channels"]}});
               }));

    server.Post("/api/res/verify-passcode",
                bodyRoute(s, [s](Json*, Json& body, const httplib::Request&, httplib::Response& res) {
                    // With no admin_pin set, every attempt is answered with 401, including one
                    // with an empty passcode, which would otherwise equal the empty setting.
                    if (text(get(body, "passcode")) == text(s->data["admin_pin"]) &&
                        !text(s->data["admin_pin"]).empty())
                        sendJson(res, 200, {{"success", true}, {"message", "Passcode verified"}});
                    else
                        sendJson(res, 401, {{"success", false}, {"message", "Invalid Passcode"}});
                }));
}
