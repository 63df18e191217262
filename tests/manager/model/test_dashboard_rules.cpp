/*
 * Feeds fixed inputs to the dashboard's calculation, wording and request functions and compares
 * the results with exact expected values. A slot whose name ends in _data fills a table, and Qt
 * Test runs the slot of the same base name once per row, where QFETCH reads the columns by name.
 * Bills travel as JSON text and are parsed inside the test. The load test at the end works on one
 * object that carries state from call to call, so the order of its lines matters.
 */
#include "manager/model/dashboard_rules.h"
#include "support/test_runner.h"

#include <QTest>

using namespace dash;

namespace {
// value() takes the parsed document out with no check beforehand, so fixture text has to be valid
// JSON.
Json dashboardRulesParse(const char* text) { return json::parse(std::string_view(text)).value(); }
}  // namespace

// The dashboard's rules without a window: axes and label thinning, the
// change pills and wordings, bill labels, the request of each period and the
// load generations.
class DashboardRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // For a positive max, the expected top is the smallest multiple of the interval that reaches
    // it: 1234 / 250 is about 4.9, so 5 steps give 1250, and 7 / 2 is 3.5, so 4 steps give 8. Zero
    // and negative maxima share one fallback axis, steps of 0.2 up to 1.
    void niceAxis_data()
    {
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("interval");
        QTest::addColumn<double>("top");
        QTest::newRow("1234") << 1234.0 << 250.0 << 1250.0;
        QTest::newRow("12") << 12.0 << 2.5 << 12.5;
        QTest::newRow("0") << 0.0 << 0.2 << 1.0;
        QTest::newRow("negative") << -5.0 << 0.2 << 1.0;
        QTest::newRow("0.3") << 0.3 << 0.1 << 0.3;
        QTest::newRow("5") << 5.0 << 1.0 << 5.0;
        QTest::newRow("7") << 7.0 << 2.0 << 8.0;
        QTest::newRow("100") << 100.0 << 20.0 << 100.0;
        QTest::newRow("1000") << 1000.0 << 200.0 << 1000.0;
    }
    void niceAxis()
    {
        QFETCH(double, max);
        QFETCH(double, interval);
        QFETCH(double, top);
        // The dash:: prefix is required: inside the class the plain name would find the test slot,
        // not the function under test.
        const Axis a = dash::niceAxis(max);
        // A relative comparison absorbs binary rounding, since 3 * 0.1 is not exactly 0.3. It
        // suits these rows because no expected value is 0.
        QVERIFY2(qFuzzyCompare(a.interval, interval), qPrintable(QString::number(a.interval)));
        QVERIFY2(qFuzzyCompare(a.top, top), qPrintable(QString::number(a.top)));
    }

    void axesAndLabels()
    {
        // Rounds to whole rupees, then groups the last three digits and pairs before them.
        QCOMPARE(rupee(1234567.8), QString::fromUtf8("₹12,34,568"));
        // 30 points at 600 px: (600 - 100) / 74 -> 6 fit, every 5th label.
        QCOMPARE(trendLabelStep(30, 600), 5);
        // (2000 - 100) / 74 leaves room for 25 labels, more than the 7 points, so the step stays
        // at its minimum of 1.
        QCOMPARE(trendLabelStep(7, 2000), 1);
        QCOMPARE(trendLabelStep(365, 50), 365);  // nothing fits: one label
        // A step of 3 over 24 bars leaves 8 labels, and 8 bars keep all of theirs. Zero bars still
        // give 1, so the step can be used as a divisor.
        QCOMPARE(hoursLabelStep(24), 3);
        QCOMPARE(hoursLabelStep(8), 1);
        QCOMPARE(hoursLabelStep(0), 1);
        // The width is capped at 18: 5000 / 24 would allow over 200 px a bar. At 300 px each bar
        // has just 12.5 px, so the cap must not apply.
        QCOMPARE(hoursBarWidth(5000, 24), 18.0);
        QVERIFY(hoursBarWidth(300, 24) < 18.0);
        // No orders at all: the orders axis still runs 0..1.
        const OrdersAxis none = ordersAxis(0, 1.0);
        QCOMPARE(none.interval, 1.0);
        QCOMPARE(none.top, 1.0);
        // The scale is the sales top over the orders top, 5000 / 25 = 200, so 23 orders are drawn
        // at height 4600 on the sales axis.
        const OrdersAxis some = ordersAxis(23, 5000);
        QCOMPARE(some.interval, 5.0);
        QCOMPARE(some.top, 25.0);
        QCOMPARE(some.scale, 200.0);
    }

    void doughnutIndexes()
    {
        // With slice 0 of 3 hidden, drawn positions 0 and 1 stand for slices 1 and 2. Position 2
        // no longer exists and gives -1, as does any position asked for when all three are hidden.
        const QList<int> hidden{0};
        QCOMPARE(realIndex(0, 3, hidden), 1);
        QCOMPARE(realIndex(1, 3, hidden), 2);
        QCOMPARE(realIndex(2, 3, hidden), -1);
        QCOMPARE(realIndex(0, 3, {0, 1, 2}), -1);
        // The reverse mapping: slice 2 has one hidden slice before it, so it is drawn at position
        // 1.
        QCOMPARE(visibleIndex(2, hidden), 1);
        QCOMPARE(percentText(50, 200), QStringLiteral("25.0"));
        // A zero total must not be divided by; it yields a plain "0" without the decimal that
        // other shares carry.
        QCOMPARE(percentText(0, 0), QStringLiteral("0"));
    }

    // Frames of the chart animations: the halfway frame, points that are new
    // rising from 0, hidden slices shrinking to 0, the end frame exact.
    void chartFrames()
    {
        // Orders 1 and 4 are multiplied by 100 so that they share the sales top of 400.
        const ChartFrame before = trendFrame({100, 400}, {1, 4});
        QCOMPARE(before.top, 400.0);
        QCOMPARE(before.b, (QList<double>{100, 400}));  // orders on the sales scale
        const ChartFrame after = trendFrame({300, 200, 900}, {2, 2, 6});
        const ChartFrame half = lerp(before, after, 0.5);
        // Halfway from 100 to 300 is 200 and from 400 to 200 is 300; the third point starts at 0
        // and has reached 450 of 900.
        QCOMPARE(half.a, (QList<double>{200, 300, 450}));
        QCOMPARE(half.top, (before.top + after.top) / 2);
        QCOMPARE(lerp(before, after, 1.0), after);
        // Even at 0.0 the result has the length of the target frame, so the new third point is
        // present as 0.
        QCOMPARE(lerp(before, after, 0.0).a, (QList<double>{100, 400, 0}));
        // Fewer points than before: the extra ones are dropped.
        QCOMPARE(lerp(after, before, 0.5).a.size(), 2);

        // The -1 means that no slice is touched. A negative value is drawn as 0, since a slice
        // cannot have a negative angle.
        const ChartFrame shown = doughnutFrame({10, 20, -5}, {}, -1, 8);
        QCOMPARE(shown.a, (QList<double>{10, 20, 0}));
        // Slice 0 is hidden, so its value becomes 0 but keeps its place. Slice 2 is touched and
        // receives the 8 in the second list.
        const ChartFrame touched = doughnutFrame({10, 20, 30}, {0}, 2, 8);
        QCOMPARE(touched.a, (QList<double>{0, 20, 30}));
        QCOMPARE(touched.b, (QList<double>{0, 0, 8}));
        // A quarter of the way from 10 down to 0: 10 - 2.5 = 7.5.
        QCOMPARE(lerp(shown, touched, 0.25).a[0], 7.5);

        const ChartFrame bars = barsFrame({0, 1234});
        QCOMPARE(bars.top, 1250.0);
        QCOMPARE(bars.interval, 250.0);
    }

    // The change is measured against the previous value: (150 - 200) / 200 is -25%. With a
    // previous value of 0 there is no percentage, so a positive current value reads "New" and zero
    // or a loss gives no pill.
    void delta_data()
    {
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("previous");
        QTest::addColumn<QString>("text");  // "" for none
        QTest::addColumn<bool>("up");
        QTest::newRow("fall") << 150.0 << 200.0 << "-25.0%" << false;
        QTest::newRow("flat") << 100.0 << 100.0 << "+0.0%" << true;
        QTest::newRow("rise") << 250.0 << 200.0 << "+25.0%" << true;
        QTest::newRow("new") << 500.0 << 0.0 << "New" << true;
        QTest::newRow("both zero") << 0.0 << 0.0 << "" << false;
        QTest::newRow("negative net from nothing") << -50.0 << 0.0 << "" << false;
    }
    void delta()
    {
        QFETCH(double, current);
        QFETCH(double, previous);
        QFETCH(QString, text);
        QFETCH(bool, up);
        // Qualified for the same reason as in niceAxis: the slot hides the function.
        const Delta d = dash::delta(current, previous);
        QCOMPARE(d.text.value_or(QString()), text);
        // Without a text the direction has no meaning, so the up value in the last two rows is a
        // filler that is not compared.
        if (d.text)
            QCOMPARE(d.up, up);
    }

    void wordings()
    {
        QCOMPARE(vsPrevious(1), QStringLiteral("vs previous 1 day"));
        QCOMPARE(vsPrevious(7), QStringLiteral("vs previous 7 days"));
        // The count shown is the smaller of 8 and the number of products, and the share is
        // inserted as the text it was given.
        QCOMPARE(productPieSubtitle(12, QStringLiteral("81.4")),
                 QString::fromUtf8("Top 8 of 12 products · 81.4% of product sales"));
        QCOMPARE(productPieSubtitle(3, QStringLiteral("100")),
                 QString::fromUtf8("Top 3 of 3 products · 100% of product sales"));
        QCOMPARE(productPieSubtitle(0, QStringLiteral("0")), QStringLiteral("Share of sales by product"));
        // A one-day period still charts a week, which is why this subtitle names the 7 days and
        // the 30-day one does not.
        QCOMPARE(trendSubtitle(false, 1), QString::fromUtf8("Daily sales — last 7 days, with order count"));
        QCOMPARE(trendSubtitle(false, 30), QStringLiteral("Daily sales, with order count"));
        QCOMPARE(trendSubtitle(true, 365), QStringLiteral("Monthly sales, with order count"));
        QCOMPARE(qtyShort(3), QStringLiteral("3"));
        QCOMPARE(qtyShort(2.5), QStringLiteral("2.50"));
        QCOMPARE(orderTypeIcon(QStringLiteral("Walk-in")), QStringLiteral("receipt"));
        QCOMPARE(noBillsText(QStringLiteral("abc")), QStringLiteral("No bills match \"abc\"."));
        QCOMPARE(noBillsText(QString()), QStringLiteral("No bills in this period."));
    }

    // Covers amounts sent as numbers or as text, and missing fields. A due of zero or less counts
    // as paid, and a voided status outranks an open due.
    void billLabels_data()
    {
        QTest::addColumn<QString>("bill");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("title");
        QTest::newRow("split")
            << R"({"id":1,"invoice":"R-1","payment_method":"split:cash=100|upi=50","total":150,"due":0})"
            << "Split"
            << "PAID"
            << "R-1";
        QTest::newRow("upi any case") << R"({"id":2,"invoice":"R-2","payment_method":"uPi","due":121})"
                                      << "UPI" << QString::fromUtf8("DUE ₹121") << "R-2";
        QTest::newRow("card") << R"({"id":3,"invoice":"R-3","payment_method":"card","due":"-4"})"
                              << "Card"
                              << "PAID"
                              << "R-3";
        // An empty payment_method falls back to payment_type, and the due of "120.5" is rounded to
        // whole rupees.
        QTest::newRow("credit")
            << R"({"id":4,"invoice":"R-4","payment_method":"","payment_type":"credit","due":"120.5"})"
            << "Credit" << QString::fromUtf8("DUE ₹121") << "R-4";
        // With neither a method nor a payment type the label is a dash, and a null invoice makes
        // the title fall back to the id.
        QTest::newRow("none") << R"({"id":42,"invoice":null,"payment_method":null,"status":"Voided","due":50})"
                              << QString::fromUtf8("—") << "VOIDED"
                              << "#42";
    }
    void billLabels()
    {
        QFETCH(QString, bill);
        QFETCH(QString, method);
        QFETCH(QString, status);
        QFETCH(QString, title);
        // The temporary byte array lives until the end of this full expression, so the pointer
        // stays valid while the text is parsed.
        const Json b = dashboardRulesParse(bill.toUtf8().constData());
        QCOMPARE(billMethod(b), method);
        QCOMPARE(billStatus(b).text, status);
        QCOMPARE(billTitle(b), title);
    }

    void detailLabels()
    {
        const Json d = dashboardRulesParse(R"({"id":42,"invoice":null,"due":120.5,"status":"Done"})");
        QCOMPARE(dialogTitle(d), QStringLiteral("Bill #42"));
        // The details show paise while the list rounds the same due to ₹121. A status of "Done"
        // does not hide the amount still owed.
        QCOMPARE(detailStatus(d).text, QString::fromUtf8("PENDING ₹120.50"));
        QCOMPARE(billStatus(d).text, QString::fromUtf8("DUE ₹121"));
        QCOMPARE(detailStatus(dashboardRulesParse(R"({"status":"Voided","due":5})")).text, QStringLiteral("VOIDED"));
        QCOMPARE(itemQty(dashboardRulesParse(R"({"qty":2})")), QStringLiteral("2"));
        QCOMPARE(itemQty(dashboardRulesParse(R"({"qty":"1.5","unit":"kg"})")), QStringLiteral("1.50 kg"));
        QCOMPARE(itemQty(dashboardRulesParse(R"({"qty":0.25,"unit":null})")), QStringLiteral("0.25"));
        // Just the JSON boolean counts as true; the text "true" and the number 1 do not.
        QVERIFY(!isTrue(dashboardRulesParse(R"("true")")));
        QVERIFY(!isTrue(Json(1)));
        QVERIFY(isTrue(Json(true)));
        // A fractional id is cut, not rounded, so 12.9 gives 12. Text digits are read, and a value
        // of another kind gives 0.
        QCOMPARE(saleId(Json(12.9)), 12);
        QCOMPARE(saleId(Json("17")), 17);
        QCOMPARE(saleId(Json::array()), 0);
    }

    void queries_data()
    {
        QTest::addColumn<QString>("range");
        QTest::addColumn<bool>("withDates");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // Dates are handed in here, yet the request leaves both empty because the range is not
        // custom.
        QTest::newRow("today ignores remembered dates") << "today" << true << ""
                                                        << "";
        QTest::newRow("custom sends its dates") << "custom" << true << "2026-03-03"
                                                << "2026-03-09";
        QTest::newRow("custom without dates") << "custom" << false << ""
                                              << "";
        QTest::newRow("last month") << "last_month" << false << ""
                                    << "";
    }
    void queries()
    {
        QFETCH(QString, range);
        QFETCH(bool, withDates);
        QFETCH(QString, from);
        QFETCH(QString, to);
        std::optional<QDate> f, t;
        if (withDates) {
            f = QDate(2026, 3, 3);
            t = QDate(2026, 3, 9);
        }
        const Query q = queryFor(range, f, t, QStringLiteral(" rice "), 3);
        // The search text is expected with its spaces intact, so queryFor() does not trim it.
        QCOMPARE(q, (Query{range, from, to, QStringLiteral(" rice "), 3}));
    }

    void customRange()
    {
        const QDate today(2026, 12, 14);
        QCOMPARE(customChipLabel(QStringLiteral("custom"), QDate(2026, 3, 3), QDate(2026, 3, 9)),
                 QString::fromUtf8("3 Mar – 9 Mar 2026"));
        // Dates alone do not change the chip; the range must be custom as well.
        QCOMPARE(customChipLabel(QStringLiteral("today"), QDate(2026, 3, 3), QDate(2026, 3, 9)),
                 QStringLiteral("Custom dates"));
        QCOMPARE(customChipLabel(QStringLiteral("custom"), std::nullopt, std::nullopt), QStringLiteral("Custom dates"));
        QCOMPARE(dayMonthYear(QDate(2026, 9, 1)), QStringLiteral("1 Sep 2026"));  // one form of the month
        // Without earlier dates the picker opens on the seven days that end today, 8 to 14
        // December.
        QCOMPARE(pickerStart(today, std::nullopt, std::nullopt), std::make_pair(QDate(2026, 12, 8), today));
        QCOMPARE(pickerStart(today, QDate(2026, 3, 3), QDate(2026, 3, 9)),
                 std::make_pair(QDate(2026, 3, 3), QDate(2026, 3, 9)));
        QCOMPARE(presets().size(), 6);
        QCOMPARE(QString::fromLatin1(presets()[3].key), QStringLiteral("30d"));
    }

    // An older reply that lands after a newer request is dropped, and loading
    // ends only with the newest reply.
    void overlappingLoads()
    {
        Loads loads;
        const int first = loads.start();
        const int second = loads.start();
        QVERIFY(loads.loading());
        // The result of finish() tells the caller whether to use the reply. The first load is
        // outdated once the second has started, so it is refused and loading stays on.
        QVERIFY(!loads.finish(first));
        QVERIFY(loads.loading());
        QVERIFY(loads.finish(second));
        QVERIFY(!loads.loading());
        QVERIFY(!loads.finish(first));  // later still: dropped
    }
};

// The moc include below is needed because the Q_OBJECT class is declared in a .cpp file.
POS_TEST_CLASS(DashboardRulesTest)
#include "test_dashboard_rules.moc"
