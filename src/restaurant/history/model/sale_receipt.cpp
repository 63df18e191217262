/*
 * Turns one stored bill and the shop's JSON look-ups into the texts, colours, amounts and
 * documents the sales history shows. billFigures runs first for a reprint: it merges the lines and
 * settles what is due, and generateReprintText and generateReprintPdf then print those same
 * figures, so paper and PDF agree on every amount. tileView takes its own path from the record,
 * with the sum received today handed in by the caller. Throughout, an amount owed counts only
 * above 0.5, so rounding remainders of a few paise raise no chip and no balance line.
 */
#include "restaurant/history/model/sale_receipt.h"

#include "core/money.h"
#include "core/shown_text.h"
#include "printing/paper_size.h"
#include "printing/pdf_page_layout.h"
#include "restaurant/history/model/day_totals.h"
#include "restaurant/model/order_channels.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/ticket_kind.h"

#include <algorithm>

namespace history {

namespace {

    // The text form; `fallback` when the key is missing or null.
    QString receiptTextOr(const Json& j, const char* key, const QString& fallback = QString())
    {
        // A key that is present but holds an empty string gives that empty string, not the
        // fallback, which is why callers test the result for emptiness themselves.
        const Json& v = json::member(j, key);
        return v.is_null() ? fallback : json::textOf(v);
    }

    QString receiptPhone(const Json& business)
    {
        // `mobile` wins; `phone` is read when `mobile` is missing, null or empty.
        QString phone = receiptTextOr(business, "mobile");
        if (phone.isEmpty())
            phone = receiptTextOr(business, "phone");
        return phone;
    }

    QString receiptShopName(const Json& business)
    {
        // The default heading is applied here rather than as the look-up's fallback, so that an
        // empty name takes it as well as a missing one.
        const QString n = receiptTextOr(business, "name");
        return n.isEmpty() ? QStringLiteral("HEARTHOLM") : n;
    }

    // Neither pad cuts: a text longer than `n` comes back whole and pushes the rest of its line to
    // the right. Where a column must hold, the caller cuts as well.
    QString padRight(const QString& s, int n) { return s.leftJustified(n, QLatin1Char(' ')); }
    QString padLeft(const QString& s, int n) { return s.rightJustified(n, QLatin1Char(' ')); }

    // Fills 42 of the 48 columns: 31 for the label, 3 for the currency, 8 for the amount. 99999.99
    // just fits in 8; a larger amount widens the line instead of losing digits.
    QString moneyLine(const QString& label, double amount)
    {
        return padRight(label, 31) + QStringLiteral("Rs ") + padLeft(money::fixed(amount, 2), 8);
    }

    // The length is given because the last byte is zero; read as a plain C string the sequence
    // would stop after three bytes.
    const QString kCut = QString::fromLatin1("\x1D\x56\x42\x00", 4);

}  // namespace

QString displayPaymentMethod(const QString& m)
{
    // Whatever follows the colon is dropped, so a split's parts never reach a chip or a receipt
    // line. Other methods keep their stored spelling and case.
    if (m.startsWith(QLatin1String("split:"), Qt::CaseInsensitive))
        return QStringLiteral("SPLIT");
    return m;
}

quint32 paymentColour(const QString& m)
{
    // The prefix is tested before the whole-word comparisons below, since a split value carries
    // more text after the colon and would fall through to orange. Colours are written as alpha,
    // red, green, blue.
    if (m.startsWith(QLatin1String("split:"), Qt::CaseInsensitive))
        return 0xFF00897B;
    // Upper-cased for the comparison only, so "cash" and "Cash" both come out green.
    const QString u = m.toUpper();
    if (u == QLatin1String("CASH"))
        return 0xFF43A047;
    if (u == QLatin1String("UPI"))
        return 0xFF1E88E5;
    if (u == QLatin1String("CARD"))
        return 0xFF8E24AA;
    return 0xFFFB8C00;
}

QString orderTypeIcon(const QString& type)
{
    // Channels are matched before the fixed names, and those names are compared exactly, case
    // included. An unknown type falls through to the table icon.
    if (const auto c = OrderChannels::match(type))
        return c->icon;
    if (type == QLatin1String("App Order"))
        return QStringLiteral("phone_android");
    if (type == QLatin1String("App Pickup"))
        return QStringLiteral("storefront");
    if (type == QLatin1String("Pickup"))
        return QStringLiteral("shopping_bag");
    if (type == QLatin1String("Delivery"))
        return QStringLiteral("two_wheeler");
    return QStringLiteral("table_restaurant");
}

quint32 orderTypeColour(const QString& type)
{
    // Tests in the same order as orderTypeIcon; keep the two in step, or a type gets one kind's
    // icon in another kind's colour.
    if (const auto c = OrderChannels::match(type))
        return c->brandColour;
    if (type == QLatin1String("App Order"))
        return 0xFFFB8C00;
    if (type == QLatin1String("App Pickup"))
        return 0xFF00897B;
    if (type == QLatin1String("Pickup"))
        return 0xFF1E88E5;
    if (type == QLatin1String("Delivery"))
        return 0xFF8E24AA;
    return 0xFF43A047;
}

std::optional<double> liveBalanceOf(const Json& aggregates, const Json& customerId)
{
    if (customerId.is_null())
        return std::nullopt;
    const Json& balances = json::member(aggregates, "customer_balances");
    if (!balances.is_object())
        return std::nullopt;
    // JSON object keys are text, so an id stored as the number 42 is looked up as "42".
    const Json& v = json::member(balances, json::toStd(json::textOf(customerId)));
    if (!v.is_number())
        return std::nullopt;
    // A value that is not finite counts as no balance, which keeps it out of the comparisons and
    // subtractions in billFigures.
    const double d = v.get<double>();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

QString balText(double balance)
{
    // From -0.5 to 0.5, both ends included, reads as settled. Below that the sign is turned round,
    // because the word already says which way the money goes: -200 becomes an advance of 200.
    if (balance > 0.5)
        return QStringLiteral("Due ") + rupees(balance);
    if (balance >= -0.5)
        return QStringLiteral("Settled");
    return QStringLiteral("Advance ") + rupees(-balance);
}

bool isSuspiciousCustId(const Json& aggregates, const Json& customerId)
{
    if (customerId.is_null())
        return false;
    const Json& marks = json::member(aggregates, "suspicious_customers");
    // The key alone marks the customer: one stored with a null or empty note is still marked.
    return marks.is_object() && marks.contains(json::toStd(json::textOf(customerId)));
}

QString suspiciousNoteFor(const Json& aggregates, qint64 customerId)
{
    const Json& marks = json::member(aggregates, "suspicious_customers");
    if (!marks.is_object())
        return QString();
    // An unmarked customer and one marked without a note both give an empty text, so use
    // isSuspiciousCustId to tell whether there is a mark.
    const Json& v = json::member(marks, std::to_string(customerId));
    return v.is_null() ? QString() : json::textOf(v).trimmed();
}

BillFigures billFigures(const ResSaleRecord& sale, double paidLater, std::optional<double> liveBalance)
{
    BillFigures f;
    f.appBill = TicketKind::ofSale(sale.textReceiptTable(), sale.orderType).saleIncludesTax();
    f.lines = ResBillLine::mergedOf(json::member(sale.raw, "items"));
    // The subtotal is added up from the merged lines that get printed, so the item column always
    // sums to it.
    for (const ResBillLine& l : f.lines)
        f.subtotal += l.wholeAmount();
    f.discount = sale.discount;
    // For an app bill the three taxes stay 0, and both reprints leave out a tax line that is not
    // above 0.
    if (!f.appBill) {
        f.cgst = sale.cgst;
        f.sgst = sale.sgst;
        f.igst = sale.igst;
    }
    f.total = sale.total;
    f.paid = sale.paidAsStored;
    f.paidLater = paidLater;
    // With a total of 1000, 600 paid and 100 paid later, 300 is still due on this bill.
    // Overpayment is held at 0, not shown as a negative due.
    f.currentDue = std::max(0.0, f.total - f.paid - f.paidLater);
    // A live balance above 0.5 already includes this bill, so it stands as the new balance;
    // otherwise the bill's own due does. In the example a live balance of 700 gives a new balance
    // of 700 and a previous one of 400; with no live balance they are 300 and 0.
    f.newBalance = liveBalance && *liveBalance > 0.5 ? *liveBalance : f.currentDue;
    f.previousBalance = std::max(0.0, f.newBalance - f.currentDue);
    return f;
}

QString receiptItemName(const ResBillLine& line)
{
    return shown_text::name(line.line.displayName(QStringLiteral("Item")));
}

QString generateReprintText(const ResSaleRecord& sale, const Json& business, const BillFigures& f)
{
    // As wide as the roll. The item rows below use 46 of these columns: 20, 5, 9 and 9, with a
    // blank between each.
    const QString rule(48, QLatin1Char('-'));
    QStringList out;
    out << QString() << QStringLiteral("Reprint Receipt") << receiptShopName(business);
    if (const QString a = receiptTextOr(business, "address"); !a.isEmpty())
        out << a;
    if (const QString p = receiptPhone(business); !p.isEmpty())
        out << QStringLiteral("Ph: ") + p;
    if (const QString g = receiptTextOr(business, "gst"); !g.isEmpty())
        out << QStringLiteral("GST: ") + g;
    out << rule;
    out << QStringLiteral("Invoice No: ") + sale.receiptInvoice();
    out << QStringLiteral("Date/Time: ") + sale.createdAt;
    const QString type = sale.receiptOrderType();
    out << QStringLiteral("Order Type: ") + type;
    const QString table = sale.textReceiptTable();
    // A table text equal to the order type would only print the same words twice.
    if (!table.isEmpty() && table != type)
        out << QStringLiteral("Details: ") + table;
    out << QStringLiteral("Customer: ") + sale.receiptCustomer();
    out << rule << QStringLiteral("ITEM                   QTY     PRICE     TOTAL") << rule;
    for (const ResBillLine& l : f.lines) {
        QString item = receiptItemName(l);
        // The code is added before the cut to 20 columns, so a long name pushes part or all of it
        // off the line.
        if (!l.line.sku.isEmpty())
            item += QStringLiteral(" [") + l.line.sku + QLatin1Char(']');
        // padRight fills a short name and left(20) cuts a long one; both are needed to keep the
        // numbers in their columns.
        out << padRight(item, 20).left(20) + QLatin1Char(' ') + padLeft(QString::number(l.wholeQty()), 5) +
                QLatin1Char(' ') + padLeft(money::fixed(l.line.price, 0), 9) + QLatin1Char(' ') +
                padLeft(money::fixed(l.wholeAmount(), 2), 9);
        if (!l.line.notes.isEmpty())
            out << QStringLiteral("  * ") + shown_text::note(l.line.notes);
    }
    out << rule;
    out << moneyLine(QStringLiteral("SUBTOTAL:"), f.subtotal);
    // The label is one column narrower than in moneyLine because the minus sign takes that column,
    // so the amounts still end in column 42.
    if (f.discount > 0)
        out << padRight(QStringLiteral("DISCOUNT:"), 30) + QStringLiteral("-Rs ") +
                padLeft(money::fixed(f.discount), 8);
    if (f.cgst > 0)
        out << moneyLine(QStringLiteral("CGST:"), f.cgst);
    if (f.sgst > 0)
        out << moneyLine(QStringLiteral("SGST:"), f.sgst);
    if (f.igst > 0)
        out << moneyLine(QStringLiteral("IGST:"), f.igst);
    out << moneyLine(QStringLiteral("TOTAL AMOUNT:"), f.total);
    out << QStringLiteral("PAID (") + displayPaymentMethod(sale.method).toUpper() + QStringLiteral("):") +
            QString(13, QLatin1Char(' ')) + QStringLiteral("Rs ") + padLeft(money::fixed(f.paid), 8);
    if (f.showBalance()) {
        out << rule;
        // The two tests are separate because either alone opens this block: a bill of 500 cleared
        // by a deposit of 500 today prints the paid-later line and no balances.
        if (f.paidLater > 0.5)
            out << moneyLine(QStringLiteral("PAID LATER (today):"), f.paidLater);
        if (f.newBalance > 0.5) {
            out << moneyLine(QStringLiteral("CURRENT DUE:"), f.currentDue);
            out << moneyLine(QStringLiteral("PREVIOUS BALANCE:"), f.previousBalance);
            out << moneyLine(QStringLiteral("NEW BALANCE:"), f.newBalance);
        }
    }
    out << QString();
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n') + kCut;
}

QString reprintPreview(const QString& text)
{
    QString t = text;
    // Works on the text form too when it holds no cut bytes: it then comes back unchanged.
    t.remove(kCut);
    return t;
}

QByteArray generateReprintPdf(const ResSaleRecord& sale, const Json& business, const BillFigures& f,
                              const PaperSize& paper, int* pages)
{
    const QColor grey(0x61, 0x61, 0x61), green(0x38, 0x8E, 0x3C), red(0xF4, 0x43, 0x36);
    const auto st = [](double size, bool bold = false, bool italic = false) {
        return PdfTextStyle::of(size, bold, italic);
    };
    auto amount = [](double v) { return money::fixed(v, 2); };
    PdfPageLayout doc(paper);
    // Laid out to the base fonts' own line heights: 40 lines on 80 mm fit two pages.
    doc.setBaseFontLineHeights(true);
    doc.text(QStringLiteral("Reprint Receipt"), st(7, false, true), PdfAlign::Centre).gap(2);
    doc.text(receiptShopName(business), st(14, true), PdfAlign::Centre);
    if (const QString a = receiptTextOr(business, "address"); !a.isEmpty())
        doc.gap(1).text(a, st(8), PdfAlign::Centre);
    if (const QString p = receiptPhone(business); !p.isEmpty())
        doc.gap(1).text(QStringLiteral("Ph: ") + p, st(8), PdfAlign::Centre);
    if (const QString g = receiptTextOr(business, "gst"); !g.isEmpty())
        doc.gap(1).text(QStringLiteral("GST: ") + g, st(8), PdfAlign::Centre);
    doc.gap(10).dashedRule().gap(10);
    doc.pair(QStringLiteral("Inv: ") + sale.receiptInvoice(), sale.createdAt, st(10));
    doc.gap(5);
    const QString type = sale.receiptOrderType();
    doc.text(QStringLiteral("Type: ") + type, st(10, true));
    // Compares the stored table name, whereas the text receipt asks textReceiptTable(), so the two
    // reprints need not show the same details.
    if (!sale.tableName.isEmpty() && sale.tableName != type)
        doc.text(QStringLiteral("Details: ") + sale.tableName, st(10));
    doc.gap(5);
    doc.text(QStringLiteral("Customer: ") + sale.receiptCustomer(), st(10, true));
    doc.gap(10).dashedRule().gap(10);
    // The widths 4, 1, 2, 2 are repeated in every item row below; change them together or the
    // headings leave their columns.
    doc.row({PdfCell::text(4, QStringLiteral("Item"), st(9, true)),
             PdfCell::text(1, QStringLiteral("Qty"), st(9, true), PdfAlign::Centre),
             PdfCell::text(2, QStringLiteral("Price"), st(9, true), PdfAlign::Centre),
             PdfCell::text(2, QStringLiteral("Total"), st(9, true), PdfAlign::Right)});
    doc.gap(5);
    for (const ResBillLine& l : f.lines) {
        // The first cell stacks the name with its code, then the note, then the combo's contents,
        // which the text receipt does not print.
        PdfColumn first;
        QList<PdfSpan> name{{receiptItemName(l), st(9)}};
        if (!l.line.sku.isEmpty())
            name << PdfSpan{QStringLiteral(" [") + l.line.sku + QLatin1Char(']'), st(7, false, true).withColour(grey)};
        first.spans(name);
        if (!l.line.notes.isEmpty())
            first.text(QStringLiteral("* ") + shown_text::note(l.line.notes), st(8));
        if (!l.line.comboItemsText.isEmpty())
            first.text(QStringLiteral("Inc: ") + l.line.comboItemsText, st(7, false, true).withColour(grey));
        // The rows count as the subtotal does: a fraction once.
        doc.row({PdfCell::of(4, first), PdfCell::text(1, QString::number(l.wholeQty()), st(9), PdfAlign::Centre),
                 PdfCell::text(2, money::fixed(l.line.price, 0), st(9), PdfAlign::Centre),
                 PdfCell::text(2, amount(l.wholeAmount()), st(9), PdfAlign::Right)});
        doc.gap(5);
    }
    doc.gap(10).dashedRule().gap(10);
    doc.pair(QStringLiteral("Subtotal:"), amount(f.subtotal), st(10));
    if (f.discount > 0)
        doc.pair(QStringLiteral("Discount:"), QStringLiteral("-") + amount(f.discount), st(10));
    if (f.cgst > 0)
        doc.pair(QStringLiteral("CGST:"), amount(f.cgst), st(10));
    if (f.sgst > 0)
        doc.pair(QStringLiteral("SGST:"), amount(f.sgst), st(10));
    if (f.igst > 0)
        doc.pair(QStringLiteral("IGST:"), amount(f.igst), st(10));
    doc.pair(QStringLiteral("TOTAL AMOUNT:"), amount(f.total), st(12, true));
    doc.gap(5);
    doc.pair(QStringLiteral("Paid (") + displayPaymentMethod(sale.method).toUpper() + QStringLiteral("):"),
             amount(f.paid), st(10));
    if (f.showBalance()) {
        doc.gap(5).dashedRule().gap(5);
        if (f.paidLater > 0.5)
            doc.pair(QStringLiteral("Paid Later (today):"), amount(f.paidLater), st(10).withColour(green));
        if (f.newBalance > 0.5) {
            doc.pair(QStringLiteral("Current Due:"), amount(f.currentDue), st(10));
            doc.pair(QStringLiteral("Previous Balance:"), amount(f.previousBalance), st(10));
            doc.pair(QStringLiteral("New Balance:"), amount(f.newBalance), st(12, true).withColour(red));
        }
    }
    doc.gap(5).dashedRule().gap(15);
    doc.text(QStringLiteral("Thanks Visit Again"), st(10, true), PdfAlign::Centre);
    QByteArray bytes = doc.toPdf(QStringLiteral("Reprint_") + sale.invoice);
    // `pages` may be null when the caller has no use for the count.
    if (pages)
        *pages = doc.pageCount();
    return bytes;
}

QStringList TileView::chips() const
{
    QStringList c;
    // The payment chip is always there and always last. On a voided bill from tileView it follows
    // "VOIDED" directly, as neither of the due chips is set.
    if (voided)
        c << QStringLiteral("VOIDED");
    if (payLater)
        c << QStringLiteral("PAY LATER");
    if (dueChip)
        c << *dueChip;
    c << paymentChip;
    return c;
}

TileView tileView(const ResSaleRecord& sale, double receivedToday, const Json& aggregates)
{
    TileView t;
    t.voided = sale.voided;
    // With a total of 500, 100 paid and 150 received today, 400 was due and 250 remains, so the
    // chip is a red "DUE" of 250. Had 400 been received, nothing would remain and it would read
    // "PAID LATER" with 400, not red.
    t.due = std::max(0.0, sale.total - sale.paid);
    t.receivedToday = t.due > 0.5 ? receivedToday : 0;
    t.remainingDue = std::max(0.0, t.due - t.receivedToday);
    // Needs a customer on the bill: without one the due chip still shows, but not the one that can
    // be tapped.
    t.payLater = !t.voided && t.remainingDue > 0.5 && !sale.customerId.is_null();
    if (!t.voided && t.due > 0.5) {
        t.dueChipRed = t.remainingDue > 0.5;
        t.dueChip = t.dueChipRed ? QStringLiteral("DUE ") + rupees(t.remainingDue)
                                 : QStringLiteral("PAID LATER ") + rupees(t.receivedToday);
    }
    t.paymentChip = displayPaymentMethod(sale.method);
    t.paymentChipColour = paymentColour(sale.method);
    if (t.due > 0.5 && t.receivedToday > 0.5)
        t.pulse = rupees(t.receivedToday) + QStringLiteral(" received for this bill today (ref)");
    const QString name = sale.customerName.trimmed();
    const QString mobile = sale.customerMobile.trimmed();
    // Both name and mobile are needed. A mobile stored as the word "null" counts as none, and
    // walk-in names in any letter case get no line.
    if (!name.isEmpty() && !mobile.isEmpty() && mobile.compare(QLatin1String("null"), Qt::CaseInsensitive) != 0 &&
        !name.toLower().contains(QLatin1String("walk-in")))
        t.customerLine = (isSuspiciousCustId(aggregates, sale.customerId) ? QStringLiteral("⚠ ") : QString()) + name +
            QStringLiteral(" • ") + mobile;
    const QString& orderBy = sale.orderBy;
    const QString& billedBy = sale.billedBy;
    // One missing person is shown as a dash so the arrow keeps its direction; with both missing
    // there is no line at all.
    if (!orderBy.isEmpty() || !billedBy.isEmpty())
        t.peopleLine = (orderBy.isEmpty() ? QStringLiteral("—") : orderBy) + QStringLiteral("  →  ") +
            (billedBy.isEmpty() ? QStringLiteral("—") : billedBy);
    return t;
}

}  // namespace history
