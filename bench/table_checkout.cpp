// The table board's billing: from COMPLETE BILL to the receipt on screen for
// a 50-line table, online against a loopback stand-in that books each sale
// once by its offline id, and offline (queued). The stand-in's own handling
// time is measured on its thread and taken off the online figure.
// Run: ninja -C build bench_table_checkout && taskset -c 2-7 build/bench/bench_table_checkout
#include "restaurant/tables/model/table_checkout.h"
#include "core/deployment.h"
#include "core/prefs_store.h"
#include "look/face_cache.h"
#include "platform/app_paths.h"
#include "platform/process_heap.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/order/receipt_view.h"
#include "restaurant/tables/model/res_table_management_state.h"
#include "server/session_keys.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <httplib.h>
#include <mutex>
#include <set>
#include <thread>

namespace {
// Each field cycles on its own step, so the lines vary in kind. Line i = 35 gets id 135, price
// 155, qty 3 (1 + 35 % 3), sku BEV (35 % 4 is 3), variant Half and the note "less spicy". sent_qty
// equals qty throughout.
Json benchLines(int n)
{
    Json out = Json::array();
    for (int i = 0; i < n; ++i)
        out.push_back(Json{{"id", 100 + i},
                           {"name", "Dish number " + std::to_string(i + 1) + " with a longer name"},
                           {"sku", i % 4 == 0 ? "VEG-MAIN" : "BEV"},
                           {"price", 120.0 + i},
                           {"qty", 1 + i % 3},
                           {"sent_qty", 1 + i % 3},
                           {"variant", i % 5 == 0 ? "Half" : "base"},
                           {"notes", i % 7 == 0 ? "less spicy" : ""}});
    return out;
}

// Takes its list by value, so sorting leaves the caller's in bill order. Fifteen times give v[7];
// four would give the mean of v[1] and v[2]; an empty list gives 0.
double benchMedian(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Books each offline id once, as the stand-in back office does.
struct BenchStandIn {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    // The HTTP library may run handlers on several pool threads at once, so inserts into booked
    // take this lock.
    std::mutex lock;
    std::set<std::string> booked;
    // Added to on a handler's thread and read on the main one, hence atomic.
    std::atomic<qint64> handlingNs{0};
    // Routes are set before listening starts, and the port is bound before the thread is made, so
    // port is already usable when the constructor returns.
    BenchStandIn()
    {
        server.Post("/api/res/sales", [this](const httplib::Request& req, httplib::Response& res) {
            const auto start = std::chrono::steady_clock::now();
            const auto body = json::parse(req.body);
            // A body that does not parse, or is not an object, counts under the empty id.
            const std::string id = body && body->is_object() ? json::toStd(json::textOf((*body)["offline_id"])) : "";
            {
                std::lock_guard<std::mutex> g(lock);
                booked.insert(id);
            }
            res.set_content(R"({"status":true,"invoice":"INV-S-1"})", "application/json");
            // The reply is sent after the handler returns, so this time is in the total before the
            // client can have its answer.
            handlingNs +=
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        });
        server.Post("/api/res/sync-live-cart", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"status":true})", "application/json");
        });
        server.Delete(R"(/api/res/hold-cart/.*)", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"status":true})", "application/json");
        });
        server.Get("/api/res/live-tables", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"status":true,"data":{"dine_in":[],"special":[],"tax":{}}})", "application/json");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~BenchStandIn()
    {
        // stop() makes the listening call return; without the join, destroying a joinable
        // std::thread would end the process.
        server.stop();
        thread.join();
    }
};
}  // namespace

int main(int argc, char** argv)
{
    processheap::keepLargeBuffers();
    // Qt reads this variable while QApplication is constructed, so it is set first; a platform
    // chosen by the caller stands.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    look::limitPaintThreads();  // as the application does
    QTemporaryDir dir;
    AppPaths::setSupportDirOverride(dir.path());
    PrefsStore::instance().open(PrefsStore::defaultPath());
    BenchStandIn standIn;
    Deployment::overrideApiBaseUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(standIn.port));
    Deployment::overridePeerBroadcast(QStringLiteral("127.0.0.1:9"));
    SessionKeys::writeToken(QStringLiteral("bench-token"));

    ResTableManagementScreenState board;
    board._isLoading = false;
    board._taxRates = Json{{"cgst", 2.5}, {"sgst", 2.5}, {"igst", 0}};
    board._business = Json{{"name", "Spice Route"}, {"address", "12 MG Road, Pune"}, {"gst", "27ABCDE1234F1Z5"}};
    TableCheckout checkout(board);
    QWidget host;
    host.resize(1280, 800);
    host.show();
    ReceiptCard* shown = nullptr;
    // repaint() paints at once rather than on a later event, so drawing the receipt falls inside
    // the timed span.
    QObject::connect(&checkout, &TableCheckout::receiptWanted, &host, [&](const ResReceipt& rec) {
        delete shown;
        shown = new ReceiptCard(rec, 400, ReceiptCard::Form::Board, &host);
        shown->show();
        shown->repaint();
    });

    // Returns false as soon as a bill leaves no receipt, and main then exits with 1.
    const auto run = [&](bool online, const char* what) {
        board._isOnline = online;
        QList<double> times;
        QElapsedTimer t;
        for (int i = 0; i < 15; ++i) {
            const QString name = QStringLiteral("%1-%2").arg(online ? "On" : "Off").arg(i + 1);
            Json record{{"id", i},
                        {"name", json::toStd(name)},
                        {"floor_name", "Main Floor"},
                        {"status", "occupied"},
                        {"cart", benchLines(50)},
                        {"total", 12000.0}};
            board._payChosen.insert(name);
            board._isOnline = online;  // the board's reload after each bill reaches the stand-in
            // Removing the previous receipt before the clock starts keeps its teardown out of the
            // figure, and the null pointer shows afterwards whether this bill made one.
            delete shown;
            shown = nullptr;
            const qint64 serverBefore = standIn.handlingNs.load();
            t.restart();
            // Turns the event loop until the checkout coroutine finishes, so replies and signals
            // are handled meanwhile.
            QCoro::waitFor(checkout._checkout({}, record, std::nullopt));
            if (!shown)
                return false;
            QApplication::processEvents();
            // handlingNs only grows, so the difference is this bill's share: 20 ms elapsed with
            // 0.5 ms of handling gives 19.5 ms.
            const double ms = (t.nsecsElapsed() - (standIn.handlingNs.load() - serverBefore)) / 1e6;
            times << ms;
        }
        std::printf("%s, 50 lines, COMPLETE BILL to receipt on screen: first %.1f ms; median %.1f ms (min %.1f, max "
                    "%.1f)\n",
                    what, times.first(), benchMedian(times), *std::min_element(times.begin(), times.end()),
                    *std::max_element(times.begin(), times.end()));
        return true;
    };
    if (!run(true, "online (loopback stand-in, its handling time excluded)"))
        return 1;
    if (!run(false, "offline (queued in offline_sales)"))
        return 1;
    // The ids are a set, so a sale sent twice under one id would not raise this count.
    std::printf("sales booked by the stand-in: %zu (15 expected)\n", standIn.booked.size());
    return 0;
}
