/*
 * Works out what a day's bills sold, product by product, and the texts that show it.
 * productWiseSales folds the bill lines into one sorted row per name; productRowsMatching returns
 * positions in that list, and the totals functions need the same list with those positions.
 * productStockDetail takes one of the rows and goes back to the bills, finding the item's lines by
 * the row's key. `filtered` holds positions in day.sales, and voided bills count nowhere.
 */
#include "restaurant/history/model/products_sold.h"

#include "core/money.h"
#include "restaurant/model/res_records.h"

#include <QHash>
#include <QMap>
#include <algorithm>
#include <cmath>
#include <vector>

namespace history {

namespace {

    const QString kSoldMinus = QString(QChar(0x2212));

    QString soldText(const Json& v) { return v.is_null() ? QString() : json::textOf(v); }

    // A price or a raw-material quantity: 0 when missing or unreadable.
    double soldNumber(const Json& v) { return v.is_null() ? 0.0 : json::toDouble(v).value_or(0.0); }

    // A bill's lines as sold (not merged).
    QList<ResBillLine> soldLines(const ResSaleRecord& r) { return ResBillLine::listOf(json::member(r.raw, "items")); }

    QString soldProductId(const ResBillLine& l) { return soldText(json::member(l.line.extra, "product_id")); }

    // Nothing means the stock is unknown, which stockStrip shows as a dash; a stock of 0 is
    // returned as 0. The map is expected to hold, under each id, an object with a "stock" value.
    std::optional<double> soldStockOf(const Json& map, const QString& id)
    {
        if (!map.is_object())
            return std::nullopt;
        const Json& entry = json::member(map, json::toStd(id));
        if (!entry.is_object())
            return std::nullopt;
        const Json& stock = json::member(entry, "stock");
        if (stock.is_null())
            return std::nullopt;
        return json::toDouble(stock);
    }

}  // namespace

QString itemDisplayName(const ResBillLine& line) { return line.line.displayName(QStringLiteral("Item")).trimmed(); }

// Whole quantities lose their decimals, others get two with one trailing zero cut: 3 gives "3",
// 2.5 gives "2.5" and 2.25 stays "2.25".
QString qtyText(double x)
{
    if (x == std::floor(x))
        return money::fixed(x, 0);
    QString t = money::fixed(x, 2);
    if (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    return t;
}

// Keeps up to three decimals: 2.5 goes from "2.500" to "2.5", and 3 from "3.000" over "3." to "3".
// A tiny negative such as -0.0004 can round to "-0.000" and end as "-0", which the last step turns
// into "0".
QString stockText(double x)
{
    QString t = money::fixed(x, 3);
    while (t.contains(QLatin1Char('.')) && t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    if (t == QLatin1String("-0"))
        t = QStringLiteral("0");
    return t;
}

// Groups by lower-cased name: lines of 2 "Tea" and 3 "tea" make one row named "Tea" with qty 5.
// Name and sku come from the first line met, the product id from the first line that has one.
QList<ProductSalesRow> productWiseSales(const HistoryDay& day, const QList<int>& filtered)
{
    QList<ProductSalesRow> rows;
    QHash<QString, int> byKey;
    for (int i : filtered) {
        const ResSaleRecord& r = day.sales[i];
        if (r.voided)
            continue;
        for (const ResBillLine& line : soldLines(r)) {
            const QString name = itemDisplayName(line);
            const QString key = name.toLower();
            auto it = byKey.constFind(key);
            int at;
            if (it == byKey.cend()) {
                at = int(rows.size());
                byKey.insert(key, at);
                ProductSalesRow row;
                row.key = key;
                row.name = name;
                row.sku = line.line.sku;
                rows.push_back(std::move(row));
            } else {
                at = *it;
            }
            ProductSalesRow& row = rows[at];
            if (row.productId.isEmpty())
                row.productId = soldProductId(line);
            row.qty += line.qty();
            row.amount += line.amount();
            // Counts bill lines, not bills: a bill with the product on two lines adds 2.
            row.bills += 1;
        }
    }
    for (ProductSalesRow& row : rows) {
        row.searchName = row.key;
        row.searchSku = row.sku.toLower();
    }
    std::stable_sort(rows.begin(), rows.end(), [](const ProductSalesRow& a, const ProductSalesRow& b) {
        if (a.qty != b.qty)
            return a.qty > b.qty;
        return a.name.toLower() < b.name.toLower();
    });
    return rows;
}

// `search` has to be lower-cased by the caller, as it is matched with case against lower-cased
// fields. The positions come out in the order of rows.
QList<int> productRowsMatching(const QList<ProductSalesRow>& rows, const QString& search)
{
    QList<int> out;
    out.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        if (search.isEmpty() || rows[i].searchName.contains(search) || rows[i].searchSku.contains(search))
            out.push_back(i);
    return out;
}

QString productsHeading(const QString& selectedFilter, const QString& effBiller, const QString& searchText)
{
    QString t = selectedFilter == kAll ? QStringLiteral("All order types") : selectedFilter;
    if (effBiller != kAll)
        t += QStringLiteral(" • ") + effBiller;
    if (!searchText.isEmpty())
        t += QStringLiteral(" • bills matching \"") + searchText + QLatin1Char('"');
    return t;
}

QString productsTotalsLine(const QList<ProductSalesRow>& rows, const QList<int>& shown)
{
    double qty = 0;
    for (int i : shown)
        qty += rows[i].qty;
    return QString::number(shown.size()) + QStringLiteral(" PRODUCTS • QTY ") + qtyText(qty);
}

QString productsTotalAmount(const QList<ProductSalesRow>& rows, const QList<int>& shown)
{
    double amount = 0;
    for (int i : shown)
        amount += rows[i].amount;
    return money::rupees(amount, money::Places::Whole, money::Grouping::None);
}

QString productRowSubline(const ProductSalesRow& row)
{
    QString t;
    if (!row.sku.isEmpty())
        t = row.sku + QStringLiteral(" • ");
    t += QStringLiteral("in ") + QString::number(row.bills) + QStringLiteral(" bill line");
    if (row.bills != 1)
        t += QLatin1Char('s');
    return t + QStringLiteral(" • ") + money::rupees(row.amount, money::Places::Whole, money::Grouping::None);
}

QString productsEmptyText(bool anyRows, const QString& search)
{
    if (!anyRows)
        return QStringLiteral("No products sold yet today");
    return QStringLiteral("No product matches \"") + search + QLatin1Char('"');
}

QString RawMaterialUse::note() const
{
    QString t = QStringLiteral("this item used ") + stockText(byItem);
    if (!unit.isEmpty())
        t += QLatin1Char(' ') + unit;
    const double rest = total - byItem;
    // stockText rounds to three decimals, so a smaller rest, such as the residue of adding
    // fractions, would print as "0". With total 2.5, byItem 1.5 and unit kg the note is "this item
    // used 1.5 kg • other items 1".
    if (rest > 0.0005)
        t += QStringLiteral(" • other items ") + stockText(rest);
    return t;
}

// Works back from the present stock: 8 left after 2 consumed, in kg, gives an opening of "10 kg"
// and a closing of "8 kg". Without a stock both show a dash while the consumption is still given.
StockStrip stockStrip(std::optional<double> stock, double consumed, const QString& unit)
{
    const QString suffix = unit.isEmpty() ? QString() : QLatin1Char(' ') + unit;
    const QString none = QStringLiteral("—");
    StockStrip s;
    s.opening = stock ? stockText(*stock + consumed) + suffix : none;
    s.consumption = kSoldMinus + stockText(consumed) + suffix;
    s.closing = stock ? stockText(*stock) + suffix : none;
    s.closingRed = stock && *stock < 0;
    return s;
}

QString ProductStockDetail::offlineLine() const
{
    if (offlineBills <= 0)
        return QString();
    return QString::number(offlineBills) + QStringLiteral(" offline bill") +
        (offlineBills == 1 ? QString() : QStringLiteral("s")) +
        QStringLiteral(" with this item not synced yet — not in the stock figures.");
}

// Two passes with different reach: the sellers come from `filtered` only, while material use,
// productSold and the offline count go through all of the day's bills, whatever the filter,
// because the stock figures in `aggregates` are not filtered either.
ProductStockDetail productStockDetail(const HistoryDay& day, const QList<int>& filtered, const Json& aggregates,
                                      const ProductSalesRow& row, bool adminUnlocked)
{
    ProductStockDetail d;
    d.title = row.name;
    d.subtitle = QStringLiteral("Sold ") + qtyText(row.qty) + QStringLiteral(" today • ") +
        money::rupees(row.amount, money::Places::Whole, money::Grouping::None);
    d.ownOnly = !adminUnlocked;

    // Each bill's lines, read once for both passes below.
    std::vector<QList<ResBillLine>> linesOf(size_t(day.sales.size()));
    for (qsizetype i = 0; i < day.sales.size(); ++i)
        if (!day.sales[i].voided)
            linesOf[i] = soldLines(day.sales[i]);

    QHash<QString, int> sellerAt;
    for (int i : filtered) {
        const ResSaleRecord& r = day.sales[i];
        if (r.voided)
            continue;
        for (const ResBillLine& line : linesOf[size_t(i)]) {
            if (itemDisplayName(line).toLower() != row.key)
                continue;
            // Only the blanks around are removed, so names that differ in case are listed as
            // separate sellers.
            QString seller = r.billedBy.trimmed();
            if (seller.isEmpty())
                seller = QStringLiteral("Unknown");
            auto it = sellerAt.constFind(seller);
            if (it == sellerAt.cend()) {
                it = sellerAt.insert(seller, int(d.sellers.size()));
                d.sellers.push_back(SellerFigures{seller, 0, 0});
            }
            d.sellers[*it].qty += line.qty();
            d.sellers[*it].amount += line.amount();
        }
    }
    std::stable_sort(d.sellers.begin(), d.sellers.end(),
                     [](const SellerFigures& a, const SellerFigures& b) { return a.qty > b.qty; });

    // Ordered by id, so materials with the same name keep id order through the stable sort below.
    QMap<QString, RawMaterialUse> byId;
    for (qsizetype i = 0; i < day.sales.size(); ++i) {
        const ResSaleRecord& r = day.sales[i];
        if (r.voided)
            continue;
        const QList<ResBillLine>& lines = linesOf[i];
        // A queued bill is not in the stock figures yet, so it adds nothing to the use; it is
        // counted once, however many of its lines hold the item.
        if (r.offlinePending) {
            for (const ResBillLine& line : lines)
                if (itemDisplayName(line).toLower() == row.key) {
                    ++d.offlineBills;
                    break;
                }
            continue;
        }
        for (const ResBillLine& line : lines) {
            // Matched by product id, not by name. Without the empty test, a row without an id
            // would match every line without one.
            if (!row.productId.isEmpty() && soldProductId(line) == row.productId)
                d.productSold += line.qty();
            const Json& consumed = json::member(line.line.extra, "consumed");
            if (!consumed.is_array())
                continue;
            const bool thisItem = itemDisplayName(line).toLower() == row.key;
            for (const Json& use : consumed) {
                if (!use.is_object())
                    continue;
                const QString id = soldText(json::member(use, "raw_material_id"));
                if (id.isEmpty())
                    continue;
                const double q = soldNumber(json::member(use, "quantity"));
                RawMaterialUse& m = byId[id];
                m.id = id;
                m.total += q;
                // The total grows for every item, but name and unit are filled only by this item's
                // lines, which the selection below relies on.
                if (thisItem) {
                    m.byItem += q;
                    const Json& name = json::member(use, "name");
                    m.name = name.is_null() ? QStringLiteral("Raw material") : json::textOf(name);
                    m.unit = soldText(json::member(use, "unit"));
                }
            }
        }
    }
    const Json& rawStock = json::member(aggregates, "raw_material_stock");
    // An entry with neither a share nor a name was used by other items only and is left out. The
    // name test keeps a material whose quantities for this item cancel to 0.
    for (RawMaterialUse& m : byId)
        if (m.byItem != 0 || !m.name.isEmpty()) {
            m.stock = soldStockOf(rawStock, m.id);
            d.materials.push_back(m);
        }
    // Rests on the day's synced bills: true when this item recorded a material there, not looked
    // up in a recipe.
    d.hasRecipe = !d.materials.isEmpty();
    std::stable_sort(d.materials.begin(), d.materials.end(),
                     [](const RawMaterialUse& a, const RawMaterialUse& b) { return a.name < b.name; });

    const Json& productStock = json::member(aggregates, "product_stock");
    if (!row.productId.isEmpty()) {
        d.productStock = soldStockOf(productStock, row.productId);
        const Json& entry = json::member(productStock, json::toStd(row.productId));
        if (entry.is_object())
            d.productUnit = soldText(json::member(entry, "unit"));
    }
    return d;
}

}  // namespace history
