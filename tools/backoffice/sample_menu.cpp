// The sample restaurant's menu for the demo: a generated menu of thousands of
// dishes on request (start option --big-menu N, or POST /admin/big-menu with
// {"count": N}), and back to the sample menu (POST /admin/sample-menu).
#include "shop.h"

#include <httplib.h>

#include <memory>
#include <string>

namespace {

// Builds a restaurant menu of any asked length from fixed tables of categories, dish words and
// styles, and offers two admin routes that swap the live product list. One route puts in a
// generated menu, the other puts back a copy of the sample menu taken when the routes were
// registered. Both hand the whole list to books.replaceAll while a Shop::Work object is alive. No
// random numbers are used, so the same count gives the same menu.
struct Category {
    const char* code;
    const char* words[6];
    double base;
};

// Codes carry the veg / non-veg mark as the order screen reads them.
const Category kCategories[] = {
    {"VEG-STARTER", {"Paneer", "Hara Bhara", "Crispy Corn", "Mushroom", "Aloo", "Gobi"}, 180},
    {"NONVEG-STARTER", {"Chicken", "Mutton", "Fish", "Prawn", "Egg", "Tandoori"}, 260},
    {"VEG-MAIN", {"Dal", "Kadai Paneer", "Mixed Veg", "Chana", "Rajma", "Malai Kofta"}, 220},
    {"NONVEG-MAIN", {"Butter Chicken", "Rogan Josh", "Fish Curry", "Keema", "Chicken Chettinad", "Egg Curry"}, 320},
    {"VEG-PIZZA", {"Farmhouse", "Margherita", "Veggie", "Paneer Makhani", "Corn Cheese", "Peppy"}, 199},
    {"NONVEG-PIZZA", {"Chicken Tikka", "Pepperoni", "BBQ Chicken", "Keema", "Chicken Sausage", "Meat Feast"}, 249},
    {"VEG-BREAD", {"Naan", "Roti", "Kulcha", "Paratha", "Lachha", "Missi"}, 45},
    {"BEV", {"Lassi", "Chai", "Cold Coffee", "Lime Soda", "Buttermilk", "Shake"}, 60},
    {"DESSERT", {"Gulab Jamun", "Rasmalai", "Kulfi", "Brownie", "Halwa", "Kheer"}, 90},
    {"SOUTH INDIAN", {"Dosa", "Idli", "Vada", "Uttapam", "Pongal", "Appam"}, 110},
};
const char* kStyles[] = {"Classic", "Special", "Spicy",  "Royal", "Home Style",
                         "Chef's",  "Smoky",   "Masala", "Tawa",  "Crispy"};

}  // namespace

// A count of zero or less gives an empty array; the 1 to 50000 limit is checked by the route, not
// here.
Json generatedMenu(int count)
{
    Json list = Json::array();
    const int nCat = int(sizeof(kCategories) / sizeof(kCategories[0]));
    const int nStyle = int(sizeof(kStyles) / sizeof(kStyles[0]));
    for (int i = 0; i < count; ++i) {
        const Category& c = kCategories[i % nCat];
        // Category changes fastest, then style, then word, which gives 10 * 10 * 6 = 600 different
        // names. From i = 600 a number is added, so Classic Paneer comes back as Classic Paneer 2.
        const std::string name = std::string(kStyles[(i / nCat) % nStyle]) + " " + c.words[(i / (nCat * nStyle)) % 6] +
            (i >= nCat * nStyle * 6 ? " " + std::to_string(i / (nCat * nStyle * 6) + 1) : "");
        const double price = c.base + 10 * (i % 7);
        Json p{{"id", 100000 + i}, {"name", name}, {"sku", c.code}, {"selling_price", price}, {"unit_type", "plate"}};
        // Four dishes in six carry extra options and the other two stay plain, so each form turns
        // up even in a short menu.
        switch (i % 6) {
        case 1:  // sizes
            // The price moves to the three sizes, so the single price is 0. For i = 1 the base of
            // 260 plus 10 gives 270, 350 and 430.
            p["selling_price"] = 0;
            p["price_small"] = price;
            p["price_medium"] = price + 80;
            p["price_large"] = price + 160;
            p["addons"] = Json::array({"Cheese", "Olives", "Onion"});
            // Onion has no entry here, so readers of the menu must cope with an add-on that has no
            // price.
            p["addon_prices"] = {{"Cheese", 40}, {"Olives", 30}};
            break;
        case 2:  // half and full
            p["allow_loose_sale"] = 1;
            // Half costs 60% of the full price: 240 gives 144.
            p["price_per_sub_unit"] = price * 0.6;
            break;
        case 3:  // add-ons
            p["addons"] = Json::array({"Onion", "Butter", "Green Chilli"});
            p["addon_prices"] = {{"Butter", 15}};
            break;
        default:
            break;
        }
        // With ten categories i % 10 is also the category index, so the dishes marked here are all
        // VEG-PIZZA. Adding a category would spread the mark over others.
        if (i % 10 == 4)  // some dishes without a picture show their monogram
            p["no_picture"] = true;
        list.push_back(p);
    }
    return list;
}

void registerMenuRoutes(httplib::Server& server, Shop& shopData)
{
    // The handlers keep this pointer, so the shop must outlive the server's use of them.
    Shop* s = &shopData;
    // Copied now, so sampleMenu must be filled before this call; later changes to it don't reach
    // the route.
    auto sample = std::make_shared<Json>(s->sampleMenu);
    server.Post("/admin/big-menu", [s](const httplib::Request& req, httplib::Response& res) {
        // Parsing with exceptions off turns a malformed body into a non-object, which then falls
        // back to 5000 like an empty body or a count that isn't an integer.
        Json body = req.body.empty() ? Json::object() : Json::parse(req.body, nullptr, false);
        const int count = body.is_object() && get(body, "count").is_number_integer() ? body["count"].get<int>() : 5000;
        if (count < 1 || count > 50000) {
            sendJson(res, 422, {{"status", false}, {"message", "count is 1 to 50000"}});
            return;
        }
        // Created only once the count has passed, and alive until the handler returns, so building
        // the menu, replacing the list and replying all happen within it.
        Shop::Work work(*s, &res);
        s->books.replaceAll("restaurant", "products", generatedMenu(count));
        sendJson(res, 200, {{"status", true}, {"count", count}});
    });
    server.Post("/admin/sample-menu", [s, sample](const httplib::Request&, httplib::Response& res) {
        Shop::Work work(*s, &res);
        s->books.replaceAll("restaurant", "products", *sample);
        sendJson(res, 200, {{"status", true}, {"count", sample->size()}});
    });
}
