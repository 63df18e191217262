// Draining 1,000 queued retail sales against a local stand-in server (and
// 100 against one without TCP_NODELAY, as the stand-in was), and the retail
// day's figures over 5,000 sales.
//   Run: ninja -C build bench_retail_queue && build/bench/bench_retail_queue
#include "core/deployment.h"
#include "offline/database_helper.h"
#include "offline/offline_sync.h"
#include "platform/app_paths.h"
#include "platform/connectivity.h"
#include "retail/home/retail_day_stats.h"
#include "shop/signed_in_shop.h"

#include "loopback_server.h"
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <cstdio>

#include <httplib.h>
#include <thread>
#include <vector>

namespace {

// Reading does not stop the timer, so a figure for one phase alone needs a restart() before it, as
// the drain and each statistics run do.
double ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

// Builds the payload of queued sale `i`. Its three lines take neighbouring product ids that wrap
// at 200, so sale 199 holds products 199, 0 and 1.
Json saleOf(int i)
{
    Json cart = Json::array();
    // Quantities run 1, 2, 3 at 45.5 each, which is 6 x 45.5 = 273.0. The fixed total and paid
    // amounts below rely on that, so a change to the lines or the price has to change them too.
    for (int l = 0; l < 3; ++l)
        cart.push_back({{"product_id", (i + l) % 200},
                        {"name", "Product " + std::to_string((i + l) % 200)},
                        {"quantity", 1 + l},
                        {"price", 45.5},
                        {"unit_mode", "unit"}});
    // Every 40th sale names a customer and the others carry null: sale 40 gets customer 40 % 17 =
    // 6. Every third sale is paid by UPI.
    return Json{{"customer_id", i % 40 == 0 ? Json(i % 17) : Json(nullptr)},
                {"payment_method", i % 3 == 0 ? "upi" : "cash"},
                {"total_amount", 273.0},
                {"paid_amount", 273.0},
                {"discount", 0},
                {"cart", cart}};
}

// A server-side day of `n` sales as GET /pos/sales-history lists them.
Json dayOf(int n)
{
    Json sales = Json::array();
    for (int i = 0; i < n; ++i) {
        Json items = Json::array();
        for (int l = 0; l < 3; ++l) {
            // Sale 0 gets products 0, 13 and 26. The ids repeat every 50 sales (50 x 7 = 350), so
            // a long day holds 150 distinct products, not 350.
            const int pid = (i * 7 + l * 13) % 350;
            // Quantity and price are strings while the subtotal is a number, so the timed
            // statistics are fed both forms.
            items.push_back({{"product_id", pid},
                             {"product", {{"id", pid}, {"name", "Product " + std::to_string(pid)}}},
                             {"quantity", std::to_string(1 + l)},
                             {"price", "45.50"},
                             {"subtotal", (1 + l) * 45.5}});
        }
        // The stamp is 27 characters and its terminator, so 32 bytes hold it. Hours run from 03 to
        // 16 and start again every 14 sales, so the list is not in time order.
        char created[32];
        std::snprintf(created, sizeof created, "2025-03-01T%02d:%02d:00.000000Z", 3 + (i % 14), i % 60);
        // Every ninth sale is part paid and has no payment method: sale 45 totals 273 + 45 = 318,
        // pays 200 and belongs to customer 45.
        sales.push_back(
            {{"id", 100000 + i},
             {"invoice_number", "INV-" + std::to_string(i)},
             {"created_at", created},
             {"total_amount", std::to_string(273 + i % 50)},
             {"paid_amount", i % 9 == 0 ? "200" : std::to_string(273 + i % 50)},
             {"discount", i % 11 == 0 ? 10 : 0},
             {"payment_method", i % 9 == 0 ? Json(nullptr) : Json("cash")},
             {"customer", i % 5 == 0 ? Json{{"id", i % 60}, {"name", "Customer"}, {"village", "Kora"}} : Json(nullptr)},
             {"items", items}});
    }
    return sales;
}

}  // namespace

// Queues `rows` sales and drains them against a local server answering as
// the stand-in does; `nodelay` as the stand-in now sets it (without it, each
// reply's two writes wait on the client's delayed ACK).
bool drainOnce(int rows, bool nodelay)
{
    httplib::Server server;
    prepareLoopbackServer(server, nodelay);
    // Atomic because the handler runs on the server's threads while this thread reads the count.
    // It counts requests, not distinct sales.
    std::atomic<int> received{0};
    server.Post("/api/pos/sale", [&](const httplib::Request&, httplib::Response& res) {
        ++received;
        res.set_content(R"({"success":true,"message":"ok"})", "application/json");
    });
    // Bound here, before the thread starts, so that the port is already known for the base URL.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    // Waiting until the server runs keeps its start-up out of both timings.
    while (!server.is_running())
        std::this_thread::yield();
    Deployment::overrideApiBaseUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(port));

    QElapsedTimer t;
    t.start();
    // Each save is awaited before the next begins, so the time per row is that of one sale after
    // another, with building its payload and id included.
    for (int i = 0; i < rows; ++i)
        QCoro::waitFor(DatabaseHelper::saveSaleLocally(QUuid::createUuid().toString(QUuid::WithoutBraces), saleOf(i)));
    const double queueMs = ms(t);

    // Restarted before the session is made, so the drain's time includes setting the session up.
    t.restart();
    SignedInShop session;
    const int sent = QCoro::waitFor(session.drainer().drain());
    const double drainMs = ms(t);
    std::printf("queue %d sales: %.1f ms (%.3f ms a row)\n", rows, queueMs, queueMs / rows);
    std::printf("drain %d sales, TCP_NODELAY %s (%d sent, %d received): %.1f ms (%.3f ms a row)\n", rows,
                nodelay ? "on " : "off", sent, received.load(), drainMs, drainMs / rows);
    // stop() makes listen_after_bind() return, which join() then waits for. The thread uses
    // `server` by reference and has to end before this function does.
    server.stop();
    serving.join();
    // Only the drainer's own count decides success; the number of requests received is just
    // printed.
    return sent == rows;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    AppPaths::setSupportDirOverride(dir.path());
    Connectivity::install(std::make_shared<ManualConnectivity>());

    bool ok = drainOnce(1000, true);
    // The former stand-in: a shorter run, each row stalls about 40 ms.
    ok = drainOnce(100, false) && ok;

    QElapsedTimer t;
    constexpr int kSales = 5000;
    // Built once, outside the loop, so that the runs time the statistics and not the making of the
    // day.
    const Json sales = dayOf(kSales);
    const Json pending = Json::array({saleOf(1), saleOf(2)});
    const Json summary{{"total_sales_amount", 0}, {"cash_collection", "125000.50"}};
    std::vector<double> runs;
    int products = 0;
    for (int r = 0; r < 15; ++r) {
        t.restart();
        const auto s = RetailDayStats::from(sales, pending, summary);
        runs.push_back(ms(t));
        products = s.productCount;
    }
    // With 15 runs, the element at index 7 is the true median.
    std::sort(runs.begin(), runs.end());
    std::printf("day statistics over %d sales (%d products): min %.2f median %.2f max %.2f ms over %zu runs\n", kSales,
                products, runs.front(), runs[runs.size() / 2], runs.back(), runs.size());

    DatabaseHelper::resetForTest();
    // The exit status reflects the two drains alone; the statistics are printed but not checked.
    return ok ? 0 : 1;
}
