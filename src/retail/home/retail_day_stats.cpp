/*
 * Reduces the day's sales to figures in one pass: each sale adds to running sums, an hour's
 * bucket, its customer's spend and its products' tallies, and the rankings and peaks are picked
 * from those afterwards. A sale's time goes to fastInstant first and to the slower parseSaleTime
 * when that declines, so the two must agree on the instant a text means. Hash maps hold the
 * tallies, and separate key lists keep the order in which ties are settled. The server's summary
 * is laid over the sums last.
 */
#include "retail/home/retail_day_stats.h"

#include "core/money.h"
#include "look/retail_customer_text.h"

#include <QRegularExpression>
#include <algorithm>
#include <string>
#include <unordered_map>

namespace {

// Reads exactly n characters, so the caller must know that they exist. A result of -1 marks a
// character that is not a digit; the callers ask for at most four, which cannot overflow an int.
int digits(const char* p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
qint64 daysFromCivil(int y, int m, int d)
{
    // Counts years from March, which puts the leap day at the year's end. 1970-01-01 becomes year
    // 1969, era 4, year 369 of the era and day 306 of that year: 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The instant of "YYYY-MM-DD[T ]HH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)" in
// milliseconds since the epoch, read by hand; nothing for any other form
// (which then takes the general reader; "24:00" is one: the next day's start).
std::optional<qint64> fastInstant(const std::string& t)
{
    const char* p = t.c_str();
    const int n = int(t.size());
    // Twenty is the 19 characters of date and time plus a "Z". The length is tested first because
    // the fixed positions after it are read unchecked. A text without a zone is declined further
    // down, and the general reader takes it as local time.
    if (n < 20 || p[4] != '-' || p[7] != '-' || (p[10] != 'T' && p[10] != ' ') || p[13] != ':' || p[16] != ':')
        return std::nullopt;
    const int y = digits(p, 4), mo = digits(p + 5, 2), d = digits(p + 8, 2);
    const int h = digits(p + 11, 2), mi = digits(p + 14, 2), se = digits(p + 17, 2);
    if (y < 0 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 59)
        return std::nullopt;
    int i = 19;
    int ms = 0;
    if (p[i] == '.') {
        int k = 0;
        ++i;
        while (i < n && p[i] >= '0' && p[i] <= '9') {
            // Digits after the third are passed over, not rounded, and the loop below fills up a
            // short fraction: ".5" gives 500 and ".123987" gives 123.
            if (k < 3)
                ms = ms * 10 + (p[i] - '0');
            ++k;
            ++i;
        }
        if (k == 0)
            return std::nullopt;
        for (; k < 3; ++k)
            ms *= 10;
    }
    int offsetMin = 0;
    if (i < n && p[i] == 'Z' && i + 1 == n) {
        offsetMin = 0;
    } else if (i + 6 == n && (p[i] == '+' || p[i] == '-') && p[i + 3] == ':') {
        const int oh = digits(p + i + 1, 2), om = digits(p + i + 4, 2);
        if (oh < 0 || om < 0 || oh > 23 || om > 59)
            return std::nullopt;
        offsetMin = (p[i] == '-' ? -1 : 1) * (oh * 60 + om);
    } else {
        return std::nullopt;
    }
    // A day past the month's end (31 April) is not a date: the general reader decides.
    static constexpr int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The table allows 29 days in February, so the leap year needs its own test.
    if (d > kMonthDays[mo - 1] || (mo == 2 && d == 29 && !QDate::isLeapYear(y)))
        return std::nullopt;
    // The offset is subtracted to get UTC: 00:30 at +05:30 is 1800 - 19800 = -18000 seconds, which
    // is 19:00 of the day before.
    const qint64 secs = daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + se - offsetMin * 60;
    return secs * 1000 + ms;
}

// The local hour of an instant; the zone is asked once per quarter hour of the day's instants.
struct LocalHours {
    std::unordered_map<qint64, int> offsetOfQuarter;  // quarter-hour index -> offset in seconds
    int hourOf(qint64 ms)
    {
        // Rounds down before 1970 too, where plain division would round towards zero: -1 ms
        // belongs to quarter -1, not 0.
        const qint64 quarter = ms >= 0 ? ms / 900000 : (ms - 899999) / 900000;
        auto it = offsetOfQuarter.find(quarter);
        if (it == offsetOfQuarter.end())
            it = offsetOfQuarter.emplace(quarter, QDateTime::fromMSecsSinceEpoch(quarter * 900000).offsetFromUtc())
                     .first;
        const qint64 local = ms / 1000 + it->second;
        // The second modulo keeps a negative time within 0 to 86399. The hour is then 0 to 23, as
        // from() needs: it indexes its 24 buckets without a check.
        const qint64 secOfDay = ((local % 86400) + 86400) % 86400;
        return int(secOfDay / 3600);
    }
};

// textOf(value) as UTF-8, without the detour through QString for the usual kinds.
std::string keyText(const Json& v)
{
    // A whole number and its text give the same key, so id 7 in one sale and "7" in another share
    // one tally.
    if (v.is_string())
        return v.get_ref<const std::string&>();
    if (v.is_number_integer())
        return std::to_string(v.get<qint64>());
    if (v.is_number_unsigned())
        return std::to_string(v.get<quint64>());
    return json::textOf(v).toStdString();
}

}  // namespace

double RetailDayStats::_d(const Json& value) { return json::toDouble(value).value_or(0.0); }

bool RetailDayStats::believable(const Json& amount)
{
    return money::believableText(amount.is_null() ? QStringLiteral("0") : json::textOf(amount));
}

double RetailDayStats::believableAmount(const Json& value) { return believable(value) ? _d(value) : 0.0; }

std::optional<QDateTime> RetailDayStats::parseSaleTime(const QString& text)
{
    QString t = text.trimmed();
    if (t.size() > 10 && t.at(10) == QLatin1Char(' '))
        t[10] = QLatin1Char('T');
    // Qt reads at most milliseconds.
    if (const int dot = t.indexOf(QLatin1Char('.'), 19); dot >= 0) {
        // Leaves what follows the fraction alone: ".123456Z" becomes ".123Z". The digits are cut,
        // not rounded, as in fastInstant.
        static const QRegularExpression frac(QStringLiteral("(\\.\\d{3})\\d+"));
        t.replace(frac, QStringLiteral("\\1"));
    }
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        return std::nullopt;
    return dt.toLocalTime();
}

double RetailDayStats::collectedShare() const
{
    // Written as a negation so that a NaN total gives 0 as well.
    if (!(totalSales > 0))
        return 0;
    // from() picks each figure separately from the summary or from its own sums, so the collected
    // amount can exceed the total; the clamp keeps the share usable.
    return std::clamp(collected / totalSales, 0.0, 1.0);
}

RetailDayStats RetailDayStats::from(const Json& sales, const Json& pending, const Json& summary)
{
    RetailDayStats s;
    double salesSum = 0, paidSum = 0, discSum = 0, dueSum = 0;

    std::vector<std::string> productKeys;  // first-met order
    std::unordered_map<std::string, ProductStat> products;
    std::vector<std::string> customerKeys;
    std::unordered_map<std::string, double> spend;
    std::unordered_map<std::string, const Json*> customers;  // the last record met for each id
    LocalHours hours;
    std::optional<qint64> lastMs;

    const Json emptyList = Json::array();
    const Json& saleList = sales.is_array() ? sales : emptyList;
    for (const Json& sale : saleList) {
        if (!sale.is_object())
            continue;
        // A sale whose total the till cannot believe counts 0 in every figure
        // (the row shows the marker), as the restaurant history counts it.
        const bool counted = believable(json::member(sale, "total_amount"));
        const double total = counted ? _d(json::member(sale, "total_amount")) : 0.0;
        const double paid = counted ? believableAmount(json::member(sale, "paid_amount")) : 0.0;
        const double disc = counted ? believableAmount(json::member(sale, "discount")) : 0.0;
        // A smaller gap is taken as rounding: of a total of 100, 99.995 paid adds no due, while
        // 99.99 paid adds 0.01. An overpaid sale adds nothing, so it does not lower the dues of
        // other sales.
        if (total - paid > 0.009)
            dueSum += total - paid;

        const Json& created = json::member(sale, "created_at");
        if (created.is_string()) {
            const std::string& text = created.get_ref<const std::string&>();
            std::optional<qint64> ms = fastInstant(text);
            if (!ms) {
                if (auto at = parseSaleTime(json::toQ(text)))
                    ms = at->toMSecsSinceEpoch();
            }
            if (ms) {
                s.hourly[size_t(hours.hourOf(*ms))] += total;
                // The latest instant wins whatever the order of the list, and a sale counted as 0
                // still takes part.
                if (!lastMs || *ms > *lastMs)
                    lastMs = *ms;
            }
        }

        const Json& customer = json::member(sale, "customer");
        const Json& customerId = json::member(customer, "id");
        if (customer.is_object() && !customerId.is_null()) {
            std::string key = keyText(customerId);
            auto [it, isNew] = spend.try_emplace(key, 0.0);
            it->second += total;
            // Points into the caller's list instead of copying, which holds because the list does
            // not change during the call. The key is moved away just below, so this use has to
            // come first.
            customers[key] = &customer;
            if (isNew)
                customerKeys.push_back(std::move(key));
        }

        const Json& items = json::member(sale, "items");
        if (items.is_array()) {
            for (const Json& line : items) {
                if (!line.is_object())
                    continue;
                const double qty = _d(json::member(line, "quantity"));
                const Json& product = json::member(line, "product");
                // The key is the first of these that is not null: the line's product_id, the
                // product's id, the line's name. Lines with none of them share the tally "?".
                const Json* keyValue = &json::member(line, "product_id");
                if (keyValue->is_null() && product.is_object())
                    keyValue = &json::member(product, "id");
                if (keyValue->is_null())
                    keyValue = &json::member(line, "name");
                std::string key = keyValue->is_null() ? std::string("?") : keyText(*keyValue);

                const Json& subtotal = json::member(line, "subtotal");
                // Without a subtotal the amount is worked out: a price of 40 and a quantity of 2.5
                // give 100.
                double amount = subtotal.is_null() ? _d(json::member(line, "price")) * qty : _d(subtotal);
                // Just the money is dropped here; the line and its quantity still count below.
                if (!counted || !money::billable(amount))
                    amount = 0;

                auto it = products.find(key);
                // The first line met for a key names the product; other names on later lines do
                // not change it.
                if (it == products.end()) {
                    QString name;
                    if (product.is_object() && !json::member(product, "name").is_null())
                        name = json::textOf(json::member(product, "name"));
                    else if (!json::member(line, "name").is_null())
                        name = json::textOf(json::member(line, "name"));
                    else
                        name = QStringLiteral("Item");
                    it = products.emplace(key, ProductStat{name, 0, 0}).first;
                    productKeys.push_back(std::move(key));
                }
                ProductStat& p = it->second;
                p.qty += qty;
                p.revenue += amount;
                s.lineCount += 1;
                s.itemQty += qty;
            }
        }

        salesSum += total;
        paidSum += paid;
        discSum += disc;
    }
    if (lastMs)
        s.lastSaleAt = QDateTime::fromMSecsSinceEpoch(*lastMs);

    QList<ProductStat> ranked;
    ranked.reserve(qsizetype(productKeys.size()));
    for (const std::string& k : productKeys)
        ranked << products.at(k);
    // The stable sort leaves products of equal revenue in the order they were first met, so the
    // five kept do not depend on the hash map's order.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const ProductStat& a, const ProductStat& b) { return a.revenue > b.revenue; });
    s.topProducts = ranked.mid(0, 5);
    s.productCount = int(productKeys.size());

    // Starting at 0 with a strict comparison leaves peakHour unset when no hour has sales, and
    // gives a tie to the earlier hour: 500 at both 9 and 17 yields 9.
    double best = 0;
    for (int h = 0; h < 24; ++h)
        if (s.hourly[size_t(h)] > best) {
            best = s.hourly[size_t(h)];
            s.peakHour = h;
        }

    // The same rule for customers: one whose sales all count 0 is not chosen, and of equal
    // spenders the first met stays.
    double bestSpend = 0;
    for (const std::string& k : customerKeys)
        if (spend.at(k) > bestSpend) {
            bestSpend = spend.at(k);
            const Json& c = *customers.at(k);
            s.bestCustomerName = retailCustomerName(c);
            s.bestCustomerVillage = retailCustomerVillage(c);
            s.bestCustomerAmount = bestSpend;
        }

    // A summary figure of 0 counts as absent: 0 from the server beside an own sum of 1200 gives
    // 1200.
    auto summaryOr = [&](const char* key, double own) {
        const double v = believableAmount(json::member(summary, key));
        return v > 0 ? v : own;
    };
    s.totalSales = summaryOr("total_sales_amount", salesSum);
    s.collected = summaryOr("total_sold_amount", paidSum);
    s.discount = summaryOr("total_discount", discSum);
    // The collections come from the summary alone (a negative figure reads as 0).
    s.cashCollection = summaryOr("cash_collection", 0);
    s.upiCollection = summaryOr("upi_collection", 0);
    s.cardCollection = summaryOr("card_collection", 0);
    s.dueGiven = dueSum;

    // The length of the list as it came, so entries skipped or counted as 0 above are included.
    s.billCount = sales.is_array() ? int(sales.size()) : 0;
    s.pendingCount = 0;
    // Just the boolean true marks a refused row; a row without the flag counts as pending.
    if (pending.is_array())
        for (const Json& p : pending)
            s.pendingCount += json::member(p, "is_refused") == Json(true) ? 0 : 1;  // refused: not waiting
    return s;
}
