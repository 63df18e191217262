// Restaurant billing costs: the receipt PDF of a 100-line bill on the 80 mm
// roll (the first one in the process, which loads the fonts, and warm ones),
// and placing an order of 50 lines offline up to its receipt on screen.
// Run: ninja -C build bench_restaurant_receipt && build/bench/bench_restaurant_receipt
#include "core/deployment.h"
#include "core/prefs_store.h"
#include "platform/app_paths.h"
#include "platform/clock.h"
#include "platform/process_heap.h"
#include "printing/printer_paper.h"
#include "receipt_pdf_timing.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/peer_broadcast.h"
#include "restaurant/model/res_checkout.h"
#include "restaurant/model/res_pos_screen_model.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/order/receipt_view.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {
Json lines(int n)
{
    Json out = Json::array();
    for (int i = 0; i < n; ++i)
        out.push_back(Json{{"id", 100 + i},
                           {"name", "Dish number " + std::to_string(i + 1) + " with a longer name"},
                           {"sku", i % 4 == 0 ? "VEG-MAIN" : "BEV"},
                           {"price", 120.0 + i},
                           {"qty", 1 + i % 3},
                           {"sent_qty", 0},
                           {"variant", i % 5 == 0 ? "Half" : "base"},
                           {"notes", i % 7 == 0 ? "less spicy" : ""}});
    return out;
}

using benchpdf::median;
}  // namespace

int main(int argc, char** argv)
{
    processheap::keepLargeBuffers();  // as the application starts
    // Must come before QApplication, which picks its platform plugin while it is constructed. A
    // value already set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Redirected before the store is opened, so the run works in a temporary folder that is
    // removed when main returns.
    AppPaths::setSupportDirOverride(dir.path());
    PrefsStore::instance().open(PrefsStore::defaultPath());
    // Both addresses are on the loopback interface, so requests sent to them stay on this machine.
    Deployment::overrideApiBaseUrl(QStringLiteral("http://127.0.0.1:9/api"));
    Deployment::overridePeerBroadcast(QStringLiteral("127.0.0.1:9"));
    PeerBroadcast::setBindAnyPortForTest(true);

    if (benchpdf::pdfOnly())
        Clock::set(QDateTime(QDate(2026, 3, 5), QTime(9, 7)));
    ResReceipt r;
    r.invoice = QStringLiteral("INV-1765700000-123");
    r.customerName = QStringLiteral("Meera Iyer");
    r.mobile = QStringLiteral("9845012345");
    r.ticket = QStringLiteral("T-4");
    r.setLines(lines(100));
    // Fixed amounts, not a sum over the lines (price times quantity over the 100 lines gives
    // 33,747). Paid equals billed, so no balance is left.
    r.billAmount = 25000;
    r.paid = 25000;
    r.showPaid = true;
    r.paymentLabel = QStringLiteral("CASH");
    r.ticketText = QStringLiteral("T-4");
    r.label = QStringLiteral("CASH");
    // Called once the lines and amounts are in place, with the shop's details and a tax of 2.5 +
    // 2.5.
    r.derive(Json{{"name", "Spice Route"},
                  {"address", "12 MG Road, Pune"},
                  {"mobile", "9845000000"},
                  {"gst", "27ABCDE1234F1Z5"}},
             Json{{"cgst", 2.5}, {"sgst", 2.5}, {"igst", 0}}, false);
    const PaperSize paper = PrinterPaper::of(80);
    if (!benchpdf::time("restaurant_receipt", "restaurant receipt PDF, 100 lines, 80 mm", [&] { return r.pdf(paper); }))
        return 1;
    if (benchpdf::pdfOnly())
        return 0;

    ResPosScreenModel model;
    auto& s = model.state();
    s.isOnline = false;
    s.isLoading = false;
    s.shopData.setTaxRatesForTest(Json{{"cgst", 2.5}, {"sgst", 2.5}, {"igst", 0}});
    QWidget host;
    host.resize(1280, 800);
    host.show();
    ReceiptCard* shown = nullptr;
    // Runs inside the timed stretch. The previous card goes first, so one card at most exists, and
    // repaint() draws at once instead of waiting for a later paint event. The host is the card's
    // parent and deletes the last one.
    QObject::connect(&model.checkout(), &ResCheckout::receiptWanted, &host, [&](const ResReceipt& rec) {
        delete shown;
        shown = new ReceiptCard(rec, 400, ReceiptCard::Form::OrderScreen, &host);
        shown->show();
        shown->repaint();
    });
    QElapsedTimer t;
    QList<double> place;
    // Each round uses its own table, T-1 to T-12. Choosing it, filling its cart and marking it
    // paid come before the timer restarts, so they are not measured.
    for (int i = 0; i < 12; ++i) {
        s.selectedTable.select(QStringLiteral("T-%1").arg(i + 1));
        s.masterCarts.set(s.selectedTable.name(), lines(50));
        model.checkout().markPaid(QStringLiteral("CASH"));
        t.restart();
        // Turns the event loop until the checkout coroutine has finished.
        QCoro::waitFor(model.checkout().checkout({}, std::nullopt));
        if (!shown)
            return 1;
        // Still on the clock, so events left pending by the new card count towards the round.
        QApplication::processEvents();
        place << t.nsecsElapsed() / 1e6;
    }
    // The first round is shown apart but also counts in the median, minimum and maximum.
    std::printf("place order, 50 lines, offline, up to the receipt on screen: first %.1f ms; median %.1f ms (min %.1f, "
                "max %.1f)\n",
                place.first(), median(place), *std::min_element(place.begin(), place.end()),
                *std::max_element(place.begin(), place.end()));
    std::printf("offline sales queued: %zu\n",
                size_t(PrefsStore::instance()
                           .getString(QStringLiteral("offline_sales"))
                           .value_or(QString())
                           .count(QStringLiteral("OFF-"))));
    return 0;
}
