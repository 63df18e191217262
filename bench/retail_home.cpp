// The retail home's day list at shop scale: time, processor time and memory
// to show 24 / 524 / 2,024 / 5,024 bills, a reload of the same day, and
// scrolling through the list. Each size runs in a fresh process.
// The time to show is split in three: the home's shell until the request
// reaches the stand-in, the stand-in's share until the client holds the
// reply, and the client's share from the reply to the painted frame.
// A scroll step is the list's own frame: the step and the repaint of the
// part of the window that changed, without grabbing the whole window.
//   Run: ninja -C build bench_retail_home && QT_QPA_PLATFORM=offscreen build/bench/bench_retail_home
//   One size under callgrind (only the client's share is collected):
//   valgrind --tool=callgrind --instr-atstart=no build/bench/bench_retail_home --once 5024
//   (add --collect-all for the whole first opening, --collect-again for the second)
#include "bench_wait.h"
#include "core/deployment.h"
#include "look/font_file_cache.h"
#include "look/navigator.h"
#include "look/retail_pull_refresh.h"
#include "platform/app_paths.h"
#include "platform/connectivity.h"
#include "platform/process_heap.h"
#include "retail/home/dashboard_screen.h"
#include "retail/home/retail_sale_row.h"
#include "shop/signed_in_shop.h"

#include "loopback_server.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>

#include <httplib.h>
#include <thread>
#include <valgrind/callgrind.h>

namespace {

using Clock = std::chrono::steady_clock;
double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// When the client last held a reply of the day's sales (the request layer
// logs each reply as it arrives, before anything reads it).
Clock::time_point g_replyAt;
int g_replies = 0;
// What callgrind collects: the client's share of the first opening (default),
// all of the first opening ("--collect-all"), or the second opening ("--collect-again").
enum class Collect { ClientShare, All, Again } g_collect = Collect::ClientShare;
QtMessageHandler g_previous = nullptr;

void watchReplies(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.contains(QLatin1String("sales-history ->"))) {
        g_replyAt = Clock::now();
        if (++g_replies == 1 && g_collect == Collect::ClientShare)
            CALLGRIND_START_INSTRUMENTATION;
        return;
    }
    if (type != QtDebugMsg && type != QtInfoMsg && g_previous)
        g_previous(type, context, text);
}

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
            items.push_back(
                {{"product_id", (i + l) % 300},
                 {"quantity", 1 + l},
                 {"subtotal", 45.5 * (1 + l)},
                 {"product", {{"id", (i + l) % 300}, {"name", "Product " + std::to_string((i + l) % 300)}}}});
        char created[32];
        std::snprintf(created, sizeof created, "2025-03-01T%02d:%02d:00.000000Z", 3 + (i % 14), i % 60);
        sales.push_back({{"id", 100000 + i},
                         {"invoice_number", "RTL-" + std::to_string(i)},
                         {"created_at", created},
                         {"total_amount", 273.0},
                         {"paid_amount", 273.0},
                         {"payment_method", i % 3 ? "cash" : "upi"},
                         {"customer",
                          i % 4 == 0 ? Json{{"id", i % 90},
                                            {"name", "Customer with a rather long name " + std::to_string(i)},
                                            {"mobile", "98450"},
                                            {"address", "Kora"}}
                                     : Json(nullptr)},
                         {"items", items}});
    }
    return sales;
}

int once(int argc, char** argv, int bills)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    AppPaths::setSupportDirOverride(dir.path());
    // The decoded fonts are kept across runs, as an installed till keeps them.
    if (const QByteArray fonts = qgetenv("BENCH_FONT_CACHE"); !fonts.isEmpty())
        fontfilecache::setFolderForTest(QString::fromLocal8Bit(fonts));
    Connectivity::install(std::make_shared<ManualConnectivity>(QStringList{QStringLiteral("none")}));
    Navigator::setAnimationsEnabled(false);

    const std::string reply = json::dump(Json{{"success", true}, {"summary", Json::object()}, {"sales", dayOf(bills)}});
    httplib::Server server;
    prepareLoopbackServer(server);
    std::atomic<int> fetches{0};
    std::atomic<Clock::rep> requestAt{0};
    server.Get("/api/pos/sales-history", [&](const httplib::Request&, httplib::Response& res) {
        requestAt = Clock::now().time_since_epoch().count();
        ++fetches;
        res.set_content(reply, "application/json");
    });
    auto requestTime = [&] { return Clock::time_point(Clock::duration(requestAt.load())); };
    g_previous = qInstallMessageHandler(watchReplies);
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
    const Clock::time_point start = Clock::now();
    if (g_collect == Collect::All)
        CALLGRIND_START_INSTRUMENTATION;
    SignedInShop session;
    auto* home = new DashboardScreen(session, 0);
    nav.replaceAll(home, QStringLiteral("retail_home"));
    benchWaitUntil([&] { return g_replies >= 1 && !home->isLoading() && home->insights(); });
    // Settle what the load queues (the offline rows) and paint the window's frame.
    QCoreApplication::processEvents();
    nav.repaint();
    CALLGRIND_STOP_INSTRUMENTATION;
    const Clock::time_point shown = Clock::now();
    const double showCpu = cpuMs() - cpu0;
    const double rss = rssMb();
    const double shellMs = msBetween(start, requestTime());
    const double serverMs = msBetween(requestTime(), g_replyAt);
    const double clientMs = msBetween(g_replyAt, shown);

    // A reload of the same day (the pull to refresh): the same data, nothing to redo.
    const int before = g_replies;
    const Clock::time_point reloadStart = Clock::now();
    home->_fetchDashboardData();
    benchWaitUntil([&] { return g_replies > before && !home->isLoading() && home->insights(); });
    QCoreApplication::processEvents();
    nav.repaint();
    const Clock::time_point reloaded = Clock::now();
    const double reloadMs = msBetween(reloadStart, reloaded);
    const double reloadClientMs = msBetween(g_replyAt, reloaded);

    // Scrolling: 40 steps down the list, one frame each.
    std::vector<double> frames;
    // The day's view is the pull-to-refresh area itself, or holds it.
    auto* scroll = qobject_cast<RetailPullRefresh*>(home->body());
    if (!scroll)
        scroll = home->body()->findChild<RetailPullRefresh*>();
    std::vector<double> jumps;
    if (scroll) {
        QScrollBar* bar = scroll->verticalScrollBar();
        QWidget* window = nav.window();
        // A frame: the step, then the window's update request (the dirty part only).
        auto frame = [&](int value) {
            QElapsedTimer f;
            f.start();
            bar->setValue(value);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
            return f.nsecsElapsed() / 1e6;
        };
        // Wheel-sized steps (three lines of 20 px) down a stretch of the list.
        const int from = bar->maximum() / 2;
        for (int i = 0; i < 60; ++i)
            frames.push_back(frame(from + i * 60));
        // Jumps across the list (the scroll bar dragged): all rows in view are new.
        for (int i = 1; i <= 20; ++i)
            jumps.push_back(frame(bar->maximum() * i / 20));
    }
    // The home opened again in the same run (back from another screen): the
    // fonts and pictures the first opening loaded are warm.
    const int rowWidgets = int(home->rows().size());
    const int seen = g_replies;
    const Clock::time_point again = Clock::now();
    if (g_collect == Collect::Again)
        CALLGRIND_START_INSTRUMENTATION;
    auto* second = new DashboardScreen(session, 0);
    nav.replaceAll(second, QStringLiteral("retail_home"));
    benchWaitUntil([&] { return g_replies > seen && !second->isLoading() && second->insights(); });
    QCoreApplication::processEvents();
    nav.repaint();
    CALLGRIND_STOP_INSTRUMENTATION;
    const Clock::time_point shownAgain = Clock::now();
    const double againMs = msBetween(again, shownAgain);
    const double againServerMs = msBetween(requestTime(), g_replyAt);
    const double againClientMs = msBetween(g_replyAt, shownAgain);

    std::sort(frames.begin(), frames.end());
    std::sort(jumps.begin(), jumps.end());
    auto med = [](const std::vector<double>& v) { return v.empty() ? 0 : v[v.size() / 2]; };
    auto top = [](const std::vector<double>& v) { return v.empty() ? 0 : v.back(); };
    std::printf("%5d bills: shown in %7.1f ms (%7.1f ms processor) = shell %6.1f + stand-in %6.1f + client %6.1f ms; "
                "RSS %6.1f MB (+%5.1f); reload %6.1f ms (client %6.1f); %d row widgets; "
                "scroll step median %.2f max %.2f ms, jump median %.2f max %.2f ms; "
                "opened again %.1f ms (stand-in %.1f + client %.1f)\n",
                bills, msBetween(start, shown), showCpu, shellMs, serverMs, clientMs, rss, rss - rss0, reloadMs,
                reloadClientMs, rowWidgets, med(frames), top(frames), med(jumps), top(jumps), againMs, againServerMs,
                againClientMs);
    std::fflush(stdout);
    server.stop();
    serving.join();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    processheap::keepLargeBuffers();  // as the application starts
    if (argc >= 3 && QByteArray(argv[1]) == "--once") {
        if (argc >= 4)
            g_collect = QByteArray(argv[3]) == "--collect-all" ? Collect::All
                : QByteArray(argv[3]) == "--collect-again"     ? Collect::Again
                                                               : Collect::ClientShare;
        return once(argc, argv, QByteArray(argv[2]).toInt());
    }
    QCoreApplication app(argc, argv);
    QTemporaryDir fonts;
    qputenv("BENCH_FONT_CACHE", fonts.path().toLocal8Bit());
    for (int bills : {24, 524, 2024, 5024}) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--once"), QString::number(bills)});
        p.waitForFinished(300000);
    }
    return 0;
}
