// The retail home's day list at shop scale: time, processor time and memory
// to show 24 / 524 / 2,024 / 5,024 bills, a reload of the same day, and
// scrolling through the list. Each size runs in a fresh process.
//   Run: ninja -C build bench_retail_home && QT_QPA_PLATFORM=offscreen build/bench/bench_retail_home
#include "core/deployment.h"
#include "look/navigator.h"
#include "platform/app_paths.h"
#include "platform/connectivity.h"
#include "retail/home/dashboard_screen.h"
#include "look/retail_pull_refresh.h"
#include "retail/home/retail_sale_row.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include "loopback_server.h"

#include <httplib.h>
#include <thread>

namespace {

double rssMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * 4096 / 1e6 : 0;
}

double cpuMs() { return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC; }

Json dayOf(int n)
{
    Json sales = Json::array();
    for (int i = 0; i < n; ++i) {
        Json items = Json::array();
        for (int l = 0; l < 3; ++l)
            items.push_back({{"product_id", (i + l) % 300}, {"quantity", 1 + l}, {"subtotal", 45.5 * (1 + l)},
                             {"product", {{"id", (i + l) % 300}, {"name", "Product " + std::to_string((i + l) % 300)}}}});
        char created[32];
        std::snprintf(created, sizeof created, "2025-03-01T%02d:%02d:00.000000Z", 3 + (i % 14), i % 60);
        sales.push_back({{"id", 100000 + i},
                         {"invoice_number", "RTL-" + std::to_string(i)},
                         {"created_at", created},
                         {"total_amount", 273.0},
                         {"paid_amount", 273.0},
                         {"payment_method", i % 3 ? "cash" : "upi"},
                         {"customer", i % 4 == 0 ? Json{{"id", i % 90}, {"name", "Customer with a rather long name " + std::to_string(i)},
                                                        {"mobile", "98450"}, {"address", "Kora"}}
                                                 : Json(nullptr)},
                         {"items", items}});
    }
    return sales;
}

bool waitUntil(const std::function<bool()>& done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

int once(int argc, char** argv, int bills)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    AppPaths::setSupportDirOverride(dir.path());
    Connectivity::install(std::make_shared<ManualConnectivity>(QStringList{QStringLiteral("none")}));
    Navigator::setAnimationsEnabled(false);

    const std::string reply = json::dump(Json{{"success", true}, {"summary", Json::object()}, {"sales", dayOf(bills)}});
    httplib::Server server;
    prepareLoopbackServer(server);
    std::atomic<int> fetches{0};
    server.Get("/api/pos/sales-history", [&](const httplib::Request&, httplib::Response& res) {
        ++fetches;
        res.set_content(reply, "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::yield();
    Deployment::overrideApiBaseUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(port));

    Navigator nav;
    nav.resize(1280, 800);
    nav.show();
    QCoreApplication::processEvents();

    const double rss0 = rssMb();
    const double cpu0 = cpuMs();
    QElapsedTimer t;
    t.start();
    auto* home = new DashboardScreen(0);
    nav.replaceAll(home, QStringLiteral("retail_home"));
    waitUntil([&] { return fetches.load() >= 1 && !home->isLoading() && home->insights(); });
    // Settle what the load queues (the offline rows) and paint a frame.
    QCoreApplication::processEvents();
    nav.grab();
    const double showMs = t.nsecsElapsed() / 1e6;
    const double showCpu = cpuMs() - cpu0;
    const double rss = rssMb();

    // A reload of the same day (the pull to refresh).
    t.restart();
    const int before = fetches.load();
    home->_fetchDashboardData();
    waitUntil([&] { return fetches.load() > before && !home->isLoading() && home->insights(); });
    QCoreApplication::processEvents();
    nav.grab();
    const double reloadMs = t.nsecsElapsed() / 1e6;

    // Scrolling: 40 steps down the list, one frame each.
    std::vector<double> frames;
    // The day's view is the pull-to-refresh area itself, or holds it.
    auto* scroll = qobject_cast<RetailPullRefresh*>(home->body());
    if (!scroll)
        scroll = home->body()->findChild<RetailPullRefresh*>();
    if (scroll) {
        QScrollBar* bar = scroll->verticalScrollBar();
        for (int i = 1; i <= 40; ++i) {
            QElapsedTimer f;
            f.start();
            bar->setValue(bar->maximum() * i / 40);
            QCoreApplication::processEvents();
            nav.grab();
            frames.push_back(f.nsecsElapsed() / 1e6);
        }
    }
    std::sort(frames.begin(), frames.end());
    std::printf("%5d bills: shown in %7.1f ms (%7.1f ms processor), RSS %6.1f MB (+%5.1f), reload %7.1f ms, "
                "%d row widgets; scroll frame min %.2f median %.2f max %.2f ms\n",
                bills, showMs, showCpu, rss, rss - rss0, reloadMs, int(home->rows().size()),
                frames.empty() ? 0 : frames.front(), frames.empty() ? 0 : frames[frames.size() / 2],
                frames.empty() ? 0 : frames.back());
    std::fflush(stdout);
    server.stop();
    serving.join();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && QByteArray(argv[1]) == "--once")
        return once(argc, argv, QByteArray(argv[2]).toInt());
    QCoreApplication app(argc, argv);
    for (int bills : {24, 524, 2024, 5024}) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--once"), QString::number(bills)});
        p.waitForFinished(300000);
    }
    return 0;
}
