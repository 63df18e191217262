/*
 * Checks the day's sales figures and the number and time texts drawn from them. Rows of input are
 * fed to RetailDayStats::from as a sales list, a list of offline rows and a server summary, and
 * the returned figures are compared with sums worked out by hand. A second class gives single
 * values to the insights formatters and compares the exact text. Time zone and clock belong to the
 * whole process, so the tests that depend on them set them first and put them back afterwards.
 */
#include "platform/clock.h"
#include "retail/home/retail_day_stats.h"
#include "retail/home/retail_insights_format.h"
#include "support/json_text.h"
#include "support/test_runner.h"

#include <QTest>
#include <cmath>
#include <ctime>

namespace {

// The three keys are present in every sale, holding null when not given, so the "missing" cases
// test a null value and not an absent key.
Json sale(Json total, Json paid = nullptr, Json createdAt = nullptr)
{
    return Json{{"total_amount", total}, {"paid_amount", paid}, {"created_at", createdAt}};
}

// Runs the body with the process in another time zone.
class ZoneScope {
public:
    // qgetenv gives an empty array both for an unset TZ and for an empty one, so _had records
    // separately whether there was anything to put back.
    explicit ZoneScope(const char* tz) : _old(qgetenv("TZ")), _had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", tz);
        // The C library keeps the zone it read earlier; tzset makes it read TZ again. Without it
        // the new value might not reach local time conversions.
        tzset();
    }
    ~ZoneScope()
    {
        if (_had)
            qputenv("TZ", _old);
        else
            qunsetenv("TZ");
        // Has to follow the change of TZ above, or the C library would keep the zone of the scope
        // that is ending.
        tzset();
    }

private:
    QByteArray _old;
    bool _had;
};

}  // namespace

// The day's figures worked out from the sales list, the offline rows and the summary.
class RetailDayStatsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // With nothing to add up, the figures are 0 and the optional ones stay unset, so a caller can
    // tell "no peak hour" from hour 0.
    void emptyDay()
    {
        const auto s = RetailDayStats::from(Json::array(), Json::array(), Json::object());
        QCOMPARE(s.totalSales, 0.0);
        QCOMPARE(s.collected, 0.0);
        QCOMPARE(s.billCount, 0);
        QCOMPARE(s.productCount, 0);
        QVERIFY(s.topProducts.isEmpty());
        QVERIFY(std::all_of(s.hourly.begin(), s.hourly.end(), [](double v) { return v == 0; }));
        QVERIFY(!s.peakHour && !s.bestCustomerName && !s.lastSaleAt);
        // The total is 0 here, and a plain division of 0 by 0 would give NaN; the share has to
        // come out as 0.
        QCOMPARE(s.collectedShare(), 0.0);
        // Inputs of the wrong kind count as empty.
        const auto odd = RetailDayStats::from(Json("x"), Json(3), Json::array());
        QCOMPARE(odd.billCount, 0);
        QCOMPARE(odd.pendingCount, 0);
    }

    void dues_data()
    {
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("paid");
        QTest::addColumn<double>("due");
        // 100 - 99.995 leaves 0.005, which is treated as rounding noise and not as a debt. The
        // next row's 0.01 is the smallest due that counts.
        QTest::newRow("within half a paisa") << "100"
                                             << "99.995" << 0.0;
        QTest::newRow("one paisa") << "100"
                                   << "99.99" << 0.01;
        QTest::newRow("overpaid") << "100"
                                  << "120" << 0.0;
        // Amounts may arrive as text, even with spaces around them: "100" less " 40 " leaves 60.
        QTest::newRow("amounts as text") << R"("100")"
                                         << R"(" 40 ")" << 60.0;
        QTest::newRow("paid missing") << "250.5"
                                      << "null" << 250.5;
        // Text that spells infinity or NaN must not get into the sums, where one such value would
        // spoil every later addition.
        QTest::newRow("non-finite text") << R"("inf")"
                                         << R"("nan")" << 0.0;
    }
    // The columns hold JSON source, not numbers, so one table can cover plain numbers, quoted text
    // and null. J parses each cell before it goes into the sale.
    void dues()
    {
        QFETCH(QString, total);
        QFETCH(QString, paid);
        QFETCH(double, due);
        const Json sales = Json::array({sale(J(qPrintable(total)), J(qPrintable(paid)))});
        const auto s = RetailDayStats::from(sales, Json::array(), Json::object());
        // 100 - 99.99 is not exactly 0.01 in binary, hence the tolerance. On failure the message
        // prints 17 digits, enough to show the exact double.
        QVERIFY2(std::fabs(s.dueGiven - due) < 1e-9, qPrintable(QString::number(s.dueGiven, 'g', 17)));
    }

    void hourBuckets_data()
    {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<int>("hour");  // -1: left out
        // India is 5:30 ahead of UTC: 18:30Z is midnight there, so the sale falls in hour 0 of the
        // next day.
        QTest::newRow("UTC instant") << "2025-03-01T18:30:00Z" << 0;
        QTest::newRow("no zone is local") << "2025-03-01 18:30:00" << 18;
        QTest::newRow("offset") << "2025-03-01T09:10:00+05:30" << 9;
        QTest::newRow("microseconds") << "2025-03-01T07:40:00.123456" << 7;
        QTest::newRow("no seconds") << "2025-03-01T18:30" << 18;
        QTest::newRow("offset without colon") << "2025-03-01T09:10:00+0530" << 9;
        QTest::newRow("UTC with milliseconds") << "2025-03-01T03:40:00.250Z" << 9;
        QTest::newRow("tenths") << "2025-03-01 07:40:00.5" << 7;
        // In India this is 23:59:59.999999. Rounding the fraction up to a whole second or
        // millisecond would move the sale to hour 0.
        QTest::newRow("last microsecond of a UTC hour") << "2025-03-01T18:29:59.999999Z" << 23;
        // 01:00 at two hours behind UTC is 03:00Z, which is 08:30 in India.
        QTest::newRow("negative offset") << "2025-03-01T01:00:00-02:00" << 8;
        QTest::newRow("leap day") << "2024-02-29T00:00:00Z" << 5;
        // A date that is not in the calendar is refused, not rolled over to 1 May.
        QTest::newRow("31 April") << "2025-04-31T10:00:00Z" << -1;
        // 24:00 closes a day: the start of the next one (02 March 00:00 UTC is 05:30 in India).
        QTest::newRow("hour 24") << "2025-03-01T24:00:00Z" << 5;
        // Hour 24 is accepted only as the exact end of a day; with minutes after it the text
        // counts as unreadable.
        QTest::newRow("hour 24 past its start") << "2025-03-01T24:30:00Z" << -1;
        QTest::newRow("unparsable") << "yesterday" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    // One sale of 120 is placed in a day read in Indian time, so its hour can be found by looking
    // for the only bucket that is not 0.
    void hourBuckets()
    {
        QFETCH(QString, createdAt);
        QFETCH(int, hour);
        ZoneScope india("Asia/Kolkata");
        const Json sales = Json::array({sale(120.0, 120.0, json::toStd(createdAt))});
        const auto s = RetailDayStats::from(sales, Json::array(), Json::object());
        // All 24 buckets are checked, so a sale counted twice or in a wrong hour fails too. With
        // hour -1 no h matches and every bucket has to be 0.
        for (int h = 0; h < 24; ++h)
            QCOMPARE(s.hourly[size_t(h)], h == hour ? 120.0 : 0.0);
        QCOMPARE(s.lastSaleAt.has_value(), hour >= 0);
        // The quick reader of the usual form agrees with the general one.
        if (hour >= 0)
            QCOMPARE(*s.lastSaleAt, *RetailDayStats::parseSaleTime(createdAt));
        QCOMPARE(s.totalSales, 120.0);  // counted in the totals either way
    }

    // Covers how lines are pooled into products: by product id, else by name, else under one
    // shared "?" entry. A given subtotal takes precedence over quantity times price, even when it
    // is 0.
    void productsRankedStably()
    {
        const Json sales = J(R"([
          {"total_amount": 500, "items": [
            {"product_id": 1, "name": "Rice", "quantity": 2, "price": 50},
            {"product": {"id": 2, "name": "Dal"}, "name": "ignored", "quantity": 1, "subtotal": 100, "price": 999},
            {"name": "Loose sugar", "quantity": "2", "price": "45.5"},
            {"quantity": 1, "price": 10},
            {"quantity": 3, "subtotal": 5},
            "not a line"
          ]},
          {"total_amount": 100, "items": [
            {"product_id": 1, "name": "Renamed rice", "quantity": 1, "subtotal": 0},
            {"product_id": 7, "name": "Salt", "quantity": 1, "subtotal": 100},
            {"product_id": 8, "name": "Oil", "quantity": 1, "subtotal": 1}
          ]},
          "not a sale"
        ])");
        const auto s = RetailDayStats::from(sales, Json::array(), Json::object());
        // The text entry "not a sale" still counts as a bill, giving 3, though it adds nothing to
        // the other figures.
        QCOMPARE(s.billCount, 3);
        // Five lines in the first sale and three in the second; the text entry among the items is
        // skipped.
        QCOMPARE(s.lineCount, 8);
        // 2 + 1 + 2 + 1 + 3 makes 9 for the first sale, plus 3 for the second. The sugar's
        // quantity is text and still counts as 2.
        QCOMPARE(s.itemQty, 12.0);
        QCOMPARE(s.productCount, 6);  // 1, 2, sugar, "?", 7, 8
        QStringList names;
        QList<double> revenue;
        for (const auto& p : s.topProducts) {
            names << p.name;
            revenue << p.revenue;
        }
        // Equal revenue keeps first-met order; the sixth never shows; "?" pools as "Item".
        QCOMPARE(names, (QStringList{"Rice", "Dal", "Salt", "Loose sugar", "Item"}));
        // Rice is 2 × 50 plus the later line's subtotal of 0, and keeps its first name. Sugar is 2
        // × 45.5 = 91; the two nameless lines make 10 + 5 = 15.
        QCOMPARE(revenue, (QList<double>{100, 100, 100, 91, 15}));
        QCOMPARE(s.topProducts.at(4).qty, 4.0);
    }

    // Asha and Bala both reach 300, and so do hours 10 and 14, so the test fixes how ties are
    // settled: the customer met first and the earlier hour win.
    void peakHourAndBestCustomer()
    {
        const Json sales = J(R"([
          {"total_amount": 300, "created_at": "2025-03-01T10:15:00", "customer": {"id": 5, "name": "Asha", "village": "Old"}},
          {"total_amount": 300, "created_at": "2025-03-01T14:15:00", "customer": {"id": "9", "name": "Bala"}},
          {"total_amount": 0, "created_at": "2025-03-01T15:15:00", "customer": {"id": 11, "name": "Zero"}},
          {"total_amount": 50, "created_at": "2025-03-01T16:15:00", "customer": {"id": null, "name": "No id"}},
          {"total_amount": 0, "customer": {"id": 5, "name": " Asha K ", "address": " Main road "}}
        ])");
        const auto s = RetailDayStats::from(sales, Json::array(), Json::object());
        QCOMPARE(s.peakHour, std::optional<int>(10));  // tie with 14: the earlier hour
        QCOMPARE(s.bestCustomerName, std::optional<QString>(QStringLiteral("Asha K")));  // the map of its last sale
        // The last sale's customer has no village, so its trimmed address is shown; the "Old"
        // village of the earlier sale is not carried over.
        QCOMPARE(s.bestCustomerVillage, std::optional<QString>(QStringLiteral("Main road")));
        QCOMPARE(s.bestCustomerAmount, 300.0);
        // The fifth sale has no time, so the latest readable one, 16:15, is kept.
        QCOMPARE(s.lastSaleAt->time(), QTime(16, 15));

        // A customer whose purchases add up to 0 is not named as the best one.
        const auto none = RetailDayStats::from(J(R"([{"total_amount": 0, "customer": {"id": 1, "name": "A"}}])"),
                                               Json::array(), Json::object());
        QVERIFY(!none.bestCustomerName && !none.bestCustomerVillage);
        QCOMPARE(none.bestCustomerAmount, 0.0);
        QVERIFY(!none.peakHour);
    }

    void summaryOverridesOnlyWhenPositive_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("positive") << "1500" << 1500.0;
        QTest::newRow("as text") << R"("1500")" << 1500.0;
        QTest::newRow("zero") << "0" << 1200.0;
        QTest::newRow("negative") << "-5" << 1200.0;
        QTest::newRow("not a number") << R"("abc")" << 1200.0;
        QTest::newRow("null") << "null" << 1200.0;
        QTest::newRow("over the bill limit") << "1e18" << 1200.0;
    }
    // The list alone gives 1200, so 1200 in the expected column also means "the summary value was
    // ignored". The checks for discount and cash branch on it.
    void summaryOverridesOnlyWhenPositive()
    {
        QFETCH(QString, value);
        QFETCH(double, expected);
        const Json sales = J(R"([{"total_amount": 1200, "paid_amount": 1200, "discount": 30}])");
        const Json v = J(qPrintable(value));
        // One value goes into four keys at once, so they are all held to the same rule for
        // accepting a number.
        const Json summary{
            {"total_sales_amount", v}, {"total_sold_amount", v}, {"total_discount", v}, {"cash_collection", v}};
        const auto s = RetailDayStats::from(sales, Json::array(), summary);
        QCOMPARE(s.totalSales, expected);
        QCOMPARE(s.collected, expected);
        // The fallback is the sale's own discount of 30, not its total.
        QCOMPARE(s.discount, expected == 1200.0 ? 30.0 : expected);
        // Collections come from the summary alone.
        QCOMPARE(s.cashCollection, expected == 1200.0 ? 0.0 : expected);
        // The summary has no UPI key, so this stays 0 in every row.
        QCOMPARE(s.upiCollection, 0.0);
    }

    // A sale whose total the till cannot believe is listed (its row shows the
    // marker) but counts 0 in every figure: totals, dues, hours, customers, products.
    void unbelievableSalesAreNeverSummed_data()
    {
        QTest::addColumn<QString>("total");
        QTest::addColumn<bool>("counted");
        QTest::newRow("negative") << "-1550" << false;
        QTest::newRow("over the bill limit") << "-1000000000000583.0" << false;
        QTest::newRow("far over the limit") << "1e18" << false;
        QTest::newRow("NaN as text") << R"("NaN")" << false;
        QTest::newRow("text") << R"("a lot")" << false;
        QTest::newRow("a number as text") << R"("300")" << true;
        // The limit itself is still accepted; only amounts beyond it are dropped.
        QTest::newRow("at the limit") << "1000000000000" << true;
    }
    // An ordinary sale of 100 at ten o'clock stands beside a doubtful one at eleven, and each
    // figure must equal the good sale's share plus the odd one's only if that counts.
    void unbelievableSalesAreNeverSummed()
    {
        QFETCH(QString, total);
        QFETCH(bool, counted);
        ZoneScope india("Asia/Kolkata");
        Json odd = J(R"({"paid_amount": 300, "discount": 20, "created_at": "2025-03-01T11:00:00",
                         "customer": {"id": 9, "name": "Bala"},
                         "items": [{"product_id": 2, "name": "Oil", "quantity": 1, "subtotal": 300}]})");
        odd["total_amount"] = J(qPrintable(total));
        const Json good = J(R"({"total_amount": 100, "paid_amount": 60, "created_at": "2025-03-01T10:00:00",
                                "customer": {"id": 5, "name": "Asha"},
                                "items": [{"product_id": 1, "name": "Rice", "quantity": 2, "subtotal": 100}]})");
        const auto s = RetailDayStats::from(Json::array({good, odd}), Json::array(), Json::object());
        QCOMPARE(s.billCount, 2);
        // Reads the total through the class's own number reader, so that "300" given as text
        // becomes 300 here as well.
        const double oddTotal = counted ? RetailDayStats::_d(odd["total_amount"]) : 0.0;
        QCOMPARE(s.totalSales, 100.0 + oddTotal);
        QCOMPARE(s.collected, counted ? 360.0 : 60.0);
        QCOMPARE(s.discount, counted ? 20.0 : 0.0);
        // The good sale owes 100 - 60 = 40. The odd one adds its total less the 300 paid: 0 for a
        // total of 300, or 1000000000000 - 300 at the limit.
        QCOMPARE(s.dueGiven, 40.0 + std::max(0.0, oddTotal - 300.0));
        QCOMPARE(s.hourly[11], oddTotal);
        QCOMPARE(s.bestCustomerName, std::optional<QString>(counted ? QStringLiteral("Bala") : QStringLiteral("Asha")));
        QCOMPARE(s.topProducts.size(), 2);
        // A dropped sale's product is still listed, with revenue 0, and so falls to second place.
        // When counted, its 300 beats the 100 of Rice.
        QCOMPARE(s.topProducts.at(counted ? 0 : 1).revenue, counted ? 300.0 : 0.0);
    }

    void pendingRowsAreOnlyCounted()
    {
        // The first row carries a total, a time and an item, so that a leak into the sums, the
        // line count or the last sale time would show.
        const Json pending =
            J(R"([{"total_amount": 999, "created_at": "2025-03-01T10:00:00", "items": [{"quantity": 1}]},
                                   {"total_amount": 5}, {"total_amount": 7}])");
        const auto s = RetailDayStats::from(Json::array(), pending, Json::object());
        QCOMPARE(s.pendingCount, 3);
        QCOMPARE(s.totalSales, 0.0);
        QCOMPARE(s.lineCount, 0);
        QVERIFY(!s.lastSaleAt);
    }

    void collectedShare_data()
    {
        QTest::addColumn<double>("collected");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("share");
        QTest::newRow("three quarters") << 750.0 << 1000.0 << 0.75;
        // 1200 collected on 1000 sold would be 1.2; the share is capped at 1.
        QTest::newRow("over") << 1200.0 << 1000.0 << 1.0;
        QTest::newRow("no sales") << 50.0 << 0.0 << 0.0;
    }
    void collectedShare()
    {
        QFETCH(double, collected);
        QFETCH(double, total);
        QFETCH(double, share);
        RetailDayStats s;
        s.collected = collected;
        s.totalSales = total;
        QCOMPARE(s.collectedShare(), share);
    }
};

// The panel's number and time texts.
class RetailInsightsFormatTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void money_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "₹0";
        QTest::newRow("half up") << 999.5 << "₹1,000";
        // Grouping is Indian: the last three digits, then pairs, so 1234567 becomes 12,34,567.
        QTest::newRow("lakhs") << 1234567.0 << "₹12,34,567";
        QTest::newRow("one lakh") << 100000.0 << "₹1,00,000";
        QTest::newRow("crore") << 12345678.6 << "₹1,23,45,679";
        QTest::newRow("negative") << -1200.0 << "-₹1,200";
        // The sign follows the value given, not the rounded one: -0.4 rounds to 0 but keeps its
        // minus.
        QTest::newRow("small negative") << -0.4 << "-₹0";
    }
    void money()
    {
        QFETCH(double, x);
        QFETCH(QString, text);
        QCOMPARE(insights::_money(x), text);
    }

    // Whole values print without a decimal and others with exactly one. The choice is made before
    // rounding, which is why 2.96 gives "3.0" and not "3".
    void num_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 12.0 << "12";
        QTest::newRow("one decimal") << 2.5 << "2.5";
        // 2.25 is exact in binary, so it is a true tie and rounds away from zero.
        QTest::newRow("exact half up") << 2.25 << "2.3";
        QTest::newRow("no grouping") << 1234.0 << "1234";
        QTest::newRow("quantity") << 45.5 << "45.5";
        QTest::newRow("below a half") << 0.15 << "0.1";  // 0.1499999… as stored
        QTest::newRow("rounds up to a whole, keeps its decimal") << 2.96 << "3.0";
        QTest::newRow("rounds down to a whole, keeps its decimal") << 7.04 << "7.0";
        QTest::newRow("carries through nines") << 99.96 << "100.0";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("negative whole") << -3.0 << "-3";
        QTest::newRow("negative half away from zero") << -2.25 << "-2.3";
        QTest::newRow("negative near zero") << -0.04 << "-0.0";
        QTest::newRow("negative near zero rounds up") << -0.05 << "-0.1";  // 0.05000…03 as stored
        QTest::newRow("positive near zero") << 0.04 << "0.0";
        // 1e20 is above the largest 64-bit integer, about 9.2e18, so a conversion through one
        // would give a wrong text.
        QTest::newRow("beyond 64-bit integers") << 1e20 << "100000000000000000000";
        QTest::newRow("not a number") << std::nan("") << "0";
    }
    void num()
    {
        QFETCH(double, x);
        QFETCH(QString, text);
        QCOMPARE(insights::_num(x), text);
    }

    // The range carries the AM or PM of its end, not its start: hour 11 runs to noon and reads
    // "11–12 PM", hour 23 runs to midnight and reads "11–12 AM".
    void hours_data()
    {
        QTest::addColumn<int>("h");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("shortLabel");
        QTest::newRow("0") << 0 << "12–1 AM"
                           << "12a";
        QTest::newRow("9") << 9 << "9–10 AM"
                           << "9a";
        QTest::newRow("11") << 11 << "11–12 PM"
                            << "11a";
        QTest::newRow("12") << 12 << "12–1 PM"
                            << "12p";
        QTest::newRow("21") << 21 << "9–10 PM"
                            << "9p";
        QTest::newRow("23") << 23 << "11–12 AM"
                            << "11p";
    }
    void hours()
    {
        QFETCH(int, h);
        QFETCH(QString, label);
        QFETCH(QString, shortLabel);
        QCOMPARE(insights::_hourLabel(h), label);
        QCOMPARE(insights::_hourShort(h), shortLabel);
    }

    void ago_data()
    {
        QTest::addColumn<int>("secondsAgo");
        QTest::addColumn<QString>("text");
        QTest::newRow("30 s") << 30 << "Just now";
        QTest::newRow("5 min") << 300 << "5 min ago";
        // 7500 seconds are two hours (7200) and 300 seconds, which is 5 minutes.
        QTest::newRow("2 h 5 min") << 7500 << "2 hr 5 min ago";
        QTest::newRow("1 h") << 3600 << "1 hr 0 min ago";
        // A sale stamped ahead of the till's clock must not show a negative age.
        QTest::newRow("in the future") << -600 << "Just now";
    }
    void ago()
    {
        QFETCH(int, secondsAgo);
        QFETCH(QString, text);
        const QDateTime now(QDate(2025, 3, 1), QTime(15, 0));
        // _ago measures from Clock, so fixing it makes the ages exact however slowly the test
        // runs.
        Clock::set(now);
        QCOMPARE(insights::_ago(now.addSecs(-secondsAgo)), text);
        Clock::reset();
    }

    void timeOfDay_data()
    {
        QTest::addColumn<QTime>("t");
        QTest::addColumn<QString>("text");
        QTest::newRow("morning") << QTime(9, 5) << "9:05 AM";
        // Hour 0 is written as 12 AM and hour 12 as 12 PM. The hour has no leading zero, the
        // minutes have two digits.
        QTest::newRow("after midnight") << QTime(0, 30) << "12:30 AM";
        QTest::newRow("noon") << QTime(12, 0) << "12:00 PM";
        QTest::newRow("afternoon") << QTime(13, 7) << "1:07 PM";
    }
    void timeOfDay()
    {
        QFETCH(QTime, t);
        QFETCH(QString, text);
        QCOMPARE(insights::timeOfDay(QDateTime(QDate(2025, 3, 1), t)), text);
    }
};

// The .moc include has to stay below: these Q_OBJECT classes are declared in a .cpp file, so their
// generated meta-object code must be compiled along with it.
POS_TEST_CLASS(RetailDayStatsTest)
POS_TEST_CLASS(RetailInsightsFormatTest)
#include "test_retail_day_stats.moc"
