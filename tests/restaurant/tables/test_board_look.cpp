/*
 * Runs the real board screen in a Navigator and checks what the user would see: the look in force,
 * text contrast, the selected payment button, the barriers behind dialogs, the picker's warning
 * and the receipt's layout. Each test that needs a board builds its own LookBoard, which loads the
 * fixture, wires the bills and waits for loading to end. Tests then act through signals, clicks or
 * direct calls, and read widget state, the top route's name or grabbed pixels. The light or dark
 * look is shared by the whole process, so LookBoard sets it to light both at the start and at the
 * end.
 */
#include "board_fixture.h"
#include "look/blur_barrier.h"
#include "look/navigator.h"
#include "look/restaurant_glass.h"
#include "core/colour.h"
#include "look/theme.h"
#include "restaurant/tables/model/table_card.h"
#include "restaurant/model/order_channels.h"
#include "restaurant/order/receipt_view.h"
#include "restaurant/tables/board_canvas.h"
#include "restaurant/tables/model/table_checkout.h"
#include "restaurant/tables/res_table_management_screen.h"
#include "restaurant/tables/table_bill_dialog.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace boardtest;

namespace {

// The board in a navigator, its bills wired, in the light look.
struct LookBoard {
    // Declared before nav because members are destroyed in reverse order: the navigator goes
    // first, while the session whose tickets the screen was given still exists.
    BoardFixture f;
    Navigator nav;
    // Handed to nav by the push in the constructor; this struct never deletes it.
    ResTableManagementScreen* screen = nullptr;
    explicit LookBoard(const Json& dineIn = Json::array())
    {
        // Set before the screen is built, so that it starts light whatever an earlier test left
        // behind. A test that wants the dark look must set it after constructing LookBoard.
        theme::darkValue().set(false);
        OrderChannels::resetForTest();
        f.live(dineIn);
        // A static switch, not a setting of this navigator. Without it, a grabbed image could
        // catch a transition half-way.
        Navigator::setAnimationsEnabled(false);
        nav.resize(1280, 800);
        screen = new ResTableManagementScreen(f.session.tickets());
        // Must come before open() is used: the wiring is what turns recordActivated into a bill.
        tablebilling::wire(screen);
        nav.push(screen, QStringLiteral("board"));
        nav.show();
        // Cards and state are filled by the load, so tests must not read them earlier. The extra
        // round of events afterwards lets pending layout and paint work run.
        ui::waitUntil([&] { return !screen->state()._isLoading; });
        QCoreApplication::processEvents();
    }
    ~LookBoard()
    {
        theme::darkValue().set(false);
        // Takes the board and any open dialog off the navigator while the fixture is still alive,
        // then lets queued events run before the members are destroyed.
        nav.replaceAll(new QWidget);
        QCoreApplication::processEvents();
    }
    TableBillDialog* open(const Json& record)
    {
        // Stands in for a tap on the card. The route is checked straight after, without waiting,
        // so the bill has to open within the signal call; if another route is on top, the result
        // is null.
        Q_EMIT screen->recordActivated(record, false);
        if (nav.topName() != QLatin1String("table_bill"))
            return nullptr;
        return nav.top()->findChild<TableBillDialog*>();
    }
};

Json billRecord()
{
    Json r = table("T4", Json::array({Json{{"id", 1}, {"name", "Dosa"}, {"price", 100.0}, {"qty", 2}}}));
    // Agrees with the single line: 2 x 100.
    r["total"] = 200;
    return r;
}

// Whether the button is drawn filled red at the middle of its left end (its selected look).
bool drawnFilled(QPushButton* b)
{
    const QImage img = b->grab().toImage();
    const QColor c = img.pixelColor(QPoint(int(img.width() * 0.08), img.height() / 2) * img.devicePixelRatio());
    // Green and blue need upper limits as well, since a white button also has red above 180.
    return c.red() > 180 && c.green() < 110 && c.blue() < 110;
}

}  // namespace

// What the board and its bill look like: the look in force, the selected payment, the blurred barrier,
// the customer warning and the board's receipt.
class BoardLookTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A change of look shows on the board at once, without opening another tab.
    void boardFollowsTheLook()
    {
        LookBoard b(Json::array({table("T1", Json::array({line(1, 1)}))}));
        // The background and the canvas each keep their own dark flag, so both are checked after
        // every change.
        auto* page = b.screen->findChild<LiquidGlassBackground*>();
        QVERIFY(page);
        QVERIFY(!page->dark());
        QVERIFY(!b.screen->canvas()->dark());
        // No events are processed between this and the checks, so the change must reach both
        // widgets within the set call itself.
        theme::darkValue().set(true);
        QVERIFY(page->dark());
        QVERIFY(b.screen->canvas()->dark());
        theme::darkValue().set(false);
        QVERIFY(!page->dark());
        QVERIFY(!b.screen->canvas()->dark());
    }

    // Every word a card paints reads at 4.5:1 on what lies under it, in both
    // looks: a free table's "Empty", who added the order, the customer's
    // contact line, the booked time, and each waiting badge's figures on its
    // tint (green, orange, red).
    void cardTextsRead_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("waitedMin");
        // Two looks by three waits make six rows. addRow formats its name in printf style, which
        // newRow doesn't do.
        for (bool dark : {false, true})
            for (int min : {5, 15, 25})
                QTest::addRow("%s, waited %d min", dark ? "dark" : "light", min) << dark << min;
    }
    void cardTextsRead()
    {
        QFETCH(bool, dark);
        QFETCH(int, waitedMin);
        const QDateTime now(QDate(2026, 3, 7), QTime(19, 0));  // the fixture's clock
        // Here the quantity has been sent in full, while T3 below has sent_qty 0, so the two cards
        // cover a sent and an unsent order.
        Json booked = table("T2", Json::array({Json{{"id", 1}, {"name", "Dosa"}, {"qty", 1}, {"sent_qty", 1},
                                                     {"added_by", "Ravi"}}}));
        booked["customer_name"] = "Asha";
        booked["customer_mobile"] = "9822200011";
        // Counts back from the fixture's clock: a wait of 15 minutes gives "6:45 PM". The English
        // locale keeps the AM/PM text the same on any machine.
        booked["created_at"] = json::toStd(QLocale(QLocale::English).toString(now.addSecs(-60 * waitedMin).time(), QStringLiteral("h:mm AP")));
        Json waiting = table("T3", Json::array({Json{{"id", 1}, {"name", "Tea"}, {"qty", 1}, {"sent_qty", 0}}}));
        waiting["created_at"] = json::toStd(QLocale(QLocale::English).toString(now.addSecs(-60 * waitedMin).time(), QStringLiteral("h:mm AP")));
        LookBoard b(Json::array({table("T1", Json::array(), "available"), booked, waiting}));
        // Only now, because the LookBoard constructor has just forced the light look.
        theme::darkValue().set(dark);
        QCoreApplication::processEvents();
        QVERIFY(b.screen->canvas()->dark() == dark);
        QStringList faint;
        // Counted so that the test can't pass merely because no badge was drawn.
        int badges = 0;
        for (const BoardCanvas::Card& c : b.screen->canvas()->cards()) {
            // The card's colour depends on its table's facts, so the background is worked out per
            // card rather than once per look.
            const QColor face = boardCardFace(TableCard::coloursOf(c.facts, dark), dark);
            for (const BoardCanvas::Row& r : c.rows) {
                QColor ground;
                if (r.kind == BoardCanvas::Row::Text)
                    ground = face;
                else if (r.kind == BoardCanvas::Row::Badge) {
                    ++badges;
                    // A badge's ground is its own colour, made opaque by rgb(), laid thinly over
                    // the card: 18% in the dark look, 12% in the light one. If the canvas changes
                    // these shares, they must change here too.
                    ground = colour::mix(face, QColor(r.bg.rgb()), dark ? 0.18 : 0.12);
                } else
                    continue;
                // Faded text has less contrast than its full colour suggests, so its alpha is
                // blended into the ground before measuring.
                const QColor ink = colour::mix(ground, QColor(r.fg.rgb()), r.fg.alphaF());
                // Failures are collected, not raised at once, so one run names each faint text
                // with its colours and ratio.
                if (const double ratio = colour::contrast(ink, ground); ratio < 4.5)
                    faint << QStringLiteral("%1 \"%2\": %3 on %4 is %5:1")
                                 .arg(c.facts.name, r.text, ink.name(), ground.name())
                                 .arg(ratio, 0, 'f', 2);
            }
        }
        QVERIFY(badges >= 1);
        QVERIFY2(faint.isEmpty(), qPrintable(faint.join(QStringLiteral("\n  "))));
    }

    // The method in force is drawn selected: CASH when the bill opens, else the one tapped last.
    void paymentButtonLooksSelected_data()
    {
        QTest::addColumn<QString>("tap");
        QTest::addColumn<QString>("selected");
        // An empty tap means no click at all, which tests the selection the bill opens with.
        QTest::newRow("none tapped") << QString() << "CASH";
        QTest::newRow("UPI") << "UPI"
                             << "UPI";
        QTest::newRow("CARD") << "CARD"
                              << "CARD";
        QTest::newRow("CASH again") << "CASH"
                                    << "CASH";
    }
    void paymentButtonLooksSelected()
    {
        QFETCH(QString, tap);
        QFETCH(QString, selected);
        LookBoard b;
        TableBillDialog* d = b.open(billRecord());
        QVERIFY(d);
        if (!tap.isEmpty())
            QTest::mouseClick(d->payButton(tap), Qt::LeftButton);
        QCoreApplication::processEvents();
        // All three buttons are examined, so a second one left selected after a tap also fails.
        for (const char* label : {"CASH", "UPI", "CARD"}) {
            QPushButton* p = d->payButton(QString::fromLatin1(label));
            QVERIFY(p);
            const bool on = selected == QLatin1String(label);
            // The checked state and the painted pixels are tested separately, since a style could
            // leave a checked button looking plain.
            QVERIFY2(p->isChecked() == on, label);
            QVERIFY2(drawnFilled(p) == on, label);
        }
    }

    // The bill opens over the board blurred and darkened; a tap beside it closes it.
    void billOverBlurredBoard()
    {
        LookBoard b;
        TableBillDialog* d = b.open(billRecord());
        QVERIFY(d);
        // The dialog must be a direct child of the barrier for this cast to succeed.
        auto* barrier = qobject_cast<BlurBarrier*>(d->parentWidget());
        QVERIFY(barrier);
        // 153 of 255 is 60% opacity.
        QCOMPARE(barrier->tint().alpha(), 153);
        QCOMPARE(barrier->sigma(), 15.0);
        QVERIFY(barrier->dismissible());
        QCOMPARE(barrier->size(), b.nav.size());
        // The point used below for the pixel and the click must lie outside the dialog, or neither
        // would test the barrier.
        QVERIFY(!barrier->dialogGeometry().contains(QPoint(3, 3)));
        // Beside the dialog the board shows darkened.
        const QImage shown = barrier->grab().toImage();
        // The point is scaled because the grabbed image is measured in device pixels. The limit of
        // 140 is on a grey scale of 0 to 255.
        QVERIFY(qGray(shown.pixel(QPoint(3, 3) * shown.devicePixelRatio())) < 140);
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(ui::waitUntil([&] { return b.nav.topName() == QLatin1String("board"); }));
    }

    // The picker marks a customer flagged suspicious (the boolean true only), as the order screen's pickers do.
    void pickerWarnsOfSuspiciousCustomer_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("title");
        QTest::newRow("true") << "true"
                              << "⚠ Asha";
        QTest::newRow("false") << "false"
                               << "Asha";
        // Parsed as JSON this is the string "1", not a boolean, so it must not raise the warning.
        QTest::newRow("text 1") << "\"1\""
                                << "Asha";
        QTest::newRow("missing") << "null"
                                 << "Asha";
    }
    void pickerWarnsOfSuspiciousCustomer()
    {
        QFETCH(QString, flag);
        QFETCH(QString, title);
        LookBoard b;
        Json customer{{"id", 5}, {"name", "Asha"}, {"mobile", "98450"}};
        // The "null" row leaves the key out altogether; it doesn't store a JSON null.
        if (flag != QLatin1String("null"))
            customer["is_suspicious"] = J(flag.toStdString());
        // Put straight into the board's state, and before the picker is built, so that its rows
        // come from this one customer.
        b.screen->state()._customers = Json::array({customer});
        TableCustomerPicker picker(b.screen->state(), false);
        QCOMPARE(picker.rows().size(), 1);
        QVERIFY(ui::showsText(picker.rows().first(), title));
    }

    // The board's receipt: two-digit day, month and hour, "Bill Amount:" above the discount and taxes,
    // over the board blurred and darkened, as tall as the whole receipt where the window has room.
    void boardReceipt()
    {
        LookBoard b;
        ResReceipt r;
        r.invoice = QStringLiteral("INV-9");
        r.customerName = QStringLiteral("Walk-in Customer");
        r.setLines(Json::array({Json{{"id", 1}, {"name", "Dosa"}, {"price", 100.0}, {"qty", 2}}}));
        // The figures agree: 200 for the dosas, less 20 discount, plus 4.5 + 4.5 tax, is 189.
        r.billAmount = 189;
        r.paid = 189;
        r.discount = 20;
        r.cgst = 4.5;
        r.sgst = 4.5;
        r.showPaid = true;
        r.label = QStringLiteral("CASH");
        // Day, month and hour are all single digits, so missing zero padding would show.
        r.printedAt = QDateTime(QDate(2026, 3, 5), QTime(9, 7));
        tablebilling::_showReceiptDialog(b.screen, r);
        QVERIFY(ui::waitUntil([&] { return b.nav.topName() == QLatin1String("receipt_dialog"); }));
        auto* card = b.nav.top()->findChild<ReceiptCard*>();
        QVERIFY(card);
        auto* barrier = qobject_cast<BlurBarrier*>(card->parentWidget());
        QVERIFY(barrier);
        // Weaker than behind the bill: 128 of 255 is about half opacity, and the blur is 12
        // instead of 15.
        QCOMPARE(barrier->tint().alpha(), 128);
        QCOMPARE(barrier->sigma(), 12.0);
        QVERIFY(!barrier->dismissible());
        QCoreApplication::processEvents();
        QVERIFY(ui::showsText(card, QStringLiteral("05/03/2026 09:07")));
        QVERIFY(!ui::showsText(card, QStringLiteral("5/3/2026 9:07")));
        // Gives a label's height within the card, even when the label sits in a nested widget. A
        // label that isn't found gives -1, so it fails where it is expected to be below another.
        const auto top = [&](const char* text) {
            auto* l = qobject_cast<QLabel*>(ui::findByText(card, QString::fromUtf8(text)));
            return l ? l->mapTo(card, QPoint()).y() : -1;
        };
        QVERIFY(top("Bill Amount:") > top("Total"));
        QVERIFY(top("Bill Amount:") < top("Discount:"));
        QVERIFY(top("Discount:") < top("CGST:"));
        QVERIFY(top("SGST:") < top("Paid (CASH):"));
        auto* scroll = card->findChild<QScrollArea*>();
        QVERIFY(scroll);
        // A scroll bar maximum of 0 means the whole receipt fits in the 800-pixel window without
        // scrolling.
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        // Unlike the bill, the receipt must survive a tap beside it. Events are processed first,
        // so that a close queued by the click would have taken effect before the check.
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(3, 3));
        QCoreApplication::processEvents();
        QCOMPARE(b.nav.topName(), QStringLiteral("receipt_dialog"));
    }
};

POS_TEST_CLASS(BoardLookTest)
#include "test_board_look.moc"
