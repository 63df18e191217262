// The table board with 300 tables and orders of 20 lines each: one poll's
// reconciliation and cache write (goal: well under a frame, 16 ms, on the
// interface thread; the reply's reading, on a worker in the app, is timed as
// a step of its own), and the board left idle for a while with a stand-in
// (a child process of its own) answering its 2 s poll (goal: under 1 % of a core).
// That idle figure is the board's view alone, without the home around it and
// without a display: bench/idle_cpu.sh board measures the running application
// on the board, as an operator sees it, and bench_idle_screens board the same
// application in process, with what it paints.
//   Run: ninja -C build bench_table_board && taskset -c 2-7 build/bench/bench_table_board [idle seconds, 60]
#include "table_board_data.h"

#include "core/deployment.h"
#include "core/prefs_store.h"
#include "platform/app_paths.h"
#include "platform/process_heap.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/peer_broadcast.h"
#include "restaurant/tables/model/prepared_live_tables.h"
#include "restaurant/tables/model/res_table_management_state.h"
#include "restaurant/tables/res_table_management_screen.h"
#include "server/session_keys.h"

#include <httplib.h>
#include <loopback_server.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
Json lines(int n, int bump) { return boardbench::cartLines(n, bump, true); }

// 250 dine-in tables and 50 special orders, every one with 20 lines; the
// carts of the first `changed` of each list differ with `bump`.
Json reply(int bump, int changed = 300)
{
    Json dine = Json::array();
    for (int t = 0; t < 250; ++t)
        dine.push_back({{"id", t},
                        {"name", "T-" + std::to_string(t)},
                        {"floor_name", t < 120 ? "Main Floor" : "Terrace"},
                        {"status", "occupied"},
                        {"cart", lines(20, (t < changed ? bump : 0) + t)},
                        {"total", 4800.0},
                        {"created_at", "7:05 PM"},
                        {"kot_sent_at", "7:15 PM"}});
    Json special = Json::array();
    for (int o = 0; o < 50; ++o)
        special.push_back({{"id", 1000 + o},
                           {"name", "Delivery #" + std::to_string(o)},
                           {"floor_name", o % 2 ? "Delivery" : "App Order"},
                           {"status", "occupied"},
                           {"cart", Json{{"items", lines(20, (o < changed ? bump : 0) + o)}, {"sub_total", 4800}}},
                           {"total", 4800.0}});
    return Json{{"dine_in", dine}, {"special", special}, {"tax", {{"cgst", 2.5}, {"sgst", 2.5}}}};
}

using boardbench::median;
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
// The stand-in answers the board's polls from a child process of its own, so
// the board's share of a core (read from outside or by getrusage) is its own.
int serveInChild(pid_t* child)
{
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const std::string body = json::dump(Json{{"status", true}, {"data", reply(0)}});
        httplib::Server server;
        prepareLoopbackServer(server);
        server.Get("/api/res/live-tables", [&body](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "application/json");
        });
        server.Get("/api/res/pos-data", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"status":true,"data":{"business":{"name":"Demo"},"customers":[]}})",
                            "application/json");
        });
        const int port = server.bind_to_any_port("127.0.0.1");
        if (write(fds[1], &port, sizeof port) != sizeof port)
            _exit(1);
        close(fds[1]);
        server.listen_after_bind();
        _exit(0);
    }
    close(fds[1]);
    int port = 0;
    if (read(fds[0], &port, sizeof port) != sizeof port)
        port = 0;
    close(fds[0]);
    *child = pid;
    return port;
}
}  // namespace

int main(int argc, char** argv)
{
    processheap::keepLargeBuffers();
    // Before any thread starts.
    pid_t serverPid = 0;
    const int port = serveInChild(&serverPid);
    if (port <= 0)
        return 1;
    QApplication app(argc, argv);
    const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 60;
    QTemporaryDir dir;
    boardbench::setUpApp(dir);

    // Reconciliation and cache write, as one poll's reply is applied.
    {
        MasterCarts store;
        ResTableManagementScreenState s(&store);
        s._isFirstLoad = false;
        // Two tables billed elsewhere and one queued offline, so every step has work.
        PrefsStore::instance().setString(QString::fromLatin1(PeerBroadcast::kBilledKey),
                                         QStringLiteral(R"({"T-3":"x","T-4":"y"})"));
        PrefsStore::instance().setString(QStringLiteral("offline_sales"), QStringLiteral(R"([{"table_name":"T-7"}])"));
        s._loadPeerBilledTables();
        s._loadPendingOfflineTables();
        const QByteArray sameBody = json::dumpBytes(Json{{"status", true}, {"data", reply(0)}});
        const QByteArray changedBody = json::dumpBytes(Json{{"status", true}, {"data", reply(1)}});
        const QByteArray fewBody = json::dumpBytes(Json{{"status", true}, {"data", reply(1, 5)}});
        std::vector<double> reading, unchanged, everyChanged, everyChangedCpu, few, atOnce, atOnceCpu;
        // The reply is read on a worker (timed here as its own step), then laid over the board.
        // `writeNow`: the preference file written inside the poll, as before it moved after the frame.
        const auto timed = [&](const QByteArray& body, bool writeNow = false, std::vector<double>* cpu = nullptr) {
            QElapsedTimer r;
            r.start();
            std::optional<PreparedLiveTables> prepared = PreparedLiveTables::read(body);
            reading.push_back(r.nsecsElapsed() / 1e6);
            QElapsedTimer t;
            t.start();
            const double cpu0 = boardbench::threadCpuMs();
            s.applyReply(std::move(*prepared), ResTableManagementScreenState::Run::Poll);
            if (writeNow)
                PrefsStore::instance().flush();
            if (cpu)
                cpu->push_back(boardbench::threadCpuMs() - cpu0);
            const double ms = t.nsecsElapsed() / 1e6;
            boardbench::settle();
            return ms;
        };
        timed(sameBody);
        for (int i = 0; i < 30; ++i)
            unchanged.push_back(timed(sameBody));
        // Every apply changes every cart; the two ways interleaved (the machine is shared).
        for (int i = 0; i < 60; ++i) {
            const bool writeNow = i % 4 >= 2;
            const double ms = timed(i % 2 ? sameBody : changedBody, writeNow, writeNow ? &atOnceCpu : &everyChangedCpu);
            (writeNow ? atOnce : everyChanged).push_back(ms);
        }
        // Five tables and five orders changed, as between two polls of a busy evening.
        for (int i = 0; i < 30; ++i)
            few.push_back(timed(i % 2 ? sameBody : fewBody));
        PrefsStore::instance().flush();
        const auto stored = PrefsStore::instance().getString(QString::fromLatin1(MasterCarts::kKey))->size();
        std::printf("300 tables and orders x 20 lines (ticket store %lld characters)\n",
                    static_cast<long long>(stored));
        std::printf("reading the reply (%lld bytes), on a worker: median %.2f ms\n",
                    static_cast<long long>(changedBody.size()), median(reading));
        std::printf("poll apply, same reply as before:   median %.2f ms\n", median(unchanged));
        std::printf("poll apply, 10 carts changed:       median %.2f ms\n", median(few));
        std::printf("poll apply, every cart changed:     median %.2f ms (CPU %.2f ms; the file is written after the "
                    "frame, on a worker)\n",
                    median(everyChanged), median(everyChangedCpu));
        std::printf("  the same with the file written inside the poll: median %.2f ms (CPU %.2f ms)\n", median(atOnce),
                    median(atOnceCpu));
    }

    // The board shown and idle: the stand-in answers every poll with the same 300 tables.
    Deployment::overrideApiBaseUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(port));

    auto* screen = new ResTableManagementScreen(nullptr);
    screen->resize(1280, 800);
    screen->show();
    // Warm: the first load and a poll.
    QElapsedTimer warm;
    warm.start();
    while (warm.elapsed() < 3000)
        app.processEvents(QEventLoop::AllEvents, 50);
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(idleSeconds * 1000, &app, &QApplication::quit);
    app.exec();
    const double cpu = cpuSeconds() - cpu0;
    const double wallS = wall.elapsed() / 1000.0;
    std::printf("idle board, %d rows shown, %.0f s: %.2f s CPU = %.2f %% of a core (%.2f s CPU per minute)\n",
                int(screen->rows().size()), wallS, cpu, 100.0 * cpu / wallS, cpu * 60.0 / wallS);
    delete screen;
    kill(serverPid, SIGTERM);
    waitpid(serverPid, nullptr, 0);
    return 0;
}
