// Generated customers (--customers N) and a generated day of bills for both
// shops (--history-bills N): a busy shop's day, for the demo and the benchmarks.
#include "shop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Fills both shops with customers and then with bills spread over the day, drawing from seeded
// generators so that a run's choices repeat for the same starting data. Bills pick their lines
// from the products already in the shop data, and retail bills on account pick from its customers,
// so both lists must be filled before the bills are made. A shop without products gets no bills.
// Credit bills also raise the customer's ledger balance, which keeps the ledger in step with the
// sales. Each sales list is sorted by time at the end.
struct Rng {
    unsigned long long state;
    // Returns 0 to n - 1, or 0 when n is not positive; the state moves on in either case.
    int below(int n)
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift keeps the top 31 bits, which are better mixed than the low ones and always fit
        // in an int.
        return n > 0 ? int((state >> 33) % unsigned(n)) : 0;
    }
};

const char* const kFirst[] = {"Asha", "Ravi", "Sunita", "Imran", "Deepa", "Vijay", "Lakshmi", "Arun", "Nisha", "Manoj"};
const char* const kLast[] = {"Patil", "Kulkarni", "Shaikh", "Nair", "Reddy", "Joshi", "Iyer", "Gupta", "Das", "Rao"};
const char* const kVillages[] = {"Hadapsar", "Kothrud", "Wagholi", "Baner", "Aundh", "Katraj"};
// Repeated entries act as weights: a uniform pick of five gives cash and upi two chances each and
// card one.
const char* const kMethods[] = {"cash", "cash", "upi", "upi", "card"};

// A bill's time today: `k` of `n`, spread over the trading so far.
std::string timeOf(int k, int n)
{
    const long long span = 12 * 60;
    const double scale = todayScale(span);
    // Bill 0 is the oldest and later ones come closer to now. With n = 100, k = 25 and a scale of
    // 1 this is 720 * 75 / 100 = 540 minutes ago; a scale of 0.5 halves it to 270. The max guards
    // the division against n = 0.
    const long long minutesAgo = std::llround(double(span) * double(n - k) / double(std::max(1, n)) * scale);
    return isoNow(minutesAgo);
}

}  // namespace

void addGeneratedCustomers(Shop& shop, int count)
{
    for (const char* kind : {"retail", "restaurant"}) {
        Json& customers = shop.data[kind]["customers"];
        const bool retail = std::string(kind) == "retail";
        // Separate seeds give the two shops different villages, while ids, names and mobile
        // numbers are the same in both.
        Rng rng{retail ? 7ULL : 11ULL};
        for (int i = 0; i < count; ++i) {
            // First names change fastest, then last names, and the number rises after each 100
            // customers, so no name repeats within a shop. For i = 123 this gives Imran Shaikh 2.
            const std::string name =
                std::string(kFirst[i % 10]) + " " + kLast[(i / 10) % 10] + " " + std::to_string(i / 100 + 1);
            Json c{{"id", 200000 + i},
                   {"name", name},
                   {"mobile", std::to_string(7000000000LL + i)},
                   {"village", kVillages[rng.below(6)]},
                   {"ledger_balance", 0}};
            if (retail)
                c["has_credit_limit"] = 0, c["credit_limit"] = 0;
            customers.push_back(std::move(c));
        }
    }
    std::fprintf(stderr, "generated %d customers for each shop\n", count);
}

void addHistoryBills(Shop& shop, int count)
{
    // One generator serves both blocks, so an extra draw in the retail part also shifts every
    // restaurant bill.
    Rng rng{20261215};
    // Retail: pack and loose lines, a few discounts, some bills on account.
    {
        Json& retail = shop.data["retail"];
        const Json& products = retail["products"];
        Json& customers = retail["customers"];
        Json& sales = retail["sales"];
        if (products.is_array() && !products.empty()) {
            for (int k = 0; k < count; ++k) {
                Json items = Json::array();
                double total = 0;
                const int lines = 1 + rng.below(4);
                for (int l = 0; l < lines; ++l) {
                    const Json& p = products[size_t(rng.below(int(products.size())))];
                    // Pack sizes under 1, such as a 0.2 jar, count as 1, so the division for a
                    // loose price can't raise it above the pack price or divide by zero.
                    const double weight = std::max(1.0, num(get(p, "unit_weight"), 1));
                    // The draw stands last, so it is made only for goods that can be sold loose;
                    // about one in three of those lines is loose. Reordering the tests would
                    // change all later draws.
                    const bool loose = get(p, "allow_loose_sale") == Json(1) && weight > 1 && rng.below(3) == 0;
                    const double pack = num(get(p, "selling_price"));
                    // A loose line is priced per unit: a 2250 pack of 25 gives 90, and a quantity
                    // of 3 adds 270 to the total.
                    const double price = loose ? round2(pack / weight) : pack;
                    const double qty = loose ? double(1 + rng.below(4)) : double(1 + rng.below(3));
                    total += qty * price;
                    items.push_back({{"product_id", get(p, "id")},
                                     {"name", get(p, "name")},
                                     {"quantity", qty},
                                     {"price", price},
                                     {"discount", 0},
                                     {"unit_mode", loose ? "loose" : "unit"},
                                     {"unit_type", get(p, "unit_type")},
                                     {"unit_weight", weight}});
                }
                // About one bill in ten gets 5% off, cut down to a whole amount: a total of 1990
                // gives 99, leaving 1891 to pay.
                const double discount = rng.below(10) == 0 ? std::floor(total * 0.05) : 0;
                const double bill = round2(std::max(0.0, total - discount));
                const bool onAccount = customers.is_array() && !customers.empty() && rng.below(5) == 0;
                // Points into the customer list itself so that the balance change below is kept.
                // It stays valid because this loop adds no customers.
                Json* customer = onAccount ? &customers[size_t(rng.below(int(customers.size())))] : nullptr;
                // About one in three account bills is left wholly unpaid and the rest are paid in
                // full; there are no part payments.
                const bool credit = customer && rng.below(3) == 0;
                const double paid = credit ? 0 : bill;
                // Only the unpaid part reaches the ledger: a credit bill of 500 adds 500, a paid
                // one adds 0.
                if (customer)
                    (*customer)["ledger_balance"] = round2(num(get(*customer, "ledger_balance")) + bill - paid);
                // Taken once and used for both the id and the invoice number, so the two always
                // match.
                const long long id = shop.newId();
                sales.push_back({{"id", id},
                                 {"invoice_number", "RTL-" + std::to_string(id)},
                                 {"created_at", timeOf(k, count)},
                                 {"total_amount", bill},
                                 {"paid_amount", paid},
                                 {"discount", discount},
                                 {"payment_method", credit ? Json(nullptr) : Json(kMethods[rng.below(5)])},
                                 {"customer_id", customer ? get(*customer, "id") : Json(nullptr)},
                                 {"items", items}});
            }
            // The new bills were appended after any sales already in the list, so the whole list
            // is sorted again. Times are compared as text, and the stable sort keeps bills with
            // equal times in their existing order.
            std::stable_sort(sales.begin(), sales.end(), [](const Json& a, const Json& b) {
                return text(get(a, "created_at")) < text(get(b, "created_at"));
            });
        }
    }
    // Restaurant: dine-in bills paid in full.
    {
        Json& res = shop.data["restaurant"];
        const Json& products = res["products"];
        const Json& tables = res["tables"];
        Json& sales = res["sales"];
        if (products.is_array() && !products.empty()) {
            for (int k = 0; k < count; ++k) {
                Json items = Json::array();
                double total = 0;
                const int lines = 1 + rng.below(5);
                for (int l = 0; l < lines; ++l) {
                    const Json& p = products[size_t(rng.below(int(products.size())))];
                    const double price = num(get(p, "selling_price"));
                    const int qty = 1 + rng.below(2);
                    total += qty * price;
                    items.push_back({{"product_id", get(p, "id")},
                                     {"name", get(p, "name")},
                                     {"qty", qty},
                                     {"price", price},
                                     {"variant", "base"}});
                }
                // Tax is 2.5% for each of cgst and sgst, rounded on its own before being added
                // twice. A total of 312 gives 7.8 each, and 327.6 is rounded to a bill of 328.
                const double tax = round2(total * 0.025);
                const double bill = std::round(total + 2 * tax);
                // Without a table list the bills all go to T-1, and no draw is made for the table.
                const std::string table = tables.is_array() && !tables.empty()
                    ? text(get(tables[size_t(rng.below(int(tables.size())))], "name"))
                    : "T-1";
                const long long id = shop.newId();
                sales.push_back({{"id", id},
                                 {"invoice_number", "INV-" + std::to_string(id)},
                                 {"created_at", timeOf(k, count)},
                                 {"order_type", "Dine-In"},
                                 {"table_name", table},
                                 {"customer_name", nullptr},
                                 {"customer_mobile", nullptr},
                                 {"customer_id", nullptr},
                                 {"payment_method", kMethods[rng.below(5)]},
                                 {"total_amount", bill},
                                 {"paid_amount", bill},
                                 {"discount", 0},
                                 {"cgst", tax},
                                 {"sgst", tax},
                                 {"igst", 0},
                                 {"items", items},
                                 {"order_by", "Ravi Kumar"},
                                 {"billed_by", "Ravi Kumar"},
                                 {"is_voided", false}});
            }
            std::stable_sort(sales.begin(), sales.end(), [](const Json& a, const Json& b) {
                return text(get(a, "created_at")) < text(get(b, "created_at"));
            });
        }
    }
    std::fprintf(stderr, "generated a day of %d bills for each shop\n", count);
}
