// The retail shop: catalogue, sales, Direct Pay, Cash Out, the day's figures
// and customer creation (shared with the restaurant).
#include "shop.h"

#include <algorithm>
#include <cmath>
#include <httplib.h>

namespace {

// A sale as the retail home lists it, written out as JSON text: the sale
// without its customer id and client id, the customer as a map (appended)
// and each line with its subtotal and product (the same text as building the
// record as a JSON value and dumping it, without the copies).
void appendKey(std::string& out, bool& first, const std::string& key)
{
    // The caller owns the flag and passes the same one for each key of an object, so a comma goes
    // before every key but the first.
    if (!first)
        out += ',';
    first = false;
    // Dumping the key through Json adds the quotes and escapes whatever inside it needs escaping.
    out += Json(key).dump();
    out += ':';
}

// Walks the stored line's keys in their own order and swaps in the computed subtotal and the
// product where those keys already stand; what was not met on the way is added at the end. The two
// done flags keep either key from being written twice in one object.
void appendLine(std::string& out, const Json& line,
                const std::unordered_map<std::string, std::shared_ptr<const Json>>& products)
{
    // A line without a quantity counts as one piece, the same fallback packsOf and the sale route
    // use.
    const double qty = num(get(line, "quantity"), 1), price = num(get(line, "price"));
    // The discount comes off the line once, not per piece: 3 at 40 with a discount of 10 gives
    // 110.
    const std::string subtotal = Json(round2(qty * price - num(line.value("discount", Json(0))))).dump();
    auto p = products.find(text(line.value("product_id", Json())));
    // Stays null when the map has no such product; the line then keeps a stored "product" value as
    // it is and gets no new one.
    const Json* product = p == products.end() ? nullptr : p->second.get();
    bool first = true, subtotalDone = false, productDone = false;
    out += '{';
    for (auto it = line.begin(); it != line.end(); ++it) {
        appendKey(out, first, it.key());
        if (it.key() == "subtotal") {
            out += subtotal;
            subtotalDone = true;
        } else if (it.key() == "product" && product) {
            out += product->dump();
            productDone = true;
        } else {
            out += it->dump();
        }
    }
    if (!subtotalDone) {
        appendKey(out, first, "subtotal");
        out += subtotal;
    }
    if (product && !productDone) {
        appendKey(out, first, "product");
        out += product->dump();
    }
    out += '}';
}

// Works like appendLine one level up: stored keys keep their order, "customer" and "items" are
// replaced where they stand or added at the end. The caller checks plainSale first, because
// appendLine calls value() on each line and that needs an object.
void appendSaleRecord(std::string& out, const Json& sale,
                      const std::unordered_map<std::string, Books::Shared>& customers,
                      const std::unordered_map<std::string, Books::Shared>& products)
{
    // The customer as a map {id, name, mobile, address} (Books::briefs).
    const Json* customer = nullptr;
    // The null check drops a match for a sale without a customer, whatever text the null id turned
    // into for the lookup.
    if (auto c = customers.find(text(get(sale, "customer_id")));
        c != customers.end() && !get(sale, "customer_id").is_null())
        customer = c->second.get();
    // A walk-in sale and a sale whose customer is not in the map both show "customer":null, so the
    // key is there in either case.
    const std::string customerText = customer ? customer->dump() : std::string("null");
    const Json& items = get(sale, "items");
    // Called from two places, in the loop or after it, but once per sale. Items that are not an
    // array come out as an empty list.
    auto appendItems = [&] {
        out += '[';
        bool firstLine = true;
        if (items.is_array())
            for (const Json& line : items) {
                if (!firstLine)
                    out += ',';
                firstLine = false;
                appendLine(out, line, products);
            }
        out += ']';
    };
    bool first = true, customerDone = false, itemsDone = false;
    out += '{';
    for (auto it = sale.begin(); it != sale.end(); ++it) {
        // Skipped before appendKey runs, so that no comma or key is left behind for them.
        if (it.key() == "customer_id" || it.key() == "offline_id")
            continue;
        appendKey(out, first, it.key());
        if (it.key() == "customer") {
            out += customerText;
            customerDone = true;
        } else if (it.key() == "items") {
            appendItems();
            itemsDone = true;
        } else {
            out += it->dump();
        }
    }
    if (!customerDone) {
        appendKey(out, first, "customer");
        out += customerText;
    }
    if (!itemsDone) {
        appendKey(out, first, "items");
        appendItems();
    }
    out += '}';
}

// Whether a stored sale has the shape the writer above expects (always, for
// sales this server books): an object whose items are absent or object lines.
bool plainSale(const Json& sale)
{
    if (!sale.is_object())
        return false;
    const Json& items = get(sale, "items");
    // Null items pass because appendSaleRecord writes an empty list for them.
    if (items.is_null())
        return true;
    if (!items.is_array())
        return false;
    for (const Json& line : items)
        if (!line.is_object())
            return false;
    return true;
}

// Packs a line moves: a loose line moves its share of a pack.
double packsOf(const Json& line, const Json& product)
{
    // The weight is the product's, not the one kept on the line: 250 loose from a pack of
    // unit_weight 1000 is 0.25 packs, while 2 in any other mode is 2 packs.
    double packs = num(get(line, "quantity"), 1);
    // The floor of 1 prevents a division by zero, and a weight below 1 cannot turn a loose line
    // into more packs than its quantity.
    if (line.value("unit_mode", "unit") == "loose")
        packs /= std::max(1.0, num(get(product, "unit_weight"), 1));
    return packs;
}

// Stock moves by packs.
void moveStock(Books& books, const std::string& kind, const Json& items, double sign)
{
    // The sign gives the direction: +1 puts goods back, as deleting a sale does. The row is looked
    // up again for every line and written before the next, so two lines of one product add up.
    for (const Json& line : items) {
        auto p = books.byId(kind, "products", line.value("product_id", Json()));
        // A product no longer in the books has no stock to move; the other lines still go through.
        if (!p)
            continue;
        p->doc["stock_quantity"] = round2(num(p->doc["stock_quantity"]) + sign * packsOf(line, p->doc));
        books.update(kind, "products", *p);
    }
}

// What a sale puts on its customer's account: the bill (total_amount, after
// the bill discount) less what was paid; below 0, an advance.
double onAccountOf(const Json& sale) { return num(get(sale, "total_amount")) - num(get(sale, "paid_amount")); }

// The first three hold money by method, from sales and from later payments together. The last
// three come from sales alone: sold is the sum of the bills, paid what was handed over at the
// sale, so a later payment raises cash but not paid.
struct DayFigures {
    double cash = 0, upi = 0, card = 0, sold = 0, paid = 0, discount = 0;
};

const Json& recordOf(const std::shared_ptr<const Json>& sale) { return *sale; }

// Sales can be any range of shared records, while payments is a JSON array. Results are left
// unrounded; the routes round them when they write the reply.
template <typename Sales> DayFigures figures(const Sales& sales, const Json& payments)
{
    DayFigures f;
    for (const auto& entry : sales) {
        const Json& sale = recordOf(entry);
        const double paid = num(get(sale, "paid_amount"));
        // Any method other than "upi" and "card" falls to cash, but an empty one adds to none of
        // the three; the amount still counts in paid below.
        const std::string m = text(get(sale, "payment_method"));
        (m == "upi" ? f.upi : m == "card" ? f.card : f.cash) += m.empty() ? 0 : paid;
        f.sold += num(get(sale, "total_amount"));
        f.paid += paid;
        f.discount += num(get(sale, "discount"));
    }
    for (const Json& p : payments) {
        // An adjustment_charge raises what a customer owes without money coming in, so it stays
        // out of the takings.
        if (p.value("type", "") != "payment")
            continue;
        const std::string m = p.value("payment_method", "cash");
        (m == "upi" ? f.upi : m == "card" ? f.card : f.cash) += num(get(p, "amount"));
    }
    return f;
}

// Cash taken out of the drawer today.
double cashTransfers(const Json& transfers)
{
    // A transfer without a source counts as cash, the default the transfer route stores too. Other
    // sources leave the drawer's sum alone.
    double out = 0;
    for (const Json& t : transfers)
        if (t.value("source", "cash") == "cash")
            out += num(get(t, "amount"));
    return out;
}

// A sale of the history as written, kept while its record and the summaries
// it shows (its customer, its lines' products) stay as they were.
struct RetailRenderedSale {
    // Holding the record keeps it alive, and with it its address, which is the key in the history
    // map. Without this a new record could land at a freed address and be shown with the old text.
    Books::Shared record;
    // The brief generations the text was written with; a difference in either one has the sale
    // written again.
    long long customers = -1, products = -1;
    std::string text;
};

// Holds two independent replies for one shop: the sales history, guarded by historyKey, and the
// POS data, guarded by the two numbers and the business text.
struct RetailReplyCache {
    std::unordered_map<const Json*, RetailRenderedSale> history;  // by record
    std::string historyKey, historyBody;                          // the whole reply, while nothing it shows changes
    long long products = -1, customers = -1;                      // of the POS data below
    // Business starts empty, which a dumped JSON value never is, so the first request always
    // builds the POS data.
    std::string business, posData;
};

// A customer made from the request's body (name, mobile, address).
void createCustomer(Shop* s, const Json& a, const Json& body, httplib::Response& res)
{
    const std::string kind = Shop::kindOf(a);
    const std::string name = text(body.value("name", Json()));
    const std::string mobile = text(body.value("mobile", Json()));
    if (name.empty()) {
        sendJson(res, 422, {{"success", false}, {"message", "The name field is required."}});
        return;
    }
    // The duplicate check is skipped without a mobile number, so several customers can be kept
    // with none.
    if (!mobile.empty() && s->books.byRef(kind, "customers", mobile)) {
        sendJson(res, 422, {{"success", false}, {"message", "A customer with this mobile number already exists."}});
        return;
    }
    Json customer{{"id", s->newId()}, {"name", name}, {"mobile", mobile}};
    if (body.contains("address"))
        customer["address"] = body["address"];
    // The balance is what the customer owes: sales on account and charges raise it, payments lower
    // it, and below 0 it is an advance.
    customer["ledger_balance"] = 0;
    s->books.insert(kind, "customers", customer);
    sendJson(res, 201, {{"success", true}, {"message", "Customer created"}, {"customer", customer}});
}

}  // namespace

// Sets up the handlers on the server; they keep a plain pointer to the shop data, which must
// therefore outlive them. The reply cache is held by a shared pointer copied into the two handlers
// that use it, so it lives as long as they do.
void registerRetailRoutes(httplib::Server& server, Shop& shopData)
{
    Shop* s = &shopData;
    // By shop; used under the shop's lock.
    auto replies = std::make_shared<std::map<std::string, RetailReplyCache>>();

    // The lists go out as they are stored, without being read back; the whole
    // reply is kept until a product, a customer or the business changes.
    server.Get("/api/pos/data",
               signedInRoute(s, [s, replies](Json* a, const httplib::Request&, httplib::Response& res) {
                   const std::string kind = Shop::kindOf(*a);
                   const Json& shop = s->shopOf(*a);
                   // Makes an empty cache at the shop's first request. The reference stays valid
                   // when other shops are added, as a std::map does not move its entries.
                   RetailReplyCache& cache = (*replies)[kind];
                   const long long products = s->books.generation(kind, "products");
                   const long long customers = s->books.generation(kind, "customers");
                   // The business is compared by its text, where products and customers are
                   // compared by generation number.
                   std::string business = get(shop, "business").dump();
                   if (cache.products != products || cache.customers != customers || cache.business != business) {
                       std::string body = R"({"success":true,"products":)";
                       s->books.rawArray(body, kind, "products", true);
                       body += R"(,"customers":)";
                       s->books.rawArray(body, kind, "customers");
                       body += R"(,"business":)";
                       body += business;
                       body += '}';
                       // Reply, numbers and business text are stored only once the body is
                       // complete; if building it throws, the old reply stays paired with its old
                       // numbers.
                       cache.posData = std::move(body);
                       cache.products = products;
                       cache.customers = customers;
                       cache.business = std::move(business);
                   }
                   sendJsonText(res, 200, cache.posData);
               }));

    // The demo's switch for the sale road: POST /admin/sale-failure {"status": 503 | 404 | 0}.
    // 503 answers as a server that is down (the till books the sale offline),
    // 404 as a refusal the till shows; 0 books sales again.
    server.Post("/admin/sale-failure", [s](const httplib::Request& req, httplib::Response& res) {
        Shop::Work work(*s, &res);
        auto body = jsonBody(req, res);
        if (!body)
            return;
        const int status = int(num(get(*body, "status")));
        // Any other status is stored as 0, so a 500 sent here turns the failure off.
        s->data["sale_failure"] = status == 503 || status == 404 ? status : 0;
        sendJson(res, 200, {{"success", true}, {"sale_failure", s->data["sale_failure"]}});
    });

    // Books a sale in two halves: first every check, working on copies of the rows, then the
    // writes to products, sales and the customer. Keep new refusals ahead of the first write, or a
    // refused sale would leave stock or a balance changed.
    server.Post(
        "/api/pos/sale",
        bookOnceRoute(s, "sale", [s](Json* a, Json& body, const httplib::Request&, httplib::Response& res) {
            // Comes before the check for a repeated sale, so while the switch is on even a sale
            // already booked gets the failure answer.
            if (const int failure = int(num(get(s->data, "sale_failure"))); failure == 503) {
                sendJson(res, 503, {{"message", "Service unavailable"}});
                return;
            } else if (failure == 404) {
                sendJson(res, 404, {{"success", false}});
                return;
            }
            const std::string kind = Shop::kindOf(*a);
            Books& books = s->books;
            const std::string offlineId = text(body.value("offline_id", Json()));
            if (auto done = books.byRef(kind, "sales", offlineId)) {  // a queued sale sent again
                // The repeat gets the invoice number of the first booking and touches neither
                // stock nor account. The balance sent along is today's, which later sales or
                // payments may have moved.
                Json reply{
                    {"success", true}, {"message", "Sale already recorded"}, {"invoice", done->doc["invoice_number"]}};
                if (auto c = books.byId(kind, "customers", done->doc.value("customer_id", Json()));
                    c && !get(done->doc, "customer_id").is_null())
                    reply["new_balance"] = c->doc["ledger_balance"];
                sendJson(res, 200, reply);
                return;
            }
            // A missing cart becomes an empty array and is refused together with an empty one; a
            // cart of another type is refused as well.
            const Json cart = body.value("cart", Json::array());
            if (!cart.is_array() || cart.empty()) {
                sendJson(res, 422, {{"success", false}, {"message", "The cart is empty."}});
                return;
            }
            const Json customerId = body.value("customer_id", Json());
            std::optional<Books::Row> customer;
            if (!customerId.is_null())
                customer = books.byId(kind, "customers", customerId);
            // An id that finds nobody is refused rather than booked as a walk-in sale, where the
            // debt would belong to no one.
            if (!customerId.is_null() && !customer) {
                sendJson(res, 422, {{"success", false}, {"message", "Customer not found."}});
                return;
            }
            // The body's total_amount is the cart before the bill discount; the
            // books keep the bill (what the home and the dashboard read as the
            // sale's total, so that a sale paid in full is never due).
            const double cartTotal = num(body["total_amount"]), discount = num(body["discount"]);
            const double paid = num(body["paid_amount"]);
            // A discount larger than the cart gives a bill of 0, not a negative one: 500 less 520
            // is 0.
            const double bill = round2(std::max(0.0, cartTotal - discount));
            // A bill of 450 with 200 paid puts 250 on the account; with 500 paid it is -50.
            const double onAccount = bill - paid;  // below 0: an advance
            // The hundredth of slack lets rounding remainders pass. A walk-in who pays more than
            // the bill passes too, and the excess goes to no account.
            if (!customer && onAccount > 0.01) {
                sendJson(res, 422, {{"success", false}, {"message", "A walk-in customer must pay in full."}});
                return;
            }
            const Json& limited = customer ? get(customer->doc, "has_credit_limit") : Json();
            // The flag may be stored as true, 1 or "1"; anything else means no limit. A sale that
            // adds nothing to the account skips the check, so a customer already over the limit
            // can still buy by paying in full.
            if (customer && onAccount > 0.01 && (limited == Json(true) || limited == Json(1) || limited == Json("1"))) {
                const double next = num(customer->doc["ledger_balance"]) + onAccount;
                // Reaching the limit exactly is allowed: with a balance of 900 and a limit of
                // 1000, 100 more passes and 150 more is refused.
                if (next > num(get(customer->doc, "credit_limit")) + 0.001) {
                    sendJson(res, 422, {{"success", false}, {"message", "Credit limit exceeded."}});
                    return;
                }
            }
            Json items = Json::array();
            // Changes gather here and reach the books only after the whole cart has been accepted,
            // so an unknown product on the last line leaves the earlier ones untouched.
            std::vector<Books::Row> stock;  // the lines' products, with their stock moved
            for (const Json& line : cart) {
                const std::string name = text(get(line, "name"));
                auto p = books.byId(kind, "products", get(line, "id"));
                if (!p) {
                    sendJson(res, 422, {{"success", false}, {"message", "Product not found: " + name}});
                    return;
                }
                if (packsOf(line, p->doc) > num(p->doc["stock_quantity"]) + 1e-6) {
                    sendJson(res, 422, {{"success", false}, {"message", "Not enough stock of " + name + "."}});
                    return;
                }
                // The line keeps its own name, price and unit details, so later changes to the
                // product do not alter them in the sale.
                items.push_back({{"product_id", get(line, "id")},
                                 {"name", get(line, "name")},
                                 {"quantity", num(get(line, "quantity"), 1)},
                                 {"price", num(get(line, "price"))},
                                 {"discount", num(line.value("discount", Json(0)))},
                                 {"unit_mode", line.value("unit_mode", "unit")},
                                 {"unit_type", line.value("unit_type", Json(""))},
                                 {"unit_weight", num(line.value("unit_weight", Json(1)), 1)}});
                // Rows are matched by seq, so a product on two lines shares one copy and both
                // reductions land on it: 10 in stock with lines of 3 and 2 goes to 7, then 5. A
                // second copy would start from 10 again and overwrite the first.
                auto moved =
                    std::find_if(stock.begin(), stock.end(), [&](const Books::Row& r) { return r.seq == p->seq; });
                // The iterator is taken anew from insert, since growing the vector may invalidate
                // the old one.
                if (moved == stock.end())
                    moved = stock.insert(stock.end(), *p);
                // Uses the line as it will be stored, the same one moveStock reads when the sale
                // is deleted, so both directions count the same packs.
                moved->doc["stock_quantity"] =
                    round2(num(moved->doc["stock_quantity"]) - packsOf(items.back(), moved->doc));
            }
            // Drawn after the last refusal, so a refused sale uses up no number. The invoice is
            // built from it: id 1042 becomes RTL-1042.
            const long long id = s->newId();
            // total_amount holds the bill after discount, which onAccountOf relies on when the
            // sale is deleted. offline_id is what the check above finds when the same sale is sent
            // again, and a null customer_id marks a walk-in.
            Json sale{{"id", id},
                      {"invoice_number", "RTL-" + std::to_string(id)},
                      {"offline_id", offlineId},
                      {"created_at", isoNow()},
                      {"total_amount", bill},
                      {"paid_amount", paid},
                      {"discount", discount},
                      {"payment_method", body.value("payment_method", Json())},
                      {"customer_id", customerId},
                      {"items", items}};
            for (const Books::Row& p : stock)
                books.update(kind, "products", p);
            books.insert(kind, "sales", sale);
            Json reply{{"success", true}, {"message", "Sale completed"}, {"invoice", get(sale, "invoice_number")}};
            if (customer) {
                // Adds the signed amount, so an overpaid sale lowers the balance: 300 with -50
                // becomes 250.
                customer->doc["ledger_balance"] = round2(num(customer->doc["ledger_balance"]) + onAccount);
                books.update(kind, "customers", *customer);
                reply["new_balance"] = customer->doc["ledger_balance"];
            }
            sendJson(res, 200, reply);
        }));

    // Undoes a booked sale in reverse: stock back, account corrected, record removed. The removal
    // comes last because the other two steps work from the sale's items and amounts.
    server.Delete(R"(/api/pos/sale/(.+))",
                  signedInRoute(s, [s](Json* a, const httplib::Request& req, httplib::Response& res) {
                      const std::string kind = Shop::kindOf(*a);
                      auto sale = s->books.byId(kind, "sales", Json(req.matches[1].str()));
                      if (!sale) {
                          sendJson(res, 404, {{"success", false}, {"message", "Sale not found"}});
                          return;
                      }
                      moveStock(s->books, kind, sale->doc["items"], +1);
                      // What the sale put on the customer's account comes off again.
                      const Json customerId = sale->doc.value("customer_id", Json());
                      // For a walk-in sale, or a customer no longer in the books, only the stock
                      // is put back.
                      if (auto c = customerId.is_null() ? std::nullopt : s->books.byId(kind, "customers", customerId)) {
                          const double onAccount = onAccountOf(sale->doc);
                          // Less than a hundredth is a rounding remainder, and the customer's row
                          // is then not written at all.
                          if (std::abs(onAccount) > 0.009) {
                              // A sale of 450 with 200 paid had added 250, so a balance of 300
                              // returns to 50. For an overpaid sale the difference is negative and
                              // the balance goes up again.
                              c->doc["ledger_balance"] = round2(num(c->doc["ledger_balance"]) - onAccount);
                              s->books.update(kind, "customers", *c);
                          }
                      }
                      s->books.remove(kind, "sales", sale->seq);
                      sendJson(res, 200, {{"success", true}, {"message", "Sale deleted"}});
                  }));

    server.Post(
        "/api/pos/direct-payment",
        bookOnceRoute(s, "direct-payment", [s](Json* a, Json& body, const httplib::Request&, httplib::Response& res) {
            const std::string kind = Shop::kindOf(*a);
            // A repeat is answered as a success before anything is checked or changed, so the
            // balance moves once per client id.
            if (s->books.byRef(kind, "payments", text(body.value("offline_id", Json())))) {
                sendJson(res, 200, {{"success", true}, {"message", "Payment already recorded"}});
                return;
            }
            auto customer = s->books.byId(kind, "customers", body.value("customer_id", Json()));
            const double amount = num(body["amount"]);
            const std::string type = body.value("type", "payment");
            // Amounts must be above zero because the direction comes from the type alone; a
            // negative payment would otherwise work as a charge.
            if (!customer || amount <= 0 || (type != "payment" && type != "adjustment_charge")) {
                sendJson(
                    res, 422,
                    {{"success", false}, {"message", customer ? "Invalid amount or type." : "Customer not found."}});
                return;
            }
            // On a balance of 300, a payment of 100 leaves 200 and an adjustment_charge of 100
            // makes it 400.
            const double sign = type == "payment" ? -1 : +1;
            customer->doc["ledger_balance"] = round2(num(customer->doc["ledger_balance"]) + sign * amount);
            s->books.update(kind, "customers", *customer);
            // The body is stored as sent, including the offline_id by which a repeat is found and
            // the type and method that figures reads. Only created_at is replaced, so the server's
            // clock counts and not the till's.
            Json record = body;
            record["created_at"] = isoNow();
            s->books.insert(kind, "payments", record);
            sendJson(res, 200,
                     {{"success", true},
                      {"message", type == "payment" ? "Payment recorded" : "Charge added"},
                      {"new_balance", customer->doc["ledger_balance"]}});
        }));

    server.Post("/api/pos/transfer",
                bookOnceRoute(s, "transfer", [s](Json* a, Json& body, const httplib::Request&, httplib::Response& res) {
                    const std::string kind = Shop::kindOf(*a);
                    if (s->books.byRef(kind, "transfers", text(body.value("offline_id", Json())))) {
                        sendJson(res, 200, {{"success", true}, {"message", "Cash out already recorded"}});
                        return;
                    }
                    const double amount = num(body["amount"]);
                    if (amount <= 0) {
                        sendJson(res, 422, {{"success", false}, {"message", "The amount must be above zero."}});
                        return;
                    }
                    // Unlike a direct payment, a transfer keeps just these fields and drops the
                    // rest of the body. The source falls back to cash, which takes it out of the
                    // drawer in the day's figures.
                    Json record{{"offline_id", body.value("offline_id", Json(""))},
                                {"amount", amount},
                                {"source", body.value("source", Json("cash"))},
                                {"remarks", body.value("remarks", Json(""))},
                                {"created_at", isoNow()}};
                    s->books.insert(kind, "transfers", record);
                    sendJson(res, 200, {{"success", true}, {"message", "Cash out recorded"}});
                }));

    server.Get("/api/pos/daily-stats", signedInRoute(s, [s](Json* a, const httplib::Request&, httplib::Response& res) {
                   const std::string kind = Shop::kindOf(*a);
                   const std::string day = bookingDay();
                   // Copied into JSON arrays because figures and cashTransfers take them in that
                   // form; the sales are passed on as shared records without copying.
                   Json transfers = Json::array(), payments = Json::array();
                   for (const Books::Shared& t : s->books.records(kind, "transfers", day))
                       transfers.push_back(*t);
                   for (const Books::Shared& p : s->books.records(kind, "payments", day))
                       payments.push_back(*p);
                   const DayFigures f = figures(s->books.records(kind, "sales", day), payments);
                   // Lists every transfer of the day whatever its source, though only those from
                   // cash lower a figure below.
                   Json logs = Json::array();
                   for (const Json& t : transfers)
                       logs.push_back({{"remarks", get(t, "remarks")},
                                       {"created_at", get(t, "created_at")},
                                       {"amount", get(t, "amount")},
                                       {"source", get(t, "source")}});
                   // Cash is what should be in the drawer: 500 from sales and 200 from payments
                   // less 300 taken out shows 400. Transfers from other sources do not reduce upi
                   // or card.
                   sendJson(res, 200,
                            {{"success", true},
                             {"stats",
                              {{"cash", round2(f.cash - cashTransfers(transfers))},
                               {"upi", round2(f.upi)},
                               {"card", round2(f.card)}}},
                             {"logs", logs}});
               }));

    // The day's sales, newest first; each sale is written once and kept as
    // text while its record, its customer and its products stay as they were.
    server.Get(
        "/api/pos/sales-history",
        preparedRoute(s, [s, replies](Json* a, const httplib::Request&, httplib::Response& res) {
            const std::string kind = Shop::kindOf(*a);
            const std::string day = bookingDay();
            Books& books = s->books;
            RetailReplyCache& cache = (*replies)[kind];
            // The day is part of the key so that yesterday's reply is dropped at the change of day
            // even if nothing was booked since.
            std::string key = day;
            // Payments count because the summary includes them, though no sale's text does.
            // Customers and products use the brief generation, as the list shows only their
            // briefs. Anything new shown in this reply needs its generation added here.
            for (long long g : {books.generation(kind, "sales"), books.generation(kind, "payments"),
                                books.briefGeneration(kind, "customers"), books.briefGeneration(kind, "products")})
                key += "/" + std::to_string(g);
            if (key == cache.historyKey) {
                sendJsonText(res, 200, cache.historyBody);
                return;
            }
            std::vector<Books::Shared> sales = books.records(kind, "sales", day);
            // Taken out before the totals and the rendering, since both read the entries as
            // objects.
            sales.erase(std::remove_if(sales.begin(), sales.end(),
                                       [](const Books::Shared& sale) { return !sale->is_object(); }),
                        sales.end());
            Json payments = Json::array();
            for (const Books::Shared& p : books.records(kind, "payments", day))
                payments.push_back(*p);
            const DayFigures f = figures(sales, payments);
            auto& kept = cache.history;
            const long long customersNow = books.briefGeneration(kind, "customers");
            const long long productsNow = books.briefGeneration(kind, "products");
            // Ids are gathered only from sales that must be written again, and as sets, so a
            // product on many lines is asked for once.
            std::set<std::string> customerIds, productIds;
            std::vector<const Json*> fresh;
            for (const Books::Shared& sale : sales) {
                // Found by the record's address. A known sale is still written again when either
                // brief generation has moved, since its text may show an old name.
                auto it = kept.find(sale.get());
                if (it != kept.end() && it->second.customers == customersNow && it->second.products == productsNow)
                    continue;
                fresh.push_back(sale.get());
                if (!get(*sale, "customer_id").is_null())
                    customerIds.insert(text(get(*sale, "customer_id")));
                if (get(*sale, "items").is_array())
                    for (const Json& line : (*sale)["items"])
                        if (line.is_object())
                            productIds.insert(text(line.value("product_id", Json())));
            }
            // Built anew from today's sales instead of editing the old map, so nothing has to be
            // removed by hand.
            std::unordered_map<const Json*, RetailRenderedSale> next;
            next.reserve(sales.size());
            if (!fresh.empty()) {
                const auto customers = books.briefs(kind, "customers", customerIds);
                const auto products = books.briefs(kind, "products", productIds);
                for (const Json* sale : fresh) {
                    // Only text and numbers are set here; the record stays empty until the loop
                    // below, which uses that to spot entries it has not finished.
                    RetailRenderedSale& r = next[sale];
                    r.customers = customersNow;
                    r.products = productsNow;
                    if (plainSale(*sale))
                        appendSaleRecord(r.text, *sale, customers, products);
                    else
                        r.text = "null";
                }
            }
            size_t size = 0;
            for (const Books::Shared& sale : sales) {
                RetailRenderedSale& r = next[sale.get()];
                if (!r.record) {
                    r.record = sale;
                    // No text means the sale was still current, so its whole entry moves over from
                    // the old map. This has to happen before the old map is replaced.
                    if (r.text.empty())
                        r = std::move(kept[sale.get()]);
                }
                // The extra one is for the comma, so the body can be reserved in one go.
                size += r.text.size() + 1;
            }
            kept = std::move(next);  // records gone or changed drop out
            const Json summary{{"total_sales_amount", round2(f.sold)}, {"total_sold_amount", round2(f.paid)},
                               {"total_discount", round2(f.discount)}, {"cash_collection", round2(f.cash)},
                               {"upi_collection", round2(f.upi)},      {"card_collection", round2(f.card)}};
            std::string body = R"({"success":true,"summary":)" + summary.dump() + R"(,"sales":[)";
            body.reserve(body.size() + size + 8);
            for (auto it = sales.rbegin(); it != sales.rend(); ++it) {  // newest first
                if (it != sales.rbegin())
                    body += ',';
                // By now kept is the new map, and it holds an entry for each sale in the list.
                body += kept[it->get()].text;
            }
            body += "]}";
            // The key is stored only when the body is complete, so a failure on the way cannot
            // leave a new key beside an old reply.
            cache.historyKey = std::move(key);
            cache.historyBody = body;
            sendJsonText(res, 200, std::move(body));
        }));

    // Both skins create customers here, once per client id.
    server.Post("/api/pos/customer",
                bodyRoute(s, [s](Json* a, Json& body, const httplib::Request& req, httplib::Response& res) {
                    // createCustomer sends its own answer, refusals included, and its check for a
                    // mobile number already in use applies on top of the client id.
                    bookedOnce(s, *a, req, res, "customer", [&] { createCustomer(s, *a, body, res); });
                }));
}
