/*
 * Reads a sale's loosely shaped JSON into the texts and amounts of a receipt, and lays them out as
 * a PDF. The small readers each settle one value with its fallback, and the labels, the receipt
 * window and buildPdf all draw on them, so the same sale reads alike on screen and on paper.
 * Nothing is kept between calls: each result depends on the record passed in. The coroutine only
 * finds the paper when none is given and leaves the layout to buildPdf, which runs without
 * suspending.
 */
#include "retail/home/retail_receipt.h"

#include "core/dates.h"
#include "core/money.h"
#include "look/retail_customer_text.h"
#include "platform/printer_service.h"
#include "printing/pdf_page_layout.h"
#include "printing/printer_paper.h"
#include "retail/sale/model/retail_sale_receipt.h"
#include "session/business_info.h"

#include <QLocale>

namespace {

// A member that is present and not null.
const Json* present(const Json& obj, std::string_view key)
{
    const Json& v = json::member(obj, key);
    return v.is_null() ? nullptr : &v;
}

// A missing or unreadable number becomes 0, so sums and labels can go on without a check of their
// own.
double numberOf(const Json& value) { return json::toDouble(value).value_or(0.0); }

QString text(const Json& value) { return json::textOf(value).trimmed(); }

const Json& customerOf(const Json& sale) { return json::member(sale, "customer"); }

}  // namespace

// The product's name wins over the line's own. Only null or a missing key moves on to the next
// source; an empty name is returned as it is.
QString RetailReceipt::lineName(const Json& line)
{
    const Json& product = json::member(line, "product");
    if (product.is_object())
        if (const Json* n = present(product, "name"))
            return json::textOf(*n);
    if (const Json* n = present(line, "name"))
        return json::textOf(*n);
    return QStringLiteral("Unknown Product");
}

// The stored subtotal wins, even when it is 0, because it may differ from the plain product.
// Without one, a price of 40 and a quantity of 2.5 give 100.
double RetailReceipt::lineTotal(const Json& line)
{
    if (const Json* sub = present(line, "subtotal"))
        return numberOf(*sub);
    return numberOf(json::member(line, "price")) * numberOf(json::member(line, "quantity"));
}

Json RetailReceipt::unitTypeOf(const Json& line)
{
    const Json& product = json::member(line, "product");
    if (const Json* t = present(product, "unit_type"))
        return *t;
    if (const Json* t = present(line, "unit_type"))
        return *t;
    return Json("");
}

Json RetailReceipt::unitWeightOf(const Json& line)
{
    const Json& product = json::member(line, "product");
    if (const Json* w = present(product, "unit_weight"))
        return *w;
    if (const Json* w = present(line, "unit_weight"))
        return *w;
    return Json(1);
}

// Decides whether the quantity counts packs or a loose measure. The mode is read from unit_mode,
// then sale_unit, then taken as "unit", and compared in lower case without outer spaces. An
// unknown word ends up as pack.
SaleMode RetailReceipt::saleModeOf(const Json& line)
{
    QString m = QStringLiteral("unit");
    if (const Json* v = present(line, "unit_mode"))
        m = json::textOf(*v);
    else if (const Json* v = present(line, "sale_unit"))
        m = json::textOf(*v);
    m = m.trimmed().toLower();
    const QString t = json::textOf(unitTypeOf(line)).trimmed().toLower();
    // This test has to come before the loose list: a line sold in "kg" whose product has the unit
    // type "Kg" is a pack sale, while "kg" against the unit type "bag" is loose.
    if (!m.isEmpty() && m == t)
        return SaleMode::pack;
    static const QStringList loose{"loose", "kg",    "gm",    "gram",  "grams", "liter",   "litre",
                                   "ml",    "meter", "metre", "sq.ft", "pcs",   "tablets", "half plate"};
    return loose.contains(m) ? SaleMode::loose : SaleMode::pack;
}

QString RetailReceipt::saleQtyLabel(const Json& line)
{
    return ProductUnits::formatLine(saleModeOf(line), unitTypeOf(line), unitWeightOf(line),
                                    numberOf(json::member(line, "quantity")));
}

QString RetailReceipt::saleRateLabel(const Json& line)
{
    const Json type = unitTypeOf(line);
    // The price is for one unit of whatever the sale mode counts, so the unit's name follows the
    // same mode as the quantity label; the pack name is asked for a count of 1.
    const QString unit =
        saleModeOf(line) == SaleMode::loose ? ProductUnits::looseUnit(type) : ProductUnits::packLabel(type, 1);
    return QStringLiteral("@ %1 / %2").arg(money::fixed(numberOf(json::member(line, "price")), 2), unit);
}

bool RetailReceipt::isPending(const Json& sale) { return json::flagOf(json::member(sale, "is_offline")); }

// No customer object means a walk-in. Otherwise the name is tried first, then the mobile number,
// and a fixed text stands in when both are empty, so the result is not blank.
QString RetailReceipt::customerName(const Json& sale)
{
    const Json& c = customerOf(sale);
    if (!c.is_object())
        return QStringLiteral("Walk-in Customer");
    if (const QString name = retailCustomerName(c); !name.isEmpty())
        return name;
    // A customer without a name is still a known customer: show how to reach them.
    const QString mobile = retailCustomerMobile(c);
    return mobile.isEmpty() ? QStringLiteral("Unnamed Customer") : mobile;
}

QString RetailReceipt::customerMobile(const Json& sale) { return retailCustomerMobile(customerOf(sale)); }

QString RetailReceipt::customerAddress(const Json& sale) { return retailCustomerVillage(customerOf(sale)); }

QString RetailReceipt::customerSubline(const Json& sale) { return retailCustomerSubline(customerOf(sale)); }

QString RetailReceipt::invoiceText(const Json& sale)
{
    if (const Json* inv = present(sale, "invoice_number"))
        return json::textOf(*inv);
    return QStringLiteral("N/A");
}

QString RetailReceipt::formatTime(const Json& createdAt)
{
    if (createdAt.is_null())
        return QString();
    const QString t = json::textOf(createdAt);
    // The C locale keeps AM and PM in English whatever the system language is.
    if (const auto dt = dates::parseIso(t))
        return QLocale::c().toString(dt->time(), QStringLiteral("hh:mm AP"));
    // In an ISO-like text the date and its separator fill the first 11 characters, so the five
    // from index 11 are hours and minutes, as in "14:05". A shorter text gives an empty string.
    return t.mid(11, 5);
}

QString RetailReceipt::timeText(const Json& sale)
{
    if (isPending(sale))
        return QStringLiteral("Pending Sync");
    return formatTime(json::member(sale, "created_at"));
}

double RetailReceipt::totalAmount(const Json& sale) { return numberOf(json::member(sale, "total_amount")); }

double RetailReceipt::discount(const Json& sale) { return numberOf(json::member(sale, "discount")); }

// A method of blanks only counts as none. " cash " gives "CASH", and a stored "credit" gives the
// same label as a missing method, which paidAmount relies on.
QString RetailReceipt::paidMethodLabel(const Json& sale)
{
    if (const Json* m = present(sale, "payment_method"); m && !text(*m).isEmpty())
        return text(*m).toUpper();
    return QStringLiteral("CREDIT");
}

// A recorded amount wins, even 0. Without one, a total of 250 paid by "cash" gives 250, and the
// same total without a method gives 0.
double RetailReceipt::paidAmount(const Json& sale)
{
    if (const Json* p = present(sale, "paid_amount"))
        return numberOf(*p);
    // No record of the amount: a credit sale received nothing; a sale paid
    // by a method (a pending row keeps no paid amount) was paid in full.
    return paidMethodLabel(sale) == QLatin1String("CREDIT") ? 0.0 : totalAmount(sale);
}

QString RetailReceipt::jobName(const Json& sale) { return QStringLiteral("Receipt_") + invoiceText(sale); }

QString RetailReceipt::shareFileName(const Json& sale)
{
    // The invoice text goes into the name as stored, and its fallback "N/A" holds a slash, so the
    // whole name is cleaned after the extension is added.
    return PrinterService::safeFileName(jobName(sale) + QStringLiteral(".pdf"));
}

// The sale and shop are taken by value because the coroutine may suspend while the paper is looked
// up; references could outlive the caller's objects by then.
QCoro::Task<QByteArray> RetailReceipt::_generateReceiptPdf(Json sale, BusinessInfo shop, std::optional<PaperSize> paper)
{
    const PaperSize roll = paper ? *paper : co_await PrinterPaper::forUsb();
    co_return buildPdf(sale, roll, shop);
}

// Adds the blocks from top to bottom in the order they print: shop, sale and customer, lines,
// totals, thanks. Optional texts are skipped together with their gap, so an absent address or
// contact leaves no hole.
QByteArray RetailReceipt::buildPdf(const Json& sale, const PaperSize& paper, const BusinessInfo& shop)
{
    const auto style = [](double size, bool bold = false, bool italic = false) {
        return PdfTextStyle::of(size, bold, italic);
    };
    const auto rule = [](PdfColumn& c) { c.gap(10).dashedRule().gap(10); };

    PdfPageLayout doc(paper);
    doc.text(shop.headerName(), style(20, true), PdfAlign::Centre);
    if (shop.hasAddress())
        doc.gap(3).text(shop.address().trimmed(), style(9), PdfAlign::Centre);
    if (const QString contact = shop.contactLine(); !contact.isEmpty())
        doc.gap(2).text(contact, style(9), PdfAlign::Centre);
    doc.gap(5);
    if (shop.hasName())
        doc.text(QStringLiteral("TAX INVOICE"), style(14, true), PdfAlign::Centre);
    rule(doc);

    doc.pair(QStringLiteral("Inv: ") + invoiceText(sale), timeText(sale), style(10));
    doc.gap(5);
    doc.text(QStringLiteral("Customer: ") + customerName(sale), style(10, true));
    if (const QString mobile = customerMobile(sale); !mobile.isEmpty())
        doc.text(QStringLiteral("Mobile: ") + mobile, style(9));
    if (const QString address = customerAddress(sale); !address.isEmpty())
        doc.text(QStringLiteral("Village/Addr: ") + address, style(9));
    rule(doc);

    // The heading and the line rows below use the same 4, 3 and 2 for their cells; change them
    // together or the headings no longer stand over their values.
    doc.row({PdfCell::text(4, QStringLiteral("Item"), style(10, true)),
             PdfCell::text(3, QStringLiteral("Qty"), style(10, true), PdfAlign::Centre),
             PdfCell::text(2, QStringLiteral("Total"), style(10, true), PdfAlign::Right)});
    doc.gap(5);
    const Json& items = json::member(sale, "items");
    if (items.is_array()) {
        for (const Json& line : items) {
            // Name, rate and any discount text are stacked in one column, so they share the first
            // cell while quantity and total stay beside them.
            PdfColumn name;
            name.text(lineName(line), style(10)).text(saleRateLabel(line), style(8));
            if (const QString d = RetailSaleReceipt::discountText(line); !d.isEmpty())
                name.text(d, style(8));
            doc.row({PdfCell::of(4, name), PdfCell::text(3, saleQtyLabel(line), style(10), PdfAlign::Centre),
                     PdfCell::text(2, money::fixed(lineTotal(line), 2), style(10), PdfAlign::Right)});
            doc.gap(5);
        }
    }
    rule(doc);

    const double total = totalAmount(sale);
    // The discount row appears only above 0. It is for information: the total below is the stored
    // total_amount, and nothing is subtracted from it here.
    if (const double disc = discount(sale); disc > 0)
        doc.pair(QStringLiteral("Discount:"), QStringLiteral("-") + money::fixed(disc, 2), style(10));
    doc.pair(QStringLiteral("FINAL TOTAL:"), money::fixed(total, 2), style(14, true));
    doc.gap(5);
    doc.pair(QStringLiteral("Paid (%1):").arg(paidMethodLabel(sale)), money::fixed(paidAmount(sale), 2), style(10));
    doc.gap(20);
    doc.text(QStringLiteral("Thank you for your business!"), style(10, false, true), PdfAlign::Centre);
    return doc.toPdf(jobName(sale));
}
