// The table board's view with 300 cards (250 dine-in tables in four series,
// 50 special orders): first paint, a poll's repaint, a scroll step and the
// 1 s badge tick (goal: each within one frame, 16 ms), and the memory the
// shown board takes.
//   Run: ninja -C build bench_table_board_view && QT_QPA_PLATFORM=offscreen taskset -c 2-7 build/bench/bench_table_board_view
#include "look/face_cache.h"
#include "table_board_data.h"

#include "core/deployment.h"
#include "core/prefs_store.h"
#include "platform/app_paths.h"
#include "platform/clock.h"
#include "platform/process_heap.h"
#include "restaurant/tables/board_canvas.h"
#include "restaurant/tables/model/prepared_live_tables.h"
#include "restaurant/tables/model/res_table_management_state.h"
#include "restaurant/tables/res_table_management_screen.h"
#include "server/session_keys.h"

#include <httplib.h>
#include <loopback_server.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace {
// Leaves out the variant and note fields, so these lines are smaller than the ones the poll bench
// sends. Quantities run 1 + (l + bump) % 3, so raising bump by one changes the quantity of every
// line, while raising it by three gives the same cart again.
Json viewLines(int n, int bump) { return boardbench::cartLines(n, bump, false); }

// Builds the data part of a live-tables reply. Two replies with different bumps have the same ids
// and names and differ in the quantities and totals of the occupied tables and the special orders;
// a free table's row does not depend on bump. The same bump gives an equal reply, which the
// unchanged poll relies on.
Json viewReply(int bump)
{
    // Neighbouring ids fall into different series: t = 0 is T1, t = 5 is B2 and t = 249 is B63, so
    // a series is scattered through the reply rather than arriving in one run.
    static const char* series[] = {"T", "B", "Table ", "G-"};
    Json dine = Json::array();
    for (int t = 0; t < 250; ++t) {
        // Every third table, starting with t = 0, is free: 84 free and 166 occupied. A free one
        // has an empty cart, a zero total and no created_at.
        const bool busy = t % 3 != 0;
        Json r{{"id", t},
               {"name", std::string(series[t % 4]) + std::to_string(t / 4 + 1)},
               {"floor_name", t < 120 ? "Main Floor" : "Terrace"},
               {"status", busy ? "occupied" : "available"},
               {"cart", busy ? viewLines(8, bump + t) : Json::array()},
               {"total", busy ? 1920.0 + bump : 0.0},
               {"customer_name", busy ? "Asha" : ""}};
        // The minute runs from 10 to 54, so it has two digits without padding.
        if (busy)
            r["created_at"] = "6:" + std::to_string(10 + t % 45) + " PM";
        dine.push_back(r);
    }
    // A special order wraps its lines in an object under items, where a dine-in cart is the bare
    // array, so the reply carries both shapes.
    Json special = Json::array();
    for (int o = 0; o < 50; ++o)
        special.push_back({{"id", 1000 + o},
                           {"name", "Delivery #" + std::to_string(o)},
                           {"floor_name", o % 2 ? "Delivery" : "App Order"},
                           {"status", "occupied"},
                           {"delivery_address", "221 Residency Road, Ashok Nagar, Bengaluru, Karnataka 560025"},
                           {"customer", {{"name", "Kavya"}, {"mobile", "9886001122"}}},
                           {"cart", Json{{"items", viewLines(6, bump + o)}}},
                           {"total", 1440.0 + bump}});
    return Json{{"dine_in", dine}, {"special", special}, {"tax", {{"cgst", 2.5}, {"sgst", 2.5}}}};
}

// The callee sorts a copy, so the samples keep their order. With 30 samples it returns the
// sixteenth smallest, not the mean of the middle two.
double viewMedian(const std::vector<double>& v) { return boardbench::median(v); }

// The second field of statm is the resident size in pages, taken here as 4 KB each: 25000 pages
// give 100000 KB. Returns 0 if the file can't be opened or split.
long viewRssKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * 4 : 0;
}

double viewMs(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }
}  // namespace

int main(int argc, char** argv)
{
    processheap::keepLargeBuffers();
    QApplication app(argc, argv);
    look::limitPaintThreads();  // as the application does
    QTemporaryDir dir;
    boardbench::setUpApp(dir);
    Deployment::overrideGeocodeUrl(QStringLiteral("http://127.0.0.1:9"));
    // Fixes the time at 19:00 today, so the created_at values of 6:10 to 6:54 PM lie 50 to 6
    // minutes back whatever the hour of the run.
    Clock::set(QDateTime(QDate::currentDate(), QTime(19, 0)));

    // Serialised once and captured by reference in the handler, so it must outlive the serving
    // thread, which is joined at the end of main.
    const std::string body = json::dump(Json{{"status", true}, {"data", viewReply(0)}});
    httplib::Server server;
    prepareLoopbackServer(server);
    server.Get("/api/res/live-tables",
               [&body](const httplib::Request&, httplib::Response& res) { res.set_content(body, "application/json"); });
    server.Get("/api/res/pos-data", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"status":true,"data":{"business":{"name":"Demo"},"customers":[]}})", "application/json");
    });
    // Binding comes before the thread starts because the port is needed here for the base URL;
    // listen_after_bind then blocks in its own thread.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::yield();
    Deployment::overrideApiBaseUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(port));

    // Read after the server and its body exist, so the difference printed at the end leaves them
    // out.
    const long rss0 = viewRssKb();
    auto* screen = new ResTableManagementScreen(nullptr);
    screen->resize(1280, 800);
    screen->show();
    QElapsedTimer warm;
    warm.start();
    // Gives up after 5 s, so a load that never finishes can't hang the run.
    while (screen->state()._isLoading && warm.elapsed() < 5000)
        app.processEvents(QEventLoop::AllEvents, 20);
    app.processEvents();
    // The polls stop so every figure is one step alone.
    screen->state().dispose();
    // The state stays in use after dispose: the loops below hand it replies directly instead of
    // waiting for polls.
    screen->state().mounted = true;
    screen->grab();
    const long rssShown = viewRssKb();
    BoardCanvas* canvas = screen->canvas();
    // Found by object name, so a rename in the screen must be repeated here; findChild returns
    // null when nothing matches.
    auto* scroll = screen->findChild<QScrollArea*>(QStringLiteral("boardScroll"));

    std::vector<double> first, poll, step, tick, idleTick, paintOnly, canvasOnly, bgOnly, layoutOnly;
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer t;
        t.start();
        canvas->rebuild();
        layoutOnly.push_back(viewMs(t));
    }
    auto* viewport = scroll->viewport();
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer t;
        t.start();
        // grab renders synchronously into a pixmap, so the time covers the painting itself with no
        // wait for the event loop.
        screen->grab();
        paintOnly.push_back(viewMs(t));
        t.restart();
        viewport->grab();
        canvasOnly.push_back(viewMs(t));
        t.restart();
        scroll->parentWidget()->grab(QRect(0, 0, 10, 10));
        bgOnly.push_back(viewMs(t));
    }
    for (int i = 0; i < 30; ++i) {
        // First paint: the reply laid out as a full load and the window painted.
        PreparedLiveTables r = PreparedLiveTables::of(viewReply(i % 2));  // on a worker in the app
        QElapsedTimer t;
        t.start();
        screen->state().applyReply(std::move(r), ResTableManagementScreenState::Run::Full);
        screen->grab();
        first.push_back(viewMs(t));
        // Waits outside the timed part, so a pending preference write doesn't run into the next
        // sample.
        boardbench::settle();
    }
    std::vector<double> pollCpu, pollSameCpu, modelCpu, pollAtOnce, pollAtOnceCpu;
    for (int i = 0; i < 60; ++i) {
        // Every other pair: the preference file written inside the poll, as it was
        // before the caches' write moved after the frame (interleaved: the machine is shared).
        const bool atOnce = i % 4 >= 2;
        // i % 2 picks the reply and i % 4 the way of writing, so passes 0 and 1 defer the write, 2
        // and 3 flush it, and each way gets both replies and 30 samples. Bumps 2 and 3 also differ
        // from the 1 that the full loads ended on.
        PreparedLiveTables r = PreparedLiveTables::of(viewReply(i % 2 + 2));  // on a worker in the app
        QElapsedTimer t;
        t.start();
        const double cpu0 = boardbench::threadCpuMs();
        screen->state().applyReply(std::move(r), ResTableManagementScreenState::Run::Poll);
        if (atOnce)
            PrefsStore::instance().flush();
        screen->grab();
        (atOnce ? pollAtOnce : poll).push_back(viewMs(t));
        (atOnce ? pollAtOnceCpu : pollCpu).push_back(boardbench::threadCpuMs() - cpu0);
        boardbench::settle();
    }
    PrefsStore::instance().flush();
    std::vector<double> pollSame;
    for (int i = 0; i < 30; ++i) {
        // The loop above ended on bump 3 (i = 59), so even the first pass here brings nothing new.
        PreparedLiveTables r = PreparedLiveTables::of(viewReply(3));  // on a worker in the app
        QElapsedTimer t;
        t.start();
        const double cpu0 = boardbench::threadCpuMs();
        screen->state().applyReply(std::move(r), ResTableManagementScreenState::Run::Poll);
        screen->grab();
        pollSame.push_back(viewMs(t));
        pollSameCpu.push_back(boardbench::threadCpuMs() - cpu0);
        boardbench::settle();
    }
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer t;
        t.start();
        // The 30 steps ask for 3600 px in all. setValue stops at the maximum, so on a shorter
        // board the last steps would paint without moving.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->value() + 120);
        screen->grab();
        step.push_back(viewMs(t));
    }
    for (int i = 0; i < 30; ++i) {
        Clock::set(Clock::now().addSecs(60));  // every minute badge changes
        QElapsedTimer t;
        t.start();
        canvas->tick();
        screen->grab();
        tick.push_back(viewMs(t));
    }
    for (int i = 0; i < 30; ++i) {
        // The passes add 30.015 s in all, under a minute.
        Clock::set(Clock::now().addMSecs(1000 + (i % 2)));
        QElapsedTimer t;
        t.start();
        canvas->tick();
        // Delivers only the repaints the tick asked for; a grab would paint the whole window even
        // when nothing had changed.
        app.processEvents();
        idleTick.push_back(viewMs(t));
    }
    // The model's share: the same replies applied to a board state with no view.
    std::vector<double> modelOnly;
    {
        // A second state beside the screen's own, with no canvas attached, so the figure holds no
        // layout or painting. Bumps 0 and 1 alternate, so successive replies differ.
        ResTableManagementScreenState bare;
        bare.mounted = true;
        for (int i = 0; i < 30; ++i) {
            PreparedLiveTables r = PreparedLiveTables::of(viewReply(i % 2));  // on a worker in the app
            QElapsedTimer t;
            t.start();
            const double cpu0 = boardbench::threadCpuMs();
            bare.applyReply(std::move(r), ResTableManagementScreenState::Run::Poll);
            modelOnly.push_back(viewMs(t));
            modelCpu.push_back(boardbench::threadCpuMs() - cpu0);
            boardbench::settle();
        }
    }
    std::printf("board view, %d cards (250 dine-in in 4 series, 50 special), window 1280x800\n",
                int(canvas->cards().size()));
    std::printf("first paint (full load laid out + window painted): median %.2f ms\n", viewMedian(first));
    std::printf(
        "poll repaint, every card changed (applied + painted): median %.2f ms (interface thread's CPU %.2f ms)\n",
        viewMedian(poll), viewMedian(pollCpu));
    std::printf("  the same with the preference file written inside the poll: median %.2f ms (CPU %.2f ms)\n",
                viewMedian(pollAtOnce), viewMedian(pollAtOnceCpu));
    std::printf("poll repaint, reply as before (the usual poll):    median %.2f ms (CPU %.2f ms)\n",
                viewMedian(pollSame), viewMedian(pollSameCpu));
    std::printf("scroll step (120 px + painted):                    median %.2f ms\n", viewMedian(step));
    std::printf("1 s tick, every badge's minute changed + painted:   median %.2f ms\n", viewMedian(tick));
    std::printf("1 s tick, no minute changed:                        median %.3f ms\n", viewMedian(idleTick));
    std::printf("of which the model's apply (reconcile, caches, ticket store), no view: median %.2f ms (CPU %.2f ms)\n",
                viewMedian(modelOnly), viewMedian(modelCpu));
    std::printf("board laid out again from the state (no paint): median %.2f ms\n", viewMedian(layoutOnly));
    std::printf("paint alone: window %.2f ms, board viewport %.2f ms, 10x10 corner %.2f ms\n", viewMedian(paintOnly),
                viewMedian(canvasOnly), viewMedian(bgOnly));
    std::printf("memory: process RSS %ld KB before the board, %ld KB with it shown (+%ld KB)\n", rss0, rssShown,
                rssShown - rss0);
    // The screen goes first, while its server still answers. stop then makes listen_after_bind
    // return; without it join would wait forever, and leaving main with the thread unjoined would
    // terminate the process.
    delete screen;
    server.stop();
    serving.join();
    return 0;
}
