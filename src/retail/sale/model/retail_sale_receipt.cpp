/*
 * Turns the figures of a sale into the texts of its receipt and lays them out as a PDF. The row
 * methods and the static line helpers return finished strings, and buildPdf takes its figures from
 * them, so wording and rounding are changed there. The change and the total due are not worked out
 * here: the fields must be filled in before a row method is called.
 */
#include "retail/sale/model/retail_sale_receipt.h"

#include "core/money.h"
#include "core/product_units.h"
#include "printing/paper_size.h"
#include "printing/pdf_page_layout.h"
#include "retail/sale/model/retail_cart_line.h"
#include "session/business_info.h"

#include <algorithm>

namespace {
QString amount(double v) { return money::fixed(v, 2); }
SaleMode modeOf(const Json& line) { return ProductUnits::modeOf(json::member(line, "unit_mode")); }
}  // namespace

QList<RetailSaleReceipt::Row> RetailSaleReceipt::upperTotals() const
{
    QList<Row> rows;
    rows << Row{QStringLiteral("Bill Amount:"), amount(total), true};
    if (billDiscount > 0)
        rows << Row{QStringLiteral("Discount:"), lessText(billDiscount)};
    rows << Row{QStringLiteral("Paid (%1):").arg(method), amount(paid)};
    // Tiny leftovers of double arithmetic stay below 0.009 and give no row, while a real paisa,
    // 0.01, does. The tests below use the same bound.
    if (change > 0.009)
        rows << Row{QStringLiteral("Change Given:"), amount(change)};
    if (paid - total > 0.009)
        rows << Row{QStringLiteral("Advance Credited:"), amount(paid - total)};
    // std::clamp needs an upper bound no lower than the lower one, so a negative total is raised
    // to 0 there. A total of 500 with 300 paid leaves 200 due; with 600 paid the due is 0 and the
    // row above shows 100 as advance.
    const double due = std::clamp(total - paid, 0.0, std::max(0.0, total));
    if (due > 0.009)
        rows << Row{QStringLiteral("Balance Due:"), amount(due), true};
    return rows;
}

QList<RetailSaleReceipt::Row> RetailSaleReceipt::ledgerRows() const
{
    // The figure printed under these rows is not their sum taken here: totalDueRow shows the
    // `totalDue` field as it was filled in.
    return {Row{QStringLiteral("Prev Balance:"), amount(previousBalance)},
            Row{QStringLiteral("Current Sale:"), amount(total)}, Row{QStringLiteral("Amount Paid:"), lessText(paid)}};
}

RetailSaleReceipt::Row RetailSaleReceipt::totalDueRow() const
{
    return Row{QStringLiteral("TOTAL DUE:"), amount(totalDue), true};
}

QString RetailSaleReceipt::rateText(const Json& line)
{
    const Json& type = json::member(line, "unit_type");
    // The rate is for one unit, so the pack label is asked for with a count of 1, whatever the
    // line's quantity.
    const QString unit =
        modeOf(line) == SaleMode::loose ? ProductUnits::looseUnit(type) : ProductUnits::packLabel(type, 1);
    return QStringLiteral("@ ") + amount(json::doubleOr(json::member(line, "price"))) + QStringLiteral(" / ") + unit;
}

QString RetailSaleReceipt::discountText(const Json& line)
{
    const double discount = json::doubleOr(json::member(line, "discount"));
    // Judged in paise, so an amount too small to print, such as 0.004, gives no discount text.
    if (money::toPaise(discount) <= 0)
        return QString();
    return QStringLiteral("Discount ") + lessText(discount);
}

QString RetailSaleReceipt::lessText(double value)
{
    const QString t = amount(value);
    // The test is on paise and not on the value itself: 0.001 has the text "0.00" and must not get
    // a minus sign.
    return money::toPaise(value) == 0 ? t : QStringLiteral("-") + t;
}

QString RetailSaleReceipt::qtyText(const Json& line)
{
    return ProductUnits::formatLine(modeOf(line), json::member(line, "unit_type"), json::member(line, "unit_weight"),
                                    json::doubleOr(json::member(line, "quantity")));
}

// Uses the cart's own calculation, so that receipt and cart cannot differ on a line.
double RetailSaleReceipt::lineTotal(const Json& line) { return retail_cart::lineAmount(line); }

QString RetailSaleReceipt::dateText(const QDateTime& when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    // Only the minute is padded, to two digits; day, month and hour keep a single digit.
    return QStringLiteral("%1/%2/%3 %4:%5")
        .arg(d.day())
        .arg(d.month())
        .arg(d.year())
        .arg(t.hour())
        .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

QByteArray RetailSaleReceipt::buildPdf(const PaperSize& paper, const BusinessInfo& shop, const QDateTime& when) const
{
    const auto style = [](double size, bool bold = false, bool italic = false) {
        return PdfTextStyle::of(size, bold, italic);
    };
    const auto rule = [](PdfColumn& c, double around) { c.gap(around).dashedRule().gap(around); };

    PdfPageLayout doc(paper);
    doc.text(shop.headerName(), style(20, true), PdfAlign::Centre);
    if (shop.hasAddress())
        doc.gap(3).text(shop.address().trimmed(), style(9), PdfAlign::Centre);
    if (const QString contact = shop.contactLine(); !contact.isEmpty())
        doc.gap(2).text(contact, style(9), PdfAlign::Centre);
    if (shop.hasName())
        doc.gap(5).text(QStringLiteral("TAX INVOICE"), style(14, true), PdfAlign::Centre);
    rule(doc, 10);

    doc.pair(QStringLiteral("Inv: ") + invoice, dateText(when), style(10));
    doc.gap(5).text(QStringLiteral("Customer: ") + customerName, style(10, true));
    if (!mobile.isEmpty())
        doc.text(QStringLiteral("Mobile: ") + mobile, style(9));
    if (!address.isEmpty())
        doc.text(QStringLiteral("Village/Addr: ") + address, style(9));
    rule(doc, 10);

    doc.row({PdfCell::text(4, QStringLiteral("Item"), style(10, true)),
             PdfCell::text(3, QStringLiteral("Qty"), style(10, true), PdfAlign::Centre),
             PdfCell::text(2, QStringLiteral("Total"), style(10, true), PdfAlign::Right)});
    doc.gap(5);
    // Lines that are not an array leave the headings and totals in place with no items between
    // them.
    if (lines.is_array())
        for (const Json& line : lines) {
            // Name, rate and discount are stacked in one cell, so that quantity and total stand
            // beside them in the same row. The numbers 4, 3 and 2 repeat those of the heading row
            // and must change together with them.
            PdfColumn name;
            name.text(json::textOf(json::member(line, "name")), style(10)).text(rateText(line), style(8));
            if (const QString discount = discountText(line); !discount.isEmpty())
                name.text(discount, style(8));
            doc.row({PdfCell::of(4, name), PdfCell::text(3, qtyText(line), style(10), PdfAlign::Centre),
                     PdfCell::text(2, amount(lineTotal(line)), style(10), PdfAlign::Right)});
            doc.gap(5);
        }
    rule(doc, 10);

    for (const Row& r : upperTotals())
        doc.pair(r.label, r.value, style(10, r.bold));
    rule(doc, 5);
    for (const Row& r : ledgerRows())
        doc.pair(r.label, r.value, style(10));
    rule(doc, 5);
    const Row due = totalDueRow();
    doc.pair(due.label, due.value, style(14, true));
    doc.gap(20).text(QStringLiteral("Thank you for your business!"), style(10, false, true), PdfAlign::Centre);
    return doc.toPdf(jobName(invoice));
}
