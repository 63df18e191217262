// A month of earlier sample trade for the retail shop, so the manager
// dashboard has days, hours, staff and expenses to show. Kept apart from the
// day's sales ("history", "expense_history") so the retail home still shows
// today only. The same figures every run for the same date.
#include "shop.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

namespace {

// A small fixed-seed generator (the demo must look the same each start).
struct Rng {
    // The state. Each draw changes it, so the number and order of draws decide all later figures.
    unsigned long long s;
    unsigned next()
    {
        // Overflow is part of the method: unsigned arithmetic wraps at 2^64, the generator's
        // modulus.
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat in short cycles, so the upper 31 are returned.
        return unsigned(s >> 33);
    }
    // Gives 0 to n - 1. For n of zero or less it returns 0 without a draw.
    int below(int n) { return n > 0 ? int(next() % unsigned(n)) : 0; }
    double unit() { return (next() % 10000) / 10000.0; }
};

// Goes back daysAgo times 86400 seconds, takes the local date there and overwrites the clock.
// dayStamp(3, 18, 45) is the date three days back followed by T18:45:00.
std::string dayStamp(int daysAgo, int hour, int minute)
{
    std::time_t t = std::time(nullptr) - std::time_t(daysAgo) * 86400;
    std::tm local{};
    localtime_r(&t, &local);
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = 0;
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    return buf;
}

const char* const kStaff[] = {"Anita Shah", "Rahul More", "Pooja Kale"};
const char* const kTakers[] = {"Vikas", "Sneha", ""};
// Repeated entries are weights: Counter comes up three times in five, and upi in the next list
// three times in six. The literal bounds 3, 5 and 6 in the draws must follow the lengths of these
// lists.
const char* const kTypes[] = {"Counter", "Counter", "Counter", "Delivery", "Pickup"};
const char* const kMethods[] = {"cash", "cash", "upi", "upi", "upi", "card"};
// Busier late mornings and evenings.
const int kHours[] = {9, 10, 10, 11, 11, 11, 12, 12, 13, 14, 16, 17, 17, 18, 18, 18, 19, 19, 19, 20, 20, 21};

}  // namespace

// Builds both lists in local arrays, day by day from one generator, and puts them into the shop at
// the end, replacing any earlier ones. Without products it changes nothing. An added draw or
// another product list shifts the figures that follow.
void addSampleRetailMonth(Shop& shop)
{
    Json& retail = shop.data["retail"];
    const Json& products = retail["products"];
    const Json& customers = retail["customers"];
    if (!products.is_array() || products.empty())
        return;
    Json history = Json::array();
    Json expenses = Json::array();
    Rng rng{20261214};
    long long invoice = 3000;  // below the day's seeded numbers
    // Ends at 1, so today gets no sales here. Any 62 days in a row hold at least two firsts of a
    // month, so the rent below is booked at least twice.
    for (int daysAgo = 62; daysAgo >= 1; --daysAgo) {
        const std::string day = dayStamp(daysAgo, 0, 0).substr(0, 10);
        std::tm probe{};
        std::time_t t = std::time(nullptr) - std::time_t(daysAgo) * 86400;
        localtime_r(&t, &probe);
        const bool weekend = probe.tm_wday == 0 || probe.tm_wday == 6;
        // 10 to 19 sales on a weekday, 18 to 27 on a Saturday or Sunday.
        const int count = 10 + rng.below(10) + (weekend ? 8 : 0);
        std::vector<Json> day_sales;
        for (int k = 0; k < count; ++k) {
            Json items = Json::array();
            double total = 0;
            const int lines = 1 + rng.below(3);
            for (int l = 0; l < lines; ++l) {
                const Json& p = products[size_t(rng.below(int(products.size())))];
                // A product without a sub-unit price is not sold loose and takes no draw here.
                const bool loose = num(get(p, "price_per_sub_unit")) > 0 && rng.below(3) == 0;
                const double price = loose ? num(get(p, "price_per_sub_unit")) : num(get(p, "selling_price"));
                // Loose quantities run from 0.5 to 8, whole or halved, so 5 may become 2.5; packs
                // run from 1 to 3.
                const double qty = loose ? double(1 + rng.below(8)) / (rng.below(2) ? 1 : 2) : double(1 + rng.below(3));
                // Rounded before it is summed, so the total is built from the same subtotals the
                // items show.
                const double amount = round2(qty * price);
                total += amount;
                items.push_back({{"product_id", get(p, "id")},
                                 {"name", get(p, "name")},
                                 {"quantity", qty},
                                 {"price", price},
                                 {"unit", loose ? "kg" : text(get(p, "unit_type"))},
                                 {"subtotal", amount}});
            }
            // About one bill in eight gets 5 % off, rounded down to a whole amount: 430 gives 21
            // and a bill of 409.
            const double discount = rng.below(8) == 0 ? std::floor(total * 0.05) : 0;
            const double bill = round2(total - discount);
            const int customer =
                rng.below(5) == 0 && customers.is_array() && !customers.empty() ? rng.below(int(customers.size())) : -1;
            // Only a known customer can owe; a walk-in (-1) pays in full. Credit pays nothing now,
            // and a part payment is half the bill rounded down, 204 of 409.
            const bool credit = customer >= 0 && rng.below(3) == 0;
            const bool partly = !credit && customer >= 0 && rng.below(4) == 0;
            const double paid = credit ? 0 : partly ? round2(std::floor(bill * 0.5)) : bill;
            // A voided sale keeps its amounts, so sums over the history have to look at the
            // status.
            const bool voided = rng.below(40) == 0;
            const int hour = kHours[rng.below(int(std::size(kHours)))];
            const long long id = shop.newId();
            const double tax = round2(bill * 0.025);
            // A credit sale has a null method and skips that draw. payment_type is "cash" for all
            // other sales, also those paid by upi or card or only in part.
            day_sales.push_back(
                {{"id", id},
                 {"invoice_number", "RTL-" + std::to_string(++invoice)},
                 {"created_at", dayStamp(daysAgo, hour, rng.below(60))},
                 {"total_amount", bill},
                 {"paid_amount", paid},
                 {"discount", discount},
                 {"cgst", tax},
                 {"sgst", tax},
                 {"payment_method", credit ? Json(nullptr) : Json(kMethods[rng.below(6)])},
                 {"payment_type", credit ? "credit" : "cash"},
                 {"customer_id", customer >= 0 ? get(customers[size_t(customer)], "id") : Json(nullptr)},
                 {"order_type", kTypes[rng.below(5)]},
                 {"billed_by", kStaff[rng.below(3)]},
                 {"order_by", kTakers[rng.below(3)]},
                 {"status", voided ? "Voided" : "Completed"},
                 {"items", items}});
        }
        // The hours come at random, so each day is sorted before it joins the history. The stamps
        // have a fixed width, so text order is time order. Invoice numbers were given before the
        // sort and need not rise with the clock.
        std::sort(day_sales.begin(), day_sales.end(),
                  [](const Json& a, const Json& b) { return text(get(a, "created_at")) < text(get(b, "created_at")); });
        for (Json& s : day_sales)
            history.push_back(std::move(s));
        // Till entries: rent and wages now and then, small daily costs, cash added at opening.
        expenses.push_back({{"id", shop.newId()},
                            {"account", "Opening cash"},
                            {"note", "Float for the day"},
                            {"by", kStaff[0]},
                            {"type", "cash_in"},
                            {"payment_method", "cash"},
                            {"amount", 2000.0},
                            {"created_at", dayStamp(daysAgo, 9, 0)}});
        if (rng.below(2) == 0)
            expenses.push_back({{"id", shop.newId()},
                                {"account", "Tea & snacks"},
                                {"note", nullptr},
                                {"by", kStaff[rng.below(3)]},
                                {"type", "expense"},
                                {"payment_method", "cash"},
                                {"amount", double(80 + rng.below(120))},
                                {"created_at", dayStamp(daysAgo, 16, 10)}});
        // Days 3, 10, 17 and so on up to 59, which makes nine entries a week apart.
        if (daysAgo % 7 == 3)
            expenses.push_back({{"id", shop.newId()},
                                {"account", "Transport"},
                                {"note", "Stock pick-up"},
                                {"by", kStaff[1]},
                                {"type", "expense"},
                                {"payment_method", "upi"},
                                {"amount", double(400 + rng.below(600))},
                                {"created_at", dayStamp(daysAgo, 11, 30)}});
        if (probe.tm_mday == 1)
            expenses.push_back({{"id", shop.newId()},
                                {"account", "Rent"},
                                {"note", "Shop rent"},
                                {"by", kStaff[0]},
                                {"type", "expense"},
                                {"payment_method", "bank"},
                                {"amount", 18000.0},
                                {"created_at", dayStamp(daysAgo, 10, 0)}});
        if (rng.below(6) == 0)
            expenses.push_back({{"id", shop.newId()},
                                {"account", "Supplier"},
                                {"note", "Paid on credit"},
                                {"by", kStaff[0]},
                                {"type", "credit"},
                                {"payment_method", "cash"},
                                {"amount", double(1500 + rng.below(3000))},
                                {"created_at", dayStamp(daysAgo, 18, 45)}});
    }
    // Outside the loop and stamped half an hour ago, not a whole number of days back.
    expenses.push_back({{"id", shop.newId()},
                        {"account", "Electricity"},
                        {"note", "Monthly bill"},
                        {"by", kStaff[0]},
                        {"type", "expense"},
                        {"payment_method", "upi"},
                        {"amount", 3240.0},
                        {"created_at", isoNow(30)}});
    // Assigned only after the loop: a new member can move the others in an ordered object, and
    // products and customers are references into it.
    retail["history"] = std::move(history);
    retail["expense_history"] = std::move(expenses);
}
