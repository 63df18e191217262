/*
 * Reads the retail catalogue from JSON and writes it back for the cache. Products wrap their JSON
 * object and look fields up on each call, so changes go straight into the object that is written
 * out; customers stay plain JSON.
 */
#include "offline/retail_catalog.h"

#include <cmath>

RetailProduct RetailProduct::fromJson(const Json& value)
{
    // Anything but an object becomes an empty one, so the readers find no fields instead of
    // failing.
    return RetailProduct{value.is_object() ? value : Json::object()};
}

const Json& RetailProduct::id() const { return json::member(raw, "id"); }
QString RetailProduct::idText() const { return json::textOf(id()); }
QString RetailProduct::name() const { return json::textOr(json::member(raw, "name")); }
QString RetailProduct::sku() const { return json::textOr(json::member(raw, "sku")); }
QString RetailProduct::barcode() const { return json::textOr(json::member(raw, "barcode")); }
QString RetailProduct::unitType() const { return json::textOr(json::member(raw, "unit_type")); }

double RetailProduct::unitWeight() const
{
    const auto w = json::toDouble(json::member(raw, "unit_weight"));
    // A weight of 12 is kept, while 0, -3 or NaN gives 1, so dividing by the result is defined.
    return (w && std::isfinite(*w) && *w > 0) ? *w : 1.0;
}

double RetailProduct::sellingPrice() const { return json::doubleOr(json::member(raw, "selling_price")); }
double RetailProduct::pricePerSubUnit() const { return json::doubleOr(json::member(raw, "price_per_sub_unit")); }
double RetailProduct::stockQuantity() const { return json::doubleOr(json::member(raw, "stock_quantity")); }

bool RetailProduct::allowLooseSale() const
{
    const Json& v = json::member(raw, "allow_loose_sale");
    if (v.is_boolean())
        return v.get<bool>();
    // 1 and 1.0 both allow it; 2 and text do not.
    return v.is_number() && v.get<double>() == 1.0;
}

void RetailProduct::setStockQuantity(double quantity)
{
    // Indexing by key throws on JSON that is neither object nor null, and `raw` is open to outside
    // changes.
    if (!raw.is_object())
        raw = Json::object();
    raw["stock_quantity"] = quantity;
}

CatalogSnapshot CatalogSnapshot::fromJson(const Json& value)
{
    CatalogSnapshot snapshot;
    // Lets both arms of the choices below be references, so the lists are walked without a copy.
    static const Json kNone = Json::array();
    const Json& products = json::member(value, "products");
    const Json& customers = json::member(value, "customers");
    for (const Json& p : products.is_array() ? products : kNone) {
        if (p.is_object())
            snapshot.products.push_back(RetailProduct{p});
    }
    for (const Json& c : customers.is_array() ? customers : kNone) {
        if (c.is_object())
            snapshot.customers.push_back(c);
    }
    return snapshot;
}

Json CatalogSnapshot::toJson() const
{
    Json products = Json::array();
    // Takes the raw object, so a quantity set with setStockQuantity is written too.
    for (const auto& p : this->products)
        products.push_back(p.raw);
    Json customers = Json::array();
    for (const auto& c : this->customers)
        customers.push_back(c);
    Json out = Json::object();
    out["products"] = std::move(products);
    out["customers"] = std::move(customers);
    return out;
}
