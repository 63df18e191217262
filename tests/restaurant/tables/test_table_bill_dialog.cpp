/*
 * Drives the bill dialog through real widgets: a board screen is pushed on a navigator, a table
 * record is activated on it, and the test types, clicks and reads labels as a cashier would.
 * Completing a bill posts to a scripted server and leads to the receipt card, whose texts, PDF and
 * print button are then checked. Board holds that set-up for the tests that need a screen; its
 * open() has to come before its receipt(), since the receipt appears only after a completed bill.
 * Printer service and wait time are process-wide, so Board puts them back when it goes.
 */
#include "board_fixture.h"
#include "look/navigator.h"
#include "platform/printer_service.h"
#include "platform/recording_printer_service.h"
#include "printing/retail_printing.h"
#include "printing/usb_kot_printer.h"
#include "restaurant/model/order_channels.h"
#include "restaurant/order/receipt_view.h"
#include "restaurant/tables/model/table_checkout.h"
#include "restaurant/tables/res_table_management_screen.h"
#include "restaurant/tables/table_bill_dialog.h"
#include "support/pdf_text.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTest>

using namespace boardtest;

namespace {

// The two lines add up to 1000 (2 x 250 twice), the total the tests pass, so lines and total
// agree. Only the first line has a sku and only the second has notes, which gives the dialog one
// of each to show.
Json tableRecord(const char* name, const char* floor, double total)
{
    Json r = table(
        name,
        Json::array(
            {Json{
                 {"id", 1}, {"name", "Paneer Tikka"}, {"variant", "Half"}, {"sku", "PT"}, {"price", 250.0}, {"qty", 2}},
             Json{{"id", 2},
                  {"name", "Lassi"},
                  {"variant", "Base"},
                  {"price", 250.0},
                  {"qty", 2},
                  {"notes", "less sugar"}}}));
    r["floor_name"] = floor;
    r["total"] = total;
    return r;
}

// f is declared before nav, so it is destroyed after it: the screen works on the ticket store of
// f's session, which must outlive the navigator showing that screen.
struct Board {
    BoardFixture f;
    Navigator nav;
    ResTableManagementScreen* screen = nullptr;
    TableCheckout* checkout = nullptr;
    Board()
    {
        // The empty board reply is scripted before the screen exists, so its first load already
        // finds an answer.
        f.live(Json::array());
        Navigator::setAnimationsEnabled(false);
        nav.resize(1280, 800);
        screen = new ResTableManagementScreen(f.session.tickets());
        checkout = &tablebilling::wire(screen);
        nav.push(screen, QStringLiteral("board"));
        nav.show();
        ui::waitUntil([&] { return !s()._isLoading; });
        // Rates are set only once loading has ended, so the first reply cannot replace them.
        // Together they make 5 %, which the expected amounts below rest on.
        s()._taxRates = Json{{"cgst", 2.5}, {"sgst", 2.5}};
        s()._business = Json{{"name", "Spice Court"}, {"address", "MG Road"}, {"gst", "29ABCDE"}};
    }
    ~Board()
    {
        Printers::resetForTest();
        UsbKotPrinter::setWaitForTest(0);
    }
    ResTableManagementScreenState& s() { return screen->state(); }
    // Returns null when activating the record did not bring the bill route to the top, which is
    // how a test sees that nothing opened. The dialog may be the route's own widget or a child of
    // it, so both are tried.
    TableBillDialog* open(const Json& record)
    {
        Q_EMIT screen->recordActivated(record, false);
        if (nav.topName() != QLatin1String("table_bill"))
            return nullptr;
        auto* d = qobject_cast<TableBillDialog*>(nav.top());
        return d ? d : nav.top()->findChild<TableBillDialog*>();
    }
    // Billing waits for the server's answer, so the receipt route is waited for rather than
    // expected at once; null means it never came.
    ReceiptCard* receipt()
    {
        if (!ui::waitUntil([&] { return nav.topName() == QLatin1String("receipt_dialog"); }))
            return nullptr;
        auto* card = nav.top()->findChild<ReceiptCard*>();
        return card ? card : qobject_cast<ReceiptCard*>(nav.top());
    }
};
}  // namespace

// The bill dialog over the board, its checkout to the receipt, and the receipt's print.
class TableBillDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { OrderChannels::resetForTest(); }

    void emptyTableOpensNothing()
    {
        Board b;
        // Both records have an empty cart; the status alone decides. "available" gives the message
        // and no dialog, "occupied" opens a dialog without items.
        QVERIFY(!b.open(table("T9", Json::array(), "available")));
        QVERIFY(ui::waitUntil([&] { return ui::showsText(&b.nav, QStringLiteral("Table is empty.")); }));
        auto* d = b.open(table("T8", Json::array(), "occupied"));
        QVERIFY(d);
        QVERIFY(ui::showsText(d, QStringLiteral("No items")));
    }

    // Figures on screen: the worked example, a typed paid amount kept, the app order's note.
    void figuresOnScreen()
    {
        Board b;
        auto* d = b.open(tableRecord("T4", "Main Floor", 1000));
        QVERIFY(d);
        QVERIFY(ui::showsText(d, QStringLiteral("₹1000.00")));
        // The discount is a percentage taken off before tax: 1000 less 10 % is 900, 5 % of that is
        // 45, so the total is 945. The untouched paid field follows the total.
        QTest::keyClicks(d->discountField(), QStringLiteral("10"));
        QCOMPARE(d->totalLabel()->text(), QStringLiteral("₹945.00"));
        QVERIFY(ui::showsText(d, QStringLiteral("₹45.00")));
        QCOMPARE(d->paidField()->text(), QStringLiteral("945"));
        QVERIFY(ui::showsText(d,
                              QStringLiteral("Paneer Tikka (Half)&nbsp;&nbsp;<span style=\"color:#8a8f98;"
                                             "font-style:italic;font-size:small\">[PT]</span>")));
        QVERIFY(ui::showsText(d, QStringLiteral("Note: less sugar")));
        d->paidField()->clear();
        QTest::keyClicks(d->paidField(), QStringLiteral("900"));
        // With the discount at 0 the total is 1050 again, but 900 was typed by hand and must not
        // be overwritten.
        d->discountField()->clear();
        QTest::keyClicks(d->discountField(), QStringLiteral("0"));
        QCOMPARE(d->paidField()->text(), QStringLiteral("900"));
        Navigator::popOnce(d);

        auto* app = b.open(tableRecord("A7", "App Order", 1000));
        QVERIFY(app);
        // For the app order tax is already inside the price, so the same discount ends at 900 with
        // nothing added.
        QTest::keyClicks(app->discountField(), QStringLiteral("10"));
        QCOMPARE(app->totalLabel()->text(), QStringLiteral("₹900.00"));
        QVERIFY(ui::showsText(app, QStringLiteral("CGST 2.5% & SGST 2.5% Applied (Incl.)")));
    }

    // COMPLETE BILL posts, clears and shows the "TAX INVOICE" receipt; its PDF says "RECEIPT".
    void billToReceipt()
    {
        Board b;
        b.f.server.on("POST", "/api/res/sales", ScriptedServer::Reply{200, R"({"status":true,"invoice":"INV-77"})"});
        Json record = tableRecord("Home Delivery 2", "Delivery", 1000);
        record["customer_name"] = "Ravi";
        record["customer_mobile"] = "98450";
        auto* d = b.open(record);
        QVERIFY(d);
        QVERIFY(ui::showsText(d, QStringLiteral("Ravi")));
        // The paid field is left alone, so the full 1050.00 (1000 plus 5 %) counts as paid by UPI
        // and no balance line may appear.
        d->payButton(QStringLiteral("UPI"))->click();
        d->completeButton()->click();
        ReceiptCard* card = b.receipt();
        QVERIFY(card);
        const QStringList texts = card->texts();
        for (const char* t : {"Spice Court", "TAX INVOICE", "Table/Type: Delivery", "Table: Home Delivery 2",
                              "Customer: Ravi (98450)", "Paid (UPI):", "2 x 250", "1050.00"})
            QVERIFY2(texts.contains(QString::fromUtf8(t)), t);
        QVERIFY(texts.contains(QStringLiteral("Inv: INV-77")));
        QVERIFY(!texts.contains(QStringLiteral("New Balance:")));
        QVERIFY(b.s().peerBilledSigs.contains(QStringLiteral("Home Delivery 2")));

        // pdfText gives nothing when the tool is absent. The skip comes after the on-screen
        // checks, so those still count.
        const auto text = pdfText(card->receipt().pdf(PaperSize()));
        if (!text)
            QSKIP("pdftotext is not installed");
        for (const char* t : {"RECEIPT", "Receipt: INV-77", "Table/Type: Delivery", "Details: Home Delivery 2",
                              "Subtotal:", "TOTAL AMOUNT:", "1050.00", "Paid (UPI):"})
            QVERIFY2(text->contains(QString::fromUtf8(t)), t);
        QVERIFY(!text->contains(QStringLiteral("TAX INVOICE")));
    }

    // The balance block: above 0.5 on screen, above 0.01 in the PDF.
    void balanceThresholds()
    {
        ResReceipt r;
        r.invoice = QStringLiteral("INV-1");
        r.customerName = QStringLiteral("Ravi");
        r.billAmount = 100;
        r.paid = 99.7;
        // 0.3 lies between the two limits, so the same receipt must hide the balance on the card
        // and print it in the PDF.
        r.newBalance = 0.3;
        r.showPaid = true;
        r.totalLabel = QStringLiteral("TOTAL AMOUNT:");
        r.dialogBalanceAbove = 0.5;
        r.pdfBalanceAbove = 0.01;
        r.cgst = r.sgst = r.igst = 0.0;
        r.derive(Json(), Json(), false);
        ReceiptCard card(r, 400);
        QVERIFY(!card.texts().contains(QStringLiteral("New Balance:")));
        const auto text = pdfText(r.pdf(PaperSize()));
        if (!text)
            QSKIP("pdftotext is not installed");
        QVERIFY(text->contains(QStringLiteral("New Balance:")));
    }

    // Print: a refusal is told; a saved printer that does not answer in time
    // asks before the picker (NO: no second print).
    void printFailuresAreTold_data()
    {
        // askAnswer matters only in rows where never is true, because a refusal goes to the picker
        // without a question. directJobs is 1 throughout: a failed job is not sent to the saved
        // printer again.
        QTest::addColumn<bool>("never");
        QTest::addColumn<bool>("askAnswer");
        QTest::addColumn<int>("directJobs");
        QTest::addColumn<int>("pickers");
        QTest::newRow("refused, picker cancelled") << false << false << 1 << 1;
        QTest::newRow("no answer, NO") << true << false << 1 << 0;
        QTest::newRow("no answer, choose another") << true << true << 1 << 1;
    }
    void printFailuresAreTold()
    {
        QFETCH(bool, never);
        QFETCH(bool, askAnswer);
        QFETCH(int, directJobs);
        QFETCH(int, pickers);
        Board b;
        b.f.server.on("POST", "/api/res/sales", ScriptedServer::Reply{200, R"({"status":true})"});
        auto* d = b.open(tableRecord("T4", "Main Floor", 1000));
        QVERIFY(d);
        d->payButton(QStringLiteral("CASH"))->click();
        d->completeButton()->click();
        ReceiptCard* card = b.receipt();
        QVERIFY(card);
        auto rec = std::make_unique<RecordingPrinterService>();
        rec->directDefault = RecordingPrinterService::Answer{false, 0, never};
        // Ownership moves to Printers on the next line; this pointer stays for reading the counts
        // before Board's destructor resets the service.
        auto* raw = rec.get();
        Printers::setService(std::move(rec));
        UsbKotPrinter::setWaitForTest(300);
        // The saved printer has to be stored before the click, as it is what makes the print go
        // direct first instead of to the picker.
        PrefsStore::instance().setString(QStringLiteral("usb_printer_url"), QStringLiteral("usb://bill"));
        PrefsStore::instance().setString(QStringLiteral("usb_printer_name"), QStringLiteral("Bill"));
        card->printButton()->click();
        if (never) {
            QVERIFY(ui::waitUntil([&] { return b.nav.topName() == QLatin1String("print_elsewhere"); }));
            QVERIFY(ui::click(b.nav.top(), askAnswer ? QStringLiteral("CHOOSE PRINTER") : QStringLiteral("NO")));
        }
        // Waiting for the failure message first lets the whole print run end before jobs and
        // pickers are counted. Either wording is accepted, since the rows fail in different ways.
        QVERIFY(ui::waitUntil(
            [&] {
                return ui::showsText(&b.nav, QStringLiteral("Print failed")) ||
                    ui::showsTextContaining(&b.nav, QStringLiteral("did not take"));
            },
            8000));
        QCOMPARE(raw->jobsOf(RecordingPrinterService::Job::Direct).size(), directJobs);
        QCOMPARE(raw->pickerOpened(), pickers);
    }
};

// The Q_OBJECT class lives in a .cpp, so moc's output is included below, after the class is
// complete.
POS_TEST_CLASS(TableBillDialogTest)
#include "test_table_bill_dialog.moc"
