// A day of sample trade for the retail shop, so its home opens on real-looking
// figures: sales spread over the past hours with cash, UPI, card and credit,
// walk-ins and account customers, pack and loose lines, a few discounts.
#include "shop.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace {

struct Line {
    int product;  // index into the shop's products
    double quantity;
    bool loose;
};

struct SampleSale {
    long long minutesAgo;
    const char* method;  // nullptr: on credit
    int customer;        // index into the shop's customers, -1: walk-in
    double paidShare;    // part of the bill paid now
    double discount;
    std::vector<Line> lines;
};

const std::vector<SampleSale>& samples()
{
    static const std::vector<SampleSale> s{
        {545, "cash", -1, 1, 0, {{1, 2, false}, {5, 1, false}}},
        {520, "upi", -1, 1, 0, {{2, 3, true}}},
        {498, "cash", 0, 1, 10, {{0, 1, false}, {3, 4, true}}},
        {470, "card", -1, 1, 0, {{6, 15, true}}},
        {455, nullptr, 2, 0, 0, {{3, 1, false}, {1, 5, false}}},
        {430, "cash", -1, 1, 0, {{4, 6, true}, {7, 10, true}}},
        {402, "upi", 1, 1, 0, {{0, 7.5, true}}},
        {380, "cash", -1, 1, 0, {{5, 2, false}}},
        {355, "upi", -1, 1, 20, {{2, 1, false}, {1, 2, false}}},
        {330, "cash", 0, 0.5, 0, {{4, 1, false}, {6, 30, true}}},
        {300, "card", -1, 1, 0, {{7, 1, false}, {7, 6, true}}},
        {276, "cash", -1, 1, 0, {{3, 12.5, true}}},
        {250, nullptr, 1, 0, 0, {{1, 10, false}}},
        {228, "upi", -1, 1, 0, {{5, 1, false}, {2, 2, true}}},
        {205, "cash", 2, 1, 50, {{0, 2, false}}},
        {180, "upi", -1, 1, 0, {{6, 12, true}, {4, 3, true}}},
        {150, "cash", -1, 1, 0, {{1, 3, false}, {5, 1, false}}},
        {128, "card", 1, 1, 0, {{2, 1, false}}},
        {70, "cash", -1, 1, 0, {{3, 5, true}, {0, 2.5, true}}},
        {55, "upi", 0, 0.6, 0, {{7, 2, false}}},
        {22, "cash", -1, 1, 0, {{1, 1, false}, {4, 2, true}}},
        {9, "upi", -1, 1, 0, {{5, 3, false}}},
    };
    return s;
}

// The price of one line: a pack at its selling price, a loose unit at its
// sub-unit price (or its share of a pack).
double priceOf(const Json& product, bool loose)
{
    const double pack = num(get(product, "selling_price"));
    if (!loose)
        return pack;
    const double sub = num(get(product, "price_per_sub_unit"));
    return sub > 0 ? sub : round2(pack / std::max(1.0, num(get(product, "unit_weight"), 1)));
}

}  // namespace

void addSampleRetailDay(Shop& shop)
{
    Json& retail = shop.data["retail"];
    const Json& products = retail["products"];
    const Json& customers = retail["customers"];
    if (!products.is_array() || products.empty())
        return;
    Json& sales = retail["sales"];
    if (!sales.is_array())
        sales = Json::array();

    long long span = 0;
    for (const SampleSale& s : samples())
        span = std::max(span, s.minutesAgo);
    const double scale = todayScale(span);  // never into yesterday

    for (const SampleSale& s : samples()) {
        Json items = Json::array();
        double total = 0;
        for (const Line& l : s.lines) {
            const Json& p = products[size_t(l.product) % products.size()];
            const double price = priceOf(p, l.loose);
            total += l.quantity * price;
            items.push_back({{"product_id", get(p, "id")},
                             {"name", get(p, "name")},
                             {"quantity", l.quantity},
                             {"price", price},
                             {"unit_mode", l.loose ? "loose" : "unit"},
                             {"unit_type", get(p, "unit_type")},
                             {"unit_weight", num(get(p, "unit_weight"), 1)}});
        }
        const double bill = round2(total - s.discount);
        const long long id = shop.newId();
        const bool hasCustomer = s.customer >= 0 && customers.is_array() && size_t(s.customer) < customers.size();
        sales.push_back({{"id", id},
                         {"invoice_number", "RTL-" + std::to_string(id)},
                         {"created_at", isoNow(std::llround(double(s.minutesAgo) * scale))},
                         {"total_amount", bill},  // after the discount
                         {"paid_amount", round2(bill * s.paidShare)},
                         {"discount", s.discount},
                         {"payment_method", s.method ? Json(s.method) : Json(nullptr)},
                         {"customer_id", hasCustomer ? get(customers[size_t(s.customer)], "id") : Json(nullptr)},
                         {"items", items}});
    }
    // Oldest first, as sales are recorded.
    std::stable_sort(sales.begin(), sales.end(), [](const Json& a, const Json& b) {
        return text(get(a, "created_at")) < text(get(b, "created_at"));
    });
}
