/*
 * Runs the whole order screen inside a Navigator and checks the footer under the cart, then the
 * receipt that PLACE ORDER opens. Tests put lines on ticket T-1 through Screen::setLines, or
 * change the state and call rebuild(), and then read the buttons, labels and fields as a cashier
 * would see them. The receipt tests hand a filled ResReceipt straight to _showReceiptDialog and
 * measure the laid-out card. Animations and printing finish later than the call that starts them,
 * so those results are waited for.
 */
#include "look/blur_barrier.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/spinner.h"
#include "offline/res_queue.h"
#include "order_fixture.h"
#include "platform/printer_service.h"
#include "platform/recording_printer_service.h"
#include "restaurant/model/res_checkout.h"
#include "restaurant/order/cart_footer_buttons.h"
#include "restaurant/order/cart_footer_view.h"
#include "restaurant/order/receipt_view.h"
#include "restaurant/order/res_pos_screen.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {
const QString CartFooterViewT1 = QStringLiteral("T-1");
// One unit costs 50, which makes the expected sums easy to follow: tea(2) is 100, tea(3) is 150
// and tea(8) is 400.
Json tea(qint64 qty, qint64 sent = 0, const char* sku = "DRINK")
{
    return Json{{"id", 1}, {"name", "Tea"}, {"sku", sku}, {"price", 50.0}, {"qty", qty}, {"sent_qty", sent}};
}

// A live order screen for one test. Members are destroyed in reverse order, so the navigator goes
// before the fixture that its screen works with. The screen is a bare pointer handed to the
// navigator, and is not deleted here.
struct Screen {
    OrderFixture f;
    Navigator nav;
    ResPosScreen* screen;
    Screen()
    {
        f.okPush();
        // This concerns the navigator's own transitions; the footer's slide and pulse still run in
        // time, and two tests below measure them.
        Navigator::setAnimationsEnabled(false);
        nav.resize(1280, 800);
        screen = new ResPosScreen(nullptr);
        nav.push(screen, QStringLiteral("pos"));
        nav.show();
        // Loading runs in the event loop. Lines stored before it has ended could be mixed up with
        // what the load brings.
        ui::waitUntil([&] { return !screen->state().isLoading; });
    }
    // The printer service is global, so a recording one set by a test must not stay behind for the
    // next.
    ~Screen() { Printers::resetForTest(); }
    ResPosScreenState& s() { return screen->state(); }
    CartFooterView* footer() { return screen->cartFooter(); }
    // The ticket is selected first, so that the stored lines are those of the live cart. The
    // version is bumped last, so that whatever it refreshes reads the new lines.
    void setLines(const Json& lines)
    {
        s().selectedTable.select(CartFooterViewT1);
        s().masterCarts.set(CartFooterViewT1, lines);
        s().bumpCartVersion();
    }
};
}  // namespace

// The footer under the live cart and the receipt it leads to.
class CartFooterViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Enabling follows the cart: empty, all sent, unsent, and a never-kitchen SKU.
    void actionsFollowTheCart_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<bool>("kot");
        QTest::addColumn<bool>("others");
        QTest::newRow("empty") << "[]" << false << false;
        QTest::newRow("all sent") << R"j([{"id":1,"name":"Tea","sku":"DRINK","price":50.0,"qty":2,"sent_qty":2}])j"
                                  << false << true;
        QTest::newRow("unsent") << R"j([{"id":1,"name":"Tea","sku":"DRINK","price":50.0,"qty":2,"sent_qty":1}])j"
                                << true << true;
        // The raw string needs the delimiter j because the SKU contains a bracket followed by a
        // quote, which would end a plain R"( literal early.
        QTest::newRow("(NK) line") << R"j([{"id":1,"name":"Water","sku":"W (NK)","price":20.0,"qty":1,"sent_qty":0}])j"
                                   << false << true;
    }
    // Two rules are checked side by side. The KOT and device buttons need an unsent unit that may
    // go to the kitchen; the other four, and the amount, need no more than a line in the cart.
    void actionsFollowTheCart()
    {
        QFETCH(QString, lines);
        QFETCH(bool, kot);
        QFETCH(bool, others);
        Screen sc;
        sc.setLines(J(lines.toStdString()));
        auto* footer = sc.footer();
        QCOMPARE(footer->kotButton()->isEnabled(), kot);
        QCOMPARE(footer->deviceButton()->isEnabled(), kot);
        for (QPushButton* b :
             {footer->billButton(), footer->holdButton(), footer->clearButton(), footer->placeOrderButton()})
            QCOMPARE(b->isEnabled(), others);
        QCOMPARE(!footer->placeOrderAmount().isEmpty(), others);
    }

    // PLACE ORDER's pill follows the total; busy shows the spinner alone.
    void placeOrderPillFollowsTheTotal()
    {
        Screen sc;
        auto* footer = sc.footer();
        sc.setLines(Json::array({tea(2)}));
        QCOMPARE(footer->placeOrderAmount(), QStringLiteral("₹100"));
        // The rates are set before the lines, so the refresh that setLines causes already counts
        // them: 150 plus 5 % is 157.5, shown as 158.
        sc.s().shopData.setTaxRatesForTest(Json{{"cgst", 2.5}, {"sgst", 2.5}});
        sc.setLines(Json::array({tea(3)}));
        QCOMPARE(footer->placeOrderAmount(), QStringLiteral("₹158"));
        // The typed figure is a percentage: 157.5 less a tenth is 141.75, shown as 142 on the pill
        // and in the total label alike.
        QTest::keyClicks(footer->discountField(), QStringLiteral("10"));
        QCOMPARE(footer->placeOrderAmount(), QStringLiteral("₹142"));
        QCOMPARE(footer->totalLabel()->text(), QStringLiteral("₹142"));
        // The flag is set directly on the checkout, so rebuild() is needed for the footer to take
        // notice.
        sc.screen->model().checkout().screenBusy = true;
        sc.s().rebuild();
        QVERIFY(!footer->placeOrderButton()->isEnabled());
        QVERIFY(footer->placeOrderButton()->findChild<Spinner*>()->isVisible());
        // Busy is cleared first, so that the empty amount that follows is due to the empty cart
        // alone and not to the spinner.
        sc.screen->model().checkout().screenBusy = false;
        sc.setLines(Json::array());
        QCOMPARE(footer->placeOrderAmount(), QString());
    }

    // A pay segment's fill slides over in 180 ms; the old one empties.
    void paySegmentSlides()
    {
        Screen sc;
        sc.setLines(Json::array({tea(1)}));
        auto* cash = qobject_cast<PaySegment*>(sc.footer()->payButton(QStringLiteral("CASH")));
        auto* upi = qobject_cast<PaySegment*>(sc.footer()->payButton(QStringLiteral("UPI")));
        QVERIFY(cash && upi);
        // CASH is the choice a ticket starts with, and its fill is complete from the outset,
        // without a slide.
        QCOMPARE(cash->highlight(), 1.0);
        QCOMPARE(upi->highlight(), 0.0);
        QElapsedTimer t;
        t.start();
        upi->click();
        // The choice itself changes at the click; the fill merely follows. Code that needs the
        // chosen method must therefore ask isChosen() and not the highlight.
        QVERIFY(upi->isChosen() && !cash->isChosen());
        QVERIFY(upi->highlight() < 1.0);
        QVERIFY(ui::waitUntil([&] { return upi->highlight() == 1.0 && cash->highlight() == 0.0; }));
        // 180 ms; the animation clock may count from its previous tick, which
        // a loaded machine delays, so allow well under that but not instant.
        QVERIFY2(t.elapsed() >= 100, qPrintable(QString::number(t.elapsed())));
        // Picking a method also counts the ticket among the paid ones.
        QVERIFY(sc.screen->model().checkout().paidTickets().contains(CartFooterViewT1));
    }

    // Customer row texts, the chips and the summary line.
    void customerRowAndTotals()
    {
        Screen sc;
        sc.setLines(Json::array({tea(2)}));
        auto* footer = sc.footer();
        QCOMPARE(footer->customerButton()->text(), QStringLiteral("Add customer (walk-in)"));
        QVERIFY(!footer->paidChip()->isVisible());
        QCOMPARE(footer->summaryLabel()->text(), QStringLiteral("Subtotal ₹100"));
        // Without any input the paid field holds the full total, here 100.
        QCOMPARE(footer->paidField()->text(), QStringLiteral("100"));
        sc.s().selectedTable.select(QStringLiteral("Delivery #2"));
        sc.s().rebuild();
        // A delivery ticket cannot stay a walk-in: the same row now demands a customer.
        QCOMPARE(footer->customerButton()->text(), QStringLiteral("Assign customer (required)"));
        sc.s().selectedTable.select(CartFooterViewT1);
        // The balance of 250 shows up as the due amount beside the name, and having a customer
        // brings out the due chip.
        sc.s().selectedCustomer = Json{{"id", 9}, {"name", "Arjun"}, {"ledger_balance", 250}};
        sc.s().shopData.setTaxRatesForTest(Json{{"cgst", 2.5}, {"sgst", 2.5}});
        sc.s().rebuild();
        QCOMPARE(footer->customerButton()->text(), QStringLiteral("Arjun · Due ₹250"));
        QVERIFY(footer->dueChip()->isVisible());
        // With tax the line splits into its parts: 2.5 % twice on 100 makes 5.
        QCOMPARE(footer->summaryLabel()->text(), QStringLiteral("Sub ₹100  ·  Tax ₹5  ▾"));
        footer->dueChip()->click();
        QCOMPARE(footer->paidField()->text(), QStringLiteral("0"));
        sc.setLines(Json::array({tea(3)}));
        QCOMPARE(footer->paidField()->text(), QStringLiteral("0"));  // DUE keeps it
        footer->paidChip()->click();
        // The paid chip fills in the total of the moment, 157.5 rounded to 158, not the 100 that
        // stood there before DUE was chosen.
        QCOMPARE(footer->paidField()->text(), QStringLiteral("158"));
        // 12.5 % of 400 in the details.
        sc.setLines(Json::array({tea(8)}));
        // The rates are cleared after the lines were set, so the footer catches up at the
        // rebuild() further down.
        sc.s().shopData.setTaxRatesForTest(Json());
        QTest::keyClicks(footer->discountField(), QStringLiteral("12.5"));
        sc.s().showBillDetails = true;
        sc.s().rebuild();
        QVERIFY2(footer->detailRows().contains(QStringLiteral("Discount (12.5%)")),
                 qPrintable(footer->detailRows().join('|')));
        QVERIFY(footer->detailRows().contains(QStringLiteral("-₹50")));
    }

    // The total pulses when it changes and comes back at its own size (a font
    // set in points once shrank to one pixel, the figure gone from the footer).
    void totalStaysReadableAfterItsPulse()
    {
        // Going from 100 to 150 is what starts the pulse; the first setLines gives it a value to
        // change from.
        Screen sc;
        sc.setLines(Json::array({tea(2)}));
        sc.setLines(Json::array({tea(3)}));
        QLabel* total = sc.footer()->totalLabel();
        QVERIFY(total);
        QCOMPARE(total->text(), QStringLiteral("₹150"));
        const QFont base = look::font(24, 900);
        QTest::qWait(120);
        // Compared in points, since the base font has a point size; for a font set in pixels
        // pointSizeF() would be -1.
        QVERIFY(total->font().pointSizeF() > base.pointSizeF());  // mid-pulse: larger
        // The end has to equal the base font exactly, so that repeated pulses cannot add up to a
        // drift in size.
        QVERIFY(ui::waitUntil([&] { return total->font() == base; }));
        // scaledFont has to scale whichever unit the font was set in. QFont reports -1 for the
        // unit not in use, which is how the check below tells them apart: 20 pixels times 1.1
        // gives 22, and otherwise the point size grows by a tenth.
        for (const QFont& f : {base, [] {
                                   QFont px;
                                   px.setPixelSize(20);
                                   return px;
                               }()}) {
            const QFont grown = scaledFont(f, 1.1);
            QVERIFY(f.pixelSize() > 0 ? grown.pixelSize() == 22
                                      : qFuzzyCompare(grown.pointSizeF(), f.pointSizeF() * 1.1));
        }
    }

    // PLACE ORDER offline: the sale is queued, the receipt shows; a print that
    // does not reach a printer says so instead of closing as if done.
    void placeOrderShowsReceiptAndReportsAFailedPrint()
    {
        Screen sc;
        sc.s().isOnline = false;
        // Two separate lines of the same tea, 2 and 1, are there to show that the receipt joins
        // them into "3 x 50".
        sc.setLines(Json::array({tea(2), tea(1)}));
        auto* footer = sc.footer();
        footer->payButton(QStringLiteral("UPI"))->click();
        QVERIFY(sc.screen->model().checkout().paidTickets().contains(CartFooterViewT1));
        footer->placeOrderButton()->click();
        QVERIFY(ui::waitUntil([&] { return sc.nav.topName() == QLatin1String("receipt_dialog"); }));
        auto* card = sc.nav.top()->findChild<ReceiptCard*>();
        // findChild looks at descendants and not at the widget itself, so a card that is the top
        // page is picked up by the cast.
        if (!card)
            card = qobject_cast<ReceiptCard*>(sc.nav.top());
        QVERIFY(card);
        const QStringList texts = card->texts();
        QVERIFY(texts.contains(QStringLiteral("HEARTHOLM")));
        QVERIFY(texts.contains(QStringLiteral("Paid (UPI):")));
        QVERIFY(texts.contains(QStringLiteral("3 x 50")));  // merged
        QVERIFY(sc.s().masterCarts.linesOf(CartFooterViewT1).empty());
        // With the screen offline the sale must wait in the queue exactly once, while the ticket's
        // cart is already empty.
        QCOMPARE(ResQueue::count(ResQueue::Sales), 1);

        auto rec = std::make_unique<RecordingPrinterService>();
        // Direct jobs are answered with false, the same as a printer that could not be reached.
        rec->directDefault = RecordingPrinterService::Answer{false};
        // Ownership moves to Printers with setService, so a raw pointer is kept to read the jobs.
        // It holds until Screen's destructor resets the service.
        auto* raw = rec.get();
        Printers::setService(std::move(rec));
        // A saved printer is what sends the bill to the direct path, where the failing answer
        // waits.
        PrefsStore::instance().setString(QStringLiteral("usb_printer_url"), QStringLiteral("usb://bill"));
        PrefsStore::instance().setString(QStringLiteral("usb_printer_name"), QStringLiteral("Bill"));
        card->printButton()->click();
        QVERIFY(ui::waitUntil([&] { return ui::showsText(sc.nav.top(), QStringLiteral("Print failed")); }, 8000));
        // One attempt, not repeated after the failure, and with a real PDF in it.
        QCOMPARE(raw->jobsOf(RecordingPrinterService::Job::Direct).size(), 1);
        QVERIFY(!raw->jobsOf(RecordingPrinterService::Job::Direct)[0].pdf.isEmpty());
    }

    // A line's name or note never moves the amount column: its Total sits
    // under the heading's, inside the card; what is shown reads as typed.
    void receiptKeepsTheAmountColumn_data()
    {
        // "shown" must match some label completely. In the long name row it is just the heading
        // "Total", because the name may be shortened.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("shown");  // a label's whole text
        QTest::newRow("pasted note") << "Dal" << QString(11088, QLatin1Char('x')) << "Dal";
        QTest::newRow("long unbroken name") << QString(400, QLatin1Char('n')) << "" << "Total";
        // Direction controls could turn the text of a receipt around, so they are removed and the
        // letters stay in typed order.
        QTest::newRow("right-to-left override") << QString::fromUtf8("\u202EEVIL") << "" << "EVIL";
        QTest::newRow("isolates") << "Dal" << QString::fromUtf8("\u2066less\u2069 oil") << "* less oil";
        // Ordinary text in another script must come through untouched, behind the "* " that marks
        // a note.
        QTest::newRow("Devanagari") << QString::fromUtf8("पनीर टिक्का") << QString::fromUtf8("कम तीखा")
                                    << QString::fromUtf8("* कम तीखा");
    }
    void receiptKeepsTheAmountColumn()
    {
        QFETCH(QString, name);
        QFETCH(QString, notes);
        QFETCH(QString, shown);
        Screen sc;
        ResReceipt r;
        r.invoice = QStringLiteral("INV-7");
        r.customerName = QStringLiteral("Walk-in Customer");
        r.setLines(Json::array({Json{{"id", 1}, {"name", json::toStd(name)}, {"notes", json::toStd(notes)},
                                     {"price", 123.0}, {"qty", 1}}}));
        r.billAmount = r.paid = 123;
        r.printedAt = QDateTime(QDate(2026, 3, 5), QTime(9, 7));
        receiptview::_showReceiptDialog(sc.screen, r, {});
        QVERIFY(ui::waitUntil([&] { return sc.nav.topName() == QLatin1String("receipt_dialog"); }));
        QWidget* card = sc.nav.top()->findChild<ReceiptCard*>();
        if (!card)
            card = sc.nav.top();
        // Positions mean nothing until pending layout events have been handled.
        QCoreApplication::processEvents();
        QLabel *heading = nullptr, *amount = nullptr, *text = nullptr;
        // The first match is kept for each of the three texts, since the same words or amount may
        // come again further down the card.
        for (QLabel* l : card->findChildren<QLabel*>()) {
            if (!heading && l->text() == QLatin1String("Total"))
                heading = l;
            if (!amount && l->text() == QLatin1String("123.00"))
                amount = l;
            if (!text && l->text() == shown)
                text = l;
            QVERIFY2(!l->text().contains(QChar(0x202E)) && !l->text().contains(QChar(0x2066)),
                     qPrintable(l->text().left(40)));
            // No label may hold the pasted note of 11088 characters whole.
            QVERIFY(l->text().size() < 1000);
        }
        QVERIFY(heading && amount && text);
        // Right edges are mapped to the card because the two labels may sit in different parents,
        // where their own x values could not be compared.
        const int amountRight = amount->mapTo(card, QPoint(amount->width(), 0)).x();
        const int headingRight = heading->mapTo(card, QPoint(heading->width(), 0)).x();
        QCOMPARE(amountRight, headingRight);
        QVERIFY(amountRight <= card->width());
        // An amount squeezed below its text width would still line up, yet lose digits.
        QVERIFY(amount->width() >= amount->fontMetrics().horizontalAdvance(amount->text()));
        Navigator::popOnce(card);
        QCoreApplication::processEvents();
    }

    // The receipt grows with the window: a long bill shows whole on a large
    // screen, and scrolls within nine tenths of a small one.
    void receiptGrowsWithTheWindow_data()
    {
        // The same twelve-line bill is shown in both windows, so the window's height is what
        // decides about scrolling.
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("1920x1080") << QSize(1920, 1080) << false;
        QTest::newRow("1024x600") << QSize(1024, 600) << true;
    }
    void receiptGrowsWithTheWindow()
    {
        QFETCH(QSize, window);
        QFETCH(bool, scrolls);
        Screen sc;
        // The window gets its size before the dialog opens, as the card's height depends on it.
        sc.nav.resize(window);
        QCoreApplication::processEvents();
        ResReceipt r;
        r.invoice = QStringLiteral("INV-12");
        r.customerName = QStringLiteral("Walk-in Customer");
        Json lines = Json::array();
        for (int i = 1; i <= 12; ++i)
            lines.push_back(Json{{"id", i}, {"name", "Dish " + std::to_string(i)}, {"price", 100.0}, {"qty", 1}});
        r.setLines(lines);
        r.billAmount = r.paid = 1200;
        r.cgst = r.sgst = 30;
        r.showPaid = true;
        r.printedAt = QDateTime(QDate(2026, 3, 5), QTime(9, 7));
        receiptview::_showReceiptDialog(sc.screen, r, {});
        QVERIFY(ui::waitUntil([&] { return sc.nav.topName() == QLatin1String("receipt_dialog"); }));
        auto* card = sc.nav.top()->findChild<ReceiptCard*>();
        if (!card)
            card = qobject_cast<ReceiptCard*>(sc.nav.top());
        QVERIFY(card);
        // Over the screen blurred and half darkened, closed only from the card.
        auto* barrier = qobject_cast<BlurBarrier*>(card->parentWidget());
        QVERIFY(barrier);
        // An alpha of 128 out of 255 is the half darkening.
        QCOMPARE(barrier->tint().alpha(), 128);
        QCOMPARE(barrier->sigma(), 12.0);
        QVERIFY(!barrier->dismissible());
        QCoreApplication::processEvents();
        auto* scroll = card->findChild<QScrollArea*>();
        QVERIFY(scroll);
        // A scroll bar whose maximum is 0 has nothing to scroll, meaning the bill fits whole.
        QCOMPARE(scroll->verticalScrollBar()->maximum() > 0, scrolls);
        // The limit is 972 pixels in the large window and 540 in the small one; one pixel more
        // allows for rounding.
        QVERIFY(card->height() <= window.height() * 0.9 + 1);
        Navigator::popOnce(card);
        QCoreApplication::processEvents();
    }
};

POS_TEST_CLASS(CartFooterViewTest)
#include "test_cart_footer_view.moc"
