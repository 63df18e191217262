// The retail search over a catalogue of 50,000 products: the index build,
// the search of every keystroke while typing (fuzzy pass included) and the
// time from a keystroke to the finder repainted with the real widgets.
//   Run: ninja -C build bench_retail_search && QT_QPA_PLATFORM=offscreen build/bench/bench_retail_search [N]
#include "core/test_harness.h"
#include "look/text_field.h"
#include "platform/app_paths.h"
#include "platform/connectivity.h"
#include "retail/sale/model/pos_screen_state.h"
#include "retail/sale/model/retail_search_index.h"
#include "retail/sale/pos_screen.h"
#include "retail/sale/product_finder.h"
#include "session/account/shop_session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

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
        if (*grades[(i / (ni * nb)) % ng])
            name += std::string(" ") + grades[(i / (ni * nb)) % ng];
        name += " " + std::to_string(1 + (i * 7) % 20) + (i % 3 ? "kg" : "00g");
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

struct Stats {
    double median, p95, worst;
};
Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 95 / 100)], v.back()};
}

const QStringList kTyped{"basmati rice", "tata salt",   "sunflwer oil", "paracetamol",
                         "89000000",     "garam masla", "tomatos",      "patanjali ghee gold",
                         "chili powdr",  "xyzzy",       "dabur shampo", "rock salt 5kg"};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestHarness::setActive(true);
    QTemporaryDir dir;
    AppPaths::setSupportDirOverride(dir.path());
    Connectivity::install(std::make_shared<ManualConnectivity>(QStringList{QStringLiteral("none")}));
    const int n = argc > 1 ? std::atoi(argv[1]) : 50'000;
    const Json cat = catalogue(n);
    auto products = std::make_shared<const RetailProductList>(cat["products"].begin(), cat["products"].end());

    std::vector<double> builds;
    for (int r = 0; r < 5; ++r) {
        QElapsedTimer t;
        t.start();
        RetailSearchIndex index(products);
        builds.push_back(t.nsecsElapsed() / 1e6);
    }
    RetailSearchIndex index(products);
    std::printf("catalogue: %d products, vocabulary %d words\n", n, index.vocabularySize());
    std::printf("index build: median %.1f ms (5 runs, worst %.1f ms)\n", stats(builds).median, stats(builds).worst);

    std::vector<double> keys, fuzzyKeys;
    std::vector<std::pair<double, QString>> leastOfRounds;  // per keystroke, its least time over the rounds
    int fuzzyResults = 0;
    for (int round = 0; round < 3; ++round)
        for (int slot = 0; const QString& word : kTyped)
            for (int k = 1; k <= word.size(); ++k, ++slot) {
                QElapsedTimer t;
                t.start();
                const auto r = index.search(word.left(k), std::nullopt);
                const double ms = t.nsecsElapsed() / 1e6;
                keys.push_back(ms);
                if (round == 0)
                    leastOfRounds.emplace_back(ms, word.left(k));
                else
                    leastOfRounds[size_t(slot)].first = std::min(leastOfRounds[size_t(slot)].first, ms);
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
    if (!fuzzyKeys.empty()) {
        const Stats f = stats(fuzzyKeys);
        std::printf("  of which with the fuzzy pass (%zu, %d fuzzy results): median %.3f ms, worst %.3f ms\n",
                    fuzzyKeys.size(), fuzzyResults, f.median, f.worst);
    }

    // Keystroke to the finder repainted, with the real screen offscreen.
    ShopSession session;
    auto* screen = new PosScreen(session);
    screen->resize(1280, 800);
    screen->show();
    QApplication::processEvents();
    QElapsedTimer load;
    load.start();
    screen->state()._applyCatalogue(cat);
    QApplication::processEvents();
    std::printf("catalogue shown on the screen (index built on the first search): %.1f ms\n",
                load.nsecsElapsed() / 1e6);
    TextField* field = screen->finder()->searchField();
    std::vector<double> paints;
    for (const QString& word : kTyped) {
        for (int k = 1; k <= word.size(); ++k) {
            QElapsedTimer t;
            t.start();
            field->setText(word.left(k));
            screen->finder()->repaint();
            paints.push_back(t.nsecsElapsed() / 1e6);
        }
        field->clear();
        QApplication::processEvents();
    }
    const Stats p = stats(paints);
    std::printf("keystroke to finder repainted (%zu keystrokes): median %.2f ms, p95 %.2f ms, worst %.2f ms\n",
                paints.size(), p.median, p.p95, p.worst);
    delete screen;
    return 0;
}
