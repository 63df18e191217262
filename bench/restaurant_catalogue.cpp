// The restaurant order screen with a menu of 5,000 dishes, measured offscreen
// with the real widgets: the filter alone per keystroke, each keystroke until
// the grid's frame is painted, and a tap on a card until the cart line is
// painted (the paint of the live cart panel). Goals: filter ≤ 2 ms, tap to
// line ≤ 16 ms.
//   Run: ninja -C build bench_restaurant_catalogue && QT_QPA_PLATFORM=offscreen build/bench/bench_restaurant_catalogue [count] [WxH] [dark]
// The window is 1440×900 unless a size is given. Instructions of the taps alone:
//   valgrind --tool=callgrind --instr-atstart=no build/bench/bench_restaurant_catalogue 5000 1366x768
// (the back-to-back taps run with instrumentation on; divide the total by the taps printed).
#include "core/deployment.h"
#include "core/json.h"
#include "core/prefs_store.h"
#include "look/face_cache.h"
#include "look/navigator.h"
#include "look/theme.h"
#include "platform/app_paths.h"
#include "platform/process_heap.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/product_card_info.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/order/browse_bar.h"
#include "restaurant/order/product_grid_view.h"
#include "restaurant/order/res_pos_screen.h"
#include "server/session_keys.h"

#include "loopback_server.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include <httplib.h>
#include <thread>
#include <valgrind/callgrind.h>
#include <vector>

namespace {
void print(const char* what, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::printf("%-52s median %7.3f  best %7.3f  worst %7.3f ms (%zu)\n", what, v[v.size() / 2], v.front(), v.back(),
                v.size());
}

Json menu(int n)
{
    static const char* codes[] = {"VEG-STARTER", "NONVEG-STARTER", "VEG-MAIN",    "NONVEG-MAIN", "VEG-PIZZA",
                                  "BEV",         "DESSERT",        "South Indian"};
    static const char* words[] = {"Paneer", "Chicken", "Dal",  "Masala", "Pizza",
                                  "Lassi",  "Kulfi",   "Dosa", "Tikka",  "Biryani"};
    static const char* styles[] = {"Classic", "Special", "Spicy", "Royal", "Home Style", "Smoky", "Tawa", "Crispy"};
    Json products = Json::array();
    for (int i = 0; i < n; ++i) {
        Json p{{"id", 100000 + i},
               {"name",
                std::string(styles[i % 8]) + " " + words[(i / 8) % 10] + " " + words[(i / 80) % 10] + " " +
                    std::to_string(i)},
               {"sku", codes[i % 8]},
               {"selling_price", 100.0 + i % 300},
               {"unit_type", "plate"}};
        if (i % 5 == 1) {
            p["price_small"] = 150;
            p["price_medium"] = 220;
        }
        if (i % 5 == 2)
            p["addons"] = Json::array({"Cheese", "Onion"});
        products.push_back(p);
    }
    return products;
}

void key(QWidget* w, QChar c)
{
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
}

// The processor time of the whole process (every thread) in ms: under a
// loaded machine it counts the work, not the wait for a core.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Notes when a widget or one of its children was last painted.
struct PaintClock : QObject {
    explicit PaintClock(QWidget* watched) : watched(watched) { }
    void start()
    {
        clock.start();
        cpuStart = cpuMs();
        painted = paintedCpu = -1;
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && o->isWidgetType()) {
            auto* w = static_cast<QWidget*>(o);
            if (w == watched || watched->isAncestorOf(w)) {
                painted = clock.nsecsElapsed() / 1e6;
                paintedCpu = cpuMs() - cpuStart;
            }
        }
        return false;
    }
    QWidget* watched;
    QElapsedTimer clock;
    double cpuStart = 0;
    double painted = -1, paintedCpu = -1;
};

void click(QWidget* w, const QPointF& at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}
}  // namespace

int main(int argc, char** argv)
{
    processheap::keepLargeBuffers();  // as the application starts
    QApplication app(argc, argv);
    look::limitPaintThreads();  // as the application does
    QTemporaryDir dir;
    AppPaths::setSupportDirOverride(dir.path());
    PrefsStore::instance().open(PrefsStore::defaultPath());
    Navigator::setAnimationsEnabled(false);
    Deployment::overridePeerBroadcast(QStringLiteral("127.0.0.1:9"));
    const int n = argc > 1 ? QByteArray(argv[1]).toInt() : 5000;
    QSize windowSize(1440, 900);
    for (int i = 2; i < argc; ++i) {
        const QList<QByteArray> wh = QByteArray(argv[i]).split('x');
        if (wh.size() == 2)
            windowSize = QSize(wh[0].toInt(), wh[1].toInt());
        else if (QByteArray(argv[i]) == "dark")
            theme::darkValue().set(true);
    }
    const Json products = menu(n);
    const std::string reply = json::dump(Json{{"status", true},
                                              {"data",
                                               {{"products", products},
                                                {"tables", Json::array({{{"name", "T-1"}}})},
                                                {"customers", Json::array()},
                                                {"tax", nullptr},
                                                {"business", nullptr}}}});
    httplib::Server server;
    prepareLoopbackServer(server);
    server.Get("/api/res/pos-data",
               [&](const httplib::Request&, httplib::Response& res) { res.set_content(reply, "application/json"); });
    server.Post("/api/res/sync-live-cart", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"status":true})", "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::yield();
    Deployment::overrideApiBaseUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(port));
    SessionKeys::writeToken(QStringLiteral("bench"));

    {
        MasterCarts store;
        ResPosScreen screen(&store);
        screen.resize(windowSize);
        std::printf("window %dx%d, %s theme\n", windowSize.width(), windowSize.height(),
                    theme::isDark() ? "dark" : "light");
        screen.show();
        QElapsedTimer wait;
        wait.start();
        while (screen.state().isLoading && wait.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::printf("menu of %zu dishes loaded in %lld ms\n", screen.state().shopData.products().size(),
                    wait.elapsed());

        const QString query = QStringLiteral("special paneer masala 1");
        // The filter alone, for every prefix of the query (as typed).
        std::vector<double> filter;
        const CatalogueIndex& index = screen.state().catalogue();
        for (int round = 0; round < 20; ++round)
            for (int i = 1; i <= query.size(); ++i) {
                QElapsedTimer t;
                t.start();
                const auto r = index.filter(query.left(i), QStringLiteral("All"));
                filter.push_back(t.nsecsElapsed() / 1e6);
                if (r.main.size() > n)
                    return 1;
            }
        print("filter 5,000 dishes per keystroke", filter);
        std::vector<double> filterCategory;
        for (int round = 0; round < 20; ++round)
            for (int i = 1; i <= query.size(); ++i) {
                QElapsedTimer t;
                t.start();
                const auto r = index.filter(query.left(i), QStringLiteral("VEG-MAIN"));
                filterCategory.push_back(t.nsecsElapsed() / 1e6);
            }
        print("filter with a category (and other matches)", filterCategory);

        // Each key typed until its frame is painted (the grid repaints its visible cards).
        QLineEdit* search = screen.browseBar()->searchBox();
        search->setFocus();
        std::vector<double> typed, typedRepaint;
        for (int round = 0; round < 5; ++round) {
            search->clear();
            screen.state().searchQuery.clear();
            screen.state()._filterProducts();
            QCoreApplication::processEvents();
            for (QChar c : query) {
                QElapsedTimer t;
                t.start();
                key(search, c);
                QCoreApplication::processEvents();
                typed.push_back(t.nsecsElapsed() / 1e6);
                QElapsedTimer r;
                r.start();
                screen.productGrid()->invalidateAll();
                screen.productGrid()->viewport()->repaint();
                typedRepaint.push_back(r.nsecsElapsed() / 1e6);
            }
        }
        print("keystroke until the frame is painted", typed);
        print("full repaint of the visible grid", typedRepaint);

        // A tap on a plain card until the cart line is painted.
        search->clear();
        screen.state().searchQuery = QStringLiteral("classic");
        screen.state()._filterProducts();
        QCoreApplication::processEvents();
        ProductGridView* grid = screen.productGrid();
        // Where to tap the plain cards (no sizes, no add-ons) in view, at most `most`.
        auto plainCards = [&](size_t most) {
            std::vector<QPointF> at;
            for (int i = 0; i < grid->data().main.size() && at.size() < most; ++i) {
                const Json& p = screen.state().shopData.products()[size_t(grid->data().main[i])];
                const auto info = ProductCardInfo::of(p);
                const QRectF r = grid->cellRect(false, i);
                if (!info.hasSizes && !info.hasAddons && r.bottom() < grid->viewport()->height())
                    at.push_back(r.topLeft() + QPointF(r.width() / 2, r.height() * 0.3));
            }
            return at;
        };
        auto settle = [](int ms) {
            QElapsedTimer w;
            w.start();
            while (w.elapsed() < ms)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        };
        const std::vector<QPointF> cards = plainCards(12);
        // The cart line is painted when the live cart panel (or a row in it)
        // gets its paint event; the turn goes on with what follows the paint.
        QWidget* panel = screen.liveCartPanel();
        PaintClock paints(panel);
        app.installEventFilter(&paints);
        std::vector<double> taps, newLines, turns, cpu;
        CALLGRIND_START_INSTRUMENTATION;
        for (int round = 0; round < 3; ++round)
            for (const QPointF& at : cards) {
                paints.start();
                click(grid->viewport(), at);
                QCoreApplication::processEvents();
                const double turn = paints.clock.nsecsElapsed() / 1e6;
                if (paints.painted < 0) {
                    std::printf("the cart panel was not painted\n");
                    return 1;
                }
                (round == 0 ? newLines : taps).push_back(paints.painted);
                cpu.push_back(paints.paintedCpu);
                turns.push_back(turn);
            }
        CALLGRIND_STOP_INSTRUMENTATION;
        std::printf("taps: %zu\n", turns.size());
        app.removeEventFilter(&paints);
        if (cards.empty()) {
            std::printf("no plain card in view\n");
            return 1;
        }
        // The same at a quick waiter's pace, a tap every 250 ms, on other dishes:
        // the taps above come 20 ms apart, so up to nine cards are still in
        // their pulse when the next tap paints.
        std::vector<double> pacedNew, pacedRaised;
        for (int round = 0; round < 2; ++round)
            for (const char* word : {"smoky", "royal", "tawa", "spicy", "crispy"}) {
                search->clear();
                screen.state().searchQuery = QString::fromLatin1(word);
                screen.state()._filterProducts();
                settle(600);
                app.installEventFilter(&paints);
                for (const QPointF& at : plainCards(SIZE_MAX)) {
                    paints.start();
                    click(grid->viewport(), at);
                    QCoreApplication::processEvents();
                    (round == 0 ? pacedNew : pacedRaised).push_back(paints.painted);
                    settle(250);
                }
                app.removeEventFilter(&paints);
            }
        // BENCH_SHOT=prefix: pictures of the grid mid-pulse and at rest after one more tap.
        if (const QByteArray shot = qgetenv("BENCH_SHOT"); !shot.isEmpty()) {
            const std::vector<QPointF> one = plainCards(1);
            if (one.empty())
                return 1;
            click(grid->viewport(), one.front());
            settle(130);
            grid->grab().save(QString::fromUtf8(shot) + QStringLiteral("130.png"));
            settle(130);
            grid->grab().save(QString::fromUtf8(shot) + QStringLiteral("260.png"));
            settle(640);
            grid->grab().save(QString::fromUtf8(shot) + QStringLiteral("900.png"));
            // The whole screen at rest (the line's flash over).
            settle(900);
            screen.grab().save(QString::fromUtf8(shot) + QStringLiteral("screen.png"));
        }
        print("tap to cart line painted (new line)", newLines);
        print("tap to cart line painted (raised line)", taps);
        print("tap to cart line painted, 250 ms apart (new line)", pacedNew);
        print("tap to cart line painted, 250 ms apart (raised line)", pacedRaised);
        print("tap to the end of its event-loop turn (save included)", turns);
        print("tap to cart line painted, processor time (all)", cpu);
        std::printf("preference file: %lld bytes\n", QFileInfo(PrefsStore::defaultPath()).size());
        std::printf("cart lines: %zu\n", screen.state().currentCart().size());
    }
    server.stop();
    serving.join();
    return 0;
}
