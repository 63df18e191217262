// The Stock & Price tab with 10,000 products (or [count]): the list's search
// index for 10,000, 50,000 and 100,000 products; a save from the edit dialog
// until its row shows what was saved, until the reload behind it is in, and
// the longest the interface thread stood still meanwhile; each keystroke of a
// search (and each filter chip) until its frame is painted, wide table and
// narrow cards; each keystroke of Add Stock's product search.
//   Run: ninja -C build bench_stock_price_view && QT_QPA_PLATFORM=offscreen build/bench/bench_stock_price_view [count]
#include "manager/stock_price_view.h"
#include "core/deployment.h"
#include "core/json.h"
#include "look/navigator.h"
#include "look/retail_pull_refresh.h"
#include "look/text_field.h"
#include "manager/manager_api.h"
#include "manager/stock_form_card.h"
#include "manager/stock_list.h"
#include "platform/app_paths.h"

#include "loopback_server.h"
#include <QAbstractButton>
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include <httplib.h>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {
// The vector is taken by value because it is sorted here. It needs at least one sample, since
// front(), back() and the middle are read unchecked. The median is the element at size / 2: index
// 4 of 9 samples, and the upper of the two middle ones for an even count.
void print(const char* what, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::printf("%-52s min %7.2f  median %7.2f  max %7.2f ms (%zu)\n", what, v.front(), v[v.size() / 2], v.back(),
                v.size());
}

// Builds the same list for the same n, so runs can be compared. Everything derives from i by
// remainders: i = 12 gives id 13, "Bath Soap 12" (12 % 8 = 4), stock 9 (12 * 0.75) and SKU12. SKUs
// repeat after 400 products, so 10,000 products share each one 25 times; only the ids are unique.
Json catalogue(int n)
{
    static const char* names[] = {"Basmati Rice", "Toor Dal",   "Sunflower Oil", "Sugar",
                                  "Bath Soap",    "Tea Powder", "Wire",          "Notebook"};
    static const char* units[] = {"bag", "packet", "can", "sack", "box", "kg", "roll", "dozen"};
    Json products = Json::array();
    for (int i = 0; i < n; ++i) {
        Json p = {{"id", i + 1},
                  {"name", std::string(names[i % 8]) + " " + std::to_string(i)},
                  {"sku", "SKU" + std::to_string(i % 400)},
                  {"stock_quantity", (i % 37) * 0.75},
                  {"unit_type", units[i % 8]},
                  {"unit_weight", (i % 5) * 10},
                  {"selling_price", 100.0 + i % 900},
                  {"price_per_unit", 80.0 + i % 700},
                  {"is_active", i % 11 != 0},
                  {"allow_loose_sale", i % 3 == 0},
                  {"price_per_sub_unit", 12.5}};
        // One product in ten is a combo. Its part's product_id is i, while its own id is i + 1, so
        // the part is the product just before it: the combo with id 6 holds product 5. That
        // product exists in any list that reaches i = 5, and is never a combo itself.
        if (i % 10 == 5) {
            p["is_combo"] = true;
            p["combo_items"] = Json::array({{{"product_id", i}, {"variant", "base"}, {"qty", 2}, {"name", "Part"}}});
        }
        if (i % 7 == 0)
            p["price_small"] = 50.0;
        products.push_back(p);
    }
    return {{"products", products}, {"restaurant_mode", true}, {"owner_id", 1}};
}

double msSince(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

// The index as it was built before, to compare on the same machine: one
// lower-cased QString of "name sku" per product and a hash of the ids.
struct EarlierIndex {
    // Entry i belongs to products[i], so the positions visible() returns index the vector that was
    // given to build().
    std::vector<QString> hay;
    std::unordered_map<qint64, int> ids;
    void build(const std::vector<ManagerProduct>& products)
    {
        hay.clear();
        hay.reserve(products.size());
        ids.clear();
        for (int i = 0; i < int(products.size()); ++i) {
            const ManagerProduct& p = products[size_t(i)];
            hay.push_back((stock::textOf(p, "name") + QLatin1Char(' ') + stock::textOf(p, "sku")).toLower());
            // emplace keeps the first position if an id comes twice; the ids from catalogue() are
            // 1 to n, so here each gets its own entry.
            ids.emplace(stock::idOf(p), i);
        }
    }
    // Scans every text and returns the matching positions in list order; a blank query matches
    // everything. As a plain substring test, "sku39" finds SKU39 and SKU390 to SKU399, 11 SKUs of
    // 25 products each, or 275 of 10,000.
    std::vector<int> visible(const QString& query) const
    {
        const QString q = query.trimmed().toLower();
        std::vector<int> out;
        for (int i = 0; i < int(hay.size()); ++i)
            if (hay[size_t(i)].contains(q))
                out.push_back(i);
        return out;
    }
};

// Times both indexes on the same products and queries, in the same round, so a change in the
// machine's load touches both. Each count gives 9 build times and 36 search times (4 queries in 9
// rounds) for each index.
void benchIndex()
{
    for (int count : {10000, 50000, 100000}) {
        const std::vector<ManagerProduct> products = ManagerCatalog::fromJson(catalogue(count))->products;
        std::vector<double> now, before, searchNow, searchBefore;
        size_t hitsNow = 0, hitsBefore = 0;
        for (int round = 0; round < 9; ++round) {
            // Copied before the timer starts, because set() takes the vector over: the copy must
            // not count as index time, and products is needed again for the earlier index and the
            // next round.
            std::vector<ManagerProduct> copy = products;
            stock::StockList list;
            QElapsedTimer t;
            t.start();
            list.set(std::move(copy));  // the vector moves in: this is the index
            now.push_back(msSince(t));
            EarlierIndex earlier;
            t.restart();
            earlier.build(products);
            before.push_back(msSince(t));
            for (const char* q : {"rice 12", "r", "sku39", "notebook 4999"}) {
                t.restart();
                // The earlier index knows no filter, so "all" is what makes the two hit counts
                // comparable.
                hitsNow = list.visible(QString::fromLatin1(q), QStringLiteral("all")).size();
                searchNow.push_back(msSince(t));
                t.restart();
                hitsBefore = earlier.visible(QString::fromLatin1(q)).size();
                searchBefore.push_back(msSince(t));
            }
        }
        // The counts still held here are those of the last query, "notebook 4999". Since 4999 % 8
        // is 7, that product is a Notebook, and the earlier index finds it alone among 10,000.
        if (hitsNow != hitsBefore)
            std::printf("!! the two indexes found %zu and %zu\n", hitsNow, hitsBefore);
        std::printf("index of %d products\n", count);
        print("  built now", now);
        print("  built the earlier way (a QString per product)", before);
        print("  one search now", searchNow);
        print("  one search the earlier way", searchBefore);
    }
}

// Types `query` one key at a time; each key's time runs until the view has painted.
std::vector<double> typeTimed(StockPriceView* view, const QString& query, bool fullRepaint)
{
    std::vector<double> out;
    TextField* search = view->listCard()->search();
    search->clear();
    // Handles what clearing the field set off before the first key is timed, so that key does not
    // pay for showing all the rows again.
    QCoreApplication::processEvents();
    for (QChar c : query) {
        QElapsedTimer t;
        t.start();
        search->insert(QString(c));  // as a typed key: textChanged, then the paint
        // repaint() paints the whole view before it returns. The other branch lets the event loop
        // deliver the pending update, which covers only the areas marked as changed, so the two
        // figures measure different work.
        if (fullRepaint)
            view->repaint();
        else
            QCoreApplication::processEvents();  // the frame of what changed
        out.push_back(t.nsecsElapsed() / 1e6);
    }
    return out;
}
}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    AppPaths::setSupportDirOverride(dir.path());
    Navigator::setAnimationsEnabled(false);
    // The count must be at least 1, because the save rounds edit product 1 and wait for its row to
    // change. toInt() gives 0 for text that is not a number.
    const int n = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;

    benchIndex();

    // The served list follows the saves, as a back office's would.
    Json books = catalogue(n);
    // The list's text is kept ready, so a fetch with no save before it does not include the time
    // to write out the JSON.
    std::string reply = json::dump(books);
    // The handlers run on the server's threads; this guards books, reply, changed and saves
    // between them.
    std::mutex booksLock;
    bool changed = false;
    int saves = 0;
    httplib::Server server;
    prepareLoopbackServer(server);
    server.Get("/api/retail-manager/products", [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(booksLock);
        // The text is rebuilt at the first fetch after a save, not in the save itself. The reload
        // time measured below therefore includes one dump of the whole list.
        if (changed)
            reply = json::dump(books);
        changed = false;
        res.set_content(reply, "application/json");
    });
    // The request's body is ignored: the name is made up here from a counter. Each save thus shows
    // a new name that the view can only have learned from the server.
    server.Patch("/api/retail-manager/products/1", [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(booksLock);
        Json& p = books["products"][0];
        p["name"] = "Basmati Rice saved " + std::to_string(++saves);
        p["stock_quantity"] = 40 + saves;
        changed = true;
        res.set_content(json::dump(Json{{"product", p}}), "application/json");
    });
    // Binding comes before the thread starts, so the port the system chose is known here for the
    // base address; listen_after_bind() then blocks that thread until stop().
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::yield();
    Deployment::overrideApiBaseUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(port));
    ManagerApi::passcode = QStringLiteral("2468");

    {
        QElapsedTimer p;
        p.start();
        // No request has been sent yet, so reply can be read here without the lock. This parse
        // alone gives a share to set against the fetch and decode timed next.
        const auto parsed = json::parse(std::string_view(reply));
        std::printf("catalogue text of %zu bytes parsed in %.1f ms\n", reply.size(), p.nsecsElapsed() / 1e6);
        QElapsedTimer t;
        t.start();
        // waitFor() runs an event loop until the task ends, so the network reply can arrive on
        // this same thread.
        const Json got = QCoro::waitFor(ManagerApi::products(ManagerApi::Session::of(nullptr)));
        std::printf("catalogue of %zu products fetched and decoded in %.1f ms\n", got["products"].size(),
                    t.nsecsElapsed() / 1e6);
    }
    // One width on each side of the 1024 limit used below. Each pass has its own Navigator and
    // view, so the narrow one loads the list afresh.
    for (int width : {1280, 700}) {
        Navigator nav;
        nav.resize(width, 800);
        auto* view = new StockPriceView(ManagerApi::Session::of(nullptr));
        nav.replaceAll(view, QStringLiteral("stock"));
        nav.show();
        // Started after show(), so building the view is not part of the load figure.
        QElapsedTimer load;
        load.start();
        while (!view->_hasData || view->_loading)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (width < 1024)  // the narrow page scrolls down to the rows
            for (auto* area : view->findChildren<RetailPullRefresh*>())
                if (area->isVisible())
                    area->ensureWidgetVisible(view->listCard()->table(), 0, 0);
        view->repaint();
        if (qEnvironmentVariableIsSet("STOCK_BENCH_SHOT"))  // a picture of each layout, to look at
            nav.grab().save(qEnvironmentVariable("STOCK_BENCH_SHOT") + QString::number(width) + QStringLiteral(".png"));
        std::printf("%s: %d products loaded and painted in %.1f ms\n", width >= 1024 ? "wide" : "narrow", n,
                    load.nsecsElapsed() / 1e6);

        if (width >= 1024) {
            // Save from the edit dialog: the row, the reload, and the longest
            // stretch the interface thread did not get back to its loop.
            std::vector<double> rowShown, reloaded, stalls;
            for (int round = 0; round < 5; ++round) {
                view->_edit(1);
                while (!nav.top() || nav.top()->objectName() != QLatin1String("EditDialog"))
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                // Found by its label, so a new wording in the dialog has to be repeated here:
                // without a match save stays null and the click has no button.
                QAbstractButton* save = nullptr;
                for (auto* b : nav.top()->findChildren<QAbstractButton*>())
                    if (b->text() == QLatin1String("Save changes"))
                        save = b;
                // The handler raises the counter before it makes the name, so the coming save is
                // saves + 1: "Basmati Rice saved 1" in the first round, 5 in the last.
                const QString expected = QStringLiteral("Basmati Rice saved %1").arg(saves + 1);
                QElapsedTimer t, gap;
                double longest = 0;
                QTimer probe;
                probe.setInterval(1);
                // Each tick measures the time since the tick before. With ticks at 1, 2 and 30 ms
                // the longest gap is 28 ms, the time the loop was not reached. The locals captured
                // by reference are declared before probe and so outlive it.
                QObject::connect(&probe, &QTimer::timeout, [&] {
                    longest = std::max(longest, msSince(gap));
                    gap.restart();
                });
                t.start();
                gap.start();
                probe.start();
                // click() runs the button's handlers before it returns; as gap is already running,
                // that work counts towards the standstill.
                save->click();
                while (view->listCard()->table()->rowTexts(1).value(0) != expected)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                rowShown.push_back(msSince(t));
                // Relies on the reload having set _loading by the time the row shows the new name;
                // otherwise the loop would end at once and both times would be the same.
                while (view->_loading)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                reloaded.push_back(msSince(t));
                probe.stop();
                // The stretch since the last tick has had no tick to record it, so it is compared
                // here as well.
                stalls.push_back(std::max(longest, msSince(gap)));
                QElapsedTimer settle;
                settle.start();
                // Lets what the save left behind run out for 50 ms, so that it does not fall into
                // the next round's times.
                while (settle.elapsed() < 50)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            print("  save: its row shows what was saved", rowShown);
            print("  save: the reload behind it is in", reloaded);
            print("  save: longest interface-thread stall until then", stalls);
        }

        std::vector<double> keys, frames, clears, chips;
        for (int round = 0; round < 3; ++round) {
            const auto k = typeTimed(view, QStringLiteral("rice 12"), true);
            keys.insert(keys.end(), k.begin(), k.end());
            const auto f = typeTimed(view, QStringLiteral("rice 12"), false);
            frames.insert(frames.end(), f.begin(), f.end());
            QElapsedTimer t;
            t.start();
            view->listCard()->search()->clear();
            view->repaint();
            clears.push_back(t.nsecsElapsed() / 1e6);
            // Runs with the search empty, as it was cleared just above, and ends on "all" so that
            // the next round types into an unfiltered list.
            for (const char* f : {"low", "hidden", "combo", "all"}) {
                QElapsedTimer c;
                c.start();
                view->setFilter(QString::fromLatin1(f));
                view->repaint();
                chips.push_back(c.nsecsElapsed() / 1e6);
            }
        }
        print(width >= 1024 ? "wide: search keystroke, whole view repainted"
                            : "narrow: search keystroke, whole view repainted",
              keys);
        print("  search keystroke, the frame of what changed", frames);
        print("  search cleared (all rows back) to painted frame", clears);
        print("  filter chip to painted frame", chips);
        std::vector<double> combo;
        // Switched before the loop, so the time to change the form is not in the first key's
        // figure.
        view->formCard()->_setMode(StockFormCard::Mode::combo);
        for (QChar c : QStringLiteral("Burger Meal")) {
            QElapsedTimer t;
            t.start();
            view->formCard()->comboName()->insert(QString(c));
            view->repaint();
            combo.push_back(t.nsecsElapsed() / 1e6);
        }
        print("  combo name keystroke (builder and preview) to frame", combo);
        // Add Stock's product search: each key typed into the open menu
        // until the view has painted (the menu lists at most 200 products).
        std::vector<double> addStock;
        view->formCard()->_setMode(StockFormCard::Mode::existing);
        for (int round = 0; round < 3; ++round) {
            view->formCard()->setProductMenuOpen(true);
            // Lets the menu's opening finish outside the timing.
            QCoreApplication::processEvents();
            for (QChar c : QStringLiteral("basmati rice 12")) {
                QElapsedTimer t;
                t.start();
                view->formCard()->productMenu()->search()->insert(QString(c));
                view->repaint();
                addStock.push_back(t.nsecsElapsed() / 1e6);
            }
            view->formCard()->setProductMenuOpen(false);
        }
        print("  Add Stock product search keystroke to frame", addStock);
        if (qEnvironmentVariableIsSet("STOCK_BENCH_SHOT") && width >= 1024) {
            StockFormCard* card = view->formCard();
            card->combo().pick(0, QStringLiteral("1"), view->products());
            card->combo().pick(1, QStringLiteral("8"), view->products());
            card->comboPrice()->setText(QStringLiteral("150"));
            card->refreshCombo();
            QCoreApplication::processEvents();
            nav.grab().save(qEnvironmentVariable("STOCK_BENCH_SHOT") + QStringLiteral("combo.png"));
            view->_edit(1);
            // Several passes, as one may only handle the first of the events that opening the
            // dialog sets off; no state is waited for here.
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
            nav.grab().save(qEnvironmentVariable("STOCK_BENCH_SHOT") + QStringLiteral("edit.png"));
            nav.popOnce(nav.top());
            QCoreApplication::processEvents();
        }
    }
    // stop() has to come before join(), which otherwise waits forever for a server that keeps
    // listening. The join must come before the return: the handlers refer to locals of main(), and
    // destroying a thread that was not joined ends the program.
    server.stop();
    serving.join();
    return 0;
}
