// The stand-in back office at shop scale, driven over HTTP on 127.0.0.1:
//  - the first restaurant and retail histories after the start, then the
//    retail sales history of a day of 5,000 bills with 50,000 products;
//  - /pos/data with 50,000 products (and 10,000 customers);
//  - one /pos/sale with 50,000 products and 10,000 customers;
//  - uploads of 8,000 and 16,000 restaurant sales to a fresh stand-in, in one
//    request and in the application's batches of 10, and 8,000 more once
//    15,000 are booked.
// Figures are medians of the timed runs, from the request to the whole reply
// (the client keeps its connection, as the application's does).
//   Run: ninja -C build quillfern-backoffice bench_backoffice_books &&
//        taskset -c 2-7 build/bench/bench_backoffice_books [--backoffice PATH] [--runs N]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// A pack product with numbers for its price and plenty of stock.
bool sellable(const Json& p)
{
    // The checks run left to right and stop at the first that fails, so get<double>() is reached
    // only for a number; on a string it would throw. A product without allow_loose_sale passes,
    // one where it equals 1 does not. Callers rely on this to read selling_price as a number
    // without checking again.
    return p.is_object() && p.contains("selling_price") && p["selling_price"].is_number() &&
        p.contains("stock_quantity") && p["stock_quantity"].is_number() && p["stock_quantity"].get<double>() >= 50 &&
        !(p.contains("allow_loose_sale") && p["allow_loose_sale"] == Json(1));
}

// Goes through nanoseconds to keep the fractions, since elapsed() would give whole milliseconds.
double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// Takes its own copy, so sorting leaves the caller's figures in the order they were measured.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // An even count averages the two middle values: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives (2 +
    // 3) / 2 = 2.5. An empty list gives 0 rather than an index out of range.
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One back office process, tied to the object's life: the constructor starts it and waits until
// its port accepts a connection, the destructor kills it. Clients from client() only hold the port
// number, so they are of use only while the object lives.
class Standin {
public:
    Standin(const QString& exe, const QStringList& args)
    {
        {
            // With no port given to listen(), the system picks a free one. The inner block closes
            // the listener before the process starts, otherwise the process could not bind the
            // same port.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost);
            _port = probe.serverPort();
        }
        _process.setStandardErrorFile(QProcess::nullDevice());
        _process.start(exe, QStringList{QStringLiteral("--port"), QString::number(_port)} + args);
        // The pause after each failed try gives the process at least 1200 × 50 ms = 60 s, and up
        // to 180 s when each connection attempt also uses its full 100 ms. If the loop runs out,
        // _up stays false and the caller has to ask up().
        for (int i = 0; i < 1200; ++i) {  // a large shop takes a while to generate
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, _port);
            if (s.waitForConnected(100)) {
                _up = true;
                break;
            }
            QThread::msleep(50);
        }
    }
    ~Standin()
    {
        // Waiting after the kill lets the process end before the QProcess member is destroyed, and
        // before the next run starts a process of its own.
        _process.kill();
        _process.waitForFinished();
    }
    bool up() const { return _up; }

    // The email decides which demo shop the client works for. If the sign-in fails the client is
    // still returned, only without a token, so the caller learns of it from the status of later
    // requests.
    httplib::Client client(const std::string& email)
    {
        httplib::Client c("127.0.0.1", _port);
        // One upload request can carry 8,000 sales and the timed figure is the wait for its reply,
        // so the limits are set far above a normal request's; a timeout would end the run instead
        // of measuring it.
        c.set_read_timeout(600, 0);
        c.set_write_timeout(600, 0);
        c.set_keep_alive(true);  // as the application's client does, which also sends without delay
        c.set_tcp_nodelay(true);
        auto r = c.Post("/api/login", httplib::Params{{"email", email}, {"password", "demo1234"}});
        // The result is empty when no reply came at all, so it is tested before its status is
        // read.
        if (r && r->status == 200)
            c.set_bearer_token_auth(Json::parse(r->body)["data"]["token"].get<std::string>());
        return c;
    }

private:
    QProcess _process;
    quint16 _port = 0;
    // Set once by the constructor; it says that the port answered then, not that the process still
    // runs.
    bool _up = false;
};

Json resSale(long long i)
{
    // The total is fixed to match the cart: 2 × 260 + 4 × 55 = 740, paid in full. The table goes
    // round eight names, so i = 9 gives 9 % 8 + 1, which is T-2.
    return {{"offline_id", "OFF-" + std::to_string(1700000000000LL + i)},
            {"invoice_number", "INV-" + std::to_string(1700000000LL + i) + "-123"},
            {"order_taken_by", "Ravi"},
            {"billed_by", "Ravi"},
            {"cart",
             Json::array({{{"id", 101}, {"name", "Paneer Tikka"}, {"price", 260.0}, {"qty", 2}},
                          {{"id", 106}, {"name", "Butter Naan"}, {"price", 55.0}, {"qty", 4}}})},
            {"total_amount", 740.0},
            {"paid_amount", 740.0},
            {"discount", 0},
            {"payment_method", "cash"},
            {"table_name", "T-" + std::to_string(i % 8 + 1)},
            {"customer_id", nullptr},
            {"cgst", 0},
            {"sgst", 0},
            {"igst", 0}};
}

// Seconds to upload sales [from, from + n) in requests of `batch`.
double upload(httplib::Client& c, long long from, int n, int batch)
{
    // The request bodies are built in full before the timer starts, so the result holds no time
    // for making JSON.
    std::vector<std::string> bodies;
    for (int at = 0; at < n; at += batch) {
        Json sales = Json::array();
        // The min() cuts the last batch short: 25 sales in batches of 10 go out as 10, 10 and 5.
        for (int i = at; i < std::min(n, at + batch); ++i)
            sales.push_back(resSale(from + i));
        bodies.push_back(Json{{"sales", sales}}.dump());
    }
    QElapsedTimer t;
    t.start();
    // One request after the other on the same client; the next is sent only once the reply to the
    // one before is in.
    for (const std::string& b : bodies) {
        auto r = c.Post("/api/res/sync-sales", b, "application/json");
        if (!r || r->status != 200) {
            std::fprintf(stderr, "upload refused: %d\n", r ? r->status : -1);
            return -1;
        }
    }
    return ms(t) / 1000.0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString exe =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../tools/quillfern-backoffice"));
    int runs = 9;
    bool overHttp = false;  // customers and bills booked through the routes (a stand-in without the options)
    for (int i = 1; i < argc; ++i) {
        // An option that takes a value counts only if another argument follows, and ++i steps over
        // that value. Arguments that are not known are passed over silently.
        if (!std::strcmp(argv[i], "--backoffice") && i + 1 < argc)
            exe = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--seed-over-http"))
            overHttp = true;
    }
    // Checked here because Standin would otherwise spend a minute or more trying to connect to a
    // process that cannot start.
    if (!QFileInfo::exists(exe)) {
        std::fprintf(stderr, "no stand-in at %s\n", qPrintable(exe));
        return 1;
    }
    std::printf("stand-in: %s\n", qPrintable(exe));
    {
        // Started before the process, so the "ready" figure covers its start, the sign-in and,
        // with --seed-over-http, the booking of customers and bills.
        QElapsedTimer started;
        started.start();
        Standin big(exe,
                    overHttp ? QStringList{QStringLiteral("--catalogue"), QStringLiteral("50000")}
                             : QStringList{QStringLiteral("--catalogue"), QStringLiteral("50000"),
                                           QStringLiteral("--customers"), QStringLiteral("10000"),
                                           QStringLiteral("--history-bills"), QStringLiteral("5000")});
        if (!big.up()) {
            std::fprintf(stderr, "the stand-in did not start\n");
            return 1;
        }
        httplib::Client c = big.client("retail@demo.test");
        if (overHttp) {
            // The mobile numbers count up from 7000000000, so no two customers share one.
            for (int i = 0; i < 10000; ++i)
                c.Post("/api/pos/customer",
                       Json{{"name", "Customer " + std::to_string(i)}, {"mobile", std::to_string(7000000000LL + i)}}
                           .dump(),
                       "application/json");
            // Read once the customers are in, to choose products for the seeded bills; the packs
            // are copied out of the reply.
            const Json seed = Json::parse(c.Get("/api/pos/data")->body);
            std::vector<Json> packs;
            for (const Json& p : seed["products"])
                if (sellable(p))
                    packs.push_back(p);
            for (int i = 0; i < 5000; ++i) {
                // Stepping by a prime spreads the bills over the catalogue instead of taking
                // neighbours. With 50,000 packs, i = 1 takes index 7919 and i = 7 takes 55433 %
                // 50000 = 5433.
                const Json& p = packs[size_t(i * 7919) % packs.size()];
                Json body{
                    {"offline_id", "seed-" + std::to_string(i)},
                    {"cart",
                     Json::array(
                         {{{"id", p["id"]}, {"name", p["name"]}, {"price", p["selling_price"]}, {"quantity", 1}}})},
                    {"total_amount", p["selling_price"]},
                    {"discount", 0},
                    {"payment_type", "cash"},
                    {"payment_method", "cash"},
                    {"paid_amount", p["selling_price"]},
                    {"customer_id", nullptr}};
                c.Post("/api/pos/sale", body.dump(), "application/json");
            }
        }
        std::printf("ready with 50,000 products, 10,000 customers, 5,000 bills in %.1f s\n", ms(started) / 1000);
        // Runs f `runs` times and prints one row. f does the request and answers whether it
        // worked; whatever else it does, such as building a body, is part of the time.
        auto timed = [&](const char* what, const std::function<bool()>& f) {
            std::vector<double> t;
            for (int i = 0; i < runs; ++i) {
                QElapsedTimer e;
                e.start();
                // One failure gives up the whole row, so a median is printed only when every run
                // succeeded.
                if (!f()) {
                    std::printf("%-44s failed\n", what);
                    return;
                }
                t.push_back(ms(e));
            }
            std::printf("%-44s median %9.2f ms (min %.2f, max %.2f, %d runs)\n", what, median(t),
                        *std::min_element(t.begin(), t.end()), *std::max_element(t.begin(), t.end()), runs);
        };
        {
            // The first history of each shop after the start (the later ones are timed below).
            httplib::Client res = big.client("restaurant@demo.test");
            // The restaurant client has signed in by now and the retail one did so earlier, so
            // neither figure includes a sign-in.
            QElapsedTimer e;
            e.start();
            const auto first = res.Get("/api/res/sales-history");
            const double resMs = ms(e);
            e.restart();
            const auto retail = c.Get("/api/pos/sales-history");
            const double retailMs = ms(e);
            std::printf("first GET /res/sales-history after the start: %9.2f ms%s\n", resMs,
                        first && first->status == 200 ? "" : " (failed)");
            std::printf("first GET /pos/sales-history after the start: %9.2f ms%s\n", retailMs,
                        retail && retail->status == 200 ? "" : " (failed)");
        }
        size_t bytes = 0;
        std::string history;
        // The body is moved, not copied, to keep a copy of several megabytes out of the time. What
        // the last run left in `history` is parsed after the timing, for the count of bills.
        timed("GET /pos/sales-history (5,000+ bills)", [&] {
            auto r = c.Get("/api/pos/sales-history");
            if (r && r->status == 200)
                history = std::move(r->body);
            return r && r->status == 200;
        });
        std::printf("  (%zu bills, %.1f MB)\n", Json::parse(history)["sales"].size(), double(history.size()) / 1e6);
        Json pos;
        timed("GET /pos/data (50,000 products)", [&] {
            auto r = c.Get("/api/pos/data");
            if (r && r->status == 200)
                bytes = r->body.size();
            return r && r->status == 200;
        });
        std::printf("  (%.1f MB)\n", double(bytes) / 1e6);
        // The timed runs kept only the size, so the data is fetched once more, untimed, to pick
        // products and customers from.
        pos = Json::parse(c.Get("/api/pos/data")->body);
        std::vector<Json> stocked;
        for (const Json& p : pos["products"])
            if (sellable(p))
                stocked.push_back(p);
        // A reference into `pos`, which therefore has to stay unchanged while the sales run.
        const Json& customers = pos["customers"];
        int n = 0;
        timed("POST /pos/sale (one bill, 2 lines)", [&] {
            // Counting up gives each sale an offline_id of its own and moves on to other products
            // and another customer. With 50,000 packs and 10,000 customers, n = 1 takes packs 7919
            // and 4729 and customer 31.
            ++n;
            const Json& p = stocked[size_t(n * 7919) % stocked.size()];
            const Json& q = stocked[size_t(n * 104729) % stocked.size()];
            // Both lines have a quantity of 1, so the sum of the prices is the bill's total.
            const double total = p["selling_price"].get<double>() + q["selling_price"].get<double>();
            const Json& customer = customers[size_t(n * 31) % customers.size()];
            Json body{
                {"offline_id", "bench-sale-" + std::to_string(n)},
                {"cart",
                 Json::array({{{"id", p["id"]}, {"name", p["name"]}, {"price", p["selling_price"]}, {"quantity", 1}},
                              {{"id", q["id"]}, {"name", q["name"]}, {"price", q["selling_price"]}, {"quantity", 1}}})},
                {"total_amount", total},
                {"discount", 0},
                {"payment_type", "cash"},
                {"payment_method", "cash"},
                {"paid_amount", total},
                {"customer_id", customer["id"]}};
            auto r = c.Post("/api/pos/sale", body.dump(), "application/json");
            return r && r->status == 200;
        });
    }
    // At most three runs, as each needs a new process and thousands of sales, and at least one:
    // --runs 9 gives 3, --runs 2 gives 2.
    const int uploadRuns = std::max(1, std::min(runs, 3));
    // A batch of 8000 sends 8,000 sales in one request and 16,000 in two; a batch of 10 needs 800
    // and 1,600 requests.
    for (int batch : {8000, 10}) {
        for (int count : {8000, 16000}) {
            std::vector<double> t;
            for (int r = 0; r < uploadRuns; ++r) {
                // A new process for each run, so sales booked by one run cannot slow the next. Its
                // start and the sign-in lie outside the time that upload() returns.
                Standin fresh(exe, {});
                httplib::Client c = fresh.client("restaurant@demo.test");
                t.push_back(upload(c, 0, count, batch));
            }
            std::printf("upload of %5d restaurant sales, %4d a request, fresh stand-in: median %6.2f s (%d runs)\n",
                        count, batch, median(t), uploadRuns);
        }
    }
    {
        std::vector<double> t;
        for (int r = 0; r < uploadRuns; ++r) {
            Standin busy(exe, {});
            httplib::Client c = busy.client("restaurant@demo.test");
            // Only fills the books, in 15 requests; its time is not kept.
            upload(c, 0, 15000, 1000);
            // Starts at 100000, well past the 0 to 14999 just booked, so these sales carry new
            // offline ids and are not repeats.
            t.push_back(upload(c, 100000, 8000, 8000));
        }
        std::printf("upload of  8000 restaurant sales once 15,000 are booked:    median %6.2f s (%d runs)\n", median(t),
                    uploadRuns);
    }
    return 0;
}
