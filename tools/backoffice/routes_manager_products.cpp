// The manager console's products and combos. Every request needs the manager
// pass code; writes check their fields (422 with the errors per field) and
// change the one product list that the sale screen's catalogue also serves.
#include "manager_addons.h"
#include "shop.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

namespace {

// Collects field errors; a request with any is answered 422.
struct Errors {
    // Keyed by field name, each holding a one-element array. A second add() for the same field
    // replaces the first message, so with two bad combo items the answer shows only the later one.
    Json map = Json::object();
    void add(const std::string& field, const std::string& message) { map[field] = Json::array({message}); }
    bool any() const { return !map.empty(); }
    void send(httplib::Response& res) const
    {
        sendJson(res, 422, {{"message", "The given data was invalid."}, {"errors", map}});
    }
};

// A decimal number from a number or its text; nothing for other text.
// A price field: a number of 0 or more; blank counts as `blank` when given.
std::optional<double> price(const Json& body, const char* key, const std::string& label, Errors& e,
                            std::optional<double> blank = 0.0)
{
    const Json& v = get(body, key);
    // A missing key is treated like an empty text here. With the default `blank` it therefore
    // becomes 0 rather than "leave unchanged"; a caller that wants the latter must test
    // body.contains() first.
    if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) {
        // Passing std::nullopt as `blank` is how a caller makes the field required.
        if (!blank)
            e.add(key, label + " is required.");
        return blank;
    }
    const auto d = numberOf(v);
    if (!d || *d < 0) {
        e.add(key, label + " must be a number of 0 or more.");
        return std::nullopt;
    }
    return round2(*d);
}

// Only the JSON value true counts. The text "true", the number 1 and a missing key are all false.
bool flag(const Json& v) { return v == Json(true); }

// The pointer leads into the array itself, so writes through it change the list. Adding or erasing
// products can move the elements and leaves such a pointer dangling.
Json* productById(Json& products, long long id)
{
    for (Json& p : products)
        if ((long long)num(get(p, "id"), -1) == id)
            return &p;
    return nullptr;
}

bool isCombo(const Json& p) { return get(p, "is_combo") == Json(true); }

// Counts how often each code is used, ignoring case and outer spaces, so that duplicates show.
// "Ab1" and "AB1 " give one entry with code "Ab1" and count 2. The map key makes the result sorted
// by the lower-case code.
Json skuCodes(const Json& products)
{
    std::map<std::string, std::pair<std::string, int>> byLower;
    for (const Json& p : products) {
        const std::string code = trimmedText(get(p, "sku"));
        if (code.empty())
            continue;
        std::string lower = code;
        // The parameter is unsigned char because std::tolower is undefined for negative values,
        // which bytes of non-ASCII text can be where char is signed.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        auto& entry = byLower[lower];
        // A fresh entry has an empty code and count 0; the first spelling met is the one shown.
        if (entry.first.empty())
            entry.first = code;
        ++entry.second;
    }
    Json out = Json::array();
    for (const auto& [lower, entry] : byLower)
        out.push_back({{"code", entry.first}, {"count", entry.second}});
    return out;
}

// EAN-13 check digit of twelve digits.
char eanCheck(const std::string& twelve)
{
    // Digits are weighted 1, 3, 1, 3 and so on from the left. For 890123450001 the sum is 14 + 3 *
    // 19 = 71, and the check digit is 10 - 1 = 9.
    int sum = 0;
    for (size_t i = 0; i < 12; ++i)
        sum += (twelve[i] - '0') * (i % 2 ? 3 : 1);
    // The outer % 10 turns 10 into 0 when the sum is already a multiple of ten.
    return char('0' + (10 - sum % 10) % 10);
}

// The highest barcode of exactly 13 digits, or an empty text when there is none. Other barcodes
// are skipped; as the lengths are equal, comparing the texts gives the same order as comparing the
// numbers.
std::string lastBarcode(const Json& products)
{
    std::string last;
    for (const Json& p : products) {
        const std::string b = text(get(p, "barcode"));
        if (b.size() == 13 && std::all_of(b.begin(), b.end(), ::isdigit) && b > last)
            last = b;
    }
    return last;
}

// Counts on from the highest barcode, so gaps lower down are not refilled. Nothing is reserved:
// until a product with the new code is in the list, another call gives the same one.
std::string nextBarcode(const Json& products)
{
    const std::string last = lastBarcode(products);
    // The old check digit is cut off before counting and worked out anew after. With no barcode
    // yet the first is 890123450001 plus check digit 9; the one after 8901234500019 is
    // 8901234500026.
    std::string twelve = last.empty() ? std::string("890123450000") : last.substr(0, 12);
    long long n = std::stoll(twelve) + 1;
    twelve = std::to_string(n);
    // The number lost its leading zeros in stoll: 012345678901 becomes 12345678902 after the step
    // and is padded back to 012345678902.
    twelve = std::string(twelve.size() < 12 ? 12 - twelve.size() : 0, '0') + twelve;
    return twelve + eanCheck(twelve);
}

// Completes the stored combo items, which hold only product id, variant and quantity, with names
// for display. Names are looked up on each call, so a renamed product shows its new name without
// the combo being saved again.
Json componentsOf(const Json& combo, Json& products)
{
    Json items = Json::array();
    for (const Json& item : combo.value("combo_items", Json::array())) {
        Json out = item;
        const Json* p = productById(products, (long long)num(get(item, "product_id"), -1));
        // A part that is no longer in the list keeps its line, with an empty name.
        out["name"] = p ? get(*p, "name") : Json("");
        const std::string v = text(get(item, "variant"));
        static const std::map<std::string, std::string> labels{
            {"small", "Small"}, {"medium", "Medium"}, {"large", "Large"}, {"extra_large", "Extra Large"}};
        const auto it = labels.find(v);
        // "base" has no label on purpose of the lookup: it and unknown variants give an empty
        // text.
        out["variant_label"] = it == labels.end() ? "" : it->second;
        items.push_back(out);
    }
    return items;
}

// Builds the console's whole product answer from copies, so the defaults and display fields added
// below never reach the stored list.
Json catalogue(Shop& shop, const Json& account)
{
    // First: making the materials list adds a key to the shop's object, whose
    // storage moves, which would leave a reference to its products dangling.
    const Json materials = rawMaterialsOf(shop, account);
    Json& list = productsOf(shop, account);
    Json products = Json::array();
    for (const Json& p : list) {
        Json m = p;
        // A missing flag means the product is shown, the same reading as in posProducts and the
        // toggle route.
        if (!m.contains("is_active"))
            m["is_active"] = true;
        if (isCombo(m))
            m["combo_items"] = componentsOf(m, list);
        else
            addAddonFields(p, m);
        // The copy carries the stored "addons" key along; it is dropped from the answer once
        // addAddonFields has run on the untouched original.
        m.erase("addons");
        products.push_back(m);
    }
    const bool retail = text(get(account, "shop")) == "retail";
    const std::string last = lastBarcode(list);
    return {{"products", products},
            {"sku_codes", skuCodes(list)},
            {"raw_materials", materials},
            {"restaurant_mode", num(get(account, "restaurant_mode")) != 0},
            {"owner_id", get(account, "id")},
            {"barcode_supported", retail},
            {"barcode_last", retail ? Json(last) : Json(nullptr)},
            {"barcode_next", retail ? Json(nextBarcode(list)) : Json(nullptr)}};
}

bool isRestaurant(const Json& account) { return num(get(account, "restaurant_mode")) != 0; }

// Size prices of an edit or a new product: S, M and L required while sold in sizes.
void readSizes(const Json& body, Json& product, Errors& e, const char* prefix)
{
    // The prefix applies only to the names in the request: "price_" for an edit, "new_price_" for
    // added stock. The product's own fields are price_small and so on in both cases.
    const std::string p = prefix;
    const std::pair<const char*, const char*> sizes[] = {{"small", "Small price"},
                                                         {"medium", "Medium price"},
                                                         {"large", "Large price"},
                                                         {"extra_large", "Extra Large price"}};
    for (const auto& [size, label] : sizes) {
        const std::string key = p + size;
        // Extra large differs from the other three: a missing key leaves the stored price as it
        // is, while a blank one sets it to 0.
        const bool optional = std::string(size) == "extra_large";
        if (optional && !body.contains(key))
            continue;
        const auto v = price(body, key.c_str(), label, e, optional ? std::optional<double>(0.0) : std::nullopt);
        if (v)
            product[std::string("price_") + size] = *v;
    }
}

std::optional<long long> idParam(const httplib::Request& req)
{
    // The routes let only digits through, but a number too long for long long makes stoll throw;
    // that ends as a plain 404 in productOf.
    try {
        return std::stoll(req.matches[1].str());
    } catch (...) {
        return std::nullopt;
    }
}

// A manager request for one product of the account's list; 404 when there is none.
Json* productOf(Shop& shop, Json* account, const httplib::Request& req, httplib::Response& res)
{
    const auto id = idParam(req);
    // When this gives null the 404 has already been sent, so a caller must return without
    // answering again.
    Json* p = id ? productById(productsOf(shop, *account), *id) : nullptr;
    if (!p)
        sendJson(res, 404, {{"message", "Product not found."}});
    return p;
}

// Fills a copy and assigns it only when `e` is empty, so a refused form changes nothing while the
// user still gets the errors of several fields at once. `e` must come in empty, as an earlier
// error would also block the change.
void edit(Json& product, const Json& body, Json& products, Errors& e)
{
    Json next = product;
    const std::string name = trimmedText(get(body, "name")), sku = trimmedText(get(body, "sku"));
    if (name.empty())
        e.add("name", "The product name is required.");
    if (sku.empty())
        e.add("sku", "The SKU / code is required.");
    next["name"] = name;
    next["sku"] = sku;
    // Without the key the stored barcode stays; a blank one clears it to null.
    if (body.contains("barcode")) {
        const std::string barcode = trimmedText(get(body, "barcode"));
        // The product itself is left out by address, not by id. An edit must therefore pass the
        // element of `products` itself, since a copy would clash with its own barcode. A new
        // product is not in the list yet and is compared with each one there.
        if (!barcode.empty())
            for (const Json& other : products)
                if (&other != &product && text(get(other, "barcode")) == barcode)
                    e.add("barcode", "Another product already has this barcode.");
        next["barcode"] = barcode.empty() ? Json(nullptr) : Json(barcode);
    }
    // A product sold in sizes may leave the plain selling price blank, which stores 0; otherwise
    // it is required.
    const bool sized = flag(get(body, "has_sizes"));
    if (const auto v =
            price(body, "selling_price", "Selling price", e, sized ? std::optional<double>(0.0) : std::nullopt))
        next["selling_price"] = *v;
    // Buying cost and loose price are set to 0 when blank or missing, so a form must send them
    // back to keep them.
    if (const auto v = price(body, "price_per_unit", "Buying cost", e))
        next["price_per_unit"] = *v;
    if (const auto v = price(body, "price_per_sub_unit", "Loose price", e))
        next["price_per_sub_unit"] = *v;
    // This replaces the stock figure, whereas addStock adds to it.
    const auto qty = numberOf(get(body, "stock_quantity"));
    if (!qty)
        e.add("stock_quantity", "The stock must be a number.");
    else
        next["stock_quantity"] = *qty;
    next["allow_loose_sale"] = flag(get(body, "allow_loose_sale"));
    // Without sizes the four size prices are zeroed, so old ones do not come back into use later.
    if (sized)
        readSizes(body, next, e, "price_");
    else
        for (const char* k : {"price_small", "price_medium", "price_large", "price_extra_large"})
            next[k] = 0.0;
    if (!e.any())
        product = next;
}

// POST /products: a new product from the form's typed texts.
void createProduct(Shop* s, Json* a, Json& body, httplib::Response& res)
{
    Json& products = productsOf(*s, *a);
    Errors e;
    Json p = {{"id", s->newId()}, {"name", ""}, {"sku", ""}, {"is_active", true}};
    p["unit_type"] = trimmedText(get(body, "unit_type")).empty() ? "piece" : trimmedText(get(body, "unit_type"));
    // A unit value that is no number becomes 0 without an error.
    p["unit_weight"] = numberOf(get(body, "unit_value")).value_or(0);
    // Only retail shops give products a barcode; a blank field takes the next free number.
    if (text(get(*a, "shop")) == "retail") {
        const std::string barcode = trimmedText(get(body, "barcode"));
        p["barcode"] = barcode.empty() ? nextBarcode(products) : barcode;
    }
    // edit() reads the barcode from the request, so the issued one must be put there, or the blank
    // field would clear it again. For other shops the key is removed, so a barcode sent anyway is
    // ignored.
    Json edits = body;
    if (p.contains("barcode"))
        edits["barcode"] = p["barcode"];  // a blank one was just issued
    else
        edits.erase("barcode");
    // The new-product form calls this field has_portions while edit() reads has_sizes. Outside
    // restaurant mode it is forced to false.
    edits["has_sizes"] = isRestaurant(*a) && flag(get(body, "has_portions"));
    // The index operator adds a missing key as null, so a missing stock and a null one both start
    // at 0.
    if (edits["stock_quantity"].is_null())
        edits["stock_quantity"] = "0";
    // `p` is not in the list yet; it is appended only after the check below, so a refused form
    // leaves no half-filled product.
    edit(p, edits, products, e);
    if (e.any())
        return e.send(res);
    products.push_back(p);
    sendJson(res, 201, {{"success", true}, {"message", "Product created."}, {"product", p}});
}

// Adds the given quantity to the stock and sets the prices that came.
void addStock(Shop* s, Json* a, const Json& body, const httplib::Request& req, httplib::Response& res)
{
    Json* p = productOf(*s, a, req, res);
    if (!p)
        return;
    Errors e;
    // As in edit(), changes go to a copy and are stored together or not at all.
    Json next = *p;
    // The quantity is added to the stock, so a negative one lowers it: 10 with -3 gives 7. Without
    // the key the stock stays.
    if (body.contains("added_quantity")) {
        const auto q = numberOf(get(body, "added_quantity"));
        if (!q)
            e.add("added_quantity", "The quantity to add must be a number.");
        else
            next["stock_quantity"] = num(get(next, "stock_quantity")) + *q;
    }
    // Pairs of request name and stored field. A missing key keeps the old price, but a key sent
    // blank sets it to 0, the default of price().
    const std::pair<const char*, const char*> prices[] = {{"new_cost_price", "price_per_unit"},
                                                          {"new_selling_price", "selling_price"},
                                                          {"new_price_per_sub_unit", "price_per_sub_unit"}};
    for (const auto& [key, field] : prices)
        if (body.contains(key))
            if (const auto v = price(body, key, "The new price", e))
                next[field] = *v;
    if (isRestaurant(*a) && flag(get(body, "has_portions")))
        readSizes(body, next, e, "new_price_");
    if (e.any())
        return e.send(res);
    *p = next;
    sendJson(res, 200, {{"success", true}, {"message", "Stock updated."}, {"product", *p}});
}

}  // namespace

// Gives the stored list itself, not a copy: what is changed through the reference is changed for
// the sale screen too.
Json& productsOf(Shop& shop, const Json& account) { return shop.books.list(Shop::kindOf(account), "products"); }

// Hides a product only when is_active is exactly false; one without the flag is included.
Json posProducts(const Json& products)
{
    Json out = Json::array();
    for (const Json& p : products)
        if (get(p, "is_active") != Json(false))
            out.push_back(p);
    return out;
}

void registerManagerProductRoutes(httplib::Server& server, Shop& shop)
{
    // Handlers run after this function has returned, so they capture the pointer by value. The
    // shop must outlive the server.
    Shop* s = &shop;
    const std::string base = "/api/retail-manager";

    server.Get(base + "/products", signedInRoute(s, [s](Json* a, const httplib::Request& req, httplib::Response& res) {
                   if (managerPasscodeOk(*s, req, res))
                       sendJson(res, 200, catalogue(*s, *a));
               }));

    server.Post(base + "/products",
                bodyRoute(s, [s](Json* a, Json& body, const httplib::Request& req, httplib::Response& res) {
                    if (!managerPasscodeOk(*s, req, res))
                        return;
                    bookedOnce(s, *a, req, res, "product", [&] { createProduct(s, a, body, res); });
                }));

    registerManagerAddonRoutes(server, shop);

    server.Patch(base + R"(/products/(\d+))",
                 bodyRoute(s, [s](Json* a, Json& body, const httplib::Request& req, httplib::Response& res) {
                     if (!managerPasscodeOk(*s, req, res))
                         return;
                     Json* p = productOf(*s, a, req, res);
                     if (!p)
                         return;
                     // Combos are turned away because edit() knows nothing of their items and
                     // would overwrite the zero stock a combo is saved with.
                     if (isCombo(*p))
                         return sendJson(res, 422, {{"message", "Edit a combo in the combo builder."}});
                     Errors e;
                     // `p` points into this same list, which the barcode check in edit() relies
                     // on.
                     edit(*p, body, productsOf(*s, *a), e);
                     if (e.any())
                         return e.send(res);
                     sendJson(res, 200, {{"success", true}, {"message", "Product updated."}, {"product", *p}});
                 }));

    server.Post(base + R"(/products/(\d+)/stock)",
                bodyRoute(s, [s](Json* a, Json& body, const httplib::Request& req, httplib::Response& res) {
                    if (!managerPasscodeOk(*s, req, res))
                        return;
                    bookedOnce(s, *a, req, res, "stock", [&] { addStock(s, a, body, req, res); });
                }));

    server.Post(base + R"(/products/(\d+)/toggle-pos)",
                signedInRoute(s, [s](Json* a, const httplib::Request& req, httplib::Response& res) {
                    if (!managerPasscodeOk(*s, req, res))
                        return;
                    bookedOnce(s, *a, req, res, "toggle", [&] {
                        Json* p = productOf(*s, a, req, res);
                        if (!p)
                            return;
                        // `live` is the new state, not the present one. A product without the flag
                        // counts as shown, so its first toggle hides it.
                        const bool live = get(*p, "is_active") == Json(false);
                        (*p)["is_active"] = live;
                        sendJson(res, 200,
                                 {{"success", true},
                                  {"is_active", live},
                                  {"message",
                                   "\"" + text(get(*p, "name")) +
                                       (live ? "\" is shown in the POS." : "\" is hidden from the POS.")}});
                    });
                }));

    server.Post(
        base + "/combos", bodyRoute(s, [s](Json* a, Json& body, const httplib::Request& req, httplib::Response& res) {
            if (!managerPasscodeOk(*s, req, res))
                return;
            bookedOnce(s, *a, req, res, "combo", [&] {
                Json& products = productsOf(*s, *a);
                Errors e;
                Json* existing = nullptr;
                // With an id the combo is replaced, without one a new combo is made. An id of an
                // ordinary product gets a 404, so this route cannot turn it into a combo.
                if (!get(body, "combo_product_id").is_null()) {
                    existing = productById(products, (long long)num(get(body, "combo_product_id"), -1));
                    if (!existing || !isCombo(*existing))
                        return sendJson(res, 404, {{"message", "Combo not found."}});
                }
                const std::string name = trimmedText(get(body, "combo_name"));
                if (name.empty())
                    e.add("combo_name", "The combo name is required.");
                const auto comboPrice = price(body, "combo_price", "Combo price", e, std::nullopt);
                const auto cost = price(body, "combo_cost", "Buying cost", e);
                Json items = Json::array();
                const Json& given = get(body, "combo_items");
                static const std::vector<std::string> variants{"base", "small", "medium", "large", "extra_large"};
                // Anything but an array counts as no items and ends in the "at least one item"
                // error below.
                for (const Json& item : given.is_array() ? given : Json::array()) {
                    const Json* part = productById(products, (long long)num(get(item, "product_id"), -1));
                    const std::string variant = text(get(item, "variant"));
                    // Only whole numbers pass: 2.5 differs from its floor 2 and is refused, so the
                    // later cast to int loses nothing.
                    const double qty = num(get(item, "qty"));
                    // A combo cannot contain a combo, so componentsOf need not look deeper than
                    // one level.
                    if (!part || isCombo(*part))
                        e.add("combo_items", "Every item must be a product of the shop.");
                    else if (std::find(variants.begin(), variants.end(), variant) == variants.end())
                        e.add("combo_items", "Unknown size " + variant + ".");
                    else if (qty < 1 || qty > 99 || qty != std::floor(qty))
                        e.add("combo_items", "Quantities run from 1 to 99.");
                    else
                        items.push_back({{"product_id", get(*part, "id")}, {"variant", variant}, {"qty", (int)qty}});
                }
                // The second test matters because add() would replace the more exact message of a
                // rejected item.
                if (items.empty() && !e.map.contains("combo_items"))
                    e.add("combo_items", "Add at least one item to the combo.");
                // Past this point comboPrice holds a value, as price() gives none only together
                // with an error; the dereference below depends on that.
                if (e.any())
                    return e.send(res);
                std::string sku = trimmedText(get(body, "combo_sku"));
                // An edit starts from the stored combo and so keeps its id, its is_active and
                // other fields not set below.
                Json combo = existing ? *existing : Json{{"id", s->newId()}, {"is_active", true}};
                // A blank code keeps the present one on an edit; a new combo with id 57 gets
                // "COMBO-57".
                if (sku.empty())
                    sku = existing ? text(get(*existing, "sku")) : "COMBO-" + text(combo["id"]);
                combo["name"] = name;
                combo["sku"] = sku;
                combo["is_combo"] = true;
                combo["unit_type"] = "combo";
                combo["stock_quantity"] = 0;
                combo["selling_price"] = *comboPrice;
                combo["price_per_unit"] = cost.value_or(0);
                combo["combo_items"] = items;
                // `existing` still points at its element because nothing was added to the list
                // since the lookup.
                if (existing)
                    *existing = combo;
                else
                    products.push_back(combo);
                sendJson(
                    res, 200,
                    {{"success", true}, {"message", existing ? "Combo updated." : "Combo saved."}, {"product", combo}});
            });
        }));

    server.Delete(
        base + R"(/combos/(\d+))", signedInRoute(s, [s](Json* a, const httplib::Request& req, httplib::Response& res) {
            if (!managerPasscodeOk(*s, req, res))
                return;
            bookedOnce(s, *a, req, res, "combo-removal", [&] {
                Json& products = productsOf(*s, *a);
                Json* combo = productOf(*s, a, req, res);
                if (!combo)
                    return;
                if (!isCombo(*combo))
                    return sendJson(res, 422, {{"message", "This product is not a combo."}});
                // A copy, because remove_if below shifts elements while `combo` still points into
                // the array; a reference could change its value midway.
                const Json id = (*combo)["id"];
                bool sold = false;
                // A sale keeps its lines under "items" or, without that key, under "cart". Ids are
                // compared as text, so 12 and "12" match.
                for (const Json& sale : s->books.view(Shop::kindOf(*a), "sales"))
                    for (const Json& line : sale.value("items", sale.value("cart", Json::array())))
                        sold = sold || text(get(line, "product_id")) == text(id);
                // A sold combo stays in the list, so the product ids in past sales still lead to
                // it.
                if (sold) {
                    (*combo)["is_active"] = false;
                    return sendJson(res, 200,
                                    {{"success", true},
                                     {"message", "The combo was sold before, so it is only hidden from the POS."}});
                }
                products.erase(std::remove_if(products.begin(), products.end(),
                                              [&](const Json& p) { return text(get(p, "id")) == text(id); }),
                               products.end());
                sendJson(res, 200, {{"success", true}, {"message", "Combo removed."}});
            });
        }));
}
