/*
 * Carries one product through an edit: from copies the row into texts and flags, the computed
 * values read those texts again as they change, and patch writes them out as a JSON body. The row
 * and its stock number stay beside the texts, so differences and unit wording still refer to the
 * row. savedProduct then judges the server's reply.
 */
#include "manager/model/product_patch.h"

#include "manager/model/mgr_format.h"

#include <cmath>

ProductEdit ProductEdit::from(const ManagerProduct& product, bool restaurant)
{
    ProductEdit e;
    e.p = product;
    e.restaurant = restaurant;
    const auto at = [&](const char* key) -> const Json& { return json::member(product, key); };
    // Kept as a number because the stock text changes while typing: it is the base of diff and the
    // fallback of newStock.
    e.origStock = toD(at("stock_quantity"));
    e.hasBarcode = product.is_object() && product.contains("barcode");
    // Read as the rest of the application does (true, 1, "1", "true"), so a
    // save never turns loose sale off unless the manager unticks it.
    e.loose = json::flagOf(at("allow_loose_sale"));
    e.sizes = restaurant && (toD(at("price_small")) > 0 || toD(at("price_medium")) > 0 || toD(at("price_large")) > 0);
    e.name = stock::textOf(product, "name");
    e.sku = stock::textOf(product, "sku");
    e.barcode = stock::textOf(product, "barcode");
    e.stock = stock::f(at("stock_quantity"), true);
    e.sell = stock::f(at("selling_price"));
    e.cost = stock::f(at("price_per_unit"));
    e.loosePrice = stock::f(at("price_per_sub_unit"));
    e.s = stock::f(at("price_small"));
    e.m = stock::f(at("price_medium"));
    e.l = stock::f(at("price_large"));
    e.xl = stock::f(at("price_extra_large"));
    return e;
}

double ProductEdit::newStock() const { return stock::readNumber(stock).value_or(origStock); }

// Rounding removes the binary remainder of the subtraction: 0.3 − 0.1 gives 0.19999999999999998,
// which becomes 0.2.
double ProductEdit::diff() const { return std::round((newStock() - origStock) * 100) / 100; }

QString ProductEdit::diffTag() const
{
    const double d = diff();
    if (d == 0)
        return QString();
    // A negative number brings its own minus sign, so only a rise needs a sign added.
    return d > 0 ? QLatin1Char('+') + stock::f(d) : stock::f(d);
}

std::optional<double> ProductEdit::margin() const
{
    const auto price = stock::readNumber(sell);
    const auto buy = stock::readNumber(cost);
    if (!price || !buy || *price == 0)
        return std::nullopt;
    return *price - *buy;
}

QString ProductEdit::fmtQty(double q) const
{
    return stock::quantityText(q, stock::textOf(p, "unit_type"), json::member(p, "unit_weight"));
}

// Steps from newStock, so while the field holds unreadable text, "+" on a row with 12 in stock
// gives 13.
QString ProductEdit::stepped(int step) const { return stock::f(newStock() + step, true); }

Json ProductEdit::patch() const
{
    auto t = [](const QString& s) { return json::toStd(s.trimmed()); };
    auto orZero = [&](const QString& s) { return s.trimmed().isEmpty() ? std::string("0") : t(s); };
    Json b = Json::object();
    b["name"] = t(name);
    b["sku"] = t(sku);
    if (hasBarcode)
        b["barcode"] = t(barcode);
    // A blank selling price is null for a product sold by size, whose prices are in the size keys,
    // and "0" for other products.
    if (sell.trimmed().isEmpty())
        b["selling_price"] = sizes && restaurant ? Json(nullptr) : Json("0");
    else
        b["selling_price"] = t(sell);
    b["price_per_unit"] = orZero(cost);
    b["stock_quantity"] = t(stock);
    b["allow_loose_sale"] = loose;
    b["price_per_sub_unit"] = orZero(loosePrice);
    const bool sized = sizes && restaurant;
    // Sent in both cases, so switching sizes off reaches the server as false, while the size
    // prices are then left out.
    b["has_sizes"] = sized;
    if (sized) {
        b["price_small"] = t(s);
        b["price_medium"] = t(m);
        b["price_large"] = t(l);
        b["price_extra_large"] = orZero(xl);
    }
    return b;
}

std::optional<ManagerProduct> savedProduct(const Json& reply, QString* error)
{
    const Json& product = json::member(reply, "product");
    if (product.is_object())
        return product;
    if (error)
        *error = QStringLiteral("The server did not confirm the change. Reload the list to see whether it was saved.");
    return std::nullopt;
}
