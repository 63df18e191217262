/*
 * Keeps the shop's state in memory and in step with the books, and wraps the request handlers that
 * change it. At start, load reads the sample document, openBooks opens the books, and store either
 * takes over the state saved there or moves the sample into them. After that each route opens a
 * Shop::Work, which holds the shop's lock and one transaction: a 2xx answer commits, anything else
 * rolls back both the books and the document. The _saved members hold what was last committed;
 * commit compares with them to write only changes, and a rollback restores from them. The rest are
 * helpers for answers, times and lenient reading of Json.
 */
#include "shop.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <httplib.h>
#include <utility>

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
    // One scale for the whole list, set by its oldest record, keeps order and proportions. With a
    // span of 600 minutes and 300 available it is 0.5, and a record of 120 minutes ago lands 60
    // minutes ago.
    const double scale = todayScale(span);
    for (Json& r : list) {
        if (r.is_object() && r.contains("minutes_ago")) {
            r[key] = isoNow(std::llround(double(r["minutes_ago"].get<long long>()) * scale));
            // Without this field a second pass leaves the record's time alone.
            r.erase("minutes_ago");
        }
    }
}

}  // namespace

// Returns false when the file cannot be opened or does not hold a JSON object. In the second case
// data has already been overwritten.
bool Shop::load(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return false;
    // The last argument turns off parse exceptions; broken text gives a discarded value, tested
    // next.
    data = Json::parse(in, nullptr, false);
    if (data.is_discarded() || !data.is_object())
        return false;
    // Every list and map the routes use exists from the start: an ordered
    // object is a vector, so adding a member later would move the others
    // under references that handlers hold.
    for (const char* key : {"accounts", "restaurant", "retail"})
        if (!data.contains(key))
            data[key] = std::string(key) == "accounts" ? Json::array() : Json::object();
    // Indexing a missing member creates it as null, which the test then turns into an empty list.
    // A member of another type is replaced too.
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
    // Each list is scaled by its own span, so records of different lists are not kept in step with
    // each other.
    stampTimes(res["special_orders"], "created_at");
    stampTimes(res["sales"], "created_at");
    stampTimes(res["expenses"], "created_at");
    Json& retail = data["retail"];
    stampTimes(retail["sales"], "created_at");
    stampTimes(retail["transfers"], "created_at");
    // Taken before store runs, since store may erase lists from data when it moves them to the
    // books.
    sampleMenu = res["products"];
    return true;
}

// Sets *saved to whether the books already hold a state from an earlier run. On failure *error is
// filled and *saved is left as it was.
bool Shop::openBooks(const std::string& file, std::string* error, bool* saved)
{
    if (!books.open(file, error))
        return false;
    try {
        *saved = books.meta("state").has_value();
    } catch (const std::exception& e) {
        *error = e.what();
        return false;
    }
    return true;
}

namespace {

// The members of a shop that live in their own tables, not in the saved document.
const char* const kLiveCarts = "live_carts";
const char* const kLiveMeta = "live_meta";
const char* const kHolds = "hold_carts";

}  // namespace

// Dumps the document with the live members as null. A change to a cart alone therefore leaves this
// text equal to _savedState, and commit does not write the whole document for it.
std::string Shop::stateText()
{
    // Taken out for the dump and put back in place (an ordered object keeps
    // its members' order that way).
    std::vector<std::pair<Json*, Json>> aside;
    for (const char* kind : {"restaurant", "retail"}) {
        Json& shop = data[kind];
        if (!shop.is_object())
            continue;
        // The pointers in aside stay valid because no member is added or removed until the values
        // are back; exchange leaves a null in each place.
        for (const char* key : {kLiveCarts, kLiveMeta, kHolds})
            if (auto it = shop.find(key); it != shop.end())
                aside.emplace_back(&*it, std::exchange(*it, Json()));
    }
    std::string out = data.dump();
    for (auto& [member, value] : aside)
        *member = std::move(value);
    return out;
}

// Fills the live tickets and held carts of each shop from their tables (a shop
// document saved by an earlier stand-in still holds its own: those are kept).
void Shop::loadLive()
{
    _savedLive.clear();
    for (const char* kind : {"restaurant", "retail"}) {
        Json& shop = data[kind];
        if (!shop.is_object() || !shop.contains(kLiveCarts))
            continue;
        SavedLive& saved = _savedLive[kind];
        const auto tickets = books.liveTickets(kind);
        const auto holds = books.holds(kind);
        const bool kept = !tickets.empty() || !holds.empty();
        // Rows in the tables win. With none, carts in the document are kept and saved stays empty,
        // so the next saveLive writes them as new. The null left by stateText is not an object, so
        // it becomes an empty one here.
        if (kept || !shop[kLiveCarts].is_object()) {
            std::vector<std::pair<long long, std::string>> order;
            // A ticket can have lines, meta or both; only those with lines take a place in the
            // cart order.
            for (const auto& [ticket, t] : tickets)
                if (t.lines)
                    order.emplace_back(t.position, ticket);
            std::sort(order.begin(), order.end());
            Json carts = Json::object(), meta = Json::object();
            for (const auto& [position, ticket] : order)
                carts[ticket] = Json::parse(*tickets.at(ticket).lines);
            for (const auto& [ticket, t] : tickets)
                if (t.meta)
                    meta[ticket] = Json::parse(*t.meta);
            Json held = Json::array();
            for (const std::string& h : holds)
                held.push_back(Json::parse(h));
            shop[kLiveCarts] = std::move(carts);
            shop[kLiveMeta] = std::move(meta);
            shop[kHolds] = std::move(held);
            // Remembers what the tables hold, so that saveLive can write just the differences.
            saved.tickets = tickets;
            saved.holds = shop[kHolds].dump();
            for (const auto& [ticket, t] : tickets)
                saved.lastPosition = std::max(saved.lastPosition, t.position);
        }
    }
}

// Writes the live tickets and held carts that changed since they were saved.
void Shop::saveLive()
{
    for (const char* kind : {"restaurant", "retail"}) {
        Json& shop = data[kind];
        if (!shop.is_object() || !shop.contains(kLiveCarts))
            continue;
        SavedLive& saved = _savedLive[kind];
        const Json& carts = shop[kLiveCarts];
        const Json& meta = get(shop, kLiveMeta);
        std::map<std::string, Books::LiveTicket> now;
        // A cart keeps its saved place while the carts before it keep theirs.
        long long previous = 0, last = saved.lastPosition;
        if (carts.is_object())
            for (auto it = carts.begin(); it != carts.end(); ++it) {
                Books::LiveTicket& t = now[it.key()];
                auto was = saved.tickets.find(it.key());
                // A cart whose saved place no longer lies after the previous cart's gets a new
                // number past the highest. With A, B, C saved at 1, 2, 3 and A moved to the end, B
                // and C keep 2 and 3 and A becomes 4, so only one row changes its place.
                t.position = was != saved.tickets.end() && was->second.lines && was->second.position > previous
                    ? was->second.position
                    : ++last;
                previous = t.position;
                t.lines = it->dump();
            }
        if (meta.is_object())
            for (auto it = meta.begin(); it != meta.end(); ++it)
                now[it.key()].meta = it->dump();
        for (auto& [ticket, t] : now) {
            // A ticket with meta but no cart was given no place above. It keeps its saved one, or
            // 0 if new, so it does not look changed each time.
            if (!t.lines) {
                auto was = saved.tickets.find(ticket);
                t.position = was != saved.tickets.end() ? was->second.position : 0;
            }
            auto was = saved.tickets.find(ticket);
            if (was == saved.tickets.end() || was->second.position != t.position || was->second.lines != t.lines ||
                was->second.meta != t.meta)
                books.putLiveTicket(kind, ticket, t);
        }
        // Saved tickets that are in neither carts nor meta any more are dropped from the table.
        for (const auto& [ticket, t] : saved.tickets)
            if (!now.count(ticket))
                books.dropLiveTicket(kind, ticket);
        std::string holds = get(shop, kHolds).dump();
        // Held carts are compared and written as one list, so a change to one writes them all.
        if (holds != saved.holds) {
            std::vector<std::string> docs;
            if (get(shop, kHolds).is_array())
                for (const Json& h : get(shop, kHolds))
                    docs.push_back(h.dump());
            books.putHolds(kind, docs);
        }
        // Taken as saved once the transaction commits (Work::commit).
        saved.pending = SavedLive::Pending{std::move(now), std::move(holds), last};
    }
}

// Puts back the live tickets and held carts as last saved.
void Shop::restoreLive()
{
    for (auto& [kind, saved] : _savedLive) {
        // Drops what a commit prepared before it failed.
        saved.pending.reset();
        Json& shop = data[kind];
        if (!shop.is_object() || !shop.contains(kLiveCarts))
            continue;
        std::vector<std::pair<long long, std::string>> order;
        for (const auto& [ticket, t] : saved.tickets)
            if (t.lines)
                order.emplace_back(t.position, ticket);
        std::sort(order.begin(), order.end());
        // Builds the text the members would dump to if nothing had changed, such as
        // {"T1":[...],"T2":[...]}. Comparing texts first means that only a changed member is
        // parsed and replaced.
        std::string carts = "{", meta = "{";
        for (const auto& [position, ticket] : order)
            carts += (carts.size() > 1 ? "," : "") + Json(ticket).dump() + ":" + *saved.tickets.at(ticket).lines;
        for (const auto& [ticket, t] : saved.tickets)
            if (t.meta)
                meta += (meta.size() > 1 ? "," : "") + Json(ticket).dump() + ":" + *t.meta;
        carts += "}", meta += "}";
        if (shop[kLiveCarts].dump() != carts)
            shop[kLiveCarts] = Json::parse(carts);
        if (get(shop, kLiveMeta).dump() != meta)
            shop[kLiveMeta] = Json::parse(meta);
        // The saved text is empty until held carts have been loaded or saved, and empty text
        // cannot be parsed.
        if (get(shop, kHolds).dump() != saved.holds)
            shop[kHolds] = saved.holds.empty() ? Json::array() : Json::parse(saved.holds);
    }
}

// With a saved state the books replace the document that load read. Otherwise each collection the
// books know is copied into them and erased from the document, so that it lives in one place.
bool Shop::store(std::string* error)
{
    try {
        // This Work has no response to judge by, so it rolls back unless commit is called below.
        Work work(*this);
        if (auto state = books.meta("state")) {
            data = Json::parse(*state);
            nextId = std::stoll(books.meta("next_id").value_or("10000"));
            sessions = books.sessions();
            // Needs the document parsed above, since it fills the carts into it.
            loadLive();
        } else {
            for (const char* kind : {"restaurant", "retail"})
                for (const std::string& coll : Books::collections())
                    if (data[kind].contains(coll)) {
                        books.replaceAll(kind, coll, data[kind][coll]);
                        data[kind].erase(coll);
                    }
            // Differs from any id in use, so commit writes next_id the first time.
            _savedId = -1;
        }
        // Cleared so that commit sees a change, writes the state and remembers its text for later
        // rollbacks.
        _savedState.clear();
        work.commit();
    } catch (const std::exception& e) {
        *error = e.what();
        return false;
    }
    // Orders already in the kitchen at start are ready half a minute later.
    Json& carts = data["restaurant"]["live_carts"];
    for (auto it = carts.begin(); it != carts.end(); ++it) {
        bool sent = false;
        // One line with a sent quantity above zero is enough to count the whole ticket as sent.
        for (const Json& l : *it)
            sent = sent || (get(l, "sent_qty").is_number() && get(l, "sent_qty").get<double>() > 0);
        if (sent)
            kitchenSince[it.key()] = epochSeconds() - 60;
    }
    return true;
}

Shop::Work::Work(Shop& shop, httplib::Response* res)
    : _shop(shop), _reply(res), _lock(shop.mutex), _exceptions(std::uncaught_exceptions())
{
    // Checked with the lock held, so a transaction found open belongs to an enclosing Work and not
    // to another request. Only the outermost Work begins and ends the transaction.
    _outer = !shop.books.inTransaction();
    if (_outer)
        shop.books.begin();
}

// Does nothing in a nested Work or after a first commit. The state, the next id and the live rows
// go into one transaction, so they are saved together or not at all.
void Shop::Work::commit()
{
    if (!_outer || _done)
        return;
    std::string state = _shop.stateText();
    const bool stateChanged = state != _shop._savedState;
    if (stateChanged)
        _shop.books.setMeta("state", state);
    if (_shop.nextId != _shop._savedId)
        _shop.books.setMeta("next_id", std::to_string(_shop.nextId));
    _shop.saveLive();
    _shop.books.commit();
    // From here on the books have the data. The saved copies are updated only now, because a
    // failure before this point must leave them as the last committed state for the rollback.
    _done = true;
    if (stateChanged)
        _shop._savedState = std::move(state);
    _shop._savedId = _shop.nextId;
    for (auto& [kind, saved] : _shop._savedLive)
        if (saved.pending) {
            saved.tickets = std::move(saved.pending->tickets);
            saved.holds = std::move(saved.pending->holds);
            saved.lastPosition = saved.pending->lastPosition;
            saved.pending.reset();
        }
}

Shop::Work::~Work()
{
    if (!_outer || _done)
        return;
    // Counting exceptions tells a normal end from unwinding, even if this Work was created while
    // another exception was in flight. A status outside 200 to 299 also means rollback.
    const bool ok =
        std::uncaught_exceptions() == _exceptions && (!_reply || (_reply->status >= 200 && _reply->status <= 299));
    if (ok && _reply) {
        try {
            commit();
            return;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "books: %s\n", e.what());
            // Replaces the success answer the handler had prepared, as nothing was saved; the
            // rollback below follows.
            sendJson(*_reply, 500,
                     {{"success", false}, {"status", false}, {"message", "The server could not save this."}});
        }
    }
    // An exception leaving a destructor would end the program, so a failing rollback is swallowed.
    try {
        _shop.books.rollback();
    } catch (...) {
    }
    // What the request changed in the shop's document goes back too.
    if (_shop.stateText() != _shop._savedState) {
        // Replaces the whole document, so pointers and references into it from before are no
        // longer valid.
        Json saved = Json::parse(_shop._savedState);
        // The live members are not in the saved text: they come back below.
        for (const char* kind : {"restaurant", "retail"})
            for (const char* key : {kLiveCarts, kLiveMeta, kHolds})
                if (saved[kind].is_object() && saved[kind].contains(key) && _shop.data[kind].is_object() &&
                    _shop.data[kind].contains(key))
                    saved[kind][key] = std::move(_shop.data[kind][key]);
        _shop.data = std::move(saved);
    }
    // Runs even if the document text is unchanged, since that text does not show changes to carts
    // or holds.
    _shop.restoreLive();
    // Ids taken by the failed request become available again.
    _shop.nextId = _shop._savedId;
}

// An account without a "shop" counts as retail. shopOf uses the same default, and the two must
// agree.
std::string Shop::kindOf(const Json& account) { return account.value("shop", "retail"); }

// Works on a copy of the shop's document and sets the named lists from the books, so changes to
// the result do not reach the shop.
Json Shop::snapshot(const Json& account, std::initializer_list<const char*> lists)
{
    Json out = shopOf(account);
    for (const char* list : lists)
        out[list] = books.view(kindOf(account), list);
    return out;
}

// Points into the accounts list, so the result holds only until that list or the document is
// replaced. The first match wins; an unknown email gives nullptr.
Json* Shop::account(const std::string& email)
{
    for (Json& a : data["accounts"])
        if (a.value("email", "") == email)
            return &a;
    return nullptr;
}

Json& Shop::shopOf(const Json& account) { return data[account.value("shop", "retail")]; }

void sendJson(httplib::Response& res, int status, const Json& body) { sendJsonText(res, status, body.dump()); }

void sendJsonText(httplib::Response& res, int status, std::string body)
{
    res.status = status;
    res.body = std::move(body);
    // set_header adds a header and does not replace one, so a second answer on the same response
    // would otherwise carry two.
    res.headers.erase("Content-Type");
    res.set_header("Content-Type", "application/json");
}

// On nullopt the 422 is already in the response and the caller just returns. Valid JSON that is
// not an object, such as a list, is refused too.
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

// Runs write at most once for each successful answer to a key, per account email and kind; a
// repeat gets the stored status and body. Without the header write runs every time.
void bookedOnce(Shop* s, const Json& account, const httplib::Request& req, httplib::Response& res, const char* kind,
                const std::function<void()>& write)
{
    const std::string clientId = req.get_header_value("Idempotency-Key");
    const std::string email = text(get(account, "email"));
    if (!clientId.empty()) {
        if (auto first = s->books.firstAnswer(email, kind, clientId)) {
            res.status = first->first;
            res.set_content(first->second, "application/json");
            return;
        }
    }
    write();
    // Only a success is stored, so a failed request can be tried again with the same key.
    if (!clientId.empty() && res.status >= 200 && res.status <= 299)
        s->books.book(email, kind, clientId, res.status, res.body);
}

// Returns the account behind the bearer token, or sends 401 and returns nullptr. A session whose
// account no longer exists also ends in 401.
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

namespace {

// A handler's failure (a write that did not go through) is the server's: 500.
template <typename F> void guarded(httplib::Response& res, F&& f)
{
    // Catching here, inside the life of the route's Work, turns the failure into a 500 status, and
    // that status makes the Work roll back. The details go to stderr, not to the client.
    try {
        f();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "request failed: %s\n", e.what());
        sendJson(res, 500, {{"success", false}, {"status", false}, {"message", "The server could not save this."}});
    }
}

}  // namespace

RouteHandler signedInRoute(Shop* shop,
                           std::function<void(Json* account, const httplib::Request&, httplib::Response&)> handler)
{
    return [shop, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        // Declared first, so it ends last: the lock covers the account pointer's use, and the
        // final status is known when the Work decides.
        Shop::Work work(*shop, &res);
        if (Json* a = signedIn(*shop, req, res))
            guarded(res, [&] { handler(a, req, res); });
    };
}

RouteHandler preparedRoute(Shop* shop,
                           std::function<void(Json* account, const httplib::Request&, httplib::Response&)> handler)
{
    // Stores a run of the handler with an empty request, once per kind of shop and using its first
    // account; the answer is thrown away. The handler is copied here because the return below
    // moves it.
    shop->preparations.push_back([shop, handler] {
        std::set<std::string> kinds;
        for (Json& account : shop->data["accounts"]) {
            if (!account.is_object() || !kinds.insert(Shop::kindOf(account)).second)
                continue;
            const httplib::Request req;
            httplib::Response res;
            Shop::Work work(*shop, &res);
            guarded(res, [&] { handler(&account, req, res); });
        }
    });
    return signedInRoute(shop, std::move(handler));
}

// Runs what preparedRoute has collected, so the routes have to be registered first.
void Shop::prepare()
{
    for (const auto& p : preparations)
        p();
}

RouteHandler
bodyRoute(Shop* shop,
          std::function<void(Json* account, Json& body, const httplib::Request&, httplib::Response&)> handler)
{
    return [shop, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        Shop::Work work(*shop, &res);
        // The sign-in comes before the body, so an unknown caller gets 401 even if the body is
        // broken.
        Json* a = signedIn(*shop, req, res);
        if (!a)
            return;
        if (auto body = jsonBody(req, res))
            guarded(res, [&] { handler(a, *body, req, res); });
    };
}

// Like bookedOnce, but the id comes from "offline_id" in the body. The answer is booked inside the
// same Work as the handler's writes, so neither is saved without the other.
RouteHandler
bookOnceRoute(Shop* shop, const std::string& kind,
              std::function<void(Json* account, Json& body, const httplib::Request&, httplib::Response&)> handler)
{
    return [shop, kind, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        Shop::Work work(*shop, &res);
        Json* a = signedIn(*shop, req, res);
        if (!a)
            return;
        auto body = jsonBody(req, res);
        if (!body)
            return;
        const std::string clientId = text(get(*body, "offline_id"));
        const std::string email = text(get(*a, "email"));
        guarded(res, [&] {
            if (!clientId.empty()) {
                if (auto first = shop->books.claim(email, kind, clientId)) {
                    res.status = first->first;
                    res.set_content(first->second, "application/json");
                    return;
                }
            }
            handler(a, *body, req, res);
            if (!clientId.empty() && res.status >= 200 && res.status <= 299)
                shop->books.book(email, kind, clientId, res.status, res.body);
        });
    };
}

long long epochSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Gives a factor of at most 1 that fits span minutes into today. From 9:30 on, the oldest entry
// lands no earlier than 8:30: at 12:30 there are 240 minutes, so a span of 480 gives 0.5. Earlier
// in the day it lands no earlier than a minute past midnight, and at midnight itself the factor is
// 0.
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

std::string bookingDay() { return isoNow().substr(0, 10); }

// Checks the shape of the first ten characters only, digits and dashes, not whether the date
// exists; a month 13 passes. Anything else gives an empty string.
std::string dayOfStamp(const std::string& stamp)
{
    if (stamp.size() < 10 || stamp[4] != '-' || stamp[7] != '-')
        return std::string();
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!std::isdigit(static_cast<unsigned char>(stamp[size_t(i)])))
            return std::string();
    return stamp.substr(0, 10);
}

// Local time without a zone. The fixed width lets callers sort stamps as text and cut the date off
// as the first ten characters.
std::string isoNow(long long minutesAgo)
{
    const std::time_t t = std::time_t(epochSeconds() - minutesAgo * 60);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    return buf;
}

// With clock, T14:05 becomes "02:05 PM" and hour 0 becomes 12 AM; without it the result is the
// date and HH:MM. Text of another shape comes back unchanged.
std::string displayStamp(const std::string& iso, bool clock)
{
    const bool stored = iso.size() >= 16 && iso[4] == '-' && iso[7] == '-' && iso[10] == 'T' && iso[13] == ':';
    if (!stored)
        return iso;
    if (!clock)
        return iso.substr(0, 10) + ' ' + iso.substr(11, 5);
    const int hour = std::atoi(iso.substr(11, 2).c_str());
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%s %s", hour % 12 == 0 ? 12 : hour % 12, iso.substr(14, 2).c_str(),
                  hour < 12 ? "AM" : "PM");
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
            // The whole string must be a number, so "12kg" gives the fallback. stod throws on text
            // with no number or one out of range, which ends there too.
            if (used == s.size() && std::isfinite(d))
                return d;
        } catch (...) {
        }
    }
    return fallback;
}

// Null becomes empty and other non-strings their JSON text, so the number 7 and the string "7"
// compare equal.
std::string text(const Json& v)
{
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_null())
        return "";
    return v.dump();
}

// Halves go away from zero, but on the binary value: 1.005 is stored slightly lower and gives 1.
double round2(double v) { return std::round(v * 100.0) / 100.0; }

std::string lowerText(std::string t)
{
    // tolower needs a value in the unsigned char range; a negative char would be undefined
    // behaviour.
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return t;
}

std::string trimmedText(const Json& v)
{
    const std::string t = text(v);
    const auto b = t.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return "";
    return t.substr(b, t.find_last_not_of(" \t\r\n") - b + 1);
}

// Unlike num, tells a missing or malformed number from a real 0 by returning nullopt.
std::optional<double> numberOf(const Json& v)
{
    if (v.is_number())
        return v.get<double>();
    if (!v.is_string() || v.get<std::string>().empty())
        return std::nullopt;
    const std::string t = v.get<std::string>();
    char* end = nullptr;
    const double d = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size() || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// Returns a reference into obj, so obj must outlive it. A missing key and a stored null look the
// same, and anything but an object gives null.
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
    // Ids are compared as text, so a number matches the same digits in a string.
    for (Json& e : list)
        if (e.is_object() && text(e.value("id", Json())) == text(id))
            return &e;
    return nullptr;
}

Json* findBy(Json& list, const char* key, const std::string& value)
{
    // An empty value finds nothing; otherwise it would match entries that lack the key.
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
        // Even this read opens a Work, since shop.data may only be read under the lock.
        Shop::Work work(shop, &res);
        sendJson(res, 200, {{"status", true}, {"shop", shop.data.value("name", "")}});
    });
    // The demo's fault switch: POST /admin/fail-write {"after": N} makes the
    // N-th write to the books from now fail, as a full disk would; the request
    // it falls in is answered 500 and leaves nothing behind.
    server.Post("/admin/fail-write", [&shop](const httplib::Request& req, httplib::Response& res) {
        Shop::Work work(shop, &res);
        auto body = jsonBody(req, res);
        if (!body)
            return;
        const int after = int(num(get(*body, "after")));
        // Zero, a negative number or a missing "after" is passed on as -1, while the answer shows
        // the number as read.
        shop.books.failWriteAfter(after > 0 ? after : -1);
        sendJson(res, 200, {{"success", true}, {"after", after}});
    });
}
