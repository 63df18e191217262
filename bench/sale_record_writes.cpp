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
//   BENCH_OFFLINE=1 (no network: each sale is queued in the retail queue's database),
//   BENCH_QUEUED=N (N sales queued before the first, a signed-in shop's drainer
//   counting them; the stand-in answers 503, so each sale is queued, and a
//   drain starts after each one, as when another request reaches the server:
//   the longest standstill and the processor time then count the drain's
//   refused attempt too; the process's peak resident memory at the end)
#include "core/deployment.h"
#include "core/prefs_store.h"
#include "offline/database_helper.h"
#include "offline/offline_sync.h"
#include "offline/outbox.h"
#include "platform/app_paths.h"
#include "platform/connectivity.h"
#include "server/session_keys.h"
#include "shop/signed_in_shop.h"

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
#include <sys/resource.h>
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
    const int queued = qEnvironmentVariableIntValue("BENCH_QUEUED");
    const bool down = qEnvironmentVariableIsSet("BENCH_QUEUED");
    server.Post("/api/pos/sale", [replyMs, down](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(replyMs));
        if (down) {
            res.status = 503;
            res.set_content(R"({"message":"down"})", "application/json");
            return;
        }
        res.set_content(R"({"success":true,"invoice":"RTL-1"})", "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::yield();
    Deployment::overrideApiBaseUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(port));

    for (int i = 0; i < queued; ++i) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QCoro::waitFor(DatabaseHelper::saveSaleLocally(id, saleOf(id, i)));
    }
    std::unique_ptr<SignedInShop> shop;
    if (down) {
        shop = std::make_unique<SignedInShop>();
    }

    std::vector<double> held, stood, answered, cpu;
    int booked = 0;
    StallMeter meter;
    for (int i = 0; i < sales; ++i) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        OutboxCommand command{OutboxCommand::Sale, id, saleOf(id, i)};
        meter.start();
        const double cpu0 = threadCpuMs();
        QElapsedTimer t;
        t.start();
        QCoro::Task<OutboxResult> task = Outbox::submit(std::move(command));
        held.push_back(msSince(t));
        const OutboxResult r = QCoro::waitFor(std::move(task));
        answered.push_back(msSince(t));
        if (shop)
            QCoro::waitFor(shop->drainer().drain());
        stood.push_back(std::max(meter.stop(), held.back()));
        cpu.push_back(threadCpuMs() - cpu0);
        booked += r.outcome == (offline || down ? OutboxResult::Queued : OutboxResult::Accepted) ? 1 : 0;
    }
    server.stop();
    serving.join();
    std::printf("%d cash sales, %d %s; preference file %.0f KB in %s; stand-in answers after %d ms\n", sales, booked,
                offline || down ? "queued" : "booked", double(json::dumpBytes(store.all()).size()) / 1024,
                qPrintable(base), replyMs);
    if (down) {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        std::printf("%d sales queued before, %d after; peak resident memory %.0f MiB\n", queued,
                    shop->drainer().pendingCount.value(), u.ru_maxrss / 1024.0);
    }
    print("call holds the interface thread before its first wait", held);
    print(down ? "longest event-loop standstill, call to answer and drain"
               : "longest event-loop standstill, call to answer",
          stood);
    print("call to answer", answered);
    print(down ? "interface thread's processor time, call to drain's end" : "interface thread's processor time", cpu);
    return booked == sales ? 0 : 1;
}
