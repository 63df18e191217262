/*
 * Recomputes the unit price of cart lines from the loaded menu. `reset` indexes the products by
 * id, and `pricedLine` looks up a line's product, adds the extras named in its notes to the price
 * of its size, and returns a corrected copy only when the line differs. The index holds positions
 * in a list owned by the caller, so `reset` must run again whenever that list changes.
 */
#include "restaurant/model/menu_pricing.h"

#include "restaurant/model/line_addons.h"
#include "restaurant/model/product_card_info.h"
#include "restaurant/model/restaurant_log.h"

#include <cmath>

namespace {
// The price of a size the product offers; its selling price for the plain
// line and for a size it does not offer.
double menuPricingSizePrice(const Json& product, const QString& variant)
{
    const QString v = variant.trimmed().toLower();
    const char* key = nullptr;
    if (v == QLatin1String("small"))
        key = "price_small";
    else if (v == QLatin1String("medium"))
        key = "price_medium";
    else if (v == QLatin1String("large"))
        key = "price_large";
    else if (v == QLatin1String("half"))
        key = "price_per_sub_unit";
    if (key) {
        const double sized = ProductCardInfo::priceOf(product, key);
        // A size price of zero or less means the size is not offered, so the selling price
        // applies.
        if (sized > 0)
            return sized;
    }
    return ProductCardInfo::priceOf(product, "selling_price");
}

// Equal to within half a hundredth: 9.994 matches 9.99, but 10.00 does not. A price held as text
// never matches, so such a line is priced again with a number.
bool menuPricingSame(const Json& value, double want)
{
    return value.is_number() && std::abs(value.get<double>() - want) < 0.005;
}
}  // namespace

void MenuPrices::reset(const Json& products, int version)
{
    // Only the address is kept, so the list must outlive its use here. With a value that is not an
    // array the index stays empty and lines pass through unchanged.
    _products = &products;
    _version = version;
    _byId.clear();
    _count = products.is_array() ? int(products.size()) : 0;
    if (!products.is_array())
        return;
    for (int i = 0; i < int(products.size()); ++i) {
        const QString id = json::textOf(json::member(products[size_t(i)], "id"));
        if (!id.isEmpty() && !_byId.contains(id))
            _byId.insert(id, i);  // the first of an id, as the line editors find it
    }
}

Json MenuPrices::pricedLine(const Json& line) const
{
    // Only the boolean true keeps a cashier's price; the text "true" does not.
    if (!_products || !line.is_object() || json::member(line, kPriceSetKey) == Json(true))
        return line;
    const auto at = _byId.constFind(json::textOf(json::member(line, "id")));
    // The list may have become shorter since it was indexed, so the position is checked before it
    // is used.
    if (at == _byId.constEnd() || size_t(*at) >= _products->size())
        return line;
    const Json& product = (*_products)[size_t(*at)];
    if (json::textOf(json::member(product, "id")) != at.key())
        return line;  // the menu changed since it was indexed
    const Json& variantValue = json::member(line, "variant");
    // "base" matches none of the sizes, so a line without a variant takes the selling price.
    const QString variant = variantValue.is_null() ? QStringLiteral("base") : json::textOf(variantValue);
    const double base = menuPricingSizePrice(product, variant);
    const auto notes = lineaddons::parseNotes(json::textOr(json::member(line, "notes")),
                                              lineaddons::_addonOptionsOf(product, variant));
    // For example, a medium at 8.00 with extras of 1.50 gives a price of 9.50 and a base price of
    // 8.00.
    const double price = base + notes.picks.extrasTotal(lineaddons::_addonPricesOf(product, variant));
    // A missing `base_price` is no reason to rewrite a line whose price is right; it is added only
    // when the price changes too.
    if (menuPricingSame(json::member(line, "price"), price) &&
        (json::member(line, "base_price").is_null() || menuPricingSame(json::member(line, "base_price"), base)))
        return line;
    qCDebug(lcRestaurant).noquote() << "a line of" << json::textOr(json::member(line, "name")).left(40)
                                   << "came with another price than this menu's; priced from the menu";
    Json out = line;
    out["price"] = price;
    out["base_price"] = base;
    return out;
}

Json MenuPrices::pricedLines(const Json& lines) const
{
    if (!lines.is_array() || _byId.isEmpty())
        return lines;
    Json out = Json::array();
    for (const Json& l : lines)
        out.push_back(pricedLine(l));
    return out;
}
