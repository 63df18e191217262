// The cost of a restaurant sale's record with a day of sales queued offline:
// sales sent through the restaurant checkout's road (the outbox, its record
// kept until the ticket's write) to a local stand-in, with BENCH_QUEUED sales
// already waiting in the queue (0 and 8000 by default, one run each). For each
// sale: the time from the call until the request reached the stand-in (its
// record written first), the longest the event loop stood still until the
// answer (a 1 ms timer), and the time until the answer; then the same sales
// with no network: the time until each is queued and the longest standstill.
//   Run: ninja -C build bench_restaurant_sale_writes && build/bench/bench_restaurant_sale_writes
//   BENCH_SALES (40), BENCH_QUEUED ("0,8000"), BENCH_REPLY_MS (5)
#include "core/deployment.h"
#include "core/prefs_store.h"
#include "offline/outbox.h"
#include "offline/res_queue.h"
#include "platform/app_paths.h"
#include "platform/connectivity.h"
#include "restaurant/model/restaurant_checkout.h"
#include "server/session_keys.h"

#include "loopback_server.h"
#include "stall_meter.h"
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <httplib.h>
#include <thread>
#include <vector>

namespace {

void print(const char* what, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::printf("  %-52s median %7.2f  p90 %7.2f  max %7.2f ms\n", what, v[v.size() / 2], v[v.size() * 9 / 10],
                v.back());
}

Json benchSale(const QString& id, int i)
{
    Json cart = Json::array();
    for (int l = 0; l < 5; ++l)
        cart.push_back(Json{{"id", 100 + l}, {"name", "Paneer Tikka"}, {"price", 260.0 + l}, {"qty", 1 + l % 3}});
    return Json{{"offline_id", json::toStd(id)},
                {"invoice_number", "INV-1700000000-" + std::to_string(100 + i % 900)},
                {"order_taken_by", "Asha"},
                {"billed_by", "Asha"},
                {"cart", cart},
                {"total_amount", 1820.0},
                {"paid_amount", 1820.0},
                {"discount", 0.0},
                {"payment_method", "cash"},
                {"table_name", "T-" + std::to_string(i % 40)},
                {"customer_id", nullptr},
                {"cgst", 0.0},
                {"sgst", 0.0},
                {"igst", 0.0}};
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Connectivity::install(std::make_shared<ManualConnectivity>(QStringList{QStringLiteral("wifi")}));
    const int sales = qEnvironmentVariableIsSet("BENCH_SALES") ? qEnvironmentVariableIntValue("BENCH_SALES") : 40;
    const int replyMs =
        qEnvironmentVariableIsSet("BENCH_REPLY_MS") ? qEnvironmentVariableIntValue("BENCH_REPLY_MS") : 5;
    const QStringList queuedRuns =
        qEnvironmentVariable("BENCH_QUEUED", QStringLiteral("0,8000")).split(QLatin1Char(','));

    std::atomic<qint64> arrivedNs{0};
    QElapsedTimer clock;
    clock.start();
    httplib::Server server;
    prepareLoopbackServer(server);
    server.Post("/api/res/sales", [&](const httplib::Request&, httplib::Response& res) {
        arrivedNs = clock.nsecsElapsed();
        std::this_thread::sleep_for(std::chrono::milliseconds(replyMs));
        res.set_content(R"({"status":true,"invoice":"INV-1"})", "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::yield();
    Deployment::overrideApiBaseUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(port));

    int failures = 0;
    for (const QString& q : queuedRuns) {
        const int queued = q.toInt();
        QTemporaryDir dir(QDir(QDir::tempPath()).filePath(QStringLiteral("restaurant_sale_writes-XXXXXX")));
        AppPaths::setSupportDirOverride(dir.path());
        auto& store = PrefsStore::instance();
        store.open(PrefsStore::defaultPath());
        SessionKeys::writeToken(QStringLiteral("tok"));
        Json queue = Json::array();
        for (int i = 0; i < queued; ++i)
            queue.push_back(benchSale(QStringLiteral("OFF-Q%1").arg(i), i));
        // Queued as an older version kept them, then moved into the offline database once.
        if (queued)
            store.setString(QStringLiteral("offline_sales"), json::toQ(json::dump(queue)));
        store.flush();
        QElapsedTimer moving;
        moving.start();
        const int inQueue = ResQueue::count(ResQueue::Sales);
        if (queued)
            std::printf("%d queued sales moved out of the preference file in %.0f ms\n", inQueue,
                        moving.nsecsElapsed() / 1e6);

        std::vector<double> leaves, stood, answered;
        StallMeter meter;
        for (int i = 0; i < sales; ++i) {
            const QString id = RestaurantCheckout::newOfflineId(1700000000000 + i);
            arrivedNs = 0;
            meter.start();
            const qint64 from = clock.nsecsElapsed();
            QCoro::Task<OutboxResult> task = RestaurantCheckout::submitSale(benchSale(id, i), true, true);
            const OutboxResult r = QCoro::waitFor(std::move(task));
            answered.push_back((clock.nsecsElapsed() - from) / 1e6);
            leaves.push_back((arrivedNs.load() - from) / 1e6);
            stood.push_back(meter.stop());
            RestaurantCheckout::saleLanded(id);
            failures += r.outcome == OutboxResult::Accepted ? 0 : 1;
        }
        std::printf("%d queued sales, preference file %.0f KB; %d sales, stand-in answers after %d ms\n", queued,
                    double(json::dumpBytes(store.all()).size()) / 1024, sales, replyMs);
        print("call to request at the stand-in (record written)", leaves);
        print("longest event-loop standstill, call to answer", stood);
        print("call to answer", answered);

        // The same sales with no network: each is queued (its in-flight record, then its row).
        Connectivity::install(std::make_shared<ManualConnectivity>(QStringList{QStringLiteral("none")}));
        std::vector<double> queuedIn, queuedStood;
        for (int i = 0; i < sales; ++i) {
            const QString id = RestaurantCheckout::newOfflineId(1700000100000 + i);
            meter.start();
            const qint64 from = clock.nsecsElapsed();
            QCoro::Task<OutboxResult> task = RestaurantCheckout::submitSale(benchSale(id, i), true, true);
            const OutboxResult r = QCoro::waitFor(std::move(task));
            queuedIn.push_back((clock.nsecsElapsed() - from) / 1e6);
            queuedStood.push_back(meter.stop());
            RestaurantCheckout::saleLanded(id);
            failures += r.outcome == OutboxResult::Queued ? 0 : 1;
        }
        Connectivity::install(std::make_shared<ManualConnectivity>(QStringList{QStringLiteral("wifi")}));
        std::printf("  the same with no network: %d queued, %d in the queue now\n", sales,
                    ResQueue::count(ResQueue::Sales));
        print("call to queued (record and row written)", queuedIn);
        print("longest event-loop standstill, call to queued", queuedStood);
    }
    server.stop();
    serving.join();
    return failures == 0 ? 0 : 1;
}
