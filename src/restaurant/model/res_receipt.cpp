/*
 * Turns a billed ticket into the texts, sums and PDF of a customer receipt. The lines and the
 * discount must be set before derive, which works out missing taxes from them and fills in the
 * shop's details, the mobile text and the print time. The PDF and the text helpers then read those
 * fields without changing them. Some lines are worded differently in the PDF than elsewhere, which
 * the inPdf flag selects.
 */
#include "restaurant/model/res_receipt.h"

#include "core/money.h"
#include "core/shown_text.h"
#include "platform/clock.h"
#include "printing/pdf_page_layout.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/ticket_kind.h"

#include <algorithm>

namespace {
QString two(double v) { return money::fixed(v, 2); }
// Rounds to the nearest whole number, so a price of 99.5 prints as 100.
QString whole(double v) { return QString::number(qRound64(v)); }

double numberOf(const Json& v, double fallback)
{
    // Going through text lets a rate be stored as the number 2.5 or the string "2.5"; null or text
    // that is no number gives the fallback.
    if (v.is_null())
        return fallback;
    return json::toDouble(json::textOf(v)).value_or(fallback);
}
}  // namespace

QString ResReceipt::customerText() const { return billCustomerText(customerName, mobileText); }

void ResReceipt::setLines(const Json& billed)
{
    // Works on a copy, so the caller's lines keep their own quantity. Each "qty" is set to what
    // ResCartLine counts before the merge, so the merge adds up the same quantities as the cart.
    Json counted = billed;
    if (counted.is_array())
        for (Json& l : counted)
            if (l.is_object())
                l["qty"] = ResCartLine::qtyOf(l);
    lines = ResBillLine::mergedOf(counted);
}

double ResReceipt::subTotal() const
{
    // Sums the amounts of the merged lines, the same figures the PDF prints in its Total column,
    // so the column adds up to the subtotal.
    double sum = 0;
    for (const ResBillLine& l : lines)
        sum += l.wholeAmount();
    return sum;
}

QString ResReceipt::taxLabel(const char* name, bool included)
{
    return QString::fromLatin1(name) + (included ? QStringLiteral(" (incl.):") : QStringLiteral(":"));
}

QString ResReceipt::dialogTime(const QDateTime& t)
{
    // Only the minute is padded: seven minutes past nine reads 9:07, and day and month carry no
    // leading zero. pdfTime pads them all.
    return QStringLiteral("%1/%2/%3 %4:%5")
        .arg(t.date().day())
        .arg(t.date().month())
        .arg(t.date().year())
        .arg(t.time().hour())
        .arg(t.time().minute(), 2, 10, QLatin1Char('0'));
}

QString ResReceipt::pdfTime(const QDateTime& t) { return t.toString(QStringLiteral("dd/MM/yyyy HH:mm")); }

void ResReceipt::derive(const Json& business, const Json& taxRates, bool taxInclusiveTicket)
{
    const QString name = json::textOr(json::member(business, "name")).trimmed();
    businessName = name.isEmpty() ? QStringLiteral("HEARTHOLM") : name;
    address = json::textOr(json::member(business, "address"));
    gst = json::textOr(json::member(business, "gst"));
    phone = json::textOr(json::member(business, "mobile"));
    if (phone.isEmpty())
        phone = json::textOr(json::member(business, "phone"));
    // customerText reads mobileText, so it shows the number only after this step.
    mobileText = mobile.value_or(QString());
    if (ticketText.isEmpty())
        ticketText = QStringLiteral("N/A");
    // Taxes the caller did not give are worked out from the rates. On a ticket
    // whose prices hold the tax, the bill amount already contains them: the
    // rows then show the tax inside it, so rows and amount agree.
    const bool missing = !cgst || !sgst || !igst;
    if (missing) {
        // Needs the lines and the discount already in place. Values set later do not change the
        // taxes, because a second derive finds all three present and skips this block.
        const double taxable = subTotal() - discount;
        const double rc = taxRates.is_object() ? numberOf(json::member(taxRates, "cgst"), 0) : 0;
        const double rs = taxRates.is_object() ? numberOf(json::member(taxRates, "sgst"), 0) : 0;
        const double ri = taxRates.is_object() ? numberOf(json::member(taxRates, "igst"), 0) : 0;
        // Set only when a tax was missing; if the caller gave all three, the flag keeps the
        // caller's value.
        taxIncluded = taxInclusiveTicket;
        // With 2.5 % CGST, 2.5 % SGST and no IGST, an inclusive 1050 gives a base of 1050 / 1.05 =
        // 1000 and two taxes of 25, which are already part of the 1050. Exclusive, 1000 is itself
        // the base and the same two 25s come on top.
        const double base = taxIncluded ? taxable / (1 + (rc + rs + ri) / 100) : taxable;
        // Each tax is filled on its own, so one the caller gave, even a zero, is kept.
        if (!cgst)
            cgst = rc / 100 * base;
        if (!sgst)
            sgst = rs / 100 * base;
        if (!igst)
            igst = ri / 100 * base;
    }
    // A time the caller has set is kept, so a receipt can carry the time of the bill instead of
    // the present one.
    if (!printedAt.isValid())
        printedAt = Clock::now();
}

QString ResReceipt::typeLine(bool inPdf) const
{
    // A given order type wins. Without one, the PDF names the type worked out from the ticket
    // text, and other places show the ticket text itself.
    const QString type = !orderType.isEmpty() ? orderType
        : inPdf                               ? TicketKind::ofTicket(ticketText).ticketOrderType()
                                              : ticketText;
    return QStringLiteral("Table/Type: ") + type;
}

QString ResReceipt::tableLine(bool inPdf) const
{
    const QString table = ticket.value_or(QString());
    // Left out when it would add nothing: without an order type typeLine already speaks for the
    // ticket, and an equal text would stand there twice. With type "Dine In" and ticket "T4" the
    // PDF gets "Details: T4", other places "Table: T4".
    if (orderType.isEmpty() || table.isEmpty() || table == orderType)
        return QString();
    return (inPdf ? QStringLiteral("Details: ") : QStringLiteral("Table: ")) + table;
}

QByteArray ResReceipt::pdf(const PaperSize& paper) const
{
    const auto style = [](double size, bool bold = false, bool italic = false) {
        return PdfTextStyle::of(size, bold, italic);
    };
    const auto divider = [](PdfColumn& c) { c.gap(1).dashedRule().gap(1); };
    PdfPageLayout doc(paper);
    doc.text(businessName, style(14, true), PdfAlign::Centre);
    if (!address.isEmpty())
        doc.gap(1).text(address, style(8), PdfAlign::Centre);
    if (!phone.isEmpty())
        doc.gap(1).text(QStringLiteral("Ph: ") + phone, style(8), PdfAlign::Centre);
    if (!gst.isEmpty())
        doc.gap(1).text(QStringLiteral("GST: ") + gst, style(8), PdfAlign::Centre);
    doc.gap(2).text(QStringLiteral("RECEIPT"), style(11, true), PdfAlign::Centre);
    divider(doc);
    doc.pair(QStringLiteral("Receipt: ") + invoice, pdfTime(printedAt), style(8.5));
    doc.gap(1).text(typeLine(true), style(8.5, true));
    if (const QString t = tableLine(true); !t.isEmpty())
        doc.gap(1).text(t, style(8.5));
    doc.gap(1).text(QStringLiteral("Customer: ") + customerText(), style(8.5, true));
    divider(doc);
    // The numbers 4, 3 and 2 are repeated in the rows of the loop below; change both together, or
    // headings and values no longer line up.
    doc.row({PdfCell::text(4, QStringLiteral("Item"), style(8.5, true)),
             PdfCell::text(3, QStringLiteral("Qty x Price"), style(8.5, true), PdfAlign::Centre),
             PdfCell::text(2, QStringLiteral("Total"), style(8.5, true), PdfAlign::Right)});
    doc.gap(1);
    const PdfTextStyle grey = style(6, false, true).withColour(QColor(0x61, 0x61, 0x61));
    const PdfTextStyle part = style(7.5).withColour(QColor(0x42, 0x42, 0x42));
    for (const ResBillLine& l : lines) {
        // Name, notes and combo contents are gathered in one column, so they stay inside the first
        // cell while quantity and total stand beside them.
        PdfColumn name;
        QList<PdfSpan> head{{shown_text::name(l.line.displayName()), style(8)}};
        if (!l.line.sku.isEmpty())
            head.append({QStringLiteral(" [") + l.line.sku + QLatin1Char(']'), grey});
        name.spans(head);
        if (!l.line.notes.isEmpty())
            name.text(QStringLiteral("* ") + shown_text::note(l.line.notes), style(8));
        for (const ComboContents::Row& c : l.line.combo().rows)
            name.text(QStringLiteral("  > %1 x %2").arg(c.qty).arg(c.name), part);
        // The price is shown rounded to a whole number, whereas the line total has two decimals.
        doc.row({PdfCell::of(4, name),
                 PdfCell::text(3, QString::number(l.wholeQty()) + QStringLiteral(" x ") + whole(l.line.price), style(8),
                               PdfAlign::Centre),
                 PdfCell::text(2, two(l.wholeAmount()), style(8), PdfAlign::Right)});
        doc.gap(5);
    }
    doc.gap(10).dashedRule().gap(10);
    const auto row = [&doc](const QString& label, const QString& value, bool bold = false, double size = 8.5) {
        doc.gap(2).pair(label, value, PdfTextStyle::of(size, bold)).gap(2);
    };
    if (subtotalRow)
        row(QStringLiteral("Subtotal:"), two(subTotal()));
    if (discount > 0)
        row(QStringLiteral("Discount:"), QStringLiteral("-") + two(discount));
    // The test covers both a missing tax and a zero one, so the value is only read when present
    // and no row of 0.00 is printed.
    if (cgst.value_or(0) > 0)
        row(taxLabel("CGST", taxIncluded), two(*cgst));
    if (sgst.value_or(0) > 0)
        row(taxLabel("SGST", taxIncluded), two(*sgst));
    if (igst.value_or(0) > 0)
        row(taxLabel("IGST", taxIncluded), two(*igst));
    if (!taxNote.isEmpty())
        doc.gap(2).text(taxNote, style(7, false, true).withColour(QColor(0x61, 0x61, 0x61)));
    row(totalLabel, two(billAmount), true);
    if (showPaid)
        row(paidLabel(), two(paid));
    // The balance block appears only when the new balance is strictly above the threshold; at
    // exactly that amount it is left out.
    if (newBalance > pdfBalanceAbove) {
        divider(doc);
        row(QStringLiteral("Current Due:"), two(currentDue()));
        row(QStringLiteral("Previous Balance:"), two(previousBalance));
        row(QStringLiteral("New Balance:"), two(newBalance), true, 11);
    }
    doc.gap(4).text(QStringLiteral("Thanks Visit Again"), style(9, true), PdfAlign::Centre);
    return doc.toPdf(jobName());
}
