// The sales history's "Products Sold — Today" window over a day of 5,000
// bills of 10 lines each (60 products in two sizes, several billers):
//  - open: the rows computed from the bills, the window built, pushed and painted;
//  - a search keystroke: the rows matched, the totals and the list refreshed and
//    the window repainted (and, for comparison, the whole screen).
// Each figure is the median of its rounds.
//   Run: ninja -C build bench_restaurant_products_sold &&
//        QT_QPA_PLATFORM=offscreen taskset -c 2-7 build/bench/bench_restaurant_products_sold [bills]
#include "core/prefs_store.h"
#include "look/navigator.h"
#include "platform/app_paths.h"
#include "platform/process_heap.h"
#include "restaurant/history/model/res_sales_history_state.h"
#include "restaurant/history/report_sheets.h"

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;
// Steady clock, so a change of the system time cannot bend a figure; the double period keeps
// fractions of a millisecond.
double msSince(Steady::time_point a) { return std::chrono::duration<double, std::milli>(Steady::now() - a).count(); }

// Sorts its own copy, so the caller's samples keep their order. With an even count it takes the
// upper of the middle two (of 4 values, the third); no samples give 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Fills an empty day with numbered bills by arithmetic alone, so the same count gives the same
// data in every run. The day must hold no sales on entry, because the filtered list is written as
// positions counted from 0.
void fillDay(ResSalesHistoryState& s, int bills)
{
    const char* billers[] = {"Ravi", "Meena", "Asha", "Karan"};
    const char* sizes[] = {"Base", "Large"};
    for (int i = 1; i <= bills; ++i) {
        Json items = Json::array();
        for (int l = 0; l < 10; ++l) {
            // Steps of 13 modulo 150 keep a bill's ten lines on ten different products: bill 1
            // gets 7, 20, 33 and so on up to 124.
            const int p = (i * 7 + l * 13) % 150;
            items.push_back(Json{{"name", "Dish " + std::to_string(p)},
                                 {"variant", sizes[(i / 3 + l) % 2]},
                                 {"qty", 1 + (i + l) % 3},
                                 {"price", 40 + p * 5},
                                 {"product_id", p + 1},
                                 {"sku", "SKU" + std::to_string(p)},
                                 {"consumed",
                                  Json::array({Json{{"raw_material_id", p % 12 + 1},
                                                    {"quantity", 0.05},
                                                    {"name", "Material " + std::to_string(p % 12)},
                                                    {"unit", "kg"}}})}});
        }
        s.day.sales.push_back(history::ResSaleRecord::fromJson(Json{{"id", i},
                                                                    {"invoice_number", "INV-" + std::to_string(i)},
                                                                    {"total_amount", 1000},
                                                                    {"billed_by", billers[i % 4]},
                                                                    {"is_voided", i % 97 == 0},
                                                                    {"items", std::move(items)}}));
        // An index into day.sales, not the bill's id: bill 1 sits at 0.
        s._filteredSales.push_back(i - 1);
    }
    s.day.reindex();
    s._adminUnlocked = true;
}

}  // namespace

int main(int argc, char** argv)
{
    processheap::keepLargeBuffers();
    QApplication app(argc, argv);
    const int bills = argc > 1 ? QByteArray(argv[1]).toInt() : 5000;
    QTemporaryDir dir;
    AppPaths::setSupportDirOverride(dir.path());
    PrefsStore::instance().open(PrefsStore::defaultPath());
    Navigator::setAnimationsEnabled(false);

    ResSalesHistoryState state(QStringLiteral("bench@shop.in"));
    fillDay(state, bills);
    Navigator nav;
    auto* home = new QWidget;
    nav.push(home);
    nav.resize(1280, 800);
    nav.show();
    // Lets the first show finish here, so that round one's opening time does not carry it.
    QCoreApplication::processEvents();

    std::vector<double> opens, keys, filters, wholes;
    int rows = 0;
    for (int round = 0; round < 9; ++round) {
        const auto t0 = Steady::now();
        QWidget* card = historysheets::showProductsSold(home, state);
        QCoreApplication::processEvents();
        nav.repaint();
        opens.push_back(msSince(t0));
        auto* sheet = card->findChild<ProductsSoldSheet*>();
        // Read before any search is set, so this counts the unfiltered rows.
        rows = int(sheet->rows().size());
        // Typing, one step back, clearing, then a search by SKU: 11 steps in each of 9 rounds give
        // 99 samples.
        for (const char* text : {"d", "di", "dis", "dish", "dish ", "dish 4", "dish 42", "dish 4", "", "sku1", ""}) {
            const auto k0 = Steady::now();
            sheet->setSearch(QString::fromLatin1(text));
            filters.push_back(msSince(k0));
            QCoreApplication::processEvents();
            card->repaint();  // a keystroke changes the window, not what lies beneath it
            keys.push_back(msSince(k0));
            const auto w0 = Steady::now();
            nav.repaint();
            // The matching time is added because w0 starts after it; the card's own repaint stays
            // out of this figure.
            wholes.push_back(msSince(w0) + filters.back());
        }
        // Closed outside the timed spans, so the next round opens over the home page again.
        Navigator::popOnce(card);
        QCoreApplication::processEvents();
    }
    std::printf("%d bills x 10 lines (%d rows): open and first paint %.1f ms; search keystroke %.2f ms with the "
                "window repainted (%.2f ms repainting the whole 1280x800 screen), of which the rows and totals %.2f ms "
                "(medians)\n",
                bills, rows, median(opens), median(keys), median(wholes), median(filters));
    return 0;
}
