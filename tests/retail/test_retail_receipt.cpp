/*
 * Checks how a sale's JSON becomes a receipt, in three layers: the text helpers of RetailReceipt,
 * the text read back out of the PDF it builds, and the dialog that shares or reprints that PDF.
 * Two sample sales, a pending walk-in and a credit sale, feed checks in all three classes, so a
 * change to either moves expected values in several tests. The dialog tests share a navigator and
 * a recording printer service, which init makes and cleanup removes around each test function.
 */
#include "core/prefs_store.h"
#include "look/floating_messages.h"
#include "look/navigator.h"
#include "platform/pdf_bytes.h"
#include "platform/recording_printer_service.h"
#include "printing/printer_paper.h"
#include "printing/retail_printing.h"
#include "printing_views/usb_printer_chooser.h"
#include "retail/home/retail_receipt.h"
#include "retail/home/retail_receipt_modal.h"
#include "session/business_info.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QCoro/QCoroTask>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QTest>

namespace {
// Text that does not parse gives a default Json instead of an error, so a typing mistake in a
// sample shows up later as wrong receipt text.
Json obj(const QString& text) { return json::parse(text).value_or(Json()); }

// The receipt's text with every run of white space made one blank.
QString receiptText(const QByteArray& pdf) { return pdfbytes::pageTexts(pdf).join(' ').simplified(); }

// Has neither a customer nor a paid amount, so the fallbacks for both are exercised. The first
// item has no subtotal and its amount must come from 40 × 2.5 = 100; with the second item's 150
// that makes the total of 250. The second item's price and subtotal are text, to show that numbers
// in quotes are read too.
const char* kPendingWalkIn = R"({
    "id": "OFFLINE-abc", "invoice_number": "PENDING SYNC", "total_amount": 250.0, "payment_method": "cash",
    "created_at": "2025-03-07T14:05:00", "is_offline": true,
    "items": [
        {"name": "Basmati Rice", "unit_type": "bag", "unit_weight": 25, "unit_mode": "loose", "price": 40, "quantity": 2.5},
        {"name": "Mustard Oil", "unit_type": "bottle", "unit_mode": "unit", "price": "75", "quantity": 2, "subtotal": "150"}
    ]})";

// The null payment method is what makes this a credit sale. Its item keeps name and unit inside a
// product map, and 260 × 2 = 520 less the bill's discount of 20 gives the 500 stated as text.
const char* kCreditSale = R"({
    "id": 71, "invoice_number": "INV-1001", "total_amount": "500", "paid_amount": 0, "discount": 20,
    "payment_method": null, "created_at": "2025-03-07T09:30:00",
    "customer": {"name": "Ravi Kumar", "mobile": 9876543210, "village": "Hosur"},
    "items": [{"product": {"name": "Urea", "unit_type": "bag", "unit_weight": 50}, "unit_mode": "unit",
               "price": 260, "quantity": 2, "subtotal": 520}]})";
}  // namespace

class RetailReceiptLinesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lineTexts_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<double>("total");
        // No subtotal is given, so the total is 40 × 2.5 = 100. Loose sale out of a bag is priced
        // and counted in kilograms, and the half kilogram is written as 500 Gm.
        QTest::newRow("loose out of a bag")
            << R"({"name":"Rice","unit_type":"bag","unit_mode":"loose","price":40,"quantity":2.5})"
            << "Rice"
            << "2 Kg 500 Gm"
            << "@ 40.00 / Kg" << 100.0;
        // The same product and price as above; the unit mode alone turns the label from kilograms
        // to bags.
        QTest::newRow("whole bags") << R"({"name":"Rice","unit_type":"bag","unit_mode":"unit","price":40,"quantity":2})"
                                    << "Rice"
                                    << "2 Bags"
                                    << "@ 40.00 / Bag" << 80.0;
        // A pack quantity with a fraction gets a comma between its parts, "1 Kg, 500 Gm", where
        // the loose form has none. The total is 44.5 × 1.5 = 66.75.
        QTest::newRow("mode equal to the unit type is a pack sale")
            << R"({"name":"Sugar","unit_type":"kg","unit_mode":"kg","price":"44.5","quantity":1.5})"
            << "Sugar"
            << "1 Kg, 500 Gm"
            << "@ 44.50 / Kg" << 66.75;
        // Without a unit_mode the sale_unit decides, and the blanks around "Liter" must not hinder
        // the match. 0.75 of a litre is below one, so the label is in millilitres alone.
        QTest::newRow("loose litres from sale_unit")
            << R"({"name":"Oil","unit_type":"bottle","sale_unit":" Liter ","price":120,"quantity":0.75})"
            << "Oil"
            << "750 Ml"
            << "@ 120.00 / Liter" << 90.0;
        // Both the product map and the line carry a name and a unit type, and the map's win. Half
        // of a 50 kg bag is written as 25 Kg, with the weight read from text.
        QTest::newRow("product map first")
            << R"({"product":{"name":"Urea","unit_type":"bag","unit_weight":"50"},"name":"old","unit_type":"kg",
                   "unit_mode":"unit","price":260,"quantity":1.5,"subtotal":"390"})"
            << "Urea"
            << "1 Bag, 25 Kg"
            << "@ 260.00 / Bag" << 390.0;
        // Missing or unreadable values become zero and a placeholder name, so such a line can
        // still be printed.
        QTest::newRow("unknown and unreadable") << R"({"price":"abc","quantity":null})"
                                                << "Unknown Product"
                                                << "0 Units"
                                                << "@ 0.00 / Unit" << 0.0;
        // A subtotal that is present but unreadable counts as 0; it does not fall back to 10 × 3 =
        // 30. That differs from a line with no subtotal, which is multiplied out.
        QTest::newRow("subtotal unreadable")
            << R"({"name":"Soap","unit_type":"piece","price":10,"quantity":3,"subtotal":"n/a"})"
            << "Soap"
            << "3 Pcs"
            << "@ 10.00 / Pcs" << 0.0;
    }
    // One item goes through all four helpers, so name, quantity, rate and total are checked as
    // they would stand together on one line.
    void lineTexts()
    {
        QFETCH(QString, line);
        const Json l = obj(line);
        QTEST(RetailReceipt::lineName(l), "name");
        QTEST(RetailReceipt::saleQtyLabel(l), "qty");
        QTEST(RetailReceipt::saleRateLabel(l), "rate");
        QTEST(RetailReceipt::lineTotal(l), "total");
    }

    void times_data()
    {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("text");
        QTest::newRow("afternoon") << R"("2025-03-07T14:05:00")"
                                   << "02:05 PM";
        // A blank instead of the T and a fraction of a second are both accepted. Hour 0 reads as
        // 12 AM, and the 59 seconds are cut off, not rounded up to 12:31.
        QTest::newRow("midnight") << R"("2025-03-07 00:30:59.123456")"
                                  << "12:30 AM";
        // The expected text is worked out through toLocalTime, so the row holds in whatever time
        // zone the tests run.
        QTest::newRow("zone honoured")
            << R"("2025-03-07T08:35:00Z")"
            << QDateTime(QDate(2025, 3, 7), QTime(8, 35), Qt::UTC).toLocalTime().toString("hh:mm AP");
        // A text that is no date falls back to the five characters from position 11 on. Here these
        // are "T 14:", which shows that the fallback is a plain cut and does not look for a time.
        QTest::newRow("unreadable") << R"("07/03/2025 T 14:05 later")"
                                    << "T 14:";
        // The same cut gives "14:05", left in 24-hour form because nothing was parsed.
        QTest::newRow("date then junk") << R"("2025-03-07 14:05 xx")"
                                        << "14:05";
        QTest::newRow("nothing") << "null"
                                 << "";
    }
    void times()
    {
        // The column holds JSON text, quotes included, so a row can also pass a bare null.
        QFETCH(QString, createdAt);
        QTEST(RetailReceipt::formatTime(obj(createdAt)), "text");
    }

    void saleValues()
    {
        const Json pending = obj(kPendingWalkIn);
        // The sale does have a created_at, but a pending one shows its state in place of the time.
        QCOMPARE(RetailReceipt::timeText(pending), QStringLiteral("Pending Sync"));
        QCOMPARE(RetailReceipt::customerName(pending), QStringLiteral("Walk-in Customer"));
        QCOMPARE(RetailReceipt::customerSubline(pending), QString());
        QCOMPARE(RetailReceipt::paidMethodLabel(pending), QStringLiteral("CASH"));
        QCOMPARE(RetailReceipt::paidAmount(pending), 250.0);  // a pending row keeps no paid amount

        const Json credit = obj(kCreditSale);
        // The mobile number is a JSON number in this sale and must still come out as plain digits.
        QCOMPARE(RetailReceipt::customerSubline(credit), QStringLiteral("9876543210  ·  Hosur"));
        QCOMPARE(RetailReceipt::paidMethodLabel(credit), QStringLiteral("CREDIT"));
        QCOMPARE(RetailReceipt::paidAmount(credit), 0.0);
        QCOMPARE(RetailReceipt::invoiceText(obj("{}")), QStringLiteral("N/A"));
        // With no name in the customer map the phone number stands in for it, instead of the
        // walk-in text.
        QCOMPARE(RetailReceipt::customerName(obj(R"({"customer":{"phone":"98450"}})")), QStringLiteral("98450"));
        // "mobile" present but empty: no fallback to "phone".
        QCOMPARE(RetailReceipt::customerMobile(obj(R"({"customer":{"mobile":"","phone":123}})")), QString());
    }

    void shareNames_data()
    {
        QTest::addColumn<QString>("invoice");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << "INV-1001"
                               << "Receipt_INV-1001.pdf";
        QTest::newRow("pending") << "PENDING SYNC"
                                 << "Receipt_PENDING_SYNC.pdf";
        // Slashes become underscores while dots stay, so the invoice text cannot add a directory
        // to the file name.
        QTest::newRow("path in the invoice") << "../../etc/x"
                                             << "Receipt_.._.._etc_x.pdf";
        // Control characters, the line break among them, are replaced one for one.
        QTest::newRow("control characters") << "A\u0007B\nC"
                                            << "Receipt_A_B_C.pdf";
    }
    void shareNames()
    {
        QFETCH(QString, invoice);
        Json sale = Json::object();
        sale["invoice_number"] = json::toStd(invoice);
        QTEST(RetailReceipt::shareFileName(sale), "file");
    }
};

class RetailReceiptPdfTest : public QObject {
    Q_OBJECT
private:
    // The name is in mixed case here, while the tests expect the receipt's heading in capitals.
    const BusinessInfo shop{"  Green Valley Agro ", "12 Market Road, Hosur", "9845012345", "29ABCDE1234F1Z5"};

private Q_SLOTS:
    void walkInPendingSale()
    {
        const QByteArray pdf = RetailReceipt::buildPdf(obj(kPendingWalkIn), PrinterPaper::of(80), shop);
        const QString t = receiptText(pdf);
        // The whole extracted text is printed when this fails, since a moved or missing heading is
        // hard to tell from a bare false.
        QVERIFY2(t.startsWith("GREEN VALLEY AGRO"), qPrintable(t));
        QVERIFY(t.contains("12 Market Road, Hosur"));
        QVERIFY(t.contains("Mob: 9845012345 GSTIN: 29ABCDE1234F1Z5"));
        QCOMPARE(t.count("TAX INVOICE"), 1);
        QVERIFY(t.contains(QRegularExpression("Inv: PENDING SYNC\\s+Pending Sync")));
        QVERIFY(t.contains("Customer: Walk-in Customer"));
        QVERIFY(!t.contains("Mobile:"));
        QVERIFY(!t.contains("Village/Addr:"));
        QVERIFY(t.contains(QRegularExpression("Basmati Rice @ 40.00 / Kg 2 Kg 500 Gm 100.00")));
        QVERIFY(t.contains(QRegularExpression("Mustard Oil @ 75.00 / Bottle 2 Bottles 150.00")));
        // The sale has no discount, and the PDF then leaves the row out, whereas the dialog shows
        // a zero discount.
        QVERIFY(!t.contains("Discount:"));
        QVERIFY(t.contains("FINAL TOTAL: 250.00"));
        QVERIFY(t.contains("Paid (CASH): 250.00"));
        QVERIFY(t.endsWith("Thank you for your business!"));
        // Amounts on paper are bare numbers; the rupee sign belongs to the dialog's texts.
        QVERIFY(!t.contains("₹"));
    }

    // A line's discount stands under its rate, so rate × quantity less it is
    // the amount printed beside it.
    void lineDiscountIsPrinted()
    {
        // 40 × 2.5 = 100, less the line's discount of 10, is the subtotal of 90.
        const char* sale = R"({"id": 72, "invoice_number": "INV-1002", "total_amount": 90, "payment_method": "cash",
            "created_at": "2025-03-07T09:30:00",
            "items": [{"name": "Tomatoes", "unit_type": "kg", "unit_mode": "loose", "price": 40, "quantity": 2.5,
                       "discount": 10, "subtotal": 90}]})";
        const QString t = receiptText(RetailReceipt::buildPdf(obj(sale), PrinterPaper::of(80), shop));
        QVERIFY2(t.contains("Discount -10.00"), qPrintable(t));
        QVERIFY(t.contains("90.00"));
        // The counterpart: lines without a discount must not get an empty or zero discount row.
        QVERIFY(!receiptText(RetailReceipt::buildPdf(obj(kPendingWalkIn), PrinterPaper::of(80), shop))
                     .contains("Discount -"));
    }

    void shopWithoutName()
    {
        // With no shop name the title TAX INVOICE moves up to be the heading. The count below
        // makes sure that it is not then printed a second time in its usual place.
        const BusinessInfo bare{"", "", "", ""};
        const QString t = receiptText(RetailReceipt::buildPdf(obj(kPendingWalkIn), PrinterPaper::of(58), bare));
        QVERIFY2(t.startsWith("TAX INVOICE Inv: PENDING SYNC"), qPrintable(t));
        QCOMPARE(t.count("TAX INVOICE"), 1);
        QVERIFY(!t.contains("Mob:"));
        QVERIFY(!t.contains("GSTIN:"));
    }

    // A credit or part-paid sale states only the money that was received.
    void paidRowStatesWhatWasReceived_data()
    {
        QTest::addColumn<QString>("changes");
        QTest::addColumn<QString>("paidRow");
        QTest::newRow("credit") << "{}"
                                << "Paid (CREDIT): 0.00";
        // The paid amount is 200 of 500, given as text; the row must state the 200 and not the
        // total.
        QTest::newRow("part paid by upi") << R"({"payment_method":"upi","paid_amount":"200"})"
                                          << "Paid (UPI): 200.00";
        QTest::newRow("fully paid") << R"({"payment_method":"cash","paid_amount":500})"
                                    << "Paid (CASH): 500.00";
        // A credit sale without a paid amount counts as nothing received. The pending cash sale,
        // which also lacks one, counts as paid in full.
        QTest::newRow("credit without a paid amount") << R"({"paid_amount":null})"
                                                      << "Paid (CREDIT): 0.00";
    }
    void paidRowStatesWhatWasReceived()
    {
        QFETCH(QString, changes);
        Json sale = obj(kCreditSale);
        // update replaces top-level keys of the sale, and a null in the changes overwrites the
        // value too, which the last row depends on.
        sale.update(obj(changes));
        const QString t = receiptText(RetailReceipt::buildPdf(sale, PrinterPaper::of(80), shop));
        QFETCH(QString, paidRow);
        QVERIFY2(t.contains(paidRow), qPrintable(t));
        QCOMPARE(t.count("Paid ("), 1);
    }

    void creditSaleWithCustomer()
    {
        const QString t = receiptText(RetailReceipt::buildPdf(obj(kCreditSale), PrinterPaper::of(112), shop));
        QVERIFY(t.contains(QRegularExpression("Inv: INV-1001\\s+09:30 AM")));
        QVERIFY(t.contains("Customer: Ravi Kumar"));
        QVERIFY(t.contains("Mobile: 9876543210"));
        QVERIFY(t.contains("Village/Addr: Hosur"));
        QVERIFY(t.contains("Urea @ 260.00 / Bag 2 Bags 520.00"));
        QVERIFY(t.contains("Discount: -20.00"));
        QVERIFY(t.contains("FINAL TOTAL: 500.00"));
    }

    void longSaleFlowsAndDefaultsToTheBillPrinterRoll()
    {
        TempAppDir dir;
        // No paper is passed to _generateReceiptPdf below, so the roll width has to come from this
        // preference.
        PrefsStore::instance().setInt("usb_printer_paper_mm", 58);
        Json sale = obj(kCreditSale);
        // With the original that makes 41 items, enough to run over onto a second page.
        for (int i = 0; i < 40; ++i)
            sale["items"].push_back(sale["items"][0]);
        const QByteArray pdf = QCoro::waitFor(RetailReceipt::_generateReceiptPdf(sale, BusinessInfo::stored()));
        auto doc = pdfbytes::open(pdf);
        QVERIFY(doc);
        QVERIFY(doc->pageCount() >= 2);
        // 58 mm is 58 / 25.4 × 72 = 164.41 points.
        QVERIFY(qAbs(doc->pagePointSize(0).width() - 164.41) <= 0.5);
        // The last page keeps the full page size even when the text ends early on it.
        QCOMPARE(doc->pagePointSize(doc->pageCount() - 1), doc->pagePointSize(0));
        QVERIFY(receiptText(pdf).endsWith("Thank you for your business!"));
    }
};

// The receipt dialog over the retail home, with SHARE and REPRINT.
class RetailReceiptModalTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TempAppDir> _dir;
    std::unique_ptr<Navigator> _nav;
    // Handed to the navigator in init; the tests use it as the place the dialog and its messages
    // belong to.
    QWidget* _home = nullptr;
    // Borrowed: the service itself is owned by Printers from init on, so this pointer must not be
    // used after cleanup resets it.
    RecordingPrinterService* _printers = nullptr;

    // Finishing the animations here lets the tests read widths and click buttons right after the
    // call.
    RetailReceiptModal* open(const char* sale)
    {
        auto* m = RetailReceiptModal::_showReceiptModal(_home, obj(sale), BusinessInfo::stored(), Qt::black, Qt::darkGray, QColor(0, 0, 0, 8));
        _nav->finishAnimations();
        return m;
    }
    // An empty text stands for both no message and no message host yet, so tests can compare with
    // QString() to say that nothing was reported.
    QString message() const
    {
        auto* fm = FloatingMessages::of(_home);
        return fm ? fm->currentText() : QString();
    }

private Q_SLOTS:
    void init()
    {
        _dir = std::make_unique<TempAppDir>();
        auto rec = std::make_unique<RecordingPrinterService>();
        // Taken before the move below, which leaves rec empty.
        _printers = rec.get();
        Printers::setService(std::move(rec));
        RetailPrinting::setWaitsForTest(100, 100);
        UsbPrinterChooser::registerOpener();
        _nav = std::make_unique<Navigator>();
        _nav->resize(900, 800);
        _home = new QWidget();
        _nav->replaceAll(_home, QStringLiteral("home"));
        _nav->show();
        QVERIFY(QTest::qWaitForWindowExposed(_nav.get()));
    }
    void cleanup()
    {
        // The navigator, made last, goes first and the directory, made first, goes last, so the
        // widgets are gone before the services and files they were set up with.
        _nav.reset();
        UsbPrinterChoice::setOpener({});
        Printers::resetForTest();
        RetailPrinting::resetForTest();
        _dir.reset();
    }

    void showsTheSale()
    {
        RetailReceiptModal* m = open(kPendingWalkIn);
        QVERIFY(m);
        // The home page and the dialog on top of it.
        QCOMPARE(_nav->depth(), 2);
        QCOMPARE(m->width(), 500);
        // Line amounts have two decimals, but the total is expected in the sale's own form: 250.0
        // gives ₹250.0, and the credit sale's "500" gives ₹500.
        for (const char* t :
             {"RECEIPT", "PENDING SYNC", "Pending Sync", "Customer:", "Walk-in Customer",
              "Basmati Rice  ×  2 Kg 500 Gm", "@ 40.00 / Kg", "₹100.00", "Mustard Oil  ×  2 Bottles",
              "@ 75.00 / Bottle", "₹150.00", "ITEMS PURCHASED", "- ₹0.0", "FINAL TOTAL", "₹250.0", "SHARE", "REPRINT"})
            QVERIFY2(ui::showsText(m, QString::fromUtf8(t)), t);

        auto* close = m->findChild<QWidget*>("receipt-close");
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        _nav->finishAnimations();
        QVERIFY(ui::waitUntil([this] { return _nav->depth() == 1; }));
    }

    void customerAndCompactLayout()
    {
        // The narrow width has to be set before the dialog opens. The dialog then takes the
        // window's width less 16, 404 here, in place of its 500 on a wide window.
        _nav->resize(420, 800);
        RetailReceiptModal* m = open(kCreditSale);
        QVERIFY(ui::showsText(m, "Ravi Kumar"));
        QVERIFY(ui::showsText(m, "9876543210  ·  Hosur"));
        QVERIFY(ui::showsText(m, "- ₹20"));
        QVERIFY(ui::showsText(m, "₹500"));
        QVERIFY(ui::showsText(m, "INV-1001"));
        QCOMPARE(m->width(), 420 - 16);
    }

    void reprintWithoutAPrinterChosen()
    {
        RetailReceiptModal* m = open(kPendingWalkIn);
        QVERIFY(ui::click(m, "REPRINT"));
        // The flag is up as soon as the click returns, before the chooser appears; the button's
        // text follows it.
        QVERIFY(m->isPrinting());
        QVERIFY(ui::showsText(m, "PRINTING…"));
        QVERIFY(ui::waitUntil([this] { return _nav->findChild<UsbPrinterChooser*>() != nullptr; }));
        QVERIFY(ui::click(_nav->findChild<UsbPrinterChooser*>(), "CANCEL"));
        QVERIFY(ui::waitUntil([m] { return !m->isPrinting(); }));
        // Cancelling the chooser ends the print with a message and brings the button back, so it
        // can be tried again.
        QCOMPARE(message(), QStringLiteral("Not printed — no printer chosen."));
        QVERIFY(ui::showsText(m, "REPRINT"));
        QCOMPARE(_nav->depth(), 2);  // the dialog stays open
    }

    void reprintOnTheSavedPrinter()
    {
        // A saved printer lets the job go out without the chooser, which this test does not
        // answer.
        RetailPrinting::saveUsbPrinter({"cups://counter", "Counter", false, true});
        PrefsStore::instance().setInt("usb_printer_paper_mm", 58);
        RetailReceiptModal* m = open(kPendingWalkIn);
        QVERIFY(ui::click(m, "REPRINT"));
        QVERIFY(ui::waitUntil([m] { return !m->isPrinting(); }));
        const auto jobs = _printers->jobs();
        QCOMPARE(jobs.size(), 1);
        // The job name keeps the blank of the invoice text; the shared file's name would have an
        // underscore there.
        QCOMPARE(jobs[0].jobName, QStringLiteral("Receipt_PENDING SYNC"));
        QCOMPARE(jobs[0].format, PrinterPaper::of(58).pageFormat());
        QVERIFY(receiptText(jobs[0].pdf).contains("Customer: Walk-in Customer"));
        // Success is silent; a message would mean that something went wrong.
        QCOMPARE(message(), QString());
    }

    void shareSavesACopy()
    {
        RetailReceiptModal* m = open(kCreditSale);
        QVERIFY(ui::click(m, "SHARE"));
        QVERIFY(ui::waitUntil([m] { return !m->isSharing(); }));
        // Recorded jobs are filtered by kind, so exactly one share must have been made.
        const auto shared = _printers->jobsOf(RecordingPrinterService::Job::Share);
        QCOMPARE(shared.size(), 1);
        QCOMPARE(shared[0].fileName, QStringLiteral("Receipt_INV-1001.pdf"));
        QVERIFY(receiptText(shared[0].pdf).contains("Paid (CREDIT): 0.00"));
        QCOMPARE(message(), QString());
        QCOMPARE(_nav->depth(), 2);
    }
};

// The Q_OBJECT classes are defined in a .cpp, so moc's output for them has to be included here,
// below their definitions.
POS_TEST_CLASS(RetailReceiptLinesTest)
POS_TEST_CLASS(RetailReceiptPdfTest)
POS_TEST_CLASS(RetailReceiptModalTest)
#include "test_retail_receipt.moc"
