#pragma once
// The sample shops of the stand-in back office. The books (sales, customers
// and their ledgers, payments, transfers, expenses, products and stock, live
// carts and holds, the client ids being booked and booked) live in SQLite
// tables; the rest of each shop (accounts, tables, settings) is one document
// saved beside them. Every request is one transaction.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

using Json = nlohmann::ordered_json;

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

// The book tables, one per list a shop keeps; every table holds both shops.
// A record is its JSON text plus the columns the routes look up by: `id`, a
// client key (`offline_id`; `reference_no` of expenses; `mobile` of customers),
// `customer_id`, `created_at` and the day it counts for (YYYY-MM-DD), each as text.
//
// How a route reads and writes the books (always inside a Shop::Work, which
// every route wrapper below opens):
//  - one record: byId / byRef, change the Row's doc, then update(); insert();
//    remove(). Cheap at any size: for the sale, payment and upload roads.
//  - a whole list: list() gives the list to change in place as a JSON array;
//    what changed is written back when the request succeeds. view() gives it
//    read-only. Both load every record: for small lists and manager screens.
//  - records(): the parsed records of a list or of one day of it, kept between
//    requests; rawArray(): the stored texts joined as a JSON array, also kept.
// A collection changed through list() cannot also be changed one record at a
// time in the same request (std::logic_error).
class Books {
public:
    static const std::vector<std::string>& collections();
    struct Row {
        long long seq = 0;  // the record's place in its list
        Json doc;
    };
    using Shared = std::shared_ptr<const Json>;

    // An in-memory database when `file` is empty.
    bool open(const std::string& file, std::string* error);
    bool isFile() const { return !_file.empty(); }

    std::optional<Row> byId(const std::string& shop, const std::string& coll, const Json& id);
    // By the client key; nothing for an empty key.
    std::optional<Row> byRef(const std::string& shop, const std::string& coll, const std::string& ref);
    // Records whose id (as text) is one of `ids`, by id text.
    std::unordered_map<std::string, Json> byIds(const std::string& shop, const std::string& coll,
                                                const std::set<std::string>& ids);
    // Summaries by id text, the first record of each id: products {id, name,
    // unit_type, unit_weight}, customers {id, name, mobile, address}.
    std::unordered_map<std::string, Shared> briefs(const std::string& shop, const std::string& coll,
                                                   const std::set<std::string>& ids);
    std::unordered_map<std::string, Shared> productBriefs(const std::string& shop, const std::set<std::string>& ids)
    {
        return briefs(shop, "products", ids);
    }
    // `day`: the day the record counts for; its created_at's date when empty.
    long long insert(const std::string& shop, const std::string& coll, const Json& doc, const std::string& day = {});
    void update(const std::string& shop, const std::string& coll, const Row& row);
    void remove(const std::string& shop, const std::string& coll, long long seq);

    Json& list(const std::string& shop, const std::string& coll);
    const Json& view(const std::string& shop, const std::string& coll);
    // The records in list order, shared with a cache of parsed records (kept
    // across requests, dropped as records change): for large lists read often.
    // A record that changes comes back as a new object.
    std::vector<Shared> records(const std::string& shop, const std::string& coll);
    // The same for the records of one day (YYYY-MM-DD), found by the day's index.
    std::vector<Shared> records(const std::string& shop, const std::string& coll, const std::string& day);
    // Appends the records' texts as a JSON array to `out`; with onPosOnly,
    // products not hidden from the POS. The texts are kept between requests.
    void rawArray(std::string& out, const std::string& shop, const std::string& coll, bool onPosOnly = false);
    // Replaces a whole list (at start, or a demo switch).
    void replaceAll(const std::string& shop, const std::string& coll, const Json& records);
    long long count(const std::string& shop, const std::string& coll);
    // Changes whenever a record of the list changes, for replies kept whole.
    long long generation(const std::string& shop, const std::string& coll);
    // Changes whenever a summary that briefs() gives may have changed.
    long long briefGeneration(const std::string& shop, const std::string& coll);

    // A client id of an account and kind: its first answer when it was booked;
    // otherwise it is recorded as being booked, in this request's transaction,
    // so that no other request can book it until this one ends; book() then
    // stores the answer (a request that fails leaves nothing behind).
    std::optional<std::pair<int, std::string>> claim(const std::string& account, const std::string& kind,
                                                     const std::string& clientId);
    // The first answer to a client id of an account and kind, and booking it.
    std::optional<std::pair<int, std::string>> firstAnswer(const std::string& account, const std::string& kind,
                                                           const std::string& clientId);
    void book(const std::string& account, const std::string& kind, const std::string& clientId, int status,
              const std::string& body);

    // The live tickets of a shop (their cart lines and what else they carry)
    // and its held carts, in tables of their own.
    struct LiveTicket {
        long long position = 0;            // the cart's place among the shop's carts
        std::optional<std::string> lines;  // JSON texts
        std::optional<std::string> meta;
    };
    std::map<std::string, LiveTicket> liveTickets(const std::string& shop);
    void putLiveTicket(const std::string& shop, const std::string& ticket, const LiveTicket& t);
    void dropLiveTicket(const std::string& shop, const std::string& ticket);
    std::vector<std::string> holds(const std::string& shop);
    void putHolds(const std::string& shop, const std::vector<std::string>& docs);

    std::optional<std::string> meta(const std::string& key);
    void setMeta(const std::string& key, const std::string& value);
    std::map<std::string, std::string> sessions();
    void setSession(const std::string& token, const std::string& email);
    void dropSession(const std::string& token);

    // Transactions (Shop::Work drives these).
    void begin();
    void commit();  // writes back changed lists first; throws on failure
    void rollback();
    bool inTransaction() const { return _inTransaction; }

    // The demo's fault switch: the n-th write from now fails, as a full disk would.
    void failWriteAfter(int n) { _failAfter = n; }

private:
    struct Loaded {
        Json list = Json::array();
        std::vector<long long> seqs;
        std::vector<std::string> texts;
        bool write = false;
    };
    // The stored texts of a list by seq, with whether each is on the POS.
    struct Texts {
        bool loaded = false;
        std::map<long long, std::pair<bool, std::string>> rows;
        std::set<long long> stale;
    };
    Loaded& load(const std::string& shop, const std::string& coll);
    void writeBack(const std::string& shop, const std::string& coll, Loaded& l);
    void checkNotListed(const std::string& shop, const std::string& coll);
    void countWrite();
    void bindRecord(class QSqlQuery& q, const std::string& shop, const std::string& coll, const Json& doc,
                    const std::string& text, const std::string& day);
    // Notes a summary that may change with this write (before it is made).
    void noteBrief(const std::string& shop, const std::string& coll, long long seq, const Json* doc);
    std::vector<Shared> cached(const std::string& shop, const std::string& coll, const std::vector<long long>& seqs,
                               const char* allSql, const std::string& day);
    class QSqlQuery& query(const char* sql);
    class QSqlDatabase connection();

    std::string _file, _uri, _name;
    std::map<std::string, Loaded> _loaded;  // this request's lists, by shop and collection
    using Cache = std::unordered_map<long long, Shared>;
    std::unordered_map<std::string, Cache> _cache, _briefs;  // by shop and collection, then seq
    std::unordered_map<std::string, Texts> _texts;           // by shop and collection
    std::unordered_map<std::string, long long> _generation, _briefGeneration;
    std::unordered_map<std::string, std::set<std::string>> _missing;  // ids briefs() did not find
    std::vector<std::pair<std::string, long long>> _touched;          // written in this transaction (seq -1: all)
    void forget(const std::string& shop, const std::string& coll, long long seq);
    void drop(const std::string& key, long long seq);
    bool _inTransaction = false;
    int _failAfter = -1;
};

struct Shop {
    std::recursive_mutex mutex;  // handlers run on several threads; every handler holds it (through a Work)
    Json data;  // accounts, "restaurant" and "retail" shops, without their book lists (live carts and holds
                // are kept here for the routes and saved in their own tables)
    Books books;
    Json sampleMenu;                                // the sample restaurant menu, for /admin/sample-menu
    std::map<std::string, std::string> sessions;    // bearer token -> account e-mail
    std::map<std::string, long long> kitchenSince;  // ticket -> when its lines first reached the kitchen
    long long nextId = 10000;

    // Reads the sample shop file into `data` (with its book lists, before store()).
    bool load(const std::string& path);
    // Opens the books (in memory when `file` is empty); `saved`: the file holds a shop.
    bool openBooks(const std::string& file, std::string* error, bool* saved);
    // A saved shop is taken up as it stood; otherwise `data`'s book lists move
    // into the tables. False with `error` when it fails.
    bool store(std::string* error);

    Json* account(const std::string& email);
    // The shop an account works in ("restaurant" or "retail").
    Json& shopOf(const Json& account);
    static std::string kindOf(const Json& account);
    // A copy of an account's shop with the named book lists in it, for reading.
    Json snapshot(const Json& account, std::initializer_list<const char*> lists);
    long long newId() { return nextId++; }
    // Work a route keeps between requests, done once before serving
    // (preparedRoute adds it); prepare() runs it.
    std::vector<std::function<void()>> preparations;
    void prepare();

    // One request on the shop: holds the lock and a transaction. On leaving,
    // it commits when the reply is a success (2xx) and rolls everything back
    // otherwise (an error reply, an exception), `data` included.
    class Work {
    public:
        explicit Work(Shop& shop, httplib::Response* res = nullptr);
        ~Work();
        Work(const Work&) = delete;
        Work& operator=(const Work&) = delete;
        // Commits now (for work outside a request); throws on failure.
        void commit();

    private:
        Shop& _shop;
        httplib::Response* _reply;
        std::unique_lock<std::recursive_mutex> _lock;
        int _exceptions;
        bool _done = false;
        bool _outer = false;
    };

private:
    // What is saved of the live tickets and held carts of one shop.
    struct SavedLive {
        std::map<std::string, Books::LiveTicket> tickets;
        std::string holds;
        long long lastPosition = 0;
        struct Pending {
            std::map<std::string, Books::LiveTicket> tickets;
            std::string holds;
            long long lastPosition = 0;
        };
        std::optional<Pending> pending;  // written, not yet committed
    };
    // The shop document as saved: without the live tickets and held carts.
    std::string stateText();
    void loadLive();
    void saveLive();
    void restoreLive();
    std::string _savedState;
    long long _savedId = 0;
    std::map<std::string, SavedLive> _savedLive;  // by shop
    friend class Work;
};

// Reply helpers shared by the route files.
void sendJson(httplib::Response& res, int status, const Json& body);
// A reply whose JSON text is already written (moved in, not copied).
void sendJsonText(httplib::Response& res, int status, std::string body);
// The request body as a JSON object, or nothing (a 422 reply is sent).
std::optional<Json> jsonBody(const httplib::Request& req, httplib::Response& res);
// The signed-in account of the request's bearer token; sends 401 when there is none.
Json* signedIn(Shop& shop, const httplib::Request& req, httplib::Response& res);
// A write that adds or flips something, run once per client id
// ("Idempotency-Key") of an account and kind: a repeat of a booked id gets the
// first answer and changes nothing. Without an id it simply runs.
void bookedOnce(Shop* s, const Json& account, const httplib::Request& req, httplib::Response& res, const char* kind,
                const std::function<void()>& write);

// A route handler that runs under the shop's lock for the request's signed-in
// account (401 otherwise); with bodyRoute, also for its JSON object body (422 otherwise).
using RouteHandler = std::function<void(const httplib::Request&, httplib::Response&)>;
RouteHandler signedInRoute(Shop* shop,
                           std::function<void(Json* account, const httplib::Request&, httplib::Response&)> handler);
// A signedInRoute whose handler also runs once in Shop::prepare(), for the
// first account of each shop, so that what it keeps between requests (a
// reply, its records) is ready before the first request comes.
RouteHandler preparedRoute(Shop* shop,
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
// A stored local time ("2026-12-17T01:15:50") as the server words it for the
// screens that show it as received: "2026-12-17 01:15" (`clock`: "01:15 AM",
// the board's form). Any other text is given back as it is.
std::string displayStamp(const std::string& iso, bool clock = false);
// Today as "YYYY-MM-DD": the day the history replies cover.
std::string bookingDay();
// The "YYYY-MM-DD" a text starts with, or empty.
std::string dayOfStamp(const std::string& stamp);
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
// Lower-case ASCII.
std::string lowerText(std::string t);
// A value's text without surrounding blanks.
std::string trimmedText(const Json& v);
// A number, or the whole of a numeric text; nothing for blank or other text.
std::optional<double> numberOf(const Json& v);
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
// Adds `count` generated customers to each shop (before serving; --customers N).
void addGeneratedCustomers(Shop& shop, int count);
// Adds a generated day of `count` bills to each shop, with customers to bill
// (before serving; --history-bills N).
void addHistoryBills(Shop& shop, int count);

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
// the sale screen's catalogue, to change as a whole (Books::list).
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
