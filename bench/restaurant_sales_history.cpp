// The restaurant sales history with a day of 5,000 bills (several billers,
// split payments, dues, deposits, expenses) from a stand-in on 127.0.0.1:
//  - load and first painted frame: the client's share, from the reply's
//    arrival to the painted window, and the process's memory after it;
//  - a search keystroke: the filter, the day totals and the view refreshed,
//    laid out and painted (rows out of sight are filled in the pause after);
//  - the silent 5 s refresh of an unchanged day: the time after the reply
//    arrived, and the interface thread's CPU time for the whole request
//    (sending, reading the reply, comparing it with the day shown).
// Each figure is the median of its rounds.
//   Run: ninja -C build bench_restaurant_sales_history &&
//        QT_QPA_PLATFORM=offscreen taskset -c 2-7 build/bench/bench_restaurant_sales_history [bills]
#include "bench_wait.h"
#include "core/deployment.h"
#include "core/prefs_store.h"
#include "look/face_cache.h"
#include "platform/app_paths.h"
#include "platform/process_heap.h"
#include "restaurant/history/model/res_sales_history_state.h"
#include "restaurant/history/res_sales_history_screen.h"

#include "loopback_server.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <httplib.h>
#include <thread>

namespace {

using Steady = std::chrono::steady_clock;
double msBetween(Steady::time_point a, Steady::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

Steady::time_point g_replyAt;
int g_replies = 0;
QtMessageHandler g_previous = nullptr;

void watchReplies(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.contains(QLatin1String("res/sales-history ->"))) {
        g_replyAt = Steady::now();
        ++g_replies;
        return;
    }
    if (type != QtDebugMsg && type != QtInfoMsg && g_previous)
        g_previous(type, context, text);
}

// The CPU time the calling (interface) thread has used.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double rssMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * 4096 / 1e6 : 0;
}

// Waits as the event loop does (no spinning: the reply is read on a worker
// thread, which a spinning main thread would slow down).
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string dayOf(int bills)
{
    const char* billers[] = {"Ravi", "Meena", "Asha", "Karan"};
    const char* methods[] = {"cash", "UPI", "card", "split:cash=200|upi=150", "APP"};
    Json sales = Json::array();
    Json deposits = Json::array();
    for (int i = 1; i <= bills; ++i) {
        const double total = 150 + (i * 37) % 900;
        Json s{{"id", i},
               {"invoice_number", "INV-" + std::to_string(1772900000 + i) + "-" + std::to_string(100 + i % 900)},
               {"created_at", "2026-03-07 12:00:00"},
               {"table_name", i % 7 == 0 ? "Delivery #" + std::to_string(i) : "T-" + std::to_string(i % 30)},
               {"order_type", i % 7 == 0 ? "Delivery" : "Dine-In"},
               {"customer_name", i % 5 == 0 ? "Customer " + std::to_string(i) : "Walk-in"},
               {"customer_mobile", i % 5 == 0 ? std::to_string(9800000000LL + i) : ""},
               {"payment_method", methods[i % 5]},
               {"total_amount", total},
               {"paid_amount", i % 11 == 0 ? total - 100 : total},
               {"discount", 0},
               {"cgst", 5.5},
               {"sgst", 5.5},
               {"items",
                Json::array({{{"name", "Paneer Tikka"}, {"qty", 2}, {"price", 180}},
                             {{"name", "Butter Naan"}, {"qty", 3}, {"price", 40}}})},
               {"order_by", billers[(i + 1) % 4]},
               {"billed_by", billers[i % 4]},
               {"is_voided", i % 97 == 0}};
        if (i % 22 == 0)
            deposits.push_back(Json{{"ref_invoice", s["invoice_number"]},
                                    {"amount", 50},
                                    {"method", "UPI"},
                                    {"received_by", billers[i % 4]}});
        sales.push_back(std::move(s));
    }
    Json collections = Json::array();
    for (const char* b : billers)
        collections.push_back(Json{{"salesman_name", b}});
    return json::dump(
        Json{{"data",
              {{"sales", sales},
               {"aggregates",
                {{"has_passcode", true},
                 {"salesman_collections", collections},
                 {"deposits", deposits},
                 {"expenses",
                  Json::array({{{"amount", 300}, {"created_by_name", "Ravi"}},
                               {{"amount", 500}, {"transaction_type", "cash_in"}, {"created_by_name", "Ravi"}}})}}}}}});
}

}  // namespace

int main(int argc, char** argv)
{
    processheap::keepLargeBuffers();  // as the application starts
    QApplication app(argc, argv);
    look::limitPaintThreads();  // as the application does
    const int bills = argc > 1 ? QByteArray(argv[1]).toInt() : 5000;
    QTemporaryDir dir;
    AppPaths::setSupportDirOverride(dir.path());
    PrefsStore::instance().open(PrefsStore::defaultPath());

    const std::string reply = dayOf(bills);
    httplib::Server server;
    prepareLoopbackServer(server);
    server.Get("/api/res/sales-history",
               [&](const httplib::Request&, httplib::Response& res) { res.set_content(reply, "application/json"); });
    g_previous = qInstallMessageHandler(watchReplies);
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::yield();
    Deployment::overrideApiBaseUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(port));

    const double rss0 = rssMb();
    std::vector<double> loads, keys, refreshes, refreshCpu;
    std::vector<double> loadApplied, loadEvents, loadPaint, keyModel, keyPaint;
    double rss = 0;
    for (int round = 0; round < 7; ++round) {
        auto* screen = new ResSalesHistoryScreen(QStringLiteral("bench@shop.in"));
        screen->state().setAdminUnlocked(true);
        screen->resize(1280, 800);
        screen->show();
        const int seen = g_replies;
        benchWaitUntil([&] { return g_replies > seen && !screen->state()._isLoading; });
        const auto applied = Steady::now();
        QCoreApplication::processEvents();
        const auto events = Steady::now();
        screen->repaint();
        loads.push_back(msBetween(g_replyAt, Steady::now()));
        loadApplied.push_back(msBetween(g_replyAt, applied));
        loadEvents.push_back(msBetween(applied, events));
        loadPaint.push_back(msBetween(events, Steady::now()));
        rss = std::max(rss, rssMb());

        // Typing "45", "450", then clearing, a keystroke at a time.
        for (const char* text : {"4", "45", "450", "45", "4", "", "ravi", "r", ""}) {
            const auto t0 = Steady::now();
            screen->state().setSearchText(QString::fromLatin1(text));
            const auto t1 = Steady::now();
            QCoreApplication::processEvents();  // the relayout, as the event loop runs it before the frame
            screen->repaint();
            keys.push_back(msBetween(t0, Steady::now()));
            keyModel.push_back(msBetween(t0, t1));
            keyPaint.push_back(msBetween(t1, Steady::now()));
            benchWaitUntil([] { return false; }, 80);  // the pause between keystrokes: rows out of sight are filled
        }

        for (int i = 0; i < 5; ++i) {
            const int before = g_replies;
            const double cpu0 = threadCpuMs();
            bool done = false;
            [](ResSalesHistoryState* s, bool* done) -> QCoro::Task<> {
                co_await s->fetchHistory(true);
                *done = true;
            }(&screen->state(), &done);
            benchWaitUntil([&] { return done && g_replies > before; });
            refreshes.push_back(msBetween(g_replyAt, Steady::now()));
            refreshCpu.push_back(threadCpuMs() - cpu0);
        }
        delete screen;
        QCoreApplication::processEvents();
    }
    std::printf("%d bills: load and first frame %.1f ms after the reply (RSS %.1f MB, +%.1f); "
                "search keystroke with totals %.2f ms; silent refresh of an unchanged day %.2f ms (medians)\n",
                bills, median(loads), rss, rss - rss0, median(keys), median(refreshes));
    std::printf("  load: reply to day shown %.1f, pending events %.1f, paint %.1f; keystroke: filter, totals and "
                "views %.2f, layout and paint %.2f (medians, ms)\n",
                median(loadApplied), median(loadEvents), median(loadPaint), median(keyModel), median(keyPaint));
    std::printf("  silent refresh: the interface thread's CPU time from the request to the day checked, the "
                "reply's reading included, %.2f ms (median)\n",
                median(refreshCpu));
    std::fflush(stdout);
    server.stop();
    serving.join();
    return 0;
}
