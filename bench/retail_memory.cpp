// Resident memory of the retail sale screen in long use, offscreen, against
// the stand-in back office with a large catalogue: scripted cash sales (two
// scans, checkout, receipt closed, the catalogue reloaded after each) with
// searches typed between them (two a sale until SEARCHES are done). Prints the
// resident memory and the heap's bytes in use every 15 s and at the end, and
// the growth after the first minute. Each sale goes as a cashier's does: the
// checkout dialog opened, the amount typed, CONFIRM SALE tapped, the receipt
// closed once the reloaded catalogue is in; the longest stall of the
// interface thread from CONFIRM until the sale has settled (or WINDOW_MS after
// CONFIRM, if later) is kept per sale, and its min / median / max printed.
// BENCH_SLOW=1 lists each stall over 16 ms (BENCH_SLOW_MS, if set) with the step it followed.
// Beside them, the same figures less the time the whole machine stood still:
// a thread sleeping 1 ms at a time on a processor outside the application's
// pin overslept as long (on a virtual machine, its processors now and then
// stop for 15-35 ms together).
//   Run: ninja -C build bench_retail_memory quillfern-backoffice &&
//        QT_QPA_PLATFORM=offscreen taskset -c 2-7 build/bench/bench_retail_memory [SALES] [SEARCHES] [CATALOGUE]
//   (defaults 500 sales, 1,000 searches, 50,000 products; BACKOFFICE=path of the stand-in;
//   WINDOW_MS=5000 for the stalls within 5 s of CONFIRM, default 0: until the sale has settled)
//   The stalls alone: WINDOW_MS=5000 build/bench/bench_retail_memory 30 0
#include "bench_scan.h"
#include "bench_standin.h"
#include "bench_wait.h"
#include "core/background.h"
#include "core/prefs_store.h"
#include "look/async_guard.h"
#include "look/face_cache.h"
#include "look/navigator.h"
#include "look/text_field.h"
#include "offline/offline_files.h"
#include "platform/app_paths.h"
#include "platform/process_heap.h"
#include "retail/sale/checkout_dialog.h"
#include "retail/sale/model/pos_screen_state.h"
#include "retail/sale/pos_screen.h"
#include "retail/sale/product_finder.h"
#include "retail/sale/sale_receipt_view.h"
#include "server/api_service.h"
#include "shop/signed_in_shop.h"
#include "stall_meter.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <malloc.h>
#include <vector>

namespace {

double memRssMiB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * 4096 / 1048576.0 : 0;
}

double memHeapInUseMiB() { return double(mallinfo2().uordblks + mallinfo2().hblkhd) / 1048576.0; }

// Keys typed into a field as a cashier types them.
void memType(QWidget* field, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent down(QEvent::KeyPress, c == u'.' ? Qt::Key_Period : Qt::Key_0 + (c.unicode() - '0'), {}, QString(c));
        QCoreApplication::sendEvent(field, &down);
        QKeyEvent up(QEvent::KeyRelease, down.key(), {}, QString(c));
        QCoreApplication::sendEvent(field, &up);
    }
}

const QStringList kMemTyped{"basmati rice", "tata salt", "sunflwer oil", "garam masla", "toor dal", "amul ghee"};

}  // namespace

int main(int argc, char** argv)
{
    processheap::keepLargeBuffers();
    QApplication app(argc, argv);
    look::limitPaintThreads();  // as the application does
    // As the application does (MEM_KEEP_FREE=1: without it, for comparison).
    if (!qEnvironmentVariableIsSet("MEM_KEEP_FREE"))
        processheap::releaseFreePagesFromTimeToTime(background::worker());
    const int sales = argc > 1 ? std::atoi(argv[1]) : 500;
    const int searches = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int catalogue = argc > 3 ? std::atoi(argv[3]) : 50000;
    QTemporaryDir dir;
    AppPaths::setSupportDirOverride(dir.path());
    PrefsStore::instance().open(PrefsStore::defaultPath());
    OfflineFiles::setEnabled(true);

    BenchStandIn standIn;
    if (!standIn.start(catalogue))
        return 1;
    std::printf("after sign-in: %.0f MiB\n", memRssMiB());
    std::fflush(stdout);

    Navigator nav;
    nav.resize(1280, 800);
    nav.show();
    SignedInShop session;
    auto* screen = new PosScreen(session);
    nav.replaceAll(screen, QStringLiteral("pos"));
    PosScreenState& s = screen->state();
    if (!benchWaitUntil([&] { return s.products->size() >= size_t(catalogue); }, 120000)) {
        std::fprintf(stderr, "the catalogue did not load\n");
        return 1;
    }
    benchWaitUntil([] { return false; }, 1500);
    std::printf("sale screen open with %zu products: %.0f MiB\n", s.products->size(), memRssMiB());

    const std::vector<QString> codes = benchScanCodes(*s.products);
    if (codes.size() < 2)
        return 1;
    TextField* field = screen->finder()->searchField();
    // A search typed key by key, then cleared.
    auto typeSearch = [&](const QString& word) {
        for (int c = 1; c <= word.size(); ++c) {
            field->setText(word.left(c));
            QCoreApplication::processEvents();
        }
        field->clear();
        QCoreApplication::processEvents();
    };
    const int windowMs = qEnvironmentVariableIntValue("WINDOW_MS");
    const bool slow = qEnvironmentVariableIntValue("BENCH_SLOW") != 0;
    const MachinePauses pauses;
    StallMeter meter;
    meter.keepOverMs = qEnvironmentVariableIsSet("BENCH_SLOW_MS") ? qEnvironmentVariableIntValue("BENCH_SLOW_MS") : 16;
    std::vector<double> stalls, stallsCpu, ownStalls, ownStallsCpu;
    ulong stamp = 1000;
    int scans = 0, taken = 0, booked = 0, searched = 0;
    QObject::connect(&s, &PosScreenState::receiptWanted, &s, [&](const RetailSaleReceipt&) { ++booked; });
    QElapsedTimer wall;
    wall.start();
    struct Mark {
        double seconds, rss, heap;
        int sales, searches;
    };
    std::vector<Mark> marks;
    // Resident memory once each sale's old catalogue is freed and its pages given back.
    std::vector<double> settled;
    auto mark = [&] {
        marks.push_back({wall.elapsed() / 1000.0, memRssMiB(), memHeapInUseMiB(), booked, searched});
        const Mark& m = marks.back();
        std::printf("at %4.0f s: %d sales, %d searches: resident %.0f MiB, heap in use %.0f MiB, %lld widgets, "
                    "%lld objects under the window\n",
                    m.seconds, m.sales, m.searches, m.rss, m.heap, qlonglong(QApplication::allWidgets().size()),
                    qlonglong(nav.findChildren<QObject*>().size()));
        std::fflush(stdout);
    };
    mark();
    for (int sale = 0; sale < sales; ++sale) {
        for (int k = 0; k < 2; ++k) {
            QApplication::setActiveWindow(&nav);
            field->setFocus();
            const size_t before = s.cart.size();
            benchScanBurst(field, codes[size_t(sale * 2 + k) % codes.size()], stamp);
            benchWaitUntil([&] { return s.cart.size() > before; }, 300);
            ++scans;
            if (s.cart.size() > before)
                ++taken;
            else
                field->clear();
        }
        for (int q = 0; q < 2 && searched < searches; ++q, ++searched) {
            typeSearch(kMemTyped[searched % kMemTyped.size()]);
        }
        if (s.cart.empty())
            continue;
        const int was = booked;
        // Not an owner: the screen frees the old list once nothing else holds it.
        const std::weak_ptr<const RetailProductList> listBefore = s.products;
        // The checkout dialog as the cashier opens it, settled, the amount typed.
        screen->_openCheckoutModal();
        CheckoutDialog* dialog = screen->checkoutDialog();
        benchWaitUntil([&] { return !nav.isAnimating(); }, 3000);
        if (!dialog)
            break;
        if (auto* received = dialog->findChild<QWidget*>(QStringLiteral("amountReceivedField"))) {
            received->setFocus();
            memType(received, QString::number(s.finalTotal(), 'f', 2));
        }
        benchWaitUntil([] { return false; }, 200);
        meter.start();
        const double confirmedAt = meter.now();
        const char* step = "CONFIRM";
        auto at = [&](const char* name) {
            step = name;
            if (slow)
                std::printf("    %7.1f ms %s\n", meter.now() - confirmedAt, name);
        };
        if (slow) {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            std::printf("  CONFIRM at %ld.%06ld\n", long(ts.tv_sec), ts.tv_nsec / 1000);
        }
        auto* confirm = static_cast<QAbstractButton*>(dialog->confirmButton());
        confirm->click();
        QElapsedTimer window;
        window.start();
        size_t seen = 0;
        auto listGaps = [&] {
            for (; slow && seen < meter.gaps.size(); ++seen) {
                const StallMeter::Gap& g = meter.gaps[seen];
                const double still = StallMeter::stillMs(g, pauses);
                std::printf("      stall %5.1f ms (processor %5.1f ms) at %7.1f ms, after %s", g.wallMs, g.cpuMs,
                            g.startMs - confirmedAt, step);
                std::printf(still > 0 ? ", the machine still for %.1f ms of it\n" : "\n", still);
            }
        };
        // Objects let go with deleteLater (routes, network replies) are freed
        // as the application's own loop frees them: a processEvents loop
        // outside exec() never does.
        auto waitListing = [&](const std::function<bool()>& done, int ms) {
            const bool ok = benchWaitUntil(
                [&] {
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    return done();
                },
                ms);
            listGaps();
            return ok;
        };
        waitListing([&] { return nav.depth() == 1; }, 2000);
        at("dialog gone");
        if (!waitListing([&] { return booked > was; }, 60000))
            break;
        at("booked");
        SaleReceiptView* view = nullptr;
        waitListing([&] { return (view = nav.findChild<SaleReceiptView*>()) && view->isVisible(); }, 5000);
        at("receipt pushed");
        waitListing([&] { return !nav.isAnimating(); }, 3000);
        at("receipt settled");
        // The catalogue reloaded (an unchanged one may be kept as it is).
        waitListing([&] { return s.products != listBefore.lock(); }, 3000);
        at("catalogue swapped");
        waitListing([] { return false; }, 300);
        view = nav.findChild<SaleReceiptView*>();
        if (view)
            Navigator::popOnce(view);
        at("receipt closing");
        waitListing([&] { return nav.depth() == 1 && !nav.isAnimating(); }, 2000);
        at("receipt gone");
        waitListing([] { return false; }, 100);
        waitListing([&] { return listBefore.expired() && !background::busy(); }, 5000);
        at("settled");
        waitListing([&] { return window.elapsed() >= windowMs; }, windowMs + 1000);
        meter.stop();
        listGaps();
        stalls.push_back(meter.worst);
        stallsCpu.push_back(meter.worstCpu);
        const auto [ownWall, ownCpu] = meter.worstOwn(pauses);
        ownStalls.push_back(ownWall);
        ownStallsCpu.push_back(ownCpu);
        if (slow)
            std::printf("  sale %d: worst stall %.1f ms, processor %.1f ms\n", sale + 1, meter.worst, meter.worstCpu);
        settled.push_back(memRssMiB());
        if (wall.elapsed() / 1000.0 - marks.back().seconds >= 15)
            mark();
    }
    // The searches left over once the sales are done.
    for (; searched < searches; ++searched) {
        typeSearch(kMemTyped[searched % kMemTyped.size()]);
    }
    benchWaitUntil([] { return false; }, 2000);
    mark();
    std::printf("%d sales booked in %.0f s; scans taken %d of %d; searches typed %d\n", booked, wall.elapsed() / 1000.0,
                taken, scans, searched);
    std::printf("%8s %6s %8s %9s %10s\n", "seconds", "sales", "searches", "rss MiB", "heap MiB");
    for (const Mark& m : marks)
        std::printf("%8.0f %6d %8d %9.0f %10.0f\n", m.seconds, m.sales, m.searches, m.rss, m.heap);
    const Mark* base = &marks.front();
    for (const Mark& m : marks)
        if (m.seconds >= 60) {
            base = &m;
            break;
        }
    std::printf("after the first minute (%.0f s): resident %+.0f MiB, heap in use %+.0f MiB\n", base->seconds,
                marks.back().rss - base->rss, marks.back().heap - base->heap);
    if (settled.size() >= 2) {
        const auto half = settled.begin() + std::ptrdiff_t(settled.size() / 2);
        const auto [lo, hi] = std::minmax_element(half, settled.end());
        std::printf("settled after each of the last %zu sales: resident %.0f .. %.0f MiB, first %.0f, last %.0f MiB\n",
                    size_t(settled.end() - half), *lo, *hi, *half, settled.back());
    }
    auto spread = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
        std::printf("min %.1f / median %.1f / max %.1f ms", v.front(), median, v.back());
    };
    if (!stalls.empty()) {
        std::printf("worst interface-thread stall per sale, from CONFIRM until settled%s (n = %zu): ",
                    windowMs > 0 ? qPrintable(QStringLiteral(" or %1 ms").arg(windowMs)) : "", stalls.size());
        spread(stalls);
        std::printf("; its processor time ");
        spread(stallsCpu);
        const auto over16 = [](const std::vector<double>& v) {
            return int(std::count_if(v.begin(), v.end(), [](double x) { return x > 16; }));
        };
        std::printf("; sales with a stall over 16 ms: %d (processor time over 16 ms: %d)\n", over16(stalls),
                    over16(stallsCpu));
        std::printf("the same less the time the whole machine stood still (a 1 ms sleeper on processor %d "
                    "overslept as long): ",
                    pauses.cpu());
        spread(ownStalls);
        std::printf("; its processor time ");
        spread(ownStallsCpu);
        std::printf("; sales with a stall over 16 ms: %d (processor time over 16 ms: %d)\n", over16(ownStalls),
                    over16(ownStallsCpu));
    }
    standIn.stop();
    return 0;
}
