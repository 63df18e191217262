// The restaurant's offline upload of 1k / 2k / 4k / 8k queued sales against a
// local stand-in (queued under the old key, moved into the offline database
// by the upload's first read), and the interface thread's share of the vault's mirror and
// of the preference backup with a 5 MB store. Each figure is given for the
// shipped code and for the former way of doing it (re-built here from the
// same building blocks) on the same machine and run.
//   Run: ninja -C build bench_offline_upload && build/bench/bench_offline_upload
#include "core/deployment.h"
#include "core/files.h"
#include "core/prefs_guard.h"
#include "core/prefs_store.h"
#include "offline/offline_sales_sync.h"
#include "offline/offline_vault.h"
#include "offline/res_queue.h"
#include "platform/app_paths.h"
#include "server/session_keys.h"

#include "loopback_server.h"
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include <httplib.h>
#include <set>
#include <thread>

namespace {

double ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

Json saleOf(int i)
{
    return Json{{"offline_id", "OFF-" + std::to_string(1700000000000LL + i)},
                {"table_name", "T" + std::to_string(i % 30)},
                {"total_amount", 1234.5},
                {"cart",
                 Json::array({{{"product_id", 17}, {"name", "Paneer Tikka"}, {"qty", 2}, {"price", 310.0}},
                              {{"product_id", 4}, {"name", "Butter Naan"}, {"qty", 4}, {"price", 60.0}}})}};
}

void queue(int n)
{
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back(saleOf(i));
    PrefsStore::instance().setString(QStringLiteral("offline_sales"), json::toQ(json::dump(list)));
}

// The former run: the whole queue read again and written back after every batch.
QCoro::Task<> formerRun()
{
    const QString key = QStringLiteral("offline_sales");
    const Json queue = OfflineSalesSync::_read(PrefsStore::instance(), key);
    const ApiService api;
    for (size_t from = 0; from < queue.size(); from += OfflineSalesSync::kBatchSize) {
        Json batch = Json::array();
        for (size_t i = from; i < queue.size() && i < from + OfflineSalesSync::kBatchSize; ++i)
            batch.push_back(queue[i]);
        const Json reply = co_await api.syncOfflineResSales(batch);
        std::set<std::string> ids;
        for (const Json& id : json::member(reply, "synced_ids"))
            ids.insert(id.get<std::string>());
        Json kept = Json::array();
        for (const Json& e : OfflineSalesSync::_read(PrefsStore::instance(), key))
            if (!ids.count(json::member(e, "offline_id").get<std::string>()))
                kept.push_back(e);
        OfflineSalesSync::_writeBack(PrefsStore::instance(), key, kept);
        co_await OfflineVault::flush();
    }
}

void print(const char* what, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::printf("%-62s min %8.2f  median %8.2f  max %8.2f ms\n", what, v.front(), v[v.size() / 2], v.back());
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    AppPaths::setSupportDirOverride(dir.path());
    auto& store = PrefsStore::instance();
    store.open();
    SessionKeys::writeToken(QStringLiteral("tok"));
    store.setInt(QStringLiteral("restaurant_mode"), 1);

    httplib::Server server;
    prepareLoopbackServer(server);
    server.Post("/api/res/sync-sales", [](const httplib::Request& req, httplib::Response& res) {
        const Json body = Json::parse(req.body, nullptr, false);
        Json ids = Json::array();
        for (const Json& s : json::member(body, "sales"))
            ids.push_back(json::member(s, "offline_id"));
        res.set_content(json::dump(Json{{"status", true}, {"synced_ids", ids}}), "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::yield();
    Deployment::overrideApiBaseUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(port));

    const bool former = argc > 1 && QByteArray(argv[1]) == "--with-former";
    for (int n : {1000, 2000, 4000, 8000}) {
        queue(n);
        QElapsedTimer t;
        t.start();
        const auto tables = QCoro::waitFor(OfflineSalesSync::run(ApiService()));
        const double now = ms(t);
        const bool emptied = ResQueue::count(ResQueue::Sales) == 0;
        double before = 0;
        if (former && n <= 4000) {
            queue(n);
            t.restart();
            QCoro::waitFor(formerRun());
            before = ms(t);
        }
        std::printf("upload %5d queued sales: %8.1f ms (%s)%s", n, now, emptied ? "queue emptied" : "QUEUE LEFT",
                    tables ? "" : " not run");
        if (before > 0)
            std::printf("; former way %8.1f ms", before);
        std::printf("\n");
    }
    server.stop();
    serving.join();

    // About 5 MB of queued sales in the store.
    Json big = Json::array();
    const size_t entryBytes = json::dump(saleOf(0)).size() + 1;
    for (size_t i = 0, bytes = 0; bytes < 5'000'000; ++i, bytes += entryBytes)
        big.push_back(saleOf(int(i)));
    const QString key = QStringLiteral("offline_sales");
    std::vector<double> changedUi, changedWall, unchangedUi, formerMirror, backupUi, backupWall, formerBackup;
    for (int r = 0; r < 15; ++r) {
        big[0]["total_amount"] = r;  // a change each round
        store.setString(key, json::toQ(json::dump(big)));
        QElapsedTimer t;
        t.start();
        auto task = OfflineVault::flush();  // runs on this thread up to its first wait
        changedUi.push_back(ms(t));
        QCoro::waitFor(std::move(task));
        changedWall.push_back(ms(t));

        t.restart();
        auto same = OfflineVault::flush();
        unchangedUi.push_back(ms(t));
        QCoro::waitFor(std::move(same));

        // The former mirror: collect, serialise, compare and write on this thread.
        t.restart();
        Json live{{"identity", ""}, {"data", {{"offline_sales", store.value(key)}}}};
        const QByteArray text = json::dumpBytes(live);
        files::writeVia(dir.filePath(QStringLiteral("former_live.json.tmp")),
                        dir.filePath(QStringLiteral("former_live.json")), text);
        formerMirror.push_back(ms(t));

        t.restart();
        auto backup = PrefsGuard::backupNow();
        backupUi.push_back(ms(t));
        QCoro::waitFor(std::move(backup));
        backupWall.push_back(ms(t));

        // The former backup: parse the file, copy it, parse the copy, rename, all on this thread.
        t.restart();
        const QString file = PrefsGuard::_prefsFile();
        (void)json::parse(*files::readAll(file));
        files::copyReplacing(file, file + QStringLiteral(".former.tmp"));
        (void)json::parse(*files::readAll(file + QStringLiteral(".former.tmp")));
        files::renameReplacing(file + QStringLiteral(".former.tmp"), file + QStringLiteral(".former.bak"));
        formerBackup.push_back(ms(t));
    }
    std::printf("store %.1f MB:\n", double(json::dumpBytes(store.all()).size()) / 1e6);
    print("vault mirror after a change: interface thread", changedUi);
    print("vault mirror after a change: until written (worker)", changedWall);
    print("vault mirror with nothing changed: interface thread", unchangedUi);
    print("former vault mirror, all on the interface thread", formerMirror);
    print("preference backup: interface thread", backupUi);
    print("preference backup: until done (worker)", backupWall);
    print("former preference backup, all on the interface thread", formerBackup);
    return 0;
}
