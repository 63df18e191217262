// The interface thread's share of a sale's money records: cash sales sent
// through the outbox to a local stand-in, with the app folder (the retail
// queue's database, where each sale's record is written, and a preference
// file of other content) on a real disk (under BENCH_DIR, else the system's
// temporary folder).
// For each sale: the time the call holds the interface thread before it first
// waits, the longest the event loop stood still until the answer (a 1 ms
// timer), and the time until the answer.
//   Run: ninja -C build bench_sale_record_writes && build/bench/bench_sale_record_writes
//   BENCH_SALES (40), BENCH_PREFS_KB (200: other content in the store), BENCH_REPLY_MS (20),
//   BENCH_OFFLINE=1 (no network: each sale is queued in the retail queue's database)
#include "core/deployment.h"
#include "core/prefs_store.h"
#include "offline/outbox.h"
#include "platform/app_paths.h"
#include "platform/connectivity.h"
#include "server/session_keys.h"

#include "loopback_server.h"
#include "stall_meter.h"
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <httplib.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

double msSince(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

void print(const char* what, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::printf("%-58s min %7.2f  median %7.2f  p90 %7.2f  max %7.2f ms\n", what, v.front(), v[v.size() / 2],
                v[v.size() * 9 / 10], v.back());
}

Json saleOf(const QString& id, int i)
{
    Json cart = Json::array();
    for (int l = 0; l < 6; ++l)
        cart.push_back(Json{{"id", 100 + l + i}, {"quantity", 1 + l % 3}, {"price", 45.5 + l}, {"discount", 0}});
    return Json{{"offline_id", json::toStd(id)}, {"cart", cart},
                {"total_amount", 480.0},         {"discount", 0},
                {"paid_amount", 500.0},          {"payment_method", "cash"},
                {"customer_id", nullptr}};
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString base = qEnvironmentVariable("BENCH_DIR", QDir::tempPath());
    QTemporaryDir dir(QDir(base).filePath(QStringLiteral("sale_record_writes-XXXXXX")));
    AppPaths::setSupportDirOverride(dir.path());
    const bool offline = qEnvironmentVariableIntValue("BENCH_OFFLINE") != 0;
    Connectivity::install(
        std::make_shared<ManualConnectivity>(QStringList{offline ? QStringLiteral("none") : QStringLiteral("wifi")}));
    auto& store = PrefsStore::instance();
    store.open();
    SessionKeys::writeToken(QStringLiteral("tok"));
    const int prefsKb =
        qEnvironmentVariableIsSet("BENCH_PREFS_KB") ? qEnvironmentVariableIntValue("BENCH_PREFS_KB") : 200;
    store.setString(QStringLiteral("bench_other_content"), QString(prefsKb * 1024, QLatin1Char('x')));
    const int sales = qEnvironmentVariableIsSet("BENCH_SALES") ? qEnvironmentVariableIntValue("BENCH_SALES") : 40;
    const int replyMs =
        qEnvironmentVariableIsSet("BENCH_REPLY_MS") ? qEnvironmentVariableIntValue("BENCH_REPLY_MS") : 20;

    httplib::Server server;
    prepareLoopbackServer(server);
    server.Post("/api/pos/sale", [replyMs](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(replyMs));
        res.set_content(R"({"success":true,"invoice":"RTL-1"})", "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::yield();
    Deployment::overrideApiBaseUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(port));

    std::vector<double> held, stood, answered;
    int booked = 0;
    StallMeter meter;
    for (int i = 0; i < sales; ++i) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        OutboxCommand command{OutboxCommand::Sale, id, saleOf(id, i)};
        meter.start();
        QElapsedTimer t;
        t.start();
        QCoro::Task<OutboxResult> task = Outbox::submit(std::move(command));
        held.push_back(msSince(t));
        const OutboxResult r = QCoro::waitFor(std::move(task));
        answered.push_back(msSince(t));
        stood.push_back(std::max(meter.stop(), held.back()));
        booked += r.outcome == (offline ? OutboxResult::Queued : OutboxResult::Accepted) ? 1 : 0;
    }
    server.stop();
    serving.join();
    std::printf("%d cash sales, %d %s; preference file %.0f KB in %s; stand-in answers after %d ms\n", sales, booked,
                offline ? "queued" : "booked", double(json::dumpBytes(store.all()).size()) / 1024, qPrintable(base),
                replyMs);
    print("call holds the interface thread before its first wait", held);
    print("longest event-loop standstill, call to answer", stood);
    print("call to answer", answered);
    return booked == sales ? 0 : 1;
}
