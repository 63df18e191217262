// The manager dashboard's figures, computed from the retail shop's sales (the
// month of history and today's sales, so today matches the retail home):
// GET /retail-manager/overview (periods, custom ranges, search, pages) and
// GET /retail-manager/overview/sale/<id>.
#include "shop.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <map>
#include <vector>

namespace {

// Builds the manager's figures and the detail of a single bill from a copy of shop data taken for
// each request. The overview route turns the range parameter into a Period of day numbers;
// overview then walks the bills once for totals, trend and comparison, and afterwards handles
// customers, till entries and one page of bills. Dates are compared as whole day numbers, so a
// period is a plain integer interval with both ends included. Helpers pass pointers into the copy,
// so its arrays must stay unchanged until the reply is built.
constexpr int kPerPage = 20;
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A calendar day as days since 1970-01-01 (civil calendar, no time zone).
long long dayNumber(int y, int m, int d)
{
    // The year is taken to start in March, so a leap day falls at its end and the month formula
    // needs no leap case. January 1970 is thus counted with 1969.
    y -= m <= 2;
    // Taking 399 off a negative year makes the division round down instead of towards zero.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + unsigned(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 era is 4, yoe 369, doy 306 and doe 135080, so the result is 584388 + 135080 -
    // 719468 = 0. Earlier days are negative.
    return era * 146097 + (long long)doe - 719468;
}
// The inverse of dayNumber: splits the day into a 400-year era of 146097 days, then a year, a
// month counted from March and a day. Day 0 gives doe 135080, yoe 369, doy 306 and mp 10, which is
// 1 January 1970.
void civil(long long z, int& y, int& m, int& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // The extra terms take out the leap days before the division by 365; without them, days late
    // in an era would land in a later year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the next calendar year, which undoes the March start.
    y = int(yoe) + int(era * 400) + (m <= 2);
}
// "YYYY-MM-DD..." to a day number; -1 when it is not a date.
long long parseDay(const std::string& s)
{
    int y, m, d;
    // The size test comes first so that positions 4 and 7 exist. A time after the date is ignored.
    if (s.size() < 10 || s[4] != '-' || s[7] != '-' || std::sscanf(s.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3)
        return -1;
    if (m < 1 || m > 12 || d < 1 || d > 31)
        return -1;
    return dayNumber(y, m, d);
}
// Uses the server's local time, so the day changes at local midnight. localtime_r fills a tm of
// this call's own, so concurrent requests do not share a buffer.
long long today()
{
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return dayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}
// Day 0 gives "1 Jan", or "1 Jan 1970" with the year.
std::string dayLabel(long long z, bool withYear = false)
{
    int y, m, d;
    civil(z, y, m, d);
    std::string out = std::to_string(d) + " " + kMonths[m - 1];
    return withYear ? out + " " + std::to_string(y) : out;
}

struct Period {
    std::string preset, label;
    long long from = 0, to = 0;  // day numbers, inclusive
    // Both ends are included, hence the 1: from == to is one day, and now - 6 to now is seven.
    long long days() const { return to - from + 1; }
};

// The period of a request, or an error message.
std::optional<Period> periodOf(const httplib::Request& req, std::string& error)
{
    // A missing parameter means today; an empty one is kept and ends as an unknown period.
    const std::string range = req.has_param("range") ? req.get_param_value("range") : "today";
    const long long now = today();
    int y, m, d;
    civil(now, y, m, d);
    Period p{range, "", now, now};
    if (range == "today")
        p.label = "Today";
    else if (range == "yesterday")
        p = {range, "Yesterday", now - 1, now - 1};
    else if (range == "7d")
        p = {range, "Last 7 days", now - 6, now};
    else if (range == "30d")
        p = {range, "Last 30 days", now - 29, now};
    else if (range == "month")
        p = {range, "This month", dayNumber(y, m, 1), now};
    else if (range == "last_month") {
        // In January the month before is December of the previous year. On 10 January 2024 the
        // period is 1 to 31 December 2023, its end being the day before 1 January.
        const int ly = m == 1 ? y - 1 : y, lm = m == 1 ? 12 : m - 1;
        p = {range, "Last month", dayNumber(ly, lm, 1), dayNumber(y, m, 1) - 1};
    } else if (range == "custom") {
        const long long from = parseDay(req.has_param("from") ? req.get_param_value("from") : "");
        const long long to = parseDay(req.has_param("to") ? req.get_param_value("to") : "");
        // A missing or malformed date is -1 and is refused, as is an end before the start. The
        // limit allows at most 3661 days, which bounds the day-by-day trend loop in overview.
        if (from < 0 || to < 0 || to < from || to - from > 3660) {
            error = "Choose a valid date range.";
            return std::nullopt;
        }
        // Only the end carries its year in the label, even when the start lies in another one.
        p = {range, dayLabel(from) + " – " + dayLabel(to, true), from, to};
    } else {
        error = "Unknown period.";
        return std::nullopt;
    }
    return p;
}

// Collects pointers to the history bills first and then to the sales, in stored order, which
// overview relies on when it lists bills backwards. Indexing with shop[key] adds a null for a
// missing key, so shop cannot be const. The pointers hold only while both arrays stay unchanged.
std::vector<const Json*> allSales(Json& shop)
{
    std::vector<const Json*> out;
    for (const char* key : {"history", "sales"})
        if (shop[key].is_array())
            for (const Json& s : shop[key])
                out.push_back(&s);
    return out;
}
// "YYYY-MM-DD HH:MM" of a stored time.
std::string stamp(const Json& v)
{
    // "2024-05-01T09:30:00" becomes "2024-05-01 09:30"; a bare date passes unchanged.
    std::string t = text(v).substr(0, 16);
    if (t.size() > 10 && t[10] == 'T')
        t[10] = ' ';
    return t;
}
// Either mark is enough to make a bill voided.
bool isVoided(const Json& s) { return text(get(s, "status")) == "Voided" || get(s, "is_voided") == Json(true); }
// A bill without a readable time gets -1, which lies before any period periodOf accepts, so it is
// left out of the period's figures.
long long dayOf(const Json& s) { return parseDay(text(get(s, "created_at"))); }
std::string customerName(Json& shop, const Json& s)
{
    // A missing customer_id and one that matches no customer both end as "Walk-in".
    if (Json* c = findById(shop["customers"], get(s, "customer_id")); c && !get(s, "customer_id").is_null())
        return text(get(*c, "name"));
    return "Walk-in";
}
std::string orderType(const Json& s)
{
    const std::string t = text(get(s, "order_type"));
    return t.empty() ? "Counter" : t;
}
std::string billedBy(const Json& s)
{
    // A bill without billed_by is shown under a fixed name, so the staff totals have no empty key.
    const std::string b = text(get(s, "billed_by"));
    return b.empty() ? "Anita Shah" : b;
}
// Money collected per method; a split payment counts each of its parts.
void addPaid(Json& methods, const Json& sale)
{
    const double paid = num(get(sale, "paid_amount"));
    std::string m = lowerText(text(get(sale, "payment_method")));
    // Bills with nothing paid or no method add nothing to the collected money.
    if (paid <= 0 || m.empty())
        return;
    // A split carries its amounts in the method text, and these are used instead of paid_amount:
    // "split:upi=50|online=30" adds 50 to UPI and 30 to Online.
    if (m.rfind("split:", 0) == 0) {
        std::string rest = m.substr(6);
        size_t start = 0;
        while (start <= rest.size()) {
            const size_t bar = rest.find('|', start);
            const std::string part = rest.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            const size_t eq = part.find('=');
            // Parts without an equals sign are skipped. atof reads the rest of the part and gives
            // 0 when it is not a number.
            if (eq != std::string::npos) {
                const std::string name = part.substr(0, eq);
                const std::string key = name == "upi" ? "UPI" : name == "online" ? "Online" : name;
                methods[key] = round2(num(methods.value(key, Json(0))) + std::atof(part.c_str() + eq + 1));
            }
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
        return;
    }
    // The method was lower-cased above, so "CARD" and "card" both add to "Card", while "upi" is
    // written "UPI".
    const std::string key = m == "upi" ? "UPI" : std::string(1, char(std::toupper((unsigned char)m[0]))) + m.substr(1);
    methods[key] = round2(num(methods.value(key, Json(0))) + paid);
}

// Adds up entries of type "expense" only, with both end days included; cash_in and credit entries
// do not count.
double expensesIn(Json& shop, long long from, long long to)
{
    double sum = 0;
    for (const Json& e : shop.value("expense_history", Json::array()))
        if (text(get(e, "type")) == "expense" && dayOf(e) >= from && dayOf(e) <= to)
            sum += num(get(e, "amount"));
    return round2(sum);
}

// Whether a bill matches the search: its invoice, customer, staff, type or
// method contains every word of the query, in any letter case.
bool matches(Json& shop, const Json& s, const std::string& q)
{
    // The fields are joined into one lower-case text, so the words may match in different fields
    // and in any order: "upi 104" finds a UPI bill whose invoice contains 104.
    std::string hay = lowerText(text(get(s, "invoice_number")) + " " + customerName(shop, s) + " " + billedBy(s) + " " +
                                text(get(s, "order_by")) + " " + orderType(s) + " " + text(get(s, "table_name")) + " " +
                                text(get(s, "payment_method")) + " " +
                                std::to_string(get(s, "id").is_number() ? get(s, "id").get<long long>() : 0));
    const std::string needle = lowerText(q);
    size_t start = 0;
    while (start < needle.size()) {
        const size_t space = needle.find(' ', start);
        const std::string word = needle.substr(start, space == std::string::npos ? std::string::npos : space - start);
        // Empty words from doubled spaces are passed over, and a query of spaces alone matches
        // each bill.
        if (!word.empty() && hay.find(word) == std::string::npos)
            return false;
        if (space == std::string::npos)
            break;
        start = space + 1;
    }
    return true;
}

// Makes one row of the bill list. A stored payment_type is used as it is; without one, a bill with
// no method counts as credit and one with a method as cash. The due amount stops at 0 when more
// was paid than billed.
Json billRow(Json& shop, const Json& s)
{
    const double total = num(get(s, "total_amount")), paid = num(get(s, "paid_amount"));
    return {{"invoice", get(s, "invoice_number")},
            {"id", get(s, "id")},
            {"is_suspicious", get(s, "is_suspicious") == Json(true)},
            {"date", stamp(get(s, "created_at"))},
            {"customer", customerName(shop, s)},
            {"type", orderType(s)},
            {"billed_by", billedBy(s)},
            {"payment_method", get(s, "payment_method")},
            {"payment_type",
             !get(s, "payment_type").is_null()        ? get(s, "payment_type")
                 : get(s, "payment_method").is_null() ? Json("credit")
                                                      : Json("cash")},
            {"total", round2(total)},
            {"status", isVoided(s) ? "Voided" : "Completed"},
            {"due", round2(std::max(0.0, total - paid))}};
}

// Expects a period whose from is not after its to, as periodOf returns it. The kpi sums are kept
// unrounded through the loop and rounded only in the reply, so small errors do not pile up.
Json overview(Json& shop, const Period& p, const httplib::Request& req)
{
    // The comparison period has the same length and ends the day before: for days 100 to 106 it is
    // 93 to 99.
    const long long prevFrom = p.from - p.days(), prevTo = p.from - 1;
    double sales = 0, tax = 0, discount = 0, paid = 0, due = 0, prevSales = 0, prevPaid = 0, voidAmount = 0;
    long long orders = 0, prevOrders = 0, voidCount = 0;
    Json methods = Json::object();
    std::map<std::string, std::pair<double, double>> products;  // amount, qty
    std::vector<std::string> productOrder;
    std::vector<double> hourAmount(24, 0.0);
    Json types = Json::object(), billers = Json::object(), takers = Json::object();
    // The trend: the last 7 days for a short period, months for a long one.
    const bool monthly = p.days() > 62;
    // For "yesterday" the trend covers the seven days ending yesterday, so it can begin before
    // p.from.
    const long long trendFrom = p.days() < 7 ? p.to - 6 : p.from;
    std::vector<std::string> trendLabels;
    std::vector<double> trendAmount;
    std::vector<long long> trendOrders;
    std::map<long long, size_t> trendSlot;
    // Slots are made beforehand so that days or months without sales show as 0. A monthly key
    // looks like 202405, so the days of one month share a slot.
    for (long long z = trendFrom; z <= p.to; ++z) {
        int y, m, d;
        civil(z, y, m, d);
        const long long key = monthly ? y * 100LL + m : z;
        if (!trendSlot.count(key)) {
            trendSlot[key] = trendLabels.size();
            trendLabels.push_back(monthly ? std::string(kMonths[m - 1]) + " " + std::to_string(y) : dayLabel(z));
            trendAmount.push_back(0);
            trendOrders.push_back(0);
        }
    }
    Json unpaid = Json::array();
    std::vector<const Json*> inPeriod;
    for (const Json* sp : allSales(shop)) {
        const Json& s = *sp;
        const long long day = dayOf(s);
        const double total = num(get(s, "total_amount")), got = num(get(s, "paid_amount"));
        // The trend and the previous period are handled before the filter on p.from and p.to,
        // because both can reach back before it.
        if (day >= trendFrom && day <= p.to && !isVoided(s)) {
            int y, m, d;
            civil(day, y, m, d);
            // The slot already exists, since the loop above walked this same range of days with
            // the same keys.
            const size_t slot = trendSlot[monthly ? y * 100LL + m : day];
            trendAmount[slot] += total;
            trendOrders[slot] += 1;
        }
        if (day >= prevFrom && day <= prevTo && !isVoided(s)) {
            prevSales += total;
            prevPaid += got;
            ++prevOrders;
        }
        if (day < p.from || day > p.to)
            continue;
        // Voided bills are kept here so that the bill list shows them; they leave the loop below
        // before reaching the sales sums.
        inPeriod.push_back(sp);
        if (isVoided(s)) {
            ++voidCount;
            voidAmount += total;
            continue;
        }
        sales += total;
        paid += got;
        // Taken bill by bill, so an overpaid bill does not hide another's debt: 100 paid with 120
        // and 100 paid with 60 leave 40 due, not 20.
        due += std::max(0.0, total - got);
        tax += num(get(s, "cgst")) + num(get(s, "sgst")) + num(get(s, "igst"));
        discount += num(get(s, "discount"));
        ++orders;
        addPaid(methods, s);
        const std::string created = text(get(s, "created_at"));
        // The hour is at position 11 of "YYYY-MM-DD HH:MM", so the length is tested first. The
        // clamp keeps odd text from indexing outside the 24 slots.
        if (created.size() >= 13)
            hourAmount[size_t(std::clamp(std::atoi(created.c_str() + 11), 0, 23))] += total;
        for (const Json& line : s.value("items", Json::array())) {
            const std::string name = text(get(line, "name"));
            // Takes quantity, else qty, else 1.
            const double qty = num(get(line, "quantity"), num(get(line, "qty"), 1));
            // Tested before products[name] creates the entry. productOrder keeps the order of
            // first appearance, which the stable sort below uses for equal amounts.
            if (!products.count(name))
                productOrder.push_back(name);
            products[name].first += qty * num(get(line, "price"));
            products[name].second += qty;
        }
        // Adds one bill to the row kept under key. countKey names the counter, and a negative
        // collected leaves that column out, as for order types and order takers.
        auto bump = [](Json& o, const std::string& key, double amount, const char* countKey, double collected) {
            Json& row = o[key];
            if (!row.is_object())
                row = Json::object();
            row["amount"] = round2(num(row.value("amount", Json(0))) + amount);
            row[countKey] = (long long)num(row.value(countKey, Json(0))) + 1;
            if (collected >= 0)
                row["collected"] = round2(num(row.value("collected", Json(0))) + collected);
        };
        bump(types, orderType(s), total, "orders", -1);
        bump(billers, billedBy(s), total, "bills", got);
        // Bills without order_by are left out instead of being grouped under an empty name.
        if (!text(get(s, "order_by")).empty())
            bump(takers, text(get(s, "order_by")), total, "orders", -1);
        // The margin of 0.005 keeps floating-point remainders from showing as debt. The list stops
        // at the first ten bills in stored order, while the due total above covers all of the
        // period.
        if (total - got > 0.005 && unpaid.size() < 10) {
            unpaid.push_back({{"id", get(s, "id")},
                              {"customer", customerName(shop, s)},
                              {"invoice", get(s, "invoice_number")},
                              {"due", round2(total - got)},
                              {"total", round2(total)},
                              {"date", created.substr(0, 10)}});
        }
    }
    // Products by value, best first.
    std::stable_sort(productOrder.begin(), productOrder.end(),
                     [&](const std::string& a, const std::string& b) { return products[a].first > products[b].first; });
    // productTotal covers all products and topTotal at most the first eight, so the share tells
    // how much of the value the chart shows: 750 of 1000 gives 75.0.
    double productTotal = 0, topTotal = 0;
    for (const auto& [name, v] : products)
        productTotal += v.first;
    Json pieLabels = Json::array(), pieAmount = Json::array(), top = Json::array();
    for (size_t i = 0; i < productOrder.size() && i < 8; ++i) {
        const auto& v = products[productOrder[i]];
        topTotal += v.first;
        pieLabels.push_back(productOrder[i]);
        pieAmount.push_back(round2(v.first));
        top.push_back({{"name", productOrder[i]}, {"amount", round2(v.first)}, {"qty", round2(v.second)}});
    }
    Json hoursLabels = Json::array(), hoursAmount = Json::array();
    for (int h = 0; h < 24; ++h) {
        // Hour 0 gives "12 AM", 12 gives "12 PM" and 13 gives "1 PM".
        hoursLabels.push_back(std::to_string(h == 0 || h == 12 ? 12 : h % 12) + (h < 12 ? " AM" : " PM"));
        hoursAmount.push_back(round2(hourAmount[size_t(h)]));
    }
    // Turns an object keyed by name into a list sorted by amount, highest first, with the key
    // stored under nameKey. Amounts stay numbers, while the counts are sent as text.
    auto rows = [](const Json& o, const char* nameKey) {
        Json out = Json::array();
        for (const auto& [key, row] : o.items()) {
            Json r = {{nameKey, key}};
            for (const auto& [k, v] : row.items())
                r[k] = k == "amount" || k == "collected" ? v : Json(text(v));
            out.push_back(r);
        }
        std::stable_sort(out.begin(), out.end(),
                         [](const Json& a, const Json& b) { return num(a["amount"]) > num(b["amount"]); });
        return out;
    };
    // Customers' dues, whatever the period.
    double dueTotal = 0;
    Json dues = Json::array();
    for (const Json& c : shop.value("customers", Json::array())) {
        const double balance = num(get(c, "ledger_balance"));
        // Zero and negative balances are skipped, so a customer in credit does not lower the total
        // owed by others.
        if (balance <= 0)
            continue;
        dueTotal += balance;
        dues.push_back({{"name", get(c, "name")},
                        {"mobile", get(c, "mobile")},
                        {"balance", round2(balance)},
                        {"credit_limit", get(c, "credit_limit")}});
    }
    // Till entries.
    Json byType = {{"expense", {{"amount", 0.0}, {"count", 0}}},
                   {"cash_in", {{"amount", 0.0}, {"count", 0}}},
                   {"credit", {{"amount", 0.0}, {"count", 0}}}};
    Json byMethod = Json::object();
    std::map<std::string, double> byAccount;
    std::vector<std::string> accountOrder;
    std::vector<const Json*> recent;
    // Named: `recent` keeps pointers into it past the loop.
    const Json expenseHistory = shop.value("expense_history", Json::array());
    for (const Json& e : expenseHistory) {
        const long long day = dayOf(e);
        if (day < p.from || day > p.to)
            continue;
        const std::string type = text(get(e, "type"));
        const double amount = num(get(e, "amount"));
        if (byType.contains(type)) {
            byType[type]["amount"] = round2(num(byType[type]["amount"]) + amount);
            byType[type]["count"] = byType[type]["count"].get<long long>() + 1;
        }
        // Added before the type test, so the recent list takes entries of any type, while the sums
        // by method and account below take expenses only.
        recent.push_back(&e);
        if (type != "expense")
            continue;
        const std::string m = text(get(e, "payment_method"));
        byMethod[m] = round2(num(byMethod.value(m, Json(0))) + amount);
        const std::string account = text(get(e, "account"));
        // Remembers the order in which accounts first appear, because the map itself would give
        // them sorted by name.
        if (!byAccount.count(account))
            accountOrder.push_back(account);
        byAccount[account] += amount;
    }
    Json accounts = Json::array();
    for (const std::string& a : accountOrder)
        accounts.push_back({{"name", a}, {"amount", round2(byAccount[a])}});
    Json recentRows = Json::array();
    // Walks backwards and stops at six rows, so the entries stored last come first.
    for (auto it = recent.rbegin(); it != recent.rend() && recentRows.size() < 6; ++it)
        recentRows.push_back({{"account", get(**it, "account")},
                              {"note", get(**it, "note")},
                              {"by", get(**it, "by")},
                              {"type", get(**it, "type")},
                              {"amount", num(get(**it, "amount"))},
                              {"date", stamp(get(**it, "created_at"))}});
    // The bills: newest first, searched, one page.
    const std::string q = req.has_param("q") ? req.get_param_value("q") : "";
    std::vector<const Json*> listed;
    // Walking backwards gives newest first as long as bills are stored in time order. The search
    // runs before paging, so totals and page numbers count matching bills only.
    for (auto it = inPeriod.rbegin(); it != inPeriod.rend(); ++it)
        if (q.empty() || matches(shop, **it, q))
            listed.push_back(*it);
    const long long total = (long long)listed.size();
    // Rounds up and keeps at least one page: 41 bills give (41 + 19) / 20 = 3 pages, and no bills
    // give 1.
    const long long lastPage = std::max(1LL, (total + kPerPage - 1) / kPerPage);
    long long page = req.has_param("page") ? std::atoll(req.get_param_value("page").c_str()) : 1;
    // atoll gives 0 for text that is no number, which becomes page 1 here; a page past the end
    // becomes the last one.
    page = std::clamp(page, 1LL, lastPage);
    Json billRows = Json::array();
    // Page 3 of 41 bills starts at index 40 and stops before 41, the smaller of 41 and 60.
    for (long long i = (page - 1) * kPerPage; i < std::min(total, page * kPerPage); ++i)
        billRows.push_back(billRow(shop, *listed[size_t(i)]));

    Json trend = {{"labels", trendLabels}, {"amount", Json::array()}, {"orders", trendOrders}};
    for (double a : trendAmount)
        trend["amount"].push_back(round2(a));
    const double expenseTotal = expensesIn(shop, p.from, p.to);
    // avg and share are 0.0 when there is nothing to divide by. The pie's count is the number of
    // distinct products, although its labels stop at eight, and the bills' total includes voided
    // ones.
    return {
        {"range", {{"preset", p.preset}, {"label", p.label}, {"days", p.days()}}},
        {"business", get(shop["business"], "name")},
        {"updated_at", isoNow().substr(11, 5)},
        {"kpi",
         {{"sales", round2(sales)},
          {"tax", round2(tax)},
          {"discount", round2(discount)},
          {"orders", orders},
          {"avg", orders > 0 ? round2(sales / double(orders)) : 0.0},
          {"paid", round2(paid)},
          {"due", round2(due)}}},
        {"prev", {{"sales", round2(prevSales)}, {"orders", prevOrders}, {"paid", round2(prevPaid)}}},
        {"expense_total", expenseTotal},
        {"prev_expense", expensesIn(shop, prevFrom, prevTo)},
        {"voided", {{"count", voidCount}, {"amount", round2(voidAmount)}}},
        {"customer_due_total", round2(dueTotal)},
        {"customer_due_count", (long long)dues.size()},
        {"trend", trend},
        {"trend_monthly", monthly},
        {"pie",
         {{"count", (long long)productOrder.size()},
          {"labels", pieLabels},
          {"amount", pieAmount},
          {"share", productTotal > 0 ? std::round(topTotal / productTotal * 1000) / 10 : 0.0}}},
        {"hours", {{"labels", hoursLabels}, {"amount", hoursAmount}}},
        {"order_types", rows(types, "type")},
        {"methods", methods},
        {"billed_by", rows(billers, "name")},
        {"taken_by", rows(takers, "name")},
        {"top_products", top},
        {"unpaid_bills", unpaid},
        {"customer_dues", dues},
        {"expense_by_type", byType},
        {"expense_by_method", byMethod},
        {"expense_by_account", accounts},
        {"recent_expenses", recentRows},
        {"bills", {{"data", billRows}, {"page", page}, {"last_page", lastPage}, {"total", total}}},
    };
}

// Builds the full view of one bill. items_total is worked out from quantity times price of the
// lines, while total is the amount stored with the bill, so the two can differ.
Json saleDetail(Json& shop, const Json& s)
{
    const double total = num(get(s, "total_amount")), paid = num(get(s, "paid_amount"));
    Json items = Json::array();
    double itemsTotal = 0;
    for (const Json& line : s.value("items", Json::array())) {
        const double qty = num(get(line, "quantity"), num(get(line, "qty"), 1)), price = num(get(line, "price"));
        itemsTotal += qty * price;
        std::string unit = text(get(line, "unit"));
        // unit_mode is looked at only when the line names no unit; if neither helps, the reply
        // carries null.
        if (unit.empty() && text(get(line, "unit_mode")) == "loose")
            unit = "loose";
        items.push_back({{"name", get(line, "name")},
                         {"variant", get(line, "variant")},
                         {"qty", qty},
                         {"unit", unit.empty() ? Json(nullptr) : Json(unit)},
                         {"price", price},
                         {"subtotal", round2(qty * price)}});
    }
    Json phone = nullptr;
    // Stays null without a known customer; otherwise mobile is preferred and phone is used when
    // mobile is null.
    if (Json* c = findById(shop["customers"], get(s, "customer_id")); c && !get(s, "customer_id").is_null())
        phone = get(*c, "mobile").is_null() ? get(*c, "phone") : get(*c, "mobile");
    // A bill without a payment method is shown as "credit" below, in line with the fallback in
    // billRow.
    const Json method = get(s, "payment_method");
    return {{"invoice", get(s, "invoice_number")},
            {"id", get(s, "id")},
            {"date", stamp(get(s, "created_at"))},
            {"type", orderType(s)},
            {"order_taken_by", text(get(s, "order_by")).empty() ? billedBy(s) : text(get(s, "order_by"))},
            {"billed_by", billedBy(s)},
            {"customer", customerName(shop, s)},
            {"customer_phone", phone},
            {"due", round2(std::max(0.0, total - paid))},
            {"status", isVoided(s) ? "Voided" : "Completed"},
            {"items", items},
            {"payment_method", method.is_null() ? Json("credit") : method},
            {"items_total", round2(itemsTotal)},
            {"discount", num(get(s, "discount"))},
            {"cgst", num(get(s, "cgst"))},
            {"sgst", num(get(s, "sgst"))},
            {"igst", num(get(s, "igst"))},
            {"total", round2(total)},
            {"paid", round2(paid)},
            {"notes", get(s, "notes")},
            {"is_suspicious", get(s, "is_suspicious") == Json(true)},
            {"reviewed_by", get(s, "reviewed_by")}};
}

}  // namespace

void registerManagerDashboardRoutes(httplib::Server& server, Shop& shop)
{
    // The handlers copy this pointer, so the shop must outlive the server.
    Shop* s = &shop;
    server.Get("/api/retail-manager/overview",
               signedInRoute(s, [s](Json* a, const httplib::Request& req, httplib::Response& res) {
                   if (!managerPasscodeOk(*s, req, res))
                       return;
                   std::string error;
                   // periodOf fills error only when it returns no period, and that text becomes
                   // the 422 message.
                   const std::optional<Period> p = periodOf(req, error);
                   if (!p) {
                       sendJson(res, 422, {{"message", error}});
                       return;
                   }
                   // A local value, so the null keys that indexing may add stay out of the shop,
                   // and the pointers from allSales last until the reply is sent.
                   Json shop = s->snapshot(*a, {"sales", "history", "customers", "expenses", "expense_history"});
                   sendJson(res, 200, overview(shop, *p, req));
               }));
    // The pattern admits digits only, so other ids do not reach this handler.
    server.Get(R"(/api/retail-manager/overview/sale/(\d+))",
               signedInRoute(s, [s](Json* a, const httplib::Request& req, httplib::Response& res) {
                   if (!managerPasscodeOk(*s, req, res))
                       return;
                   Json shopData = s->snapshot(*a, {"sales", "history", "customers"});
                   // Compared as text, so an id stored as a number or as a string matches. atoll
                   // drops leading zeros, so "007" finds bill 7.
                   const Json id = std::atoll(req.matches[1].str().c_str());
                   for (const Json* sale : allSales(shopData))
                       if (text(get(*sale, "id")) == text(id)) {
                           sendJson(res, 200, saleDetail(shopData, *sale));
                           return;
                       }
                   // Reached only when neither history nor sales holds the id.
                   sendJson(res, 404, {{"message", "Bill not found."}});
               }));
}
