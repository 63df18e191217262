/*
 * Appends a fixed set of bills, one deposit and two till entries to the lists under
 * shop.data["restaurant"]. The bills share one builder, which works the tax out of the total and
 * reads the customer from an object, or falls back to a walk-in. Times are given as minutes before
 * now and shrunk by one common scale, so the entries keep their order and stay within today.
 */
#include "sample_res_day.h"

#include "shop.h"

namespace {

Json bill(long long id, long long minutesAgo, const char* table, const char* type, const char* biller, double total,
          double paid, const char* method, const Json& customer = Json())
{
    // GST of 5 % is inside the total: the items and the two halves of the tax add up to it.
    const double tax = round2(total / 1.05 * 0.025);
    // Taken as the remainder, so rounding cannot break the sum: a total of 450 gives 10.71 for
    // each half of the tax and 428.58 for the items.
    const double items = round2(total - 2 * tax);
    Json b{{"id", id},
           {"invoice_number", "INV-" + std::to_string(id)},
           {"created_at", isoNow(minutesAgo)},
           {"order_type", type},
           {"table_name", table},
           {"customer_name", customer.is_object() ? get(customer, "name") : Json("Walk-in")},
           {"customer_mobile", customer.is_object() ? get(customer, "mobile") : Json("")},
           {"customer_id", customer.is_object() ? get(customer, "id") : Json(nullptr)},
           {"payment_method", method},
           {"total_amount", total},
           {"paid_amount", paid},
           {"discount", 0},
           {"cgst", tax},
           {"sgst", tax},
           {"igst", 0},
           {"order_by", biller},
           {"billed_by", biller},
           {"is_voided", false},
           {"items",
            Json::array(
                {{{"product_id", 101}, {"name", "Paneer Tikka"}, {"qty", 1}, {"price", items}, {"variant", "Full"}}})}};
    return b;
}

}  // namespace

void addSampleRestaurantDay(Shop& shop)
{
    Json& res = shop.data["restaurant"];
    Json& customers = res["customers"];
    // With fewer than two customers this is null: the bill then reads as a walk-in and the
    // deposit's customer fields are null.
    const Json onAccount = customers.is_array() && customers.size() > 1 ? customers[1] : Json();
    // At 10:30 the scale for 240 minutes is 0.5, so the entry of 90 minutes ago is stamped 45
    // minutes ago.
    const double scale = todayScale(240);
    auto ago = [scale](long long m) { return static_cast<long long>(double(m) * scale); };
    Json& sales = res["sales"];
    sales.push_back(bill(7003, ago(60), "T-3", "Dine-In", "Anita Shah", 450, 450, "split:cash=300|upi=150"));
    sales.push_back(bill(7004, ago(50), "T-4", "Dine-In", "Anita Shah", 500, 200, "CASH", onAccount));
    Json voided = bill(7005, ago(40), "Delivery #8", "Delivery", "Ravi Kumar", 260, 260, "UPI");
    voided["is_voided"] = true;
    sales.push_back(voided);
    sales.push_back(bill(7006, ago(30), "Zomato #4411", "Zomato", "Anita Shah", 380, 380, "APP_PAYMENT"));
    sales.push_back(bill(7007, ago(20), "Pickup #2", "Pickup", "Ravi Kumar", 220, 220, "card"));

    Json& deposits = res["deposits"];
    if (!deposits.is_array())
        deposits = Json::array();
    // Of the 500 on INV-7004, 200 was paid with the bill and 150 comes in here, which leaves 150
    // owing.
    deposits.push_back({{"ref_invoice", "INV-7004"},
                        {"amount", 150},
                        {"method", "UPI"},
                        {"received_by", "Anita Shah"},
                        {"customer_id", get(onAccount, "id")},
                        {"customer_name", get(onAccount, "name")},
                        {"customer_mobile", get(onAccount, "mobile")},
                        {"created_at", isoNow(ago(10))}});

    Json& expenses = res["expenses"];
    expenses.push_back({{"id", 303},
                        {"amount", 120},
                        {"note", "Milk"},
                        {"payment_method", "CASH"},
                        {"reference_no", ""},
                        {"created_by_name", "Anita Shah"},
                        {"created_at", isoNow(ago(35))},
                        {"transaction_type", "expense"}});
    // The amount is positive, as for an expense; transaction_type tells that this money goes into
    // the till.
    expenses.push_back({{"id", 304},
                        {"amount", 500},
                        {"note", "Change for the till"},
                        {"payment_method", "CASH"},
                        {"reference_no", ""},
                        {"created_by_name", "Anita Shah"},
                        {"created_at", isoNow(ago(90))},
                        {"transaction_type", "cash_in"}});
}
