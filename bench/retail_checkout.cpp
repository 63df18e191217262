// Checkout of a 200-line cart with no network (queued, stock lowered, the
// catalogue copy written) up to the receipt on screen, and the 100-line
// retail receipt PDF: the first one in the process, then warm.
//   Run: ninja -C build bench_retail_checkout && QT_QPA_PLATFORM=offscreen build/bench/bench_retail_checkout
// With --steps [SALES] [CATALOGUE]: cash sales against the stand-in back office
// (default 20 sales, 50,000 products), the interface thread's processor time
// of each step a cashier takes: two scans, CHECKOUT, EXACT, CONFIRM SALE, the
// receipt opening, the catalogue reload swapped in, the receipt closing. Each
// step gives its longest stretch without a turn of the event loop (a 1 ms timer
// not served) and its whole processor time, for the first sale and the rest
// (BENCH_WALL=1: the stretches' wall time, what other threads did while it waited included).
//   Run: ninja -C build bench_retail_checkout quillfern-backoffice &&
//        QT_QPA_PLATFORM=offscreen taskset -c 2-5 build/bench/bench_retail_checkout --steps
//   (BACKOFFICE=path of the stand-in)
// A profile of one step only (its name's start, e.g. "scan", "EXACT"; "Enter": a scan's Enter alone),
// from the second sale on (BENCH_PERF_FIRST=1: the first sale's only):
//   mkfifo /tmp/ctl /tmp/ack; BENCH_PERF_STEP=scan BENCH_PERF_CTL=/tmp/ctl,/tmp/ack perf record -D -1
//     --control fifo:/tmp/ctl,/tmp/ack -g --call-graph dwarf build/bench/bench_retail_checkout --steps
#include "bench_scan.h"
#include "bench_standin.h"
#include "bench_wait.h"
#include "core/background.h"
#include "core/prefs_store.h"
#include "look/async_guard.h"
#include "look/face_cache.h"
#include "look/glass_chip.h"
#include "look/navigator.h"
#include "look/text_field.h"
#include "offline/database_helper.h"
#include "offline/offline_files.h"
#include "offline/retail_cart_store.h"
#include "offline/retail_catalog_cache.h"
#include "platform/app_paths.h"
#include "platform/clock.h"
#include "platform/connectivity.h"
#include "platform/process_heap.h"
#include "printing/printer_paper.h"
#include "receipt_pdf_timing.h"
#include "retail/home/retail_receipt.h"
#include "retail/sale/checkout_dialog.h"
#include "retail/sale/model/pos_screen_state.h"
#include "retail/sale/model/retail_cart_line.h"
#include "retail/sale/model/retail_sale_receipt.h"
#include "retail/sale/pos_screen.h"
#include "retail/sale/product_finder.h"
#include "retail/sale/sale_receipt_view.h"
#include "server/api_service.h"
#include "shop/signed_in_shop.h"
#include "session/business_info.h"
#include "stall_meter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

Json product(int i)
{
    return Json{{"id", i},
                {"name", "Product number " + std::to_string(i) + " with a long name"},
                {"sku", "SKU" + std::to_string(i % 20)},
                {"unit_type", i % 3 ? "packet" : "kg"},
                {"unit_weight", i % 3 ? 1 : 25},
                {"selling_price", 40.5 + i},
                {"price_per_sub_unit", 2.5},
                {"stock_quantity", 1000},
                {"allow_loose_sale", i % 3 ? 0 : 1}};
}

RetailSaleReceipt receiptOf(int lines)
{
    RetailSaleReceipt r;
    r.invoice = QStringLiteral("OFFLINE-3f1c2a9e-1b2c-4d3e-8f40-123456789abc");
    r.customerName = QStringLiteral("Sunil Patil");
    r.mobile = QStringLiteral("9822334455");
    r.address = QStringLiteral("Hadapsar");
    for (int i = 0; i < lines; ++i)
        r.lines.push_back(retail_cart::makeLine(product(i), QString::number(i),
                                                i % 3 ? QStringLiteral("unit") : QStringLiteral("loose"), 1 + i % 4));
    r.total = 12345.5;
    r.paid = 10000;
    r.previousBalance = 1250;
    r.totalDue = 3595.5;
    r.billDiscount = 20;
    return r;
}

// One add, laid out and drawn. Two names so that an instruction count can
// tell an add to a short cart from one to a long cart:
//   BENCH_ADDS_ONLY=1 valgrind --tool=callgrind --collect-atstart=no
//     --toggle-collect='*addToShortCart*' --toggle-collect='*addToLongCart*' build/bench/bench_retail_checkout
Q_NEVER_INLINE void addDrawn(PosScreenState& s, int i)
{
    s._addToCart(s.products->at(size_t(i)), i % 3 ? QStringLiteral("unit") : QStringLiteral("loose"), 1 + i % 4);
    QCoreApplication::processEvents();
}
__attribute__((noipa)) void addToShortCart(PosScreenState& s, int i) { addDrawn(s, i); }
__attribute__((noipa)) void addToLongCart(PosScreenState& s, int i) { addDrawn(s, i); }

// A tap as the cashier's finger makes it: pressed, then lifted.
void tap(QWidget* w)
{
    const QPointF at = QRectF(w->rect()).center();
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent down(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(w, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(w, &up);
}

// The interface thread's processor time of one step: its longest stretch
// without serving a 1 ms timer, and all of it.
constexpr int kStepTailMs = 50;

struct StepCost {
    double longest = 0, total = 0;
};

// perf's control fifos (BENCH_PERF_CTL=control,ack): sampling on and off around one step.
class PerfControl {
public:
    PerfControl()
    {
        const QList<QByteArray> paths = qgetenv("BENCH_PERF_CTL").split(',');
        _step = qgetenv("BENCH_PERF_STEP");
        if (paths.size() != 2 || _step.isEmpty())
            return;
        _ctl = std::fopen(paths[0].constData(), "w");
        _ack = std::fopen(paths[1].constData(), "r");
    }
    ~PerfControl()
    {
        if (_ctl)
            std::fclose(_ctl);
        if (_ack)
            std::fclose(_ack);
    }
    bool wants(const char* name, size_t sale) const
    {
        const bool first = qEnvironmentVariableIsSet("BENCH_PERF_FIRST");
        return _ctl && _ack && (first ? sale == 0 : sale > 0) && QByteArray(name).startsWith(_step);
    }
    bool wantsEnter(size_t sale) const { return _ctl && _ack && sale > 0 && _step == "Enter"; }
    void send(const char* command)
    {
        std::fprintf(_ctl, "%s\n", command);
        std::fflush(_ctl);
        char ack[16];
        std::fgets(ack, sizeof ack, _ack);
    }

private:
    QByteArray _step;
    std::FILE* _ctl = nullptr;
    std::FILE* _ack = nullptr;
};

int runSteps(int argc, char** argv)
{
    QApplication app(argc, argv);
    look::limitPaintThreads();                                          // as the application does
    processheap::releaseFreePagesFromTimeToTime(background::worker());  // as the application does
    const int sales = argc > 2 ? std::atoi(argv[2]) : 20;
    const int catalogue = argc > 3 ? std::atoi(argv[3]) : 50000;
    QTemporaryDir dir;
    AppPaths::setSupportDirOverride(dir.path());
    PrefsStore::instance().open(PrefsStore::defaultPath());
    OfflineFiles::setEnabled(true);  // in a temporary folder

    BenchStandIn standIn;
    if (!standIn.start(catalogue))
        return 1;

    Navigator nav;
    nav.resize(1280, 800);
    nav.show();
    SignedInShop session;
    auto* screen = new PosScreen(session);
    nav.replaceAll(screen, QStringLiteral("pos"));
    PosScreenState& s = screen->state();
    if (!benchWaitUntil([&] { return s.products->size() >= size_t(catalogue) && !s.loading; }, 120000)) {
        std::fprintf(stderr, "the catalogue did not load\n");
        return 1;
    }
    benchWaitUntil([] { return false; }, 1000);
    const std::vector<QString> codes = benchScanCodes(*s.products);
    if (codes.size() < 2)
        return 1;
    TextField* field = screen->finder()->searchField();

    const std::vector<const char*> names{"scan (Enter adds the line)",
                                         "CHECKOUT (dialog open)",
                                         "EXACT",
                                         "CONFIRM SALE (booked)",
                                         "receipt opening",
                                         "catalogue reload",
                                         "receipt closing",
                                         "between taps (idle)"};
    std::map<std::string, std::vector<StepCost>> costs;
    PerfControl perf;
    StallMeter meter;
    meter.keepOverMs = 0;  // every stretch, to tell which one swapped the catalogue in
    // Runs the loop until `done`; the stretches of the step, the last one (not
    // yet ended by the timer) included, and its whole processor time.
    auto run = [&](const std::function<void()>& act, const std::function<bool()>& done, int ms,
                   std::vector<StallMeter::Gap>& gaps) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        meter.start();
        const double cpu0 = threadCpuMs();
        if (act)
            act();
        const bool ok = benchWaitUntil(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return done();
            },
            ms);
        // What the step drew and laid out in the frames after it counts for it.
        if (act && ok) {
            QElapsedTimer tail;
            tail.start();
            benchWaitUntil([&] { return tail.elapsed() >= kStepTailMs; }, kStepTailMs + 100);
        }
        const double cpu1 = threadCpuMs();
        meter.stop();
        gaps = meter.gaps;
        gaps.push_back({meter.last / 1e6, meter.now() - meter.last / 1e6, cpu1 - meter.lastCpu, 0});
        return std::pair{ok, cpu1 - cpu0};
    };
    // BENCH_WALL=1: the stretches' wall time (work handed to other threads and waited for counts).
    const bool wall = qEnvironmentVariableIsSet("BENCH_WALL");
    auto longestOf = [wall](const std::vector<StallMeter::Gap>& gaps) {
        double m = 0;
        for (const StallMeter::Gap& g : gaps)
            m = std::max(m, wall ? g.wallMs : g.cpuMs);
        return m;
    };
    auto measure = [&](const char* name, const std::function<void()>& act, const std::function<bool()>& done,
                       int ms = 10000) {
        std::vector<StallMeter::Gap> gaps;
        const bool profiled = perf.wants(name, costs[name].size() / (name == names[0] ? 2 : 1));
        if (profiled)
            perf.send("enable");
        const auto [ok, total] = run(act, done, ms, gaps);
        if (profiled || (name == names[0] && perf.wantsEnter(costs[name].size() / 2)))
            perf.send("disable");
        costs[name].push_back({longestOf(gaps), total});
        // BENCH_SLOW=1: each step or pause with a stretch over 10 ms, as it comes.
        if (qEnvironmentVariableIsSet("BENCH_SLOW") && longestOf(gaps) > 10)
            std::printf("  %s #%zu: stretch of %.1f ms\n", name, costs[name].size(), longestOf(gaps));
        if (!ok)
            if (name != names[7])
                std::fprintf(stderr, "sale step did not finish: %s\n", name);
        return ok;
    };
    // The cashier's pauses between taps: what runs meanwhile counts too.
    auto idle = [&](int ms) {
        measure(
            names[7], nullptr, [] { return false; }, ms);
    };
    ulong stamp = 1000;
    int booked = 0;
    QObject::connect(&s, &PosScreenState::receiptWanted, &s, [&](const RetailSaleReceipt&) { ++booked; });
    for (int sale = 0; sale < sales; ++sale) {
        for (int k = 0; k < 2; ++k) {
            QApplication::setActiveWindow(&nav);
            field->setFocus();
            const size_t before = s.cart.size();
            const QString code = codes[size_t(sale * 2 + k) % codes.size()];
            measure(
                names[0],
                [&] {
                    benchScanBurst(field, code, stamp, [&] {
                        if (perf.wantsEnter(size_t(sale)))
                            perf.send("enable");
                    });
                },
                [&] { return s.cart.size() > before; }, 3000);
            idle(100);
        }
        if (s.cart.empty())
            return 1;
        CheckoutDialog* dialog = nullptr;
        measure(
            names[1],
            [&] {
                screen->_openCheckoutModal();
                dialog = screen->checkoutDialog();
            },
            [&] { return !nav.isAnimating(); });
        if (!dialog)
            return 1;
        idle(100);
        QWidget* exact = nullptr;
        for (QWidget* chip : dialog->quickChips())
            if (static_cast<GlassChip*>(chip)->text() == QLatin1String("EXACT"))
                exact = chip;
        if (!exact)
            return 1;
        measure(
            names[2], [&] { tap(exact); }, [&] { return dialog->confirmEnabled(); }, 1000);
        idle(100);
        const int was = booked;
        const std::weak_ptr<const RetailProductList> listBefore = s.products;
        measure(
            names[3], [&] { tap(dialog->confirmButton()); }, [&] { return booked > was; }, 60000);
        // The receipt opens while the catalogue reloads: the stretch that swapped
        // the new list in counts for the reload, the others for the receipt.
        SaleReceiptView* view = nullptr;
        double swapAt = -1;
        const QMetaObject::Connection swapped = QObject::connect(&s, &PosScreenState::changed, &s, [&] {
            if (swapAt < 0 && s.products != listBefore.lock())
                swapAt = meter.now();
        });
        std::vector<StallMeter::Gap> gaps;
        const bool profiled = perf.wants(names[4], costs[names[4]].size());
        if (profiled)
            perf.send("enable");
        const auto [ok, total] = run(
            nullptr,
            [&] {
                return (view = nav.findChild<SaleReceiptView*>()) && view->isVisible() && !nav.isAnimating() &&
                    s.products != listBefore.lock() && !s.loading;
            },
            10000, gaps);
        QObject::disconnect(swapped);
        if (profiled)
            perf.send("disable");
        if (!ok)
            std::fprintf(stderr, "the receipt or the reload did not come\n");
        StepCost receiptCost{0, total}, reloadCost{0, 0};
        for (const StallMeter::Gap& g : gaps) {
            if (swapAt >= g.startMs && swapAt <= g.startMs + g.wallMs) {
                reloadCost.longest = reloadCost.total = g.cpuMs;
                receiptCost.total -= g.cpuMs;
            } else {
                receiptCost.longest = std::max(receiptCost.longest, wall ? g.wallMs : g.cpuMs);
            }
        }
        costs[names[4]].push_back(receiptCost);
        costs[names[5]].push_back(reloadCost);
        idle(300);
        view = nav.findChild<SaleReceiptView*>();
        measure(
            names[6],
            [&] {
                if (view)
                    Navigator::popOnce(view);
            },
            [&] { return nav.depth() == 1 && !nav.isAnimating(); });
        measure(
            names[7], nullptr, [&] { return listBefore.expired() && !background::busy(); }, 5000);
        idle(100);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    std::printf("%d sales booked at %d products; interface-thread %s per step, ms\n", booked, catalogue,
                wall ? "wall time" : "processor time");
    std::printf("(longest: the longest stretch without a turn of the event loop; total: all of the step's, its "
                "animation frames and the %d ms after a tap included; the catalogue reload: the stretch that "
                "swapped it in)\n",
                kStepTailMs);
    std::printf("%-28s | %-17s | %-34s\n", "step", "first sale", "later sales");
    std::printf("%-28s | %8s %8s | %8s %8s %8s %8s\n", "", "longest", "total", "longest", "(max)", "total", "(max)");
    for (const char* name : names) {
        const std::vector<StepCost>& v = costs[name];
        // Per sale: two scans, seven pauses, one of each other step.
        const size_t firstN = name == names[0] ? 2 : name == names[7] ? 7 : 1;
        if (v.size() < firstN)
            continue;
        double firstLongest = 0, firstTotal = 0;
        for (size_t i = 0; i < firstN; ++i) {
            firstLongest = std::max(firstLongest, v[i].longest);
            firstTotal = std::max(firstTotal, v[i].total);
        }
        std::vector<double> longest, total;
        for (size_t i = firstN; i < v.size(); ++i) {
            longest.push_back(v[i].longest);
            total.push_back(v[i].total);
        }
        const double maxLongest = longest.empty() ? 0 : *std::max_element(longest.begin(), longest.end());
        const double maxTotal = total.empty() ? 0 : *std::max_element(total.begin(), total.end());
        std::printf("%-28s | %8.1f %8.1f | %8.1f %8.1f %8.1f %8.1f\n", name, firstLongest, firstTotal, median(longest),
                    maxLongest, median(total), maxTotal);
    }
    standIn.stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    processheap::keepLargeBuffers();  // as the application starts
    if (argc >= 2 && QByteArray(argv[1]) == "--steps")
        return runSteps(argc, argv);
    QApplication app(argc, argv);
    look::limitPaintThreads();  // as the application does
    QTemporaryDir dir;
    AppPaths::setSupportDirOverride(dir.path());
    Connectivity::install(std::make_shared<ManualConnectivity>(QStringList{QStringLiteral("none")}));
    Navigator::setAnimationsEnabled(false);
    const BusinessInfo shop(QStringLiteral("Shree Ganesh Kirana Stores"), QStringLiteral("Main Road, Hadapsar, Pune"),
                            QStringLiteral("9822000000"), QStringLiteral("27ABCDE1234F1Z5"));
    const PaperSize paper = PrinterPaper::of(80);

    // BENCH_ADDS_ONLY: only the adds one at a time (for instruction counts).
    const bool addsOnly = qEnvironmentVariableIntValue("BENCH_ADDS_ONLY") != 0;
    // The 100-line receipt PDF: the first in the process, then warm.
    if (!addsOnly) {
        if (benchpdf::pdfOnly())
            Clock::set(QDateTime(QDate(2026, 3, 5), QTime(9, 7)));
        const RetailSaleReceipt hundred = receiptOf(100);
        if (!benchpdf::time(
                "retail_sale_receipt", "100-line receipt PDF",
                [&] { return hundred.buildPdf(paper, shop, Clock::now()); }, 10))
            return 1;
        // For comparison on the same machine and load: the retail home's receipt of 100 items.
        Json sale{{"invoice_number", "RTL-1"},
                  {"total_amount", 12345.5},
                  {"paid_amount", 10000},
                  {"payment_method", "cash"},
                  {"customer", Json{{"name", "Sunil Patil"}, {"mobile", "9822334455"}}},
                  {"items", Json::array()}};
        for (const Json& l : hundred.lines)
            sale["items"].push_back(Json{{"product", Json{{"name", l["name"]}, {"unit_type", l["unit_type"]}}},
                                         {"quantity", l["quantity"]},
                                         {"price", l["price"]},
                                         {"subtotal", 10.0}});
        if (!benchpdf::time(
                "retail_home_receipt", "(the retail home's 100-item receipt PDF here)",
                [&] { return RetailReceipt::buildPdf(sale, paper, shop); }, 10))
            return 1;
        if (benchpdf::pdfOnly())
            return 0;
    }

    // The catalogue on disk, and the sale screen over it with no network.
    Json products = Json::array();
    for (int i = 0; i < 2000; ++i)
        products.push_back(product(i));
    SignedInShop session;
    QCoro::waitFor(session.catalogueCache().write(Json{{"products", products}, {"customers", Json::array()}}));
    Navigator nav;
    nav.resize(1280, 800);
    nav.show();
    auto* screen = new PosScreen(session);
    nav.replaceAll(screen, QStringLiteral("pos"));
    PosScreenState& s = screen->state();
    benchWaitUntil([&] { return !s.loading && s.products->size() == 2000; });

    std::vector<double> early, late;
    auto addOneByOne = [&] {
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer t;
            t.start();
            if (i < 20)
                addToShortCart(s, i);
            else if (i >= 180)
                addToLongCart(s, i);
            else
                addDrawn(s, i);
            const double ms = t.nsecsElapsed() / 1e6;
            if (i < 20)
                early.push_back(ms);
            else if (i >= 180)
                late.push_back(ms);
        }
        std::sort(early.begin(), early.end());
        std::sort(late.begin(), late.end());
        std::printf("one add, drawn: lines 1-20 median %.2f ms (min %.2f, max %.2f); lines 181-200 median %.2f ms (min "
                    "%.2f, max %.2f)\n",
                    early[early.size() / 2], early.front(), early.back(), late[late.size() / 2], late.front(),
                    late.back());
    };
    // BENCH_BROWSE: the finder shows its grid of products (the first ones, those added) meanwhile.
    if (qEnvironmentVariableIntValue("BENCH_BROWSE") != 0)
        s.browseAllProducts();
    if (addsOnly) {
        QCoreApplication::processEvents();
        addOneByOne();
        return 0;
    }

    // BENCH_LINES (with BENCH_FILL_ONLY) fills fewer lines, to compare the cost per line.
    const int fillLines = qEnvironmentVariableIsSet("BENCH_LINES") ? qEnvironmentVariableIntValue("BENCH_LINES") : 200;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < fillLines; ++i)
        s._addToCart(s.products->at(size_t(i)), i % 3 ? QStringLiteral("unit") : QStringLiteral("loose"), 1 + i % 4);
    QCoreApplication::processEvents();
    nav.grab();
    const double fill = t.nsecsElapsed() / 1e6;
    // For an instruction count of the fill alone (valgrind --tool=callgrind).
    if (qEnvironmentVariableIsSet("BENCH_FILL_ONLY")) {
        std::printf("200-line cart: filled and drawn in %.1f ms\n", fill);
        return 0;
    }

    s.paymentMethod = QStringLiteral("cash");
    s.receivedCtrl = QString::number(s.finalTotal() + 1, 'f', 2);
    bool booked = false;
    QObject::connect(&s, &PosScreenState::receiptWanted, &s, [&](const RetailSaleReceipt&) { booked = true; });
    t.restart();
    auto run = s._checkout();
    benchWaitUntil([&] { return booked; });
    const double bookedMs = t.nsecsElapsed() / 1e6;
    SaleReceiptView* view = nullptr;
    benchWaitUntil([&] { return (view = nav.findChild<SaleReceiptView*>()) && view->isVisible(); });
    nav.grab();
    const double shownMs = t.nsecsElapsed() / 1e6;
    std::printf("200-line cart: filled and drawn in %.1f ms; checkout offline booked (queued, stock, catalogue file) "
                "in %.1f ms; "
                "receipt on screen at %.1f ms (of which the receipt's 300 ms floor after confirming)\n",
                fill, bookedMs, shownMs);
    std::printf("queued rows: %d, cart now %d lines\n", int(QCoro::waitFor(DatabaseHelper::getPendingSales()).size()),
                int(s.cart.size()));

    // As a cashier adds: one line at a time, each laid out and drawn before
    // the next. An add should cost the same with 1 line or 200.
    Navigator::popOnce(view);
    benchWaitUntil([&] { return !nav.findChild<SaleReceiptView*>(); }, 2000);
    QCoreApplication::processEvents();
    addOneByOne();
    return 0;
}
