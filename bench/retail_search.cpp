// The retail search over a catalogue of 50,000 products: the index build
// (wall and processor time), the search of every keystroke while typing
// (fuzzy pass included), the longest stall of the interface thread while a
// catalogue is prepared and swapped in and while the finder changes from its
// empty state to the grid, and the time from a keystroke to the finder
// repainted with the real widgets.
//   Run: ninja -C build bench_retail_search && QT_QPA_PLATFORM=offscreen build/bench/bench_retail_search [N]
//   BENCH_SLOW=1 lists the keystrokes over one frame.
#include "core/test_harness.h"
#include "look/text_field.h"
#include "platform/app_paths.h"
#include "platform/connectivity.h"
#include "platform/process_heap.h"
#include "retail/sale/model/pos_screen_state.h"
#include "retail/sale/model/retail_search_index.h"
#include "retail/sale/pos_screen.h"
#include "retail/sale/product_finder.h"
#include "retail/sale/product_grid.h"
#include "shop/signed_in_shop.h"

#include "look/navigator.h"
#include "retail/sale/model/catalogue_decode.h"
#include "stall_meter.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Builds `n` products by cycling the item fastest, the brand every 24 products and the grade every
// 24 x 16 = 384. Product 400 is "Tata Onions Premium 1kg". Product i + 15,360 has the same name as
// product i, so a large catalogue holds repeated names, while ids and barcodes stay distinct.
Json catalogue(int n)
{
    static const char* items[][3] = {{"Basmati Rice", "GRAIN", "bag"},
                                     {"Wheat Atta", "FLOUR", "bag"},
                                     {"Toor Dal", "PULSES", "packet"},
                                     {"Sugar", "GRAIN", "sack"},
                                     {"Sunflower Oil", "OIL", "can"},
                                     {"Mustard Oil", "OIL", "bottle"},
                                     {"Tea Powder", "BEV", "kg"},
                                     {"Coffee", "BEV", "jar"},
                                     {"Bath Soap", "PERSONAL", "box"},
                                     {"Shampoo", "PERSONAL", "bottles"},
                                     {"Paracetamol", "PHARMA", "strip"},
                                     {"Cough Syrup", "PHARMA", "bottle"},
                                     {"Electrical Wire", "HARDWARE", "roll"},
                                     {"PVC Pipe", "HARDWARE", "piece"},
                                     {"Notebook", "STATIONERY", "dozen"},
                                     {"Tomatoes", "VEG", "kg"},
                                     {"Onions", "VEG", "kg"},
                                     {"Milk", "DAIRY", "liter"},
                                     {"Ghee", "DAIRY", "jar"},
                                     {"Garam Masala", "MASALA", "packet"},
                                     {"Chilli Powder", "MASALA", "packet"},
                                     {"Rock Salt", "SALT", "packet"},
                                     {"Jaggery", "SWEET", "kg"},
                                     {"Biscuits", "BISCUIT", "packet"}};
    static const char* brands[] = {"Tata",     "Aashirvaad", "Fortune",    "Patanjali", "Everest", "MDH",
                                   "Amul",     "Saffola",    "Dabur",      "Nirma",     "Parle",   "Britannia",
                                   "Haldiram", "Daawat",     "India Gate", "Local"};
    static const char* grades[] = {"", "Premium", "Classic", "Gold", "Select", "Value", "Organic", "Extra"};
    const int ni = int(std::size(items)), nb = int(std::size(brands)), ng = int(std::size(grades));
    Json list = Json::array();
    for (int i = 0; i < n; ++i) {
        std::string name = std::string(brands[(i / ni) % nb]) + " " + items[i % ni][0];
        // The first grade is empty and is skipped, which avoids a double space in the name. The
        // first 384 of every 3,072 products therefore carry no grade.
        if (*grades[(i / (ni * nb)) % ng])
            name += std::string(" ") + grades[(i / (ni * nb)) % ng];
        // Every third product is sized in hundreds of grams, the others in kilograms: product 1 is
        // "8kg" and product 3 is "200g".
        name += " " + std::to_string(1 + (i * 7) % 20) + (i % 3 ? "kg" : "00g");
        // The barcode base needs LL because it does not fit in 32 bits. Codes are 37 apart, so
        // products 0 to 2702 have barcodes beginning with 89000000, one of the texts typed below.
        list.push_back({{"id", i},
                        {"name", name},
                        {"sku", items[i % ni][1]},
                        {"barcode", std::to_string(8900000000000LL + i * 37)},
                        {"unit_type", items[i % ni][2]},
                        {"unit_weight", 10},
                        {"selling_price", 100 + i % 900},
                        {"stock_quantity", i % 50},
                        {"allow_loose_sale", i % 2}});
    }
    return Json{{"products", list}, {"customers", Json::array()}};
}

// Keeps the event loop turning for about `ms` milliseconds, so timers, animations and repaints go
// on. It polls rather than sleeps, which keeps this thread's processor busy, and it may run
// slightly over.
void runFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Stats {
    double median, p95, worst;
};
// Takes a copy, so the caller's samples keep their order. `v` must not be empty. With an even
// count the median is the upper of the two middle values: of 8 samples it is the fifth smallest,
// and p95 is the last (8 x 95 / 100 = 7).
Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 95 / 100)], v.back()};
}

// Correct names, misspelt ones, the start of a barcode and a word no product name contains. Typed
// one prefix at a time they make 130 keystrokes a round.
const QStringList kTyped{"basmati rice", "tata salt",   "sunflwer oil", "paracetamol",
                         "89000000",     "garam masla", "tomatos",      "patanjali ghee gold",
                         "chili powdr",  "xyzzy",       "dabur shampo", "rock salt 5kg"};

}  // namespace

int main(int argc, char** argv)
{
    // Called before QApplication is constructed, ahead of the allocations that brings.
    processheap::keepLargeBuffers();  // as the application starts
    QApplication app(argc, argv);
    TestHarness::setActive(true);
    QTemporaryDir dir;
    AppPaths::setSupportDirOverride(dir.path());
    Connectivity::install(std::make_shared<ManualConnectivity>(QStringList{QStringLiteral("none")}));
    const int n = argc > 1 ? std::atoi(argv[1]) : 50'000;
    const Json cat = catalogue(n);
    // One shared, unchanging list serves every index below, so converting the catalogue is not
    // part of the build times.
    auto products = std::make_shared<const RetailProductList>(cat["products"].begin(), cat["products"].end());

    std::vector<double> builds, cpu;
    // Both times are read before the index goes out of scope at the end of the pass, so freeing it
    // is not counted.
    for (int r = 0; r < 5; ++r) {
        QElapsedTimer t;
        t.start();
        const double c = threadCpuMs();
        RetailSearchIndex index(products);
        cpu.push_back(threadCpuMs() - c);
        builds.push_back(t.nsecsElapsed() / 1e6);
    }
    RetailSearchIndex index(products);
    std::printf("catalogue: %d products, vocabulary %d words\n", n, index.vocabularySize());
    std::printf("index build: median %.1f ms processor time, %.1f ms wall (5 runs, worst %.1f ms wall)\n",
                stats(cpu).median, stats(builds).median, stats(builds).worst);
    std::vector<double> keys, fuzzyKeys;
    std::vector<std::pair<double, QString>> leastOfRounds;  // per keystroke, its least time over the rounds
    int fuzzyResults = 0;
    // `slot` numbers the keystrokes and starts at 0 again in each round, so one slot stands for
    // the same prefix every time: slot 12 is the "t" of "tata salt", after the 12 of "basmati
    // rice". Round 0 appends the entries and later rounds lower them, which works only while the
    // words keep their order.
    for (int round = 0; round < 3; ++round)
        for (int slot = 0; const QString& word : kTyped)
            for (int k = 1; k <= word.size(); ++k, ++slot) {
                QElapsedTimer t;
                t.start();
                const auto r = index.search(word.left(k), std::nullopt);
                // Read before the bookkeeping and before the empty search at the end of the pass,
                // so neither is in the figure.
                const double ms = t.nsecsElapsed() / 1e6;
                keys.push_back(ms);
                if (round == 0)
                    leastOfRounds.emplace_back(ms, word.left(k));
                else
                    leastOfRounds[size_t(slot)].first = std::min(leastOfRounds[size_t(slot)].first, ms);
                // A result of fewer than 24 products is counted here even when it holds no fuzzy
                // ones, so a fuzzy pass that found nothing still enters these times.
                if (r->fuzzy || r->size() < 24) {
                    fuzzyKeys.push_back(ms);
                    fuzzyResults += r->fuzzy;
                }
                index.search(QString(), std::nullopt);  // a different key, so the next search is not the cached one
            }
    const Stats s = stats(keys);
    std::printf("search per keystroke (%zu keystrokes): median %.3f ms, p95 %.3f ms, worst %.3f ms\n", keys.size(),
                s.median, s.p95, s.worst);
    // Under a shared machine's load single times jump; the least of three
    // rounds per keystroke shows the keystroke that is really slowest.
    const auto slowest = *std::max_element(leastOfRounds.begin(), leastOfRounds.end());
    std::printf("  slowest keystroke, least of 3 rounds: %.3f ms (\"%s\")\n", slowest.first,
                qPrintable(slowest.second));
    // stats() cannot take an empty list, and a small set of words or products could leave this one
    // empty.
    if (!fuzzyKeys.empty()) {
        const Stats f = stats(fuzzyKeys);
        std::printf("  of which with the fuzzy pass (%zu, %d fuzzy results): median %.3f ms, worst %.3f ms\n",
                    fuzzyKeys.size(), fuzzyResults, f.median, f.worst);
    }

    // Keystroke to the finder repainted, with the real screen offscreen.
    SignedInShop session;
    // The screen has no parent and is built on `session`, so it is deleted by hand at the end,
    // while the session still exists.
    auto* screen = new PosScreen(session);
    screen->resize(1280, 800);
    screen->show();
    QApplication::processEvents();
    // The catalogue prepared off the interface thread and swapped in, as a
    // load does: the longest stall of the interface thread meanwhile.
    StallMeter stall;
    // Two copies because each prepare() below consumes the one it is given. Both are made before
    // the meter starts, so copying is not taken for a stall.
    Json copy = cat, again = cat;  // as a reply hands it over: moved, not copied
    stall.start();
    QElapsedTimer load;
    load.start();
    double swapMs = 0;
    {
        auto task = catalogue_decode::prepare(std::move(copy), screen->state()._shown(), true);
        // waitFor() runs the event loop until the task is done, so the interface thread stays live
        // and its stalls can be seen meanwhile.
        auto prepared = QCoro::waitFor(std::move(task));
        QElapsedTimer swap;
        swap.start();
        screen->state()._applyPrepared(std::move(prepared));
        swapMs = swap.nsecsElapsed() / 1e6;
    }
    // Lets the repaints that follow the swap happen while the meter still runs. The 100 ms are
    // taken off the printed load time again; anything runFor() runs over stays in it.
    runFor(100);
    std::printf("catalogue prepared and shown: %.1f ms, the swap on the interface thread %.1f ms, longest stall "
                "%.1f ms\n",
                load.nsecsElapsed() / 1e6 - 100, swapMs, stall.stop());
    // The same catalogue again (a reload after a sale that changed nothing).
    stall.start();
    load.restart();
    {
        auto task = catalogue_decode::prepare(std::move(again), screen->state()._shown(), true);
        auto prepared = QCoro::waitFor(std::move(task));
        // Has to be read before `prepared` is moved away on the next statement. INDEXED in the
        // output means the reload was not recognised as unchanged, or an index was built all the
        // same.
        std::printf("unchanged catalogue: %s, ", prepared.unchanged && !prepared.index ? "not indexed" : "INDEXED");
        screen->state()._applyPrepared(std::move(prepared));
    }
    // No waiting loop ran this time, so nothing is subtracted, and the stall covers only the
    // preparing and the swap.
    std::printf("%.1f ms, longest stall %.1f ms\n", load.nsecsElapsed() / 1e6, stall.stop());

    // The empty state to the grid with the animations on: the longest frame.
    Navigator::setAnimationsEnabled(true);
    std::vector<double> switches, switchesCpu;
    // A cashier's first key comes after the screen has settled.
    runFor(1000);
    // Each letter goes into an empty field, so each pass starts from the empty state. The way back
    // after clear() gets its own 900 ms with the meter stopped, so only the change to the grid is
    // measured.
    for (const char* first : {"b", "t", "s", "p", "m", "g", "r", "c"}) {
        if (std::getenv("BENCH_SLOW")) {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            std::printf("  switch at %ld.%09ld\n", long(ts.tv_sec), ts.tv_nsec);
        }
        stall.start();
        screen->finder()->searchField()->setText(QString::fromLatin1(first));
        runFor(900);
        switches.push_back(stall.stop());
        // Taken after stop() has closed the measurement, and it belongs to the same switch as the
        // wall time before it.
        switchesCpu.push_back(stall.worstCpu);
        if (std::getenv("BENCH_SLOW"))
            std::printf("  \"%s\": longest stall %.1f ms, %.1f ms processor time\n", first, switches.back(),
                        switchesCpu.back());
        screen->finder()->searchField()->clear();
        runFor(900);
    }
    // Off again, so that the repaints timed below are not mixed with a running animation.
    Navigator::setAnimationsEnabled(false);
    std::printf("empty state to grid, animated: longest interface-thread stall median %.1f ms, worst %.1f ms; "
                "its processor time median %.1f ms, worst %.1f ms\n",
                stats(switches).median, stats(switches).worst, stats(switchesCpu).median, stats(switchesCpu).worst);

    TextField* field = screen->finder()->searchField();
    std::vector<double> paints, paintsCpu;
    for (const QString& word : kTyped) {
        for (int k = 1; k <= word.size(); ++k) {
            QElapsedTimer t;
            t.start();
            const double cpu = threadCpuMs();
            // The whole prefix is set at once instead of sending key events, so the figure starts
            // at the text change and leaves out key handling.
            field->setText(word.left(k));
            // Covers only what setText() does before it returns. In a slow line, the rest up to
            // the full time is the repaint.
            const double typed = t.nsecsElapsed() / 1e6;
            // repaint() paints before it returns, where update() would leave the painting to the
            // event loop and outside the timer.
            screen->finder()->repaint();
            paints.push_back(t.nsecsElapsed() / 1e6);
            paintsCpu.push_back(threadCpuMs() - cpu);
            if (std::getenv("BENCH_SLOW") && paints.back() > 16)
                std::printf("  slow: \"%s\" %.1f ms, %.1f ms processor time (search and finder %.1f ms)\n",
                            qPrintable(word.left(k)), paints.back(), paintsCpu.back(), typed);
        }
        // Events are processed only between words, outside the timing, so work that a keystroke
        // posts for later is not in its figure.
        field->clear();
        QApplication::processEvents();
    }
    const Stats p = stats(paints);
    const Stats pc = stats(paintsCpu);
    std::printf("keystroke to finder repainted (%zu keystrokes): median %.2f ms, p95 %.2f ms, worst %.2f ms; "
                "processor time median %.2f ms, p95 %.2f ms, worst %.2f ms\n",
                paints.size(), p.median, p.p95, p.worst, pc.median, pc.p95, pc.worst);
    std::printf("tile faces kept: %.1f MiB (bound %.1f MiB)\n", screen->finder()->grid()->keptFaceBytes() / 1048576.0,
                screen->finder()->grid()->keptFaceLimit() / 1048576.0);
    // Deleted here because `session` and `app` are destroyed on return, and the screen must go
    // before them.
    delete screen;
    return 0;
}
