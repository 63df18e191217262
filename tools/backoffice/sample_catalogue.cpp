// A generated retail catalogue for the demo of a large shop (--catalogue N):
// the products join the retail shop's one product list, so the manager
// console and the sale screen see the same products.
#include "shop.h"

#include <cstdio>
#include <string>

namespace {

// Appends count made-up products to the retail shop's product list by walking fixed tables of
// goods, brands and grades with the running index. Names, ids and barcodes follow from the index
// alone. Prices and stock figures come from a small generator with a fixed seed, so the same count
// gives the same products on each run. The ids start at the same number on every call, so a second
// call would append the same ids and barcodes again.
struct Kind {
    const char* item;
    const char* sku;
    const char* unitType;
    // How much one pack holds, and the divisor for the loose price; a 25 bag at 2250 comes to 90
    // per unit before the loose markup.
    double unitWeight;
    double packPrice;
    bool loose;
};

// Items, each with the pack it is sold in.
const Kind kKinds[] = {
    {"Basmati Rice", "GRAIN", "bag", 25, 2250, true},
    {"Sona Masoori Rice", "GRAIN", "bag", 25, 1450, true},
    {"Wheat Atta", "FLOUR", "bag", 10, 420, true},
    {"Besan", "FLOUR", "packet", 1, 110, false},
    {"Toor Dal", "PULSES", "packet", 1, 165, false},
    {"Moong Dal", "PULSES", "sack", 30, 3300, true},
    {"Sugar", "GRAIN", "sack", 50, 2150, true},
    {"Jaggery", "SWEET", "kg", 1, 70, true},
    {"Sunflower Oil", "OIL", "can", 5, 780, true},
    {"Mustard Oil", "OIL", "bottle", 1, 190, false},
    {"Groundnut Oil", "OIL", "drum", 15, 2600, true},
    {"Tea Powder", "BEV", "kg", 1, 520, true},
    {"Coffee", "BEV", "jar", 0.2, 310, false},
    {"Bath Soap", "PERSONAL", "box", 12, 420, true},
    {"Shampoo", "PERSONAL", "bottles", 1, 240, false},
    {"Toothpaste", "PERSONAL", "tube", 1, 95, false},
    {"Paracetamol", "PHARMA", "strip", 10, 30, true},
    {"Cough Syrup", "PHARMA", "bottle", 1, 110, false},
    {"Electrical Wire", "HARDWARE", "roll", 90, 1850, true},
    {"PVC Pipe", "HARDWARE", "piece", 1, 260, false},
    {"Notebook", "STATIONERY", "dozen", 12, 360, true},
    {"Ball Pen", "STATIONERY", "packet", 10, 100, true},
    {"Tomatoes", "VEG", "kg", 1, 40, true},
    {"Onions", "VEG", "kg", 1, 35, true},
    {"Potatoes", "VEG", "bag", 50, 1300, true},
    {"Milk", "DAIRY", "liter", 1, 62, true},
    {"Curd", "DAIRY", "packet", 1, 35, false},
    {"Ghee", "DAIRY", "jar", 1, 640, false},
    {"Chilli Powder", "MASALA", "packet", 1, 80, false},
    {"Garam Masala", "MASALA", "packet", 1, 95, false},
};
const char* kBrands[] = {"Tata",  "Aashirvaad", "Fortune", "Patanjali", "Everest",  "MDH",    "Amul",       "Saffola",
                         "Dabur", "Nirma",      "Parle",   "Britannia", "Haldiram", "Daawat", "India Gate", "Local"};
const char* kGrades[] = {"", "Premium", "Classic", "Gold", "Select", "Value", "Organic", "Extra"};

// A 13-digit EAN with its check digit.
std::string ean(long long body12)
{
    std::string s = std::to_string(body12);
    // Left-pads with zeros to 12 digits, since the loop below reads exactly 12 characters. The min
    // keeps the unsigned subtraction from wrapping when the number is longer.
    s = std::string(12 - std::min<size_t>(12, s.size()), '0') + s;
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (s[size_t(i)] - '0') * (i % 2 ? 3 : 1);
    // The outer % 10 turns a 10 into 0 when the sum already ends in 0. For 890000100000 the sum is
    // 8 + 27 + 1 = 36, so the digit is 4.
    return s + char('0' + (10 - sum % 10) % 10);
}

}  // namespace

bool addGeneratedCatalogue(Shop& shop, int count)
{
    Json* retail = nullptr;
    for (Json& a : shop.data["accounts"])
        if (a.value("shop", "") == "retail")
            retail = &a;
    // Without a retail account, or with a count of zero or less, nothing is added and the caller
    // gets false.
    if (!retail || count <= 0)
        return false;
    Json& products = shop.data["retail"]["products"];
    unsigned seed = 12345u;
    auto next = [&seed] {
        // Unsigned arithmetic wraps by definition, which this generator relies on. The result
        // drops the low 8 bits because they repeat after short cycles.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFFFF;
    };
    const int kinds = int(sizeof kKinds / sizeof kKinds[0]);
    const int brands = int(sizeof kBrands / sizeof kBrands[0]);
    const int grades = int(sizeof kGrades / sizeof kGrades[0]);
    for (int i = 0; i < count; ++i) {
        const Kind& k = kKinds[i % kinds];
        const std::string brand = kBrands[(i / kinds) % brands];
        // The goods change fastest, then the brand, then the grade. With 30 goods, 16 brands and 8
        // grades the names run out after 3840 products, and the # number then goes from 1 to 2.
        const std::string grade = kGrades[(i / (kinds * brands)) % grades];
        std::string name = brand + " " + k.item;
        if (!grade.empty())
            name += " " + grade;
        name += " #" + std::to_string(i / (kinds * brands * grades) + 1);
        // The factor runs from 0.8 to 1.199, so a 2250 pack costs between 1800 and 2697.75. This
        // draw comes before the one for stock, and swapping them would change every generated
        // figure.
        const double price = round2(k.packPrice * (0.8 + (next() % 400) / 1000.0));
        Json p = {{"id", 100000 + i},
                  {"name", name},
                  {"sku", k.sku},
                  {"barcode", ean(890000000000LL + 100000 + i)},
                  {"unit_type", k.unitType},
                  {"unit_weight", k.unitWeight},
                  {"selling_price", price},
                  {"stock_quantity", double(next() % 60)},
                  {"allow_loose_sale", k.loose ? 1 : 0},
                  {"is_active", true}};
        // Loose units cost 8% more than their share of the pack: 2250 / 25 * 1.08 = 97.2. Goods
        // with a pack of 1 get no such field, even when loose sale is allowed.
        if (k.loose && k.unitWeight > 1)
            p["price_per_sub_unit"] = round2(price / k.unitWeight * 1.08);
        products.push_back(std::move(p));
    }
    std::fprintf(stderr, "generated %d products for the retail shop\n", count);
    return true;
}
