// Checkout of a 200-line cart with no network (queued, stock lowered, the
// catalogue copy written) up to the receipt on screen, and the 100-line
// retail receipt PDF: the first one in the process, then warm.
//   Run: ninja -C build bench_retail_checkout && QT_QPA_PLATFORM=offscreen build/bench/bench_retail_checkout
#include "bench_wait.h"
#include "look/navigator.h"
#include "offline/database_helper.h"
#include "offline/retail_cart_store.h"
#include "offline/retail_catalog_cache.h"
#include "platform/app_paths.h"
#include "platform/clock.h"
#include "platform/connectivity.h"
#include "platform/process_heap.h"
#include "printing/printer_paper.h"
#include "receipt_pdf_timing.h"
#include "retail/home/retail_receipt.h"
#include "retail/sale/model/pos_screen_state.h"
#include "retail/sale/model/retail_cart_line.h"
#include "retail/sale/model/retail_sale_receipt.h"
#include "retail/sale/pos_screen.h"
#include "retail/sale/sale_receipt_view.h"
#include "session/account/shop_session.h"
#include "session/business_info.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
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

}  // namespace

int main(int argc, char** argv)
{
    processheap::keepLargeBuffers();  // as the application starts
    QApplication app(argc, argv);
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
    QCoro::waitFor(RetailCatalogCache::write(Json{{"products", products}, {"customers", Json::array()}}));
    Navigator nav;
    nav.resize(1280, 800);
    nav.show();
    ShopSession session;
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
