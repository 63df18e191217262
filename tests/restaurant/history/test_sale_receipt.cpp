/*
 * Builds sale records from short JSON texts and checks what the history code derives from them:
 * the reprint as text, the reprint as PDF, the chips on a sale's tile and the balance wording. For
 * the reprints, JSON becomes a record, the record gives the bill figures, and both go to the
 * generator, so the paper shows what the figures say. Text receipts are compared as lines of the
 * preview, PDFs through text extracted by pdftotext. Where that tool is absent a test skips its
 * remaining PDF checks, after the checks that do not need it have run.
 */
#include "printing/paper_size.h"
#include "restaurant/history/model/history_actions.h"
#include "restaurant/history/model/sale_receipt.h"
#include "restaurant/model/order_channels.h"
#include "support/pdf_text.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTest>

using namespace history;

namespace {
// Dereferences the parse result unchecked, so the text must be valid JSON.
Json parsed(const char* text) { return *json::parse(std::string_view(text)); }

// Takes the path of a real reprint in one call. The later payments and the live balance only reach
// the receipt through billFigures, so a test of the balance block varies them here and not in the
// sale.
QString receiptOf(const Json& sale, double paidLater = 0, std::optional<double> live = std::nullopt,
                  const Json& business = Json::object())
{
    const ResSaleRecord r = ResSaleRecord::fromJson(sale);
    return generateReprintText(r, business, billFigures(r, paidLater, live));
}

// The same sale as a PDF, with no business details, nothing paid later, no live balance and the
// default paper, so that only the sale's own values decide what is printed.
QByteArray pdfOf(const Json& sale)
{
    const ResSaleRecord r = ResSaleRecord::fromJson(sale);
    return generateReprintPdf(r, Json::object(), billFigures(r, 0, std::nullopt), PaperSize());
}

// The preview leaves out the control bytes that end the printed text. What remains ends in two
// line breaks, so the list closes with two empty strings, which the tests below expect or remove.
QStringList linesOf(const QString& receipt) { return reprintPreview(receipt).split(QLatin1Char('\n')); }

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the rows for the
// slot of the same name without that ending, so both must be renamed together, and the columns
// must match the QFETCH names and types.
class SaleReceiptTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test and each data row, so order channels changed by another test class
    // cannot alter the order types here.
    void init() { OrderChannels::resetForTest(); }

    // The 48-column receipt: heading, item line, totals, and its end.
    void textReceiptLayout()
    {
        // The stored total is printed and not worked out again: the items give 2 x 120 + 60 = 300,
        // and less 10 plus 5.50 twice that makes 301, yet the receipt must say 500. The two equal
        // Paneer Tikka entries are there to be merged into one line.
        const Json sale = parsed(R"({"invoice_number":"INV-9","created_at":"2026-03-07 19:05","order_type":"Dine-In",
            "table_name":"T-4","customer_name":"Anil","customer_mobile":"98765","payment_method":"split:cash=1|upi=2",
            "discount":10,"cgst":5.5,"sgst":5.5,"total_amount":500,"paid_amount":500,
            "items":[{"name":"Paneer Tikka","variant":"Half","sku":"PT1","qty":1,"price":120,"notes":"less spicy"},
                     {"name":"Paneer Tikka","variant":"Half","sku":"PT1","qty":1,"price":120,"notes":"less spicy"},
                     {"name":"Lassi","qty":2.5,"price":60}]})");
        const Json business = parsed(R"({"name":"Spice Hut","address":"MG Road","mobile":9800011111,"gst":"29AB"})");
        const QString text = receiptOf(sale, 0, std::nullopt, business);
        // The length 4 is given because the last byte is zero; without it the string would end
        // there and the check would miss that byte.
        QVERIFY(text.endsWith(QStringLiteral("\n\n") + QString::fromLatin1("\x1D\x56\x42\x00", 4)));
        const QStringList l = linesOf(text);
        const QString rule(48, QLatin1Char('-'));
        // One exact list, so a changed order, a lost blank or a shifted column fails as surely as
        // a wrong amount. In the item lines the text fills 20 columns, the quantity ends at column
        // 26, the price at 36 and the total at 46.
        const QStringList expected{
            QString(),
            "Reprint Receipt",
            "Spice Hut",
            "MG Road",
            "Ph: 9800011111",
            "GST: 29AB",
            rule,
            "Invoice No: INV-9",
            "Date/Time: 2026-03-07 19:05",
            "Order Type: Dine-In",
            "Details: T-4",
            "Customer: Anil (98765)",
            rule,
            "ITEM                   QTY     PRICE     TOTAL",
            rule,
            // merged to quantity 2; the item text cut at 20
            "Paneer Tikka (Half)      2       120    240.00",
            "  * less spicy",
            // a fractional quantity counts as 1
            "Lassi                    1        60     60.00",
            rule,
            "SUBTOTAL:                      Rs   300.00",
            "DISCOUNT:                     -Rs    10.00",
            "CGST:                          Rs     5.50",
            "SGST:                          Rs     5.50",
            "TOTAL AMOUNT:                  Rs   500.00",
            "PAID (SPLIT):             Rs   500.00",
            QString(),
            QString(),
        };
        QCOMPARE(l, expected);
    }

    void customerAndItemTexts_data()
    {
        QTest::addColumn<QString>("sale");
        QTest::addColumn<QString>("line");
        // This exact name suppresses the mobile even though the sale has one.
        QTest::newRow("walk-in customer keeps no mobile")
            << R"({"customer_name":"Walk-in Customer","customer_mobile":"98"})"
            << "Customer: Walk-in Customer";
        QTest::newRow("no name: Walk-in and the mobile") << R"({"customer_mobile":"98"})"
                                                         << "Customer: Walk-in (98)";
        QTest::newRow("no mobile: a trailing blank") << R"({"customer_name":"Ravi"})"
                                                     << "Customer: Ravi ";
        // The name takes 19 of the 20 columns, so whatever follows it is cut off. The variant is
        // given in capitals to show that its case does not matter.
        QTest::newRow("variant base adds nothing, SKU cut away")
            << R"({"items":[{"name":"Veg Biryani Special","variant":"BASE","sku":"VB","price":10}]})"
            << "Veg Biryani Special      1        10     10.00";
        // The raw string needs its own delimiter J, since the name's closing bracket and quote
        // would end a plain one. The quantity is text here and still counts: 2 x 10 = 20.00.
        QTest::newRow("variant already in the name")
            << R"J({"items":[{"name":"Tea (Large)","variant":"Large","price":10,"qty":"2"}]})J"
            << "Tea (Large)              2        10     20.00";
        QTest::newRow("details only when the table differs") << R"({"order_type":"Delivery","table_name":"Delivery"})"
                                                             << "Order Type: Delivery";
    }
    void customerAndItemTexts()
    {
        QFETCH(QString, sale);
        QFETCH(QString, line);
        const QStringList l = linesOf(receiptOf(*json::parse(sale)));
        QVERIFY2(l.contains(line), qPrintable(l.join(QLatin1Char('|'))));
        // Checked for every row, though only the last one, where table and order type are equal,
        // could print such a line.
        QVERIFY(!l.join(QLatin1Char('\n')).contains(QStringLiteral("Details: Delivery")));
    }

    // Each header value the reprints show, missing, null, blank or of another
    // kind: the text receipt's header block and paid line, and the PDF's
    // texts (`pdf`: "|"-separated, each found; "!" before one: not found).
    void headerFallbacks_data()
    {
        QTest::addColumn<QString>("sale");
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QString>("paid");
        QTest::addColumn<QString>("pdf");
        // The fields shared by all rows, without braces so that more can be joined on. It has no
        // invoice number, no payment method and no paid amount; rows that need one add it.
        const QString base = R"("created_at":"07-03 19:05","order_type":"Dine-In","table_name":"T-4",)"
                             R"("customer_name":"Ravi","customer_mobile":"98","total_amount":500)";
        // The extra text must be empty or begin with a comma. Where it repeats a key of the base,
        // as with created_at set to 1700, the rows count on the later value winning.
        auto bill = [&](const char* extra) {
            return QStringLiteral("{") + base + QString::fromUtf8(extra) + QStringLiteral("}");
        };
        // Cuts one key with its value, either quoted text or digits, and the comma after it. If
        // the last key is cut, the comma before it is left over and is chopped, so that the extra
        // text can bring its own.
        auto without = [&](const char* key, const char* extra = "") {
            QString b = base;
            b.remove(QRegularExpression(QStringLiteral("\"%1\":(\"[^\"]*\"|\\d+),?").arg(QString::fromLatin1(key))));
            if (b.endsWith(QLatin1Char(',')))
                b.chop(1);
            return QStringLiteral("{") + b + QString::fromUtf8(extra) + QStringLiteral("}");
        };
        const QStringList usual{"Date/Time: 07-03 19:05", "Order Type: Dine-In", "Details: T-4", "Customer: Ravi (98)"};
        // Builds the expected header block with the invoice line in front, so the positions are 0
        // invoice, 1 time, 2 order type, 3 details and 4 customer. A null line removes the one at
        // that position, while an empty or filled one replaces it: header("I", 3) is the block
        // without its details.
        auto header = [&](const QString& invoice, int at = -1, const QString& line = QString()) {
            QStringList h = QStringList{QStringLiteral("Invoice No: ") + invoice} + usual;
            if (at >= 0) {
                if (line.isNull())
                    h.removeAt(at);
                else
                    h[at] = line;
            }
            return h;
        };
        // With neither a method nor a paid amount in the sale, the receipt names CASH and shows
        // the total as paid.
        const QString paid = QStringLiteral("PAID (CASH):             Rs   500.00");

        // Missing and null both read as N/A, whereas a blank that was really stored stays blank.
        // The order type below follows the same rule.
        QTest::newRow("invoice missing") << bill("") << header("N/A") << paid << "Inv: N/A";
        QTest::newRow("invoice null") << bill(R"(,"invoice_number":null)") << header("N/A") << paid << "Inv: N/A";
        QTest::newRow("invoice blank") << bill(R"(,"invoice_number":"")") << header("") << paid << "!Inv: N/A";
        QTest::newRow("invoice a number") << bill(R"(,"invoice_number":42)") << header("42") << paid << "Inv: 42";

        // Unlike the invoice number, a missing time leaves its label with nothing after it.
        QTest::newRow("time missing") << without("created_at", R"(,"invoice_number":"I")")
                                      << header("I", 1, "Date/Time: ") << paid << "Inv: I";
        QTest::newRow("time a number") << bill(R"(,"invoice_number":"I","created_at":1700)")
                                       << header("I", 1, "Date/Time: 1700") << paid << "1700";

        // The details still print, because T-4 differs from the order type that is shown in place
        // of the missing one.
        QTest::newRow("order type missing") << without("order_type", R"(,"invoice_number":"I")")
                                            << header("I", 2, "Order Type: N/A") << paid << "Type: N/A|Details: T-4";
        QTest::newRow("order type null") << bill(R"(,"invoice_number":"I","order_type":null)")
                                         << header("I", 2, "Order Type: N/A") << paid << "Type: N/A";
        QTest::newRow("order type blank") << bill(R"(,"invoice_number":"I","order_type":"")")
                                          << header("I", 2, "Order Type: ") << paid << "!Type: N/A|Details: T-4";
        QTest::newRow("order type a number")
            << bill(R"(,"invoice_number":"I","order_type":7)") << header("I", 2, "Order Type: 7") << paid << "Type: 7";

        // The text leaves the details out; the PDF prints them as N/A.
        QTest::newRow("table missing") << without("table_name", R"(,"invoice_number":"I")") << header("I", 3) << paid
                                       << "Details: N/A";
        QTest::newRow("table null") << bill(R"(,"invoice_number":"I","table_name":null)") << header("I", 3) << paid
                                    << "Details: N/A";
        // A blank table is left out of both reprints, unlike a missing or null one, which the PDF
        // shows as N/A.
        QTest::newRow("table blank") << bill(R"(,"invoice_number":"I","table_name":"")") << header("I", 3) << paid
                                     << "!Details:";
        QTest::newRow("table as the order type")
            << bill(R"(,"invoice_number":"I","table_name":"Dine-In")") << header("I", 3) << paid << "!Details:";
        QTest::newRow("table a number") << bill(R"(,"invoice_number":"I","table_name":12)")
                                        << header("I", 3, "Details: 12") << paid << "Details: 12";

        QTest::newRow("customer missing")
            << without("customer_name", R"(,"invoice_number":"I")") << header("I", 4, "Customer: Walk-in (98)") << paid
            << "Customer: Walk-in (98)";
        QTest::newRow("customer null") << bill(R"(,"invoice_number":"I","customer_name":null)")
                                       << header("I", 4, "Customer: Walk-in (98)") << paid << "Customer: Walk-in (98)";
        // A blank name is not treated like a missing one: it becomes the full walk-in text and
        // drops the mobile, where a missing name gives Walk-in and keeps it.
        QTest::newRow("customer blank") << bill(R"(,"invoice_number":"I","customer_name":"")")
                                        << header("I", 4, "Customer: Walk-in Customer") << paid
                                        << "Customer: Walk-in Customer";
        QTest::newRow("customer a number") << bill(R"(,"invoice_number":"I","customer_name":5)")
                                           << header("I", 4, "Customer: 5 (98)") << paid << "Customer: 5 (98)";
        QTest::newRow("mobile missing") << without("customer_mobile", R"(,"invoice_number":"I")")
                                        << header("I", 4, "Customer: Ravi ") << paid << "!(98)";
        QTest::newRow("mobile null") << bill(R"(,"invoice_number":"I","customer_mobile":null)")
                                     << header("I", 4, "Customer: Ravi ") << paid << "!(98)";
        QTest::newRow("mobile a number") << bill(R"(,"invoice_number":"I","customer_mobile":98765)")
                                         << header("I", 4, "Customer: Ravi (98765)") << paid
                                         << "Customer: Ravi (98765)";

        QTest::newRow("method null") << bill(R"(,"invoice_number":"I","payment_method":null)") << header("I") << paid
                                     << "Paid (CASH):";
        // The method is put in capitals. The gap after the colon is 13 blanks whatever the
        // method's length, so the amount moves with the label and is not lined up with the totals
        // above.
        QTest::newRow("method lower case") << bill(R"(,"invoice_number":"I","payment_method":"upi")") << header("I")
                                           << "PAID (UPI):             Rs   500.00"
                                           << "Paid (UPI):";
        QTest::newRow("method blank") << bill(R"(,"invoice_number":"I","payment_method":"")") << header("I")
                                      << "PAID ():             Rs   500.00"
                                      << "Paid ():";
        QTest::newRow("method a number") << bill(R"(,"invoice_number":"I","payment_method":5)") << header("I")
                                         << "PAID (5):             Rs   500.00"
                                         << "Paid (5):";
        // The paid amount prints as stored, even above the total.
        QTest::newRow("paid above the total") << bill(R"(,"invoice_number":"I","paid_amount":"600")") << header("I")
                                              << "PAID (CASH):             Rs   600.00"
                                              << "600.00";
        // Text that is no number counts as no paid amount, so the total of 500 is shown again.
        QTest::newRow("paid unreadable") << bill(R"(,"invoice_number":"I","paid_amount":"abc")") << header("I") << paid
                                         << "Paid (CASH):";
    }
    void headerFallbacks()
    {
        QFETCH(QString, sale);
        QFETCH(QStringList, header);
        QFETCH(QString, paid);
        QFETCH(QString, pdf);
        const Json bill = *json::parse(sale.toStdString());
        const QStringList l = linesOf(receiptOf(bill));
        const QString rule(48, QLatin1Char('-'));
        // The header block lies between the first two rules: the first closes the business
        // heading, the second opens the item table. Comparing the whole slice also catches a line
        // too many.
        const int from = int(l.indexOf(rule)) + 1;
        QCOMPARE(l.mid(from, int(l.indexOf(rule, from)) - from), header);
        QVERIFY2(l.contains(paid), qPrintable(l.join(QLatin1Char('|'))));

        // The text receipt has been checked by now, so a skip here gives up only the PDF half of
        // the row.
        const auto text = pdfText(pdfOf(bill), "-raw");
        if (!text)
            QSKIP("pdftotext is not installed");
        for (const QString& want : pdf.split(QLatin1Char('|'))) {
            if (want.startsWith(QLatin1Char('!')))
                QVERIFY2(!text->contains(want.mid(1)), qPrintable(*text));
            else
                QVERIFY2(text->contains(want), qPrintable(*text));
        }
    }

    // The balance block and the tax lines of the bill figures.
    void balanceBlock_data()
    {
        QTest::addColumn<QString>("sale");
        QTest::addColumn<double>("paidLater");
        // An invalid variant stands for no known live balance, which is not the same as a balance
        // of 0.
        QTest::addColumn<QVariant>("live");
        QTest::addColumn<QStringList>("tail");
        const QString bill = R"({"customer_id":7,"total_amount":500,"paid_amount":300})";
        // The 200 paid later covers the whole due of 500 - 300, and with no live balance given
        // only the payment itself is listed.
        QTest::newRow("paid later only") << bill << 200.0 << QVariant()
                                         << QStringList{"PAID LATER (today):            Rs   200.00"};
        // The live balance includes this bill's due, so the previous balance is what remains
        // without it: 1200 - 200 = 1000.
        QTest::newRow("live balance above the due")
            << bill << 0.0 << QVariant(1200.0)
            << QStringList{"CURRENT DUE:                   Rs   200.00", "PREVIOUS BALANCE:              Rs  1000.00",
                           "NEW BALANCE:                   Rs  1200.00"};
        // The live balance of -50 is below the due of 200. The previous balance then stops at 0
        // instead of going negative, and the new balance is the due.
        QTest::newRow("an advance: the due alone")
            << bill << 0.0 << QVariant(-50.0)
            << QStringList{"CURRENT DUE:                   Rs   200.00", "PREVIOUS BALANCE:              Rs     0.00",
                           "NEW BALANCE:                   Rs   200.00"};
        QTest::newRow("no paid amount: no block") << R"({"total_amount":500})" << 0.0 << QVariant() << QStringList{};
        QTest::newRow("app order prints no taxes")
            << R"({"order_type":"App Order","cgst":9,"total_amount":100})" << 0.0 << QVariant() << QStringList{};
    }
    void balanceBlock()
    {
        QFETCH(QString, sale);
        QFETCH(double, paidLater);
        QFETCH(QVariant, live);
        QFETCH(QStringList, tail);
        const auto balance = live.isValid() ? std::optional<double>(live.toDouble()) : std::nullopt;
        QStringList l = linesOf(receiptOf(*json::parse(sale), paidLater, balance));
        // The two empty strings at the end of the preview go first, or they would count as part of
        // the balance block.
        l.removeLast();
        l.removeLast();
        // The pattern has to match the whole line, hence the closing .* in it. The bracket after
        // PAID keeps it from finding the PAID LATER line.
        const int paidAt = int(l.indexOf(QRegularExpression(QStringLiteral("^PAID \\(.*"))));
        QVERIFY(paidAt > 0);
        const QStringList after = l.mid(paidAt + 1);
        // The first line after the paid line is passed over unchecked; the block proper starts
        // after it. A bill without a block has nothing at all there.
        QCOMPARE(after.isEmpty() ? QStringList{} : after.mid(1), tail);
        // Matters for the app order, the one row with a CGST amount.
        QVERIFY(!l.join(QLatin1Char('\n')).contains(QStringLiteral("CGST")));
    }

    // The tile's chips by the state of its bill.
    void tileChips_data()
    {
        QTest::addColumn<QString>("sale");
        QTest::addColumn<double>("received");
        QTest::addColumn<QStringList>("chips");
        QTest::addColumn<QString>("pulse");
        // The due is 500 - 200 = 300. No payment method is stored, so the last chip falls back to
        // CASH.
        const QString due = R"({"id":2,"invoice_number":"INV-2","customer_id":7,"total_amount":500,"paid_amount":200})";
        QTest::newRow("due, nothing received") << due << 0.0 << QStringList{"PAY LATER", "DUE ₹300", "CASH"} << "";
        // Money received today lowers the due chip, 300 - 100 = 200, and PAY LATER stays while
        // something is left.
        QTest::newRow("part received today") << due << 100.0 << QStringList{"PAY LATER", "DUE ₹200", "CASH"}
                                             << "₹100 received for this bill today (ref)";
        // Once the full 300 has come in, PAID LATER with the amount replaces both PAY LATER and
        // the due chip.
        QTest::newRow("all received today")
            << due << 300.0 << QStringList{"PAID LATER ₹300", "CASH"} << "₹300 received for this bill today (ref)";
        QTest::newRow("no customer id: no PAY LATER")
            << R"({"total_amount":500,"paid_amount":200})" << 0.0 << QStringList{"DUE ₹300", "CASH"} << "";
        // Without a paid amount the bill counts as paid, so the 500 is not shown as due.
        QTest::newRow("no paid amount") << R"({"total_amount":500,"payment_method":"UPI"})" << 0.0 << QStringList{"UPI"}
                                        << "";
        QTest::newRow("a due of 0.5 is none")
            << R"({"customer_id":7,"total_amount":500,"paid_amount":499.5})" << 0.0 << QStringList{"CASH"} << "";
        // The bill is 300 short and has a customer, yet VOIDED stands in for the pay later and due
        // chips. A split method is shortened to one word.
        QTest::newRow("voided")
            << R"({"customer_id":7,"total_amount":500,"paid_amount":200,"is_voided":true,"payment_method":"split:cash=200"})"
            << 0.0 << QStringList{"VOIDED", "SPLIT"} << "";
    }
    void tileChips()
    {
        QFETCH(QString, sale);
        QFETCH(double, received);
        QFETCH(QStringList, chips);
        QFETCH(QString, pulse);
        const TileView v = tileView(ResSaleRecord::fromJson(*json::parse(sale)), received, Json::object());
        QCOMPARE(v.chips(), chips);
        // An absent pulse is compared as an empty text, so the rows write it as "".
        QCOMPARE(v.pulse.value_or(QString()), pulse);
    }

    void balTextAndReceived_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("text");
        QTest::newRow("due to due") << 500.0 << R"({"previous_balance":700,"ledger_balance":200})"
                                    << "Received ₹500 • was Due ₹700 → now Due ₹200";
        // The earlier balance comes as text and is still read as a number. An advance is a
        // negative balance shown without its sign.
        QTest::newRow("due to advance") << 500.0 << R"({"previous_balance":"300","ledger_balance":-200})"
                                        << "Received ₹500 • was Due ₹300 → now Advance ₹200";
        // Amounts are rounded for display, 1.5 to 2, while a balance of exactly 0.5 already counts
        // as settled.
        QTest::newRow("settled at 0.5") << 1.0 << R"({"previous_balance":1.5,"ledger_balance":0.5})"
                                        << "Received ₹1 • was Due ₹2 → now Settled";
        QTest::newRow("balances missing") << 500.0 << R"({})"
                                          << "Received ₹500";
        QTest::newRow("a text balance says only what is known")
            << 500.0 << R"({"previous_balance":"N/A","ledger_balance":200})"
            << "Received ₹500 • now Due ₹200";
        // Each half of the sentence depends on its own balance, so a null new balance drops only
        // the "now" part.
        QTest::newRow("null balance") << 500.0 << R"({"previous_balance":700,"ledger_balance":null})"
                                      << "Received ₹500 • was Due ₹700";
    }
    void balTextAndReceived()
    {
        QFETCH(double, amount);
        QFETCH(QString, reply);
        QFETCH(QString, text);
        const Json r = *json::parse(reply);
        QCOMPARE(PayLaterRequest::receivedText(amount, json::toDouble(json::member(r, "previous_balance")),
                                               json::toDouble(json::member(r, "ledger_balance"))),
                 text);
        // The limits on both sides: only beyond 0.5 is there a due or an advance, and 0.51 is then
        // rounded up to ₹1.
        QCOMPARE(balText(-0.6), QStringLiteral("Advance ₹1"));
        QCOMPARE(balText(0.51), QStringLiteral("Due ₹1"));
        QCOMPARE(balText(-0.5), QStringLiteral("Settled"));
    }

    // The reprint PDF's rows count a line as its subtotal and the text
    // reprint do: a fractional quantity once, so rows and subtotal agree.
    void reprintPdfRowsAgreeWithSubtotal()
    {
        // The expected subtotal is 1 x 60 + 2 x 10 = 80. The second item gives its count under the
        // key quantity, and as text, which must be read like qty.
        const ResSaleRecord sale =
            ResSaleRecord::fromJson(parsed(R"({"invoice_number":"INV-7","order_type":"Dine-In","total_amount":80,
            "items":[{"name":"Lassi","qty":2.5,"price":60},{"name":"Tea","quantity":"2","price":10}]})"));
        const BillFigures f = billFigures(sale, 0, std::nullopt);
        QCOMPARE(f.subtotal, 80.0);
        const auto text = pdfText(generateReprintPdf(sale, Json::object(), f, PaperSize()), "-raw");
        if (!text)
            QSKIP("pdftotext is not installed");
        for (const char* want : {"Lassi 1 60 60.00", "Tea 2 10 20.00", "Subtotal: 80.00"})
            QVERIFY2(text->contains(QString::fromUtf8(want)), qPrintable(*text));
        // 2.5 x 60 = 150.00 would mean that a row had used the fraction while the subtotal did
        // not.
        QVERIFY(!text->contains(QStringLiteral("150.00")));
    }

    // A bill of 40 lines on 80 mm flows onto further pages of the same 140 mm format.
    void reprintPdfPages()
    {
        // The prices run from 10 to 49 and add up to 1180, the total of the sale below.
        Json items = Json::array();
        for (int i = 0; i < 40; ++i)
            items.push_back({{"name", "Dish " + std::to_string(i)}, {"qty", 1}, {"price", 10 + i}});
        // There is no table name, which is why the PDF is expected to say Details: N/A. The unpaid
        // 200 together with the live balance of 1200 brings in the balance lines.
        Json sale = parsed(R"({"invoice_number":"INV-40","order_type":"Dine-In","total_amount":1180,
            "paid_amount":980,"customer_id":7,"customer_name":"Anil","customer_mobile":"98"})");
        sale["items"] = items;
        const PaperSize paper;
        int pages = 0;
        const ResSaleRecord bill = ResSaleRecord::fromJson(sale);
        const QByteArray pdf = generateReprintPdf(bill, Json::object(), billFigures(bill, 0, 1200.0), paper, &pages);
        QVERIFY(pages >= 2);
        // The data must be set before the buffer is opened, and the buffer is declared before the
        // document that reads from it, so it is destroyed after it.
        QBuffer buffer;
        buffer.setData(pdf);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument doc;
        doc.load(&buffer);
        QCOMPARE(doc.pageCount(), pages);
        for (int i = 0; i < pages; ++i) {
            // PDF sizes are in points, 72 to the inch: 80 mm / 25.4 x 72 = 226.8, rounded 227, and
            // 140 mm gives 396.9, rounded 397.
            QCOMPARE(qRound(doc.pagePointSize(i).width()), 227);
            QCOMPARE(qRound(doc.pagePointSize(i).height()), 397);
        }
        const auto text = pdfText(pdf);
        if (!text)
            QSKIP("pdftotext is not installed");
        for (const char* t :
             {"Reprint Receipt", "HEARTHOLM", "Inv: INV-40", "Details: N/A", "Customer: Anil (98)", "Dish 39",
              "TOTAL AMOUNT:", "1180.00", "Paid (CASH):", "New Balance:", "1200.00", "Thanks Visit Again"})
            QVERIFY2(text->contains(QString::fromUtf8(t)), t);
        // pdftotext ends each page with a form feed, so their number is a second count of the
        // pages.
        QCOMPARE(int(text->count(QLatin1Char('\f'))), pages);
    }

    // A bill of 40 lines on 80 mm takes two pages of the 140 mm format: its
    // lines are as tall as the base font's, not the system face's spacing.
    void reprintPdfFortyLinesTwoPages_data()
    {
        QTest::addColumn<QString>("bill");
        QTest::newRow("paid in full") << R"({"invoice_number":"INV-40","order_type":"Dine-In","table_name":"T-4",
            "total_amount":1180,"paid_amount":1180,"payment_method":"cash","customer_name":"Anil"})";
        // The items still make 1180, and 29.50 twice brings the total to 1239. The two added tax
        // lines must not push the bill onto a third page.
        QTest::newRow("with CGST and SGST") << R"({"invoice_number":"INV-41","order_type":"Dine-In",
            "table_name":"T-4","total_amount":1239,"cgst":29.5,"sgst":29.5,"paid_amount":1239,
            "payment_method":"upi","customer_name":"Anil"})";
    }
    void reprintPdfFortyLinesTwoPages()
    {
        QFETCH(QString, bill);
        Json items = Json::array();
        for (int i = 0; i < 40; ++i)
            items.push_back({{"name", "Dish " + std::to_string(i)}, {"qty", 1}, {"price", 10 + i}});
        Json sale = *json::parse(bill.toStdString());
        sale["items"] = items;
        int pages = 0;
        const ResSaleRecord record = ResSaleRecord::fromJson(sale);
        // The paper is picked by its place in the list, so a change in the order of sizes would
        // change what this test measures.
        const QByteArray pdf = generateReprintPdf(record, Json::object(), billFigures(record, 0, std::nullopt),
                                                  PaperSize::all()[2], &pages);
        QCOMPARE(pages, 2);
        const auto text = pdfText(pdf);
        if (!text)
            QSKIP("pdftotext is not installed");
        const QStringList onPage = text->split(QLatin1Char('\f'));
        QCOMPARE(onPage.size(), 3);  // two pages and what follows the last page break
        QVERIFY(onPage[0].contains(QStringLiteral("Reprint Receipt")));
        QVERIFY(onPage[1].contains(QStringLiteral("Dish 39")));
        QVERIFY(onPage[1].contains(QStringLiteral("Thanks Visit Again")));
        // Tighter lines still never run into each other: each item on a line of its own.
        for (int i = 0; i < 40; ++i) {
            // The blank after the number keeps "Dish 1 " from also matching Dish 10 to Dish 19.
            const QString name = QStringLiteral("Dish %1 ").arg(i);
            // A name counts only at the start of a line or page, after optional blanks. If two
            // rows ran together, the second name would stand in the middle of a line and its count
            // would be 0.
            QCOMPARE(int(text->count(QRegularExpression(QStringLiteral("(^|[\\n\\f]) *") + name))), 1);
        }
    }
};

POS_TEST_CLASS(SaleReceiptTest)
#include "test_sale_receipt.moc"
