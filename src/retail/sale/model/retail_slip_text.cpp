/*
 * Builds the printed slip for a finished retail sale as one string, from top to bottom: shop
 * header, invoice and customer, item table, payment rows, closing balance. buildSlipText appends
 * each row through a local helper that adds the newline, and columnsFor fixes the item table's
 * widths. Long names and addresses are wrapped with PrinterPaper::wrap to the roll width. Money
 * arrives in the input as finished figures; what gets worked out here is the value of a line
 * without a subtotal, the advance and the balance due.
 */
#include "retail/sale/model/retail_slip_text.h"

#include "core/money.h"
#include "core/product_units.h"
#include "platform/clock.h"
#include "printing/printable_text.h"
#include "printing/printer_paper.h"
#include "retail/sale/model/retail_sale_receipt.h"
#include "session/business_info.h"
#include <algorithm>

namespace retail_slip {

// ITEM gets what the two fixed columns leave, so the three always add up to `width`: 32 gives 14,
// 8 and 10, while 48 gives 26, 10 and 12.
Columns columnsFor(int width)
{
    const int q = width < 40 ? 8 : 10;
    const int a = width < 40 ? 10 : 12;
    return {width - q - a, q, a};
}

namespace {

    QString centred(const QString& text, int w)
    {
        // Pads on the left only, with an odd blank falling to the right; text as wide as the roll
        // or wider comes back uncut. The 28-character closing line gets 10 blanks at width 48 and
        // 2 at width 32.
        const QString t = text.trimmed();
        if (t.size() >= w)
            return t;
        return QString((w - t.size()) / 2, u' ') + t;
    }

    QString amount(double v) { return money::fixed(v, 2); }

    // Goes through the value's text, so numbers and numeric strings both work; text that doesn't
    // parse counts as 0.
    double numberOf(const Json& v) { return json::toDouble(json::textOf(v)).value_or(0.0); }

}  // namespace

QString buildSlipText(const RetailSlipInput& in)
{
    const int w = in.width;
    const Columns c = columnsFor(w);
    QString out;
    auto line = [&](const QString& s) {
        out += s;
        out += u'\n';
    };
    // The value takes the last 14 characters and the label the rest, 18 at width 32. leftJustified
    // pads but doesn't cut, so a longer label pushes the value to the right.
    auto totalsRow = [&](const QString& label, const QString& value) {
        line(label.leftJustified(w - 14) + value.rightJustified(14));
    };
    const QString eq(w, u'=');
    const QString dash(w, u'-');
    const BusinessInfo& shop = in.shop;

    line(QString());
    line(eq);
    for (const QString& piece : PrinterPaper::wrap(printableField(shop.headerName()), w))
        line(centred(piece, w));
    const QString address = printableField(shop.address()).trimmed();
    if (!address.isEmpty())
        for (const QString& piece : PrinterPaper::wrap(address, w))
            line(centred(piece, w));
    const QString contact = printableField(shop.contactLine());
    if (!contact.isEmpty())
        line(centred(contact, w));
    line(eq);
    line(QStringLiteral("Inv: ") + printableField(in.invoice));
    // Read once, so date and time belong to the same instant. It is the moment the slip is laid
    // out, not a time taken from the sale.
    const QDateTime now = Clock::now();
    line(QStringLiteral("Date: ") + now.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral("   Time: ") +
         now.toString(QStringLiteral("HH:mm")));
    for (const QString& piece : PrinterPaper::wrap(QStringLiteral("Customer: ") + printableField(in.customerName), w))
        line(piece);
    if (!in.mobile.isEmpty())
        line(QStringLiteral("Mobile: ") + printableField(in.mobile));
    if (!in.address.isEmpty())
        for (const QString& piece :
             PrinterPaper::wrap(QStringLiteral("Village/Addr: ") + printableField(in.address), w))
            line(piece);
    line(dash);
    line(QStringLiteral("ITEM").leftJustified(c.item) + QStringLiteral("QTY").rightJustified(c.qty) +
         QStringLiteral("AMOUNT").rightJustified(c.amount));
    line(dash);

    // Lines that are not an array print as an empty table instead of failing.
    const Json& lines = in.lines.is_array() ? in.lines : Json::array();
    for (const Json& l : lines) {
        const Json& rawName = json::member(l, "name");
        const QString name = rawName.is_null() ? QStringLiteral("Item") : printableField(json::textOf(rawName));
        const double qty = numberOf(json::member(l, "quantity"));
        const double price = numberOf(json::member(l, "price"));
        const double discount = numberOf(json::member(l, "discount"));
        const bool hasSubtotal = l.is_object() && l.contains("subtotal");
        // A subtotal on the line wins over the calculation. Otherwise the sum is done in paise and
        // thousandths of a unit, which keeps floating-point error out of it: 3 at 12.50 less 5.00
        // gives 32.50.
        const double value = hasSubtotal
            ? numberOf(json::member(l, "subtotal"))
            : money::fromPaise(money::valuePaise(money::toPaise(price), money::toMilli(qty)) -
                               money::toPaise(discount));
        const Json& type = json::member(l, "unit_type");
        const SaleMode mode = ProductUnits::modeOf(json::member(l, "unit_mode"));
        const QString qtyText = printableField(ProductUnits::formatLineShort(mode, type, qty));
        // The rate is for one unit, so a pack unit is put in the singular unless the product is
        // self-measured.
        QString unit;
        if (mode == SaleMode::loose)
            unit = ProductUnits::looseUnit(type);
        else
            unit = ProductUnits::isSelfMeasured(type) ? ProductUnits::packUnit(type)
                                                      : ProductUnits::_singularise(ProductUnits::packUnit(type));
        const QString rate = QStringLiteral("  @ ") + amount(price) + QStringLiteral(" / ") + printableField(unit);
        // The one blank held back in each column keeps name, quantity and amount apart. At width
        // 32 the name may have 13 characters and the quantity 7.
        if (name.size() <= c.item - 1 && qtyText.size() <= c.qty - 1) {
            line(name.leftJustified(c.item) + qtyText.rightJustified(c.qty) + amount(value).rightJustified(c.amount));
            line(rate);
        } else {
            for (const QString& piece : PrinterPaper::wrap(name, w))
                line(piece);
            // The name has taken its own lines, so rate, quantity and amount share one row. The
            // padding makes it exactly `w` wide: with a 5-character quantity at width 48, 30 + 1 +
            // 5 + 12.
            line(rate.leftJustified(w - c.amount - int(qtyText.size()) - 1) + u' ' + qtyText +
                 amount(value).rightJustified(c.amount));
        }
        // The line's discount, so that rate × quantity less it is the amount printed.
        if (!hasSubtotal)
            if (const QString d = RetailSaleReceipt::discountText(l); !d.isEmpty())
                line(QStringLiteral("  ") + d);
    }
    line(dash);
    totalsRow(QStringLiteral("Bill Amount:"), amount(in.total));
    if (in.billDiscount > 0)
        totalsRow(QStringLiteral("Discount:"), RetailSaleReceipt::lessText(in.billDiscount));
    totalsRow(QStringLiteral("Paid (") + in.method + QStringLiteral("):"), amount(in.paid));
    // The 0.009 threshold, here and below, hides rows that only floating-point residue would make
    // non-zero, yet still lets 0.01 through.
    if (in.change > 0.009)
        totalsRow(QStringLiteral("Change Given:"), amount(in.change));
    if (in.paid - in.total > 0.009)
        totalsRow(QStringLiteral("Advance Credited:"), amount(in.paid - in.total));
    // Overpayment gives 0, not a negative due: 500 less 600 paid is 0, less 200 is 300. The inner
    // max keeps the upper bound from dropping below the lower one when the total is negative,
    // which std::clamp doesn't allow.
    const double due = std::clamp(in.total - in.paid, 0.0, std::max(0.0, in.total));
    if (due > 0.009)
        totalsRow(QStringLiteral("Balance Due:"), amount(due));
    line(dash);
    totalsRow(QStringLiteral("Prev Balance:"), amount(in.previousBalance));
    totalsRow(QStringLiteral("Current Sale:"), amount(in.total));
    totalsRow(QStringLiteral("Amount Paid:"), RetailSaleReceipt::lessText(in.paid));
    line(eq);
    // Printed as passed in, not summed from the three rows above, so the caller must keep them
    // consistent.
    totalsRow(QStringLiteral("TOTAL DUE:"), amount(in.totalDue));
    line(eq);
    line(centred(QStringLiteral("Thank you for your business!"), w));
    line(QString());
    line(QString());
    return out;
}

}  // namespace retail_slip
