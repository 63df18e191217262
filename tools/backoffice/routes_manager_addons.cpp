// The manager console's add-ons. A product keeps one add-on list per size
// ("base" serves every size without its own list) under "addons"; each row
// names a raw material, the quantity one sale deducts and an optional price.
#include "manager_addons.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

namespace {

// Stores and edits add-on lists per size inside the shop's products, together with the raw
// materials they refer to. One route replaces a single list of a product, the bulk route merges
// priced add-ons into many products, and the bulk read returns products, material names and size
// labels. Rows hold material ids, so a typed name is first matched against the materials or added
// to them. Both writing routes check the request's rows before they change a product.
const std::pair<const char*, const char*> kSizes[] = {
    {"small", "Small"}, {"medium", "Medium"}, {"large", "Large"}, {"extra_large", "Extra Large"}};

// The size keys a product is sold in; "regular" when it has no size prices.
std::vector<std::string> sizesOf(const Json& p)
{
    // A size counts as sold only when its price is above 0: price_small 40 with price_large 0
    // gives just "small". The result follows the order of kSizes.
    std::vector<std::string> out;
    for (const auto& [key, label] : kSizes)
        if (num(get(p, (std::string("price_") + key).c_str())) > 0)
            out.push_back(key);
    // Keeps the result from being empty, so a product without size prices can still take the
    // "regular" price in the bulk route.
    if (out.empty())
        out.push_back("regular");
    return out;
}

// Returns the product's add-on object for writing. A missing value or one that is not an object is
// replaced by an empty object first, so it can then be indexed by size key.
Json& addonsOf(Json& product)
{
    if (!product.contains("addons") || !product["addons"].is_object())
        product["addons"] = Json::object();
    return product["addons"];
}

// The stock unit a new raw material gets for the unit it was typed in.
std::string stockUnitFor(const std::string& unit)
{
    if (unit == "g")
        return "Gm";
    if (unit == "kg")
        return "Kg";
    if (unit == "ml")
        return "Ml";
    if (unit == "l")
        return "Liter";
    // The comparisons are case-sensitive, so "KG" ends here too, as does an empty unit.
    return "Pcs";
}

// Finds the first material with this name in any letter case, or null. The pointer goes into the
// array, so it holds only until the next push_back on materials.
Json* materialByName(Json& materials, const std::string& name)
{
    for (Json& m : materials)
        if (lowerText(text(get(m, "name"))) == lowerText(name))
            return &m;
    return nullptr;
}

// Ids are compared as text, so a number and a string with the same digits match. An empty id gives
// null instead of matching a product that has no id.
Json* productOf(Json& products, const Json& id)
{
    for (Json& p : products)
        if (text(get(p, "id")) == text(id) && !text(id).empty())
            return &p;
    return nullptr;
}

// Sends a 422 whose errors object maps the field to a list with one message. Handlers return this
// void call directly, which ends them at the first failure.
void invalid(httplib::Response& res, const std::string& field, const std::string& message)
{
    sendJson(res, 422, {{"message", "The given data was invalid."}, {"errors", {{field, Json::array({message})}}}});
}

}  // namespace

// Gives the raw-material list for reading and writing, creating it on first use. In restaurant
// mode a new list starts with the samples, otherwise it starts empty. An existing array is left
// alone even when empty, so removed samples do not come back.
Json& rawMaterialsOf(Shop& shop, const Json& account)
{
    Json& s = shop.shopOf(account);
    if (!s.contains("raw_materials") || !s["raw_materials"].is_array()) {
        s["raw_materials"] = Json::array();
        const bool restaurant = num(get(account, "restaurant_mode")) != 0;
        if (restaurant) {
            const std::tuple<const char*, const char*, double> samples[] = {{"Cheese", "Kg", 4.5},
                                                                            {"Mayonnaise", "Gm", 2000},
                                                                            {"Milk", "Ml", 8000},
                                                                            {"Burger bun", "Pcs", 60},
                                                                            {"Cooking oil", "Liter", 15}};
            for (const auto& [name, unit, stock] : samples)
                s["raw_materials"].push_back(
                    {{"id", shop.newId()}, {"name", name}, {"unit_type", unit}, {"stock", stock}});
        }
    }
    return s["raw_materials"];
}

// Fills the add-on fields of shown from stored, which stays unchanged. Base comes first, then the
// sizes priced above 0, each with its rows or an empty list.
void addAddonFields(const Json& stored, Json& shown)
{
    const Json lists = get(stored, "addons").is_object() ? get(stored, "addons") : Json::object();
    Json variants = Json::array();
    auto variant = [&](const std::string& key, const std::string& label) {
        const Json rows = get(lists, key.c_str()).is_array() ? get(lists, key.c_str()) : Json::array();
        variants.push_back({{"key", key}, {"label", label}, {"rows", rows}});
    };
    variant("base", "Base (all sizes)");
    for (const auto& [key, label] : kSizes)
        if (num(get(stored, (std::string("price_") + key).c_str())) > 0)
            variant(key, label);
    // Counts rows over all stored lists, so a material used in both base and small counts twice.
    int count = 0;
    for (const auto& [key, rows] : lists.items())
        count += rows.is_array() ? int(rows.size()) : 0;
    shown["addon_variants"] = variants;
    shown["addon_count"] = count;
}

void registerManagerAddonRoutes(httplib::Server& server, Shop& shop)
{
    // The handlers copy this pointer, so the shop must outlive the server.
    Shop* s = &shop;
    const std::string base = "/api/retail-manager";

    server.Post(
        base + "/products/addons",
        bodyRoute(s, [s](Json* a, Json& body, const httplib::Request& req, httplib::Response& res) {
            // A failed check has already sent its 403, so the handler only has to stop.
            if (!managerPasscodeOk(*s, req, res))
                return;
            Json* product = productOf(productsOf(*s, *a), get(body, "product_id"));
            if (!product || get(*product, "is_combo") == Json(true))
                return sendJson(res, 404, {{"message", "Product not found."}});
            const std::string variant = text(get(body, "variant"));
            // "base" is accepted for any product, a size only when the product is sold in it:
            // "large" is refused if price_large is 0.
            const auto sizes = sizesOf(*product);
            if (variant != "base" && std::find(sizes.begin(), sizes.end(), variant) == sizes.end())
                return invalid(res, "variant", "This product is not sold in that size.");
            const Json& given = get(body, "addons");
            if (!given.is_array())
                return invalid(res, "addons", "The add-ons must be a list.");
            // Loaded before the checks because the given ids are tested against this list.
            Json& materials = rawMaterialsOf(*s, *a);
            // Checked in full before anything changes.
            for (const Json& row : given) {
                const Json& id = get(row, "raw_material_id");
                // A row names its material by id or by new_name; when an id is given, new_name is
                // ignored.
                if (id.is_null() && trimmedText(get(row, "new_name")).empty())
                    return invalid(res, "addons", "Choose an item for every add-on, or give the new item a name.");
                if (!id.is_null() && !findById(materials, id))
                    return invalid(res, "addons", "An add-on's item no longer exists.");
                const auto q = numberOf(get(row, "quantity_used"));
                if (!q || *q < 0)
                    return invalid(res, "addons", "Qty used must be a number of 0 or more.");
                const Json& price = get(row, "addon_price");
                // A null price is allowed and means the add-on has none.
                if (!price.is_null() && (!numberOf(price) || *numberOf(price) < 0))
                    return invalid(res, "addons", "The add-on price must be a number of 0 or more.");
            }
            // The rows are built apart and stored at the end. The numberOf results can be
            // dereferenced here without a test because the loop above refused the rows where they
            // are empty.
            Json rows = Json::array();
            for (const Json& row : given) {
                Json id = get(row, "raw_material_id");
                if (id.is_null()) {
                    const std::string name = trimmedText(get(row, "new_name"));
                    // Searched for each row, so a material added by an earlier row is found:
                    // "Paneer" and "paneer" in one request share one material.
                    Json* existing = materialByName(materials, name);
                    if (!existing) {
                        materials.push_back({{"id", s->newId()},
                                             {"name", name},
                                             {"unit_type", stockUnitFor(text(get(row, "unit_type")))},
                                             {"stock", 0}});
                        // Taken after the push, which may have moved the array's elements.
                        existing = &materials.back();
                    }
                    id = (*existing)["id"];
                }
                const Json& price = get(row, "addon_price");
                // A missing price is stored as null, which keeps it apart from a price of 0.
                rows.push_back({{"raw_material_id", id},
                                {"quantity_used", *numberOf(get(row, "quantity_used"))},
                                {"addon_price", price.is_null() ? Json(nullptr) : Json(round2(*numberOf(price)))}});
            }
            // Replaces the whole list of this variant and leaves the others as they are; an empty
            // list in the request clears it.
            addonsOf(*product)[variant] = rows;
            sendJson(res, 200,
                     {{"success", true}, {"message", "Add-ons saved for \"" + text(get(*product, "name")) + "\"."}});
        }));

    server.Get(base + "/bulk-addons",
               signedInRoute(s, [s](Json* a, const httplib::Request& req, httplib::Response& res) {
                   if (!managerPasscodeOk(*s, req, res))
                       return;
                   Json& materials = rawMaterialsOf(*s, *a);
                   Json products = Json::array();
                   for (const Json& p : productsOf(*s, *a)) {
                       if (get(p, "is_combo") == Json(true))
                           continue;
                       // Names are gathered over all lists of the product without repeats, and
                       // rows whose material is no longer found are skipped.
                       Json names = Json::array();
                       const Json lists = get(p, "addons").is_object() ? get(p, "addons") : Json::object();
                       for (const auto& [key, rows] : lists.items())
                           for (const Json& row : rows) {
                               const Json* m = findById(materials, get(row, "raw_material_id"));
                               const std::string name = m ? text(get(*m, "name")) : "";
                               if (!name.empty() && std::find(names.begin(), names.end(), Json(name)) == names.end())
                                   names.push_back(name);
                           }
                       products.push_back({{"id", get(p, "id")},
                                           {"name", get(p, "name")},
                                           {"sku", get(p, "sku")},
                                           {"sizes", sizesOf(p)},
                                           {"addons", names}});
                   }
                   Json names = Json::array();
                   for (const Json& m : materials)
                       names.push_back(get(m, "name"));
                   Json sizes = Json::object();
                   // Added by hand because sizesOf can return "regular", which kSizes does not
                   // hold.
                   sizes["regular"] = "Regular";
                   for (const auto& [key, label] : kSizes)
                       sizes[key] = label;
                   sendJson(res, 200, {{"products", products}, {"materials", names}, {"sizes", sizes}});
               }));

    server.Post(
        base + "/bulk-addons",
        bodyRoute(s, [s](Json* a, Json& body, const httplib::Request& req, httplib::Response& res) {
            if (!managerPasscodeOk(*s, req, res))
                return;
            Json& products = productsOf(*s, *a);
            const Json& ids = get(body, "product_ids");
            const Json& addons = get(body, "addons");
            if (!ids.is_array() || ids.empty())
                return invalid(res, "product_ids", "Select at least one product.");
            if (!addons.is_array() || addons.empty())
                return invalid(res, "addons", "Add at least one add-on with a price.");
            // These pointers stay good because nothing is added to or removed from the products
            // array until the last one has been used.
            std::vector<Json*> targets;
            for (const Json& id : ids) {
                Json* p = productOf(products, id);
                // One unknown id or one combo refuses the whole request, before any product is
                // changed.
                if (!p || get(*p, "is_combo") == Json(true))
                    return invalid(res, "product_ids", "Every product must be a product of the shop.");
                targets.push_back(p);
            }
            for (const Json& addon : addons) {
                if (trimmedText(get(addon, "name")).empty())
                    return invalid(res, "addons", "Every add-on needs a name.");
                const Json& prices = get(addon, "prices");
                if (!prices.is_object())
                    return invalid(res, "addons", "Every add-on needs its prices per size.");
                // A null price means not priced in that size. A size key no product is sold in
                // passes here and is skipped when the prices are applied.
                for (const auto& [size, price] : prices.items())
                    if (!price.is_null() && (!numberOf(price) || *numberOf(price) < 0))
                        return invalid(res, "addons", "Prices must be numbers of 0 or more.");
            }
            Json& materials = rawMaterialsOf(*s, *a);
            int touched = 0;
            for (Json* p : targets) {
                const auto sold = sizesOf(*p);
                bool changed = false;
                for (const Json& addon : addons) {
                    const std::string name = trimmedText(get(addon, "name"));
                    // Searched again for each product and add-on, because pushing a new material
                    // can move the elements and leave an earlier pointer dangling.
                    Json* m = materialByName(materials, name);
                    if (!m) {
                        materials.push_back({{"id", s->newId()}, {"name", name}, {"unit_type", "Pcs"}, {"stock", 0}});
                        m = &materials.back();
                    }
                    for (const auto& [size, price] : get(addon, "prices").items()) {
                        if (price.is_null() || std::find(sold.begin(), sold.end(), size) == sold.end())
                            continue;  // not priced, or a size this product is not sold in
                        // The "regular" price goes into the base list. With prices regular 10 and
                        // small 5, a product without size prices gets 10 under "base", while one
                        // sold only in small gets 5 under "small".
                        Json& list = addonsOf(*p)[size == "regular" ? "base" : size];
                        if (!list.is_array())
                            list = Json::array();
                        Json* row = nullptr;
                        for (Json& r : list)
                            if (text(get(r, "raw_material_id")) == text((*m)["id"]))
                                row = &r;
                        // An existing row gets only a new price and keeps its quantity_used. A new
                        // row starts with quantity 0, so it deducts no stock until a quantity is
                        // set.
                        if (row)
                            (*row)["addon_price"] = round2(*numberOf(price));
                        else
                            list.push_back({{"raw_material_id", (*m)["id"]},
                                            {"quantity_used", 0},
                                            {"addon_price", round2(*numberOf(price))}});
                        changed = true;
                    }
                }
                // Counts products, not rows: three sizes priced on one product add 1, and a
                // product sold in none of the priced sizes adds 0.
                touched += changed ? 1 : 0;
            }
            sendJson(
                res, 200,
                {{"success", true}, {"message", "Add-ons applied to " + std::to_string(touched) + " product(s)."}});
        }));
}
