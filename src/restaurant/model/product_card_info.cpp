/*
 * Turns one product JSON record into the values its card shows. ProductCardInfo::of does the work:
 * it reads the raw fields first, then hands the sku and name to the static helpers for colour,
 * monogram and category label. priceText, kindPill and subtitle read only the filled struct, so
 * they need of to have run.
 */
#include "restaurant/model/product_card_info.h"

#include "core/money.h"

#include <QRegularExpression>
#include <cmath>

double ProductCardInfo::priceOf(const Json& product, const char* key)
{
    const Json& v = json::member(product, key);
    if (v.is_null())
        return 0;
    // Going through text lets a number and a numeric string parse alike. A negative price is not
    // rejected here, so callers test for above 0.
    return json::toDouble(json::textOf(v).trimmed()).value_or(0.0);
}

quint32 ProductCardInfo::_seedTint(const QString& sku, const QString& name)
{
    static constexpr quint32 kPalette[] = {0xFFE5303B, 0xFFEC8C1C, 0xFF12B76A, 0xFF3B82F6,
                                           0xFF8B5CF6, 0xFF0EA5E9, 0xFFD946A6, 0xFF14B8A6};
    const QString& seed = sku.isEmpty() ? name : sku;
    if (seed.isEmpty())
        return kPalette[0];
    quint32 h = 0;
    // "AB" gives 65, then 65 * 31 + 66 = 2081, and 2081 % 8 picks entry 1. The mask keeps the hash
    // within 31 bits.
    for (const QChar c : seed)
        h = (h * 31 + c.unicode()) & 0x7FFFFFFF;
    return kPalette[h % 8];
}

QString ProductCardInfo::_monogram(const QString& name)
{
    const QStringList words = name.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("?");
    // "paneer butter masala" gives "PB", and a single word gives one letter.
    QString m = words[0].left(1);
    if (words.size() > 1)
        m += words[1].left(1);
    return m.toUpper();
}

QString ProductCardInfo::categoryLabelOf(const QString& sku)
{
    static const QRegularExpression diet(QStringLiteral("non[\\s\\-_]*veg|veg"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression brackets(QStringLiteral("[()\\[\\]]"));
    static const QRegularExpression runs(QStringLiteral("[-_\\s]+"));
    // "NON-VEG (Main_Course)" loses the diet word, then the brackets become spaces, then runs of
    // separators shrink to one space, leaving "MAIN COURSE" after the trim. Brackets go before
    // runs so that the spaces they leave are collapsed too.
    QString s = sku;
    s.remove(diet);
    s.replace(brackets, QStringLiteral(" "));
    s.replace(runs, QStringLiteral(" "));
    return s.trimmed().toUpper();
}

bool ProductCardInfo::isComboProduct(const Json& product)
{
    if (!product.is_object())
        return false;
    const Json& flag = json::member(product, "is_combo");
    const bool marked = flag == Json(true) || flag == Json(1) || flag == Json("1");
    const Json& items = json::member(product, "combo_items");
    return marked && items.is_array() && !items.empty();
}

double ProductCardInfo::nameFontSize(double given, bool compact)
{
    return compact ? qBound(10.5, given, 12.5) : qBound(11.5, given, 15.0);
}

double ProductCardInfo::priceFontSize(double given, bool compact)
{
    return compact ? qBound(12.0, given, 14.0) : qBound(13.0, given, 17.0);
}

ProductCardInfo ProductCardInfo::of(const Json& product)
{
    ProductCardInfo c;
    c.id = json::member(product, "id");
    c.name = json::textOr(json::member(product, "name"));
    c.sku = json::textOr(json::member(product, "sku"));
    const double small = priceOf(product, "price_small");
    c.basePrice = small > 0 ? small : priceOf(product, "selling_price");
    const double medium = priceOf(product, "price_medium"), large = priceOf(product, "price_large");
    // A small price alone does not count as having sizes; it only serves as the base price.
    c.hasSizes = medium > 0 || large > 0;
    // Sold in the bigger sizes only: "FROM" the least of them, never from ₹0.
    if (c.hasSizes && c.basePrice <= 0)
        c.basePrice = medium > 0 && (large <= 0 || medium < large) ? medium : large;
    const Json& addons = json::member(product, "addons");
    c.hasAddons = addons.is_array() && !addons.empty();
    c.isCombo = isComboProduct(product);
    c.diet = CatalogueIndex::_skuDietDot(c.sku);
    c.tint = _seedTint(c.sku, c.name);
    c.monogram = _monogram(c.name);
    c.categoryLabel = categoryLabelOf(c.sku);
    // Filled for combos only; subtitle checks isCombo before it counts the rows.
    if (c.isCombo)
        c.combo = ComboContents::of(product);
    return c;
}

QString ProductCardInfo::priceText() const
{
    return money::rupees(basePrice, money::Places::Whole, money::Grouping::None);
}

QString ProductCardInfo::kindPill() const
{
    // The order decides when several apply: a combo with sizes reads "COMBO", though showsFrom
    // still holds.
    if (isCombo)
        return QStringLiteral("COMBO");
    if (hasSizes)
        return QStringLiteral("SIZES");
    if (hasAddons)
        return QStringLiteral("ADD-ONS");
    return QString();
}

QString ProductCardInfo::subtitle() const
{
    if (isCombo)
        return QString::number(combo.rows.size()) + QStringLiteral(" ITEMS INSIDE");
    return categoryLabel;
}
