/*
 * Keeps the form for creating or editing a combo and turns it into a request, a running total and
 * a ticket preview. Rows hold only a product id as text, a size key and a quantity; names, sizes
 * and prices are looked up each time in the catalogue the caller passes in. A row counts as filled
 * when its id parses and is found there, and the total, preview, check and request all go through
 * that one test. Size lookups always return at least one entry, which the fallback to the first
 * size depends on.
 */
#include "manager/model/combo_builder.h"

#include "manager/model/mgr_format.h"

#include <algorithm>
#include <cmath>

namespace {

std::optional<qint64> parsedId(const QString& text)
{
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

// Null covers both a row with no readable id and an id the catalogue does not hold, so callers
// treat the two alike.
const ManagerProduct* productOf(const ComboRow& row, const std::vector<ManagerProduct>& products)
{
    const auto id = parsedId(row.productId);
    return id ? stock::byId(products, *id) : nullptr;
}

// A number directly, a text parsed, else 0.
double sizePrice(const Json& v)
{
    if (v.is_number())
        return toD(v);
    if (v.is_string())
        return json::toDouble(v).value_or(0);
    return 0;
}

}  // namespace

// Leaves two blank rows and no editing id, so the next request describes a new combo. `_rowSeq` is
// not reset, which keeps the new rows' `seq` different from those of the rows just dropped.
void ComboBuilder::reset()
{
    editingId.reset();
    name.clear();
    sku.clear();
    price.clear();
    cost.clear();
    rows.clear();
    addRow();
    addRow();
}

ComboRow ComboBuilder::freshRow()
{
    ComboRow r;
    r.seq = ++_rowSeq;
    return r;
}

// The last remaining row cannot be removed, so the form keeps at least one line.
void ComboBuilder::removeRow(int index)
{
    if (rows.size() > 1 && index >= 0 && index < int(rows.size()))
        rows.erase(rows.begin() + index);
}

void ComboBuilder::setQty(int index, int qty)
{
    if (index >= 0 && index < int(rows.size()))
        rows[size_t(index)].qty = std::clamp(qty, 1, kMaxQty);
}

void ComboBuilder::pick(int index, const QString& productId, const std::vector<ManagerProduct>& products)
{
    if (index < 0 || index >= int(rows.size()))
        return;
    ComboRow& r = rows[size_t(index)];
    // The id must be stored before `sizesOf` runs, since that reads the product from the row.
    r.productId = productId;
    const auto sizes = sizesOf(r, products);
    if (std::none_of(sizes.begin(), sizes.end(), [&](const ComboSize& s) { return s.key == r.variant; }))
        r.variant = sizes.front().key;
}

// Stores the key without comparing it to the product's sizes; `shownSize` falls back to the first
// size if it is not offered.
void ComboBuilder::setVariant(int index, const QString& key)
{
    if (index >= 0 && index < int(rows.size()))
        rows[size_t(index)].variant = key.isEmpty() ? QStringLiteral("base") : key;
}

void ComboBuilder::edit(const ManagerProduct& combo, const std::vector<ManagerProduct>& products)
{
    editingId = stock::idOf(combo);
    name = stock::textOf(combo, "name");
    sku = stock::textOf(combo, "sku");
    price = stock::fmt(json::member(combo, "selling_price"));
    cost = stock::fmt(json::member(combo, "price_per_unit"));
    rows.clear();
    const Json& items = json::member(combo, "combo_items");
    if (items.is_array())
        for (const Json& item : items) {
            ComboRow r = freshRow();
            r.productId = json::textOr(json::member(item, "product_id"));
            const Json& v = json::member(item, "variant");
            r.variant = v.is_null() ? QStringLiteral("base") : json::textOr(v);
            const Json& q = json::member(item, "qty");
            // Starts at 0 so that a quantity of another type, or text that is not a whole number,
            // ends up as 1 after the clamp.
            qint64 n = 0;
            if (q.is_number())
                n = toI(q);
            else if (q.is_string())
                n = json::textOr(q).trimmed().toLongLong();
            // Clamps while still 64 bits wide, so a huge stored value becomes 99 instead of being
            // cut when narrowed to int.
            r.qty = int(std::clamp<qint64>(n, 1, kMaxQty));
            rows.push_back(r);
        }
    if (rows.empty())
        addRow();
    normalise(products);
}

// Rows whose product is not found keep their stored variant; otherwise the placeholder size list
// would turn it into "base".
void ComboBuilder::normalise(const std::vector<ManagerProduct>& products)
{
    for (ComboRow& r : rows)
        if (productOf(r, products))
            r.variant = shownSize(r, products).key;
}

// Lists the regular price first, then each named size priced above 0. With a regular price of 0,
// small at 80 and large at 120, the result is Small and Large; with a regular price of 100 it is
// Regular, Small, Large.
std::vector<ComboSize> ComboBuilder::sizesOf(const ComboRow& row, const std::vector<ManagerProduct>& products)
{
    const ManagerProduct* p = productOf(row, products);
    if (!p)
        return {{QStringLiteral("base"), QStringLiteral("Regular"), 0.0}};
    std::vector<ComboSize> out{
        {QStringLiteral("base"), QStringLiteral("Regular"), toD(json::member(*p, "selling_price"))}};
    const std::pair<const char*, const char*> sizes[] = {
        {"small", "Small"}, {"medium", "Medium"}, {"large", "Large"}, {"extra_large", "Extra Large"}};
    for (const auto& [key, label] : sizes) {
        const double v = sizePrice(json::member(*p, ("price_" + std::string(key)).c_str()));
        if (v > 0)
            out.push_back({QString::fromLatin1(key), QString::fromLatin1(label), v});
    }
    // The unpriced regular size goes only when another size is left, so the list never becomes
    // empty.
    if (out.size() > 1 && out.front().price <= 0)
        out.erase(out.begin());
    return out;
}

ComboSize ComboBuilder::shownSize(const ComboRow& row, const std::vector<ManagerProduct>& products)
{
    const auto sizes = sizesOf(row, products);
    for (const ComboSize& s : sizes)
        if (s.key == row.variant)
            return s;
    return sizes.front();
}

std::vector<int> ComboBuilder::filledRows(const std::vector<ManagerProduct>& products) const
{
    std::vector<int> out;
    for (int i = 0; i < int(rows.size()); ++i)
        if (productOf(rows[size_t(i)], products))
            out.push_back(i);
    return out;
}

// Uses the size each row shows, so two items at 80 and one at 120 give 280. Unfilled rows add
// nothing.
double ComboBuilder::itemsTotal(const std::vector<ManagerProduct>& products) const
{
    double total = 0;
    for (int i : filledRows(products)) {
        const ComboRow& r = rows[size_t(i)];
        total += shownSize(r, products).price * r.qty;
    }
    return total;
}

double ComboBuilder::priceValue() const { return stock::readNumber(price).value_or(0); }

QString ComboBuilder::kotPreview(const std::vector<ManagerProduct>& products) const
{
    QString head = (name.isEmpty() ? QStringLiteral("Combo") : name).toUpper();
    // Pads or cuts the heading to exactly 28 characters, which keeps the count in the same column
    // for long names.
    head = head.leftJustified(28, QLatin1Char(' '), true);
    QString out = head + QStringLiteral("   1\n");
    for (int i : filledRows(products)) {
        const ComboRow& r = rows[size_t(i)];
        const ManagerProduct* p = productOf(r, products);
        QString line =
            QStringLiteral("  > ") + QString::number(r.qty) + QStringLiteral(" x ") + stock::textOf(*p, "name");
        const auto sizes = sizesOf(r, products);
        const auto it =
            std::find_if(sizes.begin(), sizes.end(), [&](const ComboSize& s) { return s.key == r.variant; });
        // The regular size is left unnamed; other sizes add their label, as in "  > 2 x Name
        // (Large)".
        if (it != sizes.end() && it->key != QLatin1String("base"))
            line += QStringLiteral(" (") + it->label + QLatin1Char(')');
        out += line + QLatin1Char('\n');
    }
    while (!out.isEmpty() && out.back().isSpace())
        out.chop(1);
    return out;
}

std::optional<QString> ComboBuilder::check(const std::vector<ManagerProduct>& products) const
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("Combo Name is required.");
    if (filledRows(products).empty())
        return QStringLiteral("Add at least one item to the combo.");
    if (price.trimmed().isEmpty())
        return QStringLiteral("Combo Price is required.");
    return std::nullopt;
}

Json ComboBuilder::request(const std::vector<ManagerProduct>& products) const
{
    Json items = Json::array();
    for (int i : filledRows(products)) {
        const ComboRow& r = rows[size_t(i)];
        // The dereference relies on `filledRows` having kept only rows whose id parses. The size
        // sent is the shown one, so the variant is one the product offers.
        items.push_back({{"product_id", *parsedId(r.productId)},
                         {"variant", json::toStd(shownSize(r, products).key)},
                         {"qty", r.qty}});
    }
    Json b = Json::object();
    // Null marks a combo that is not an edit of an existing one.
    b["combo_product_id"] = editingId ? Json(*editingId) : Json(nullptr);
    b["combo_name"] = json::toStd(name.trimmed());
    b["combo_sku"] = json::toStd(sku.trimmed());
    b["combo_price"] = json::toStd(price.trimmed());
    b["combo_cost"] = cost.trimmed().isEmpty() ? Json(nullptr) : Json(json::toStd(cost.trimmed()));
    b["combo_items"] = items;
    return b;
}

namespace stock {

// Rounds before dropping the decimals, so 99.996 becomes "100", while 12.5 stays "12.50".
QString money(double x)
{
    const double r = std::round(x * 100) / 100;
    QString t = QString::number(r, 'f', 2);
    if (t.endsWith(QLatin1String(".00")))
        t.chop(3);
    return t;
}

std::vector<int> comboPicker(const std::vector<ManagerProduct>& products)
{
    std::vector<int> out;
    for (int i = 0; i < int(products.size()); ++i)
        if (!isCombo(products[size_t(i)]))
            out.push_back(i);
    return out;
}

}  // namespace stock
