/*
 * Checks how money already paid online travels with a restaurant ticket's lines, as the
 * "paid_online" amount on each line. One helper builds cart lines as JSON, and the slots feed them
 * to the billing, marking, merging and checkout code and compare the amounts that come back. Slots
 * with a _data twin run once per row, so a new case usually needs only a new row. Nothing is
 * shared between slots; every case builds its own lines.
 */
#include "restaurant/model/online_part.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/restaurant_checkout.h"
#include "restaurant/model/split_payment.h"
#include "restaurant/model/table_swap.h"
#include "support/json_text.h"
#include "support/test_runner.h"

#include <QTest>
#include <cmath>

namespace {
// An unpaid line gets no "paid_online" key at all, not a 0. lineCarriesItsPart relies on this when
// it compares a written line with the stored one, since a part of 0 is dropped on writing.
Json onlinePartLine(qint64 id, double price, qint64 qty, double paidOnline = 0)
{
    Json l{{"id", id}, {"name", "Item"}, {"price", price}, {"qty", qty}, {"variant", "base"}, {"notes", ""}};
    if (paidOnline > 0)
        l["paid_online"] = paidOnline;
    return l;
}
// QCOMPARE on doubles allows only a tiny relative difference, so a tax share such as 6.190476 must
// be rounded to 6.19 before it is compared with a figure written to two decimals.
double onlinePartCents(double v) { return std::round(v * 100) / 100; }
}  // namespace

// What a ticket was paid online, carried on its lines: the bill's figures,
// how a payment is shared over lines, and what merges and bills do with it.
class OnlinePartTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // With 2.5 % CGST and 2.5 % SGST, three dishes at 240 make 720, plus 18 for each tax, so 756.
    // The 260 paid online already holds its tax: 260 × 5 / 105 = 12.38, or 6.19 each. In the
    // discount row 648 + 32.40 + 260 is 940.40 and the expected total is 940, so totals come out
    // in whole rupees.
    void figures_data()
    {
        QTest::addColumn<Json>("lines");
        QTest::addColumn<QString>("ticket");
        QTest::addColumn<double>("discount");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("cgst");
        QTest::addColumn<double>("paidOnline");
        QTest::addColumn<double>("due");
        const Json dishes = onlinePartLine(107, 240, 3);
        const Json paid = onlinePartLine(2, 130, 2, 260);
        QTest::newRow("a table's dishes") << Json::array({dishes}) << "T-1" << 0.0 << 756.0 << 18.0 << 0.0 << 756.0;
        // The online prices hold their GST: it is recorded, not added, and nothing is due.
        QTest::newRow("online lines on a table") << Json::array({paid}) << "T-1" << 0.0 << 260.0 << 6.19 << 260.0
                                                 << 0.0;
        QTest::newRow("online lines beside dishes")
            << Json::array({dishes, paid}) << "T-1" << 0.0 << 1016.0 << 24.19 << 260.0 << 756.0;
        // 10 % off the dishes only: 720 − 72 = 648, GST 16.20 each on top.
        QTest::newRow("a discount leaves the online part alone")
            << Json::array({dishes, paid}) << "T-1" << 10.0 << 940.0 << 22.39 << 260.0 << 680.0;
        // A part of 100 is enough to make the whole line count as tax-inclusive: the tax is worked
        // out on all 260, giving 6.19 each, and nothing is added to the 160 still due.
        QTest::newRow("a line partly paid online")
            << Json::array({onlinePartLine(2, 130, 2, 100)}) << "T-1" << 0.0 << 260.0 << 6.19 << 100.0 << 160.0;
        // A ticket whose prices hold the tax records none; a table's lines merged into it bear theirs.
        QTest::newRow("a channel's ticket alone") << Json::array({onlinePartLine(2, 130, 2)}) << "swiggy #3" << 0.0
                                                  << 260.0 << 0.0 << 0.0 << 260.0;
        // The channel ticket's name does not settle the tax on its own. In the row before, an
        // unpaid line on the same ticket records none; here the dishes beside a paid line add 18
        // for each tax, while the paid line records nothing.
        QTest::newRow("a table merged into a paid channel ticket")
            << Json::array({paid, dishes}) << "swiggy #3" << 0.0 << 1016.0 << 18.0 << 260.0 << 756.0;
    }
    void figures()
    {
        QFETCH(Json, lines);
        QFETCH(QString, ticket);
        QFETCH(double, discount);
        QFETCH(double, total);
        QFETCH(double, cgst);
        QFETCH(double, paidOnline);
        QFETCH(double, due);
        // Only CGST and SGST rates are passed, which is why igst has to stay exactly 0. One cgst
        // column serves both taxes because their rates are equal.
        const BillFigures f =
            BillFigures::of(lines, ticket, Json{{"cgst", 2.5}, {"sgst", 2.5}}, discount, std::nullopt);
        QCOMPARE(f.total, total);
        QCOMPARE(onlinePartCents(f.cgst), cgst);
        QCOMPARE(onlinePartCents(f.sgst), cgst);
        QCOMPARE(f.igst, 0.0);
        QCOMPARE(f.paidOnline, paidOnline);
        QCOMPARE(f.due(), due);
    }

    // The parts must add up to the amount paid. 100 over three equal lines gives 33.33 twice, and
    // the last line takes what is left, 33.34, so no paisa is lost.
    void marked_data()
    {
        QTest::addColumn<Json>("lines");
        QTest::addColumn<double>("paid");
        QTest::addColumn<QList<double>>("parts");
        QTest::newRow("by amount") << Json::array({onlinePartLine(1, 130, 2), onlinePartLine(2, 90, 1)}) << 350.0
                                   << QList<double>{260, 90};
        QTest::newRow("the last line takes the rounding")
            << Json::array({onlinePartLine(1, 100, 1), onlinePartLine(2, 100, 1), onlinePartLine(3, 100, 1)}) << 100.0
            << QList<double>{33.33, 33.33, 33.34};
        // Lines worth nothing give no ratio to share by, so the first line takes the whole 50.
        // Dividing by the zero total would have no usable result.
        QTest::newRow("lines of 0 rupees") << Json::array({onlinePartLine(1, 0, 1), onlinePartLine(2, 0, 1)}) << 50.0
                                           << QList<double>{50, 0};
        // Marking happens once: as soon as a line carries a part, the lines stay as they are. The
        // 200 is neither topped up to 350 nor shared again, so a repeated call cannot count a
        // payment twice.
        QTest::newRow("already carrying a part")
            << Json::array({onlinePartLine(1, 130, 2, 200), onlinePartLine(2, 90, 1)}) << 350.0
            << QList<double>{200, 0};
        QTest::newRow("nothing paid") << Json::array({onlinePartLine(1, 130, 2)}) << 0.0 << QList<double>{0};
    }
    void marked()
    {
        QFETCH(Json, lines);
        QFETCH(double, paid);
        QFETCH(QList<double>, parts);
        const Json out = onlinepart::marked(lines, paid);
        QCOMPARE(out.size(), size_t(parts.size()));
        for (int i = 0; i < parts.size(); ++i)
            QCOMPARE(ResCartLine::paidOnlineOf(out[size_t(i)]), parts[i]);
    }

    // A line paid online never takes in units still to pay; two paid ones add up their parts.
    void mergeKeepsPaidLinesApart()
    {
        // Both lines have the same id, price, variant and notes, so only the paid part can keep
        // them apart. Joined into one line of three, the unit still to pay would be hidden behind
        // the 260.
        const Json unpaid = Json::array({onlinePartLine(2, 130, 1)});
        const Json paid = Json::array({onlinePartLine(2, 130, 2, 260)});
        const Json merged = TableSwap::mergeLines(unpaid, paid);
        QCOMPARE(merged.size(), size_t(2));
        QCOMPARE(onlinepart::paidOf(merged), 260.0);
        // Two paid lines do join: 2 + 1 units and 260 + 130 = 390 paid.
        const Json both = TableSwap::mergeLines(paid, Json::array({onlinePartLine(2, 130, 1, 130)}));
        QCOMPARE(both.size(), size_t(1));
        QCOMPARE(ResCartLine::qtyOf(both[0]), qint64(3));
        QCOMPARE(ResCartLine::paidOnlineOf(both[0]), 390.0);
    }

    // Billed units take their share of the part; what stays owes the rest.
    void billedUnitsTakeTheirPart_data()
    {
        QTest::addColumn<qint64>("billed");
        QTest::addColumn<qint64>("leftQty");
        QTest::addColumn<double>("leftPart");
        QTest::newRow("two of three") << qint64(2) << qint64(1) << 100.0;
        QTest::newRow("all of them") << qint64(3) << qint64(0) << 0.0;
    }
    void billedUnitsTakeTheirPart()
    {
        QFETCH(qint64, billed);
        QFETCH(qint64, leftQty);
        QFETCH(double, leftPart);
        // Three units share a part of 300, so 100 belongs to each. Billing two leaves one unit
        // with 300 − 300 × 2 / 3 = 100. The billed line quotes the full 300 whatever its quantity,
        // so taking its part off whole would leave 0 and fail the first row.
        const Json now = Json::array({onlinePartLine(2, 100, 3, 300)});
        const Json left =
            RestaurantCheckout::linesLeftAfterBill(now, Json::array({onlinePartLine(2, 100, billed, 300)}));
        QCOMPARE(qint64(ResCartLine::countOf(left)), leftQty);
        QCOMPARE(onlinepart::paidOf(left), leftPart);
    }

    // The part is a member of the line: read, written back unchanged, dropped at 0.
    void lineCarriesItsPart()
    {
        const Json stored = onlinePartLine(2, 130, 2, 260);
        ResCartLine l = ResCartLine::fromJson(stored);
        QCOMPARE(l.paidOnline, 260.0);
        // The amount must live in the paidOnline field alone. A second copy among the extra
        // members could outlast a change to the field, such as the reset to 0 below.
        QVERIFY(!l.extra.contains("paid_online"));
        QCOMPARE(l.toJson(), stored);
        l.paidOnline = 0;
        QVERIFY(!l.toJson().contains("paid_online"));
        ResCartLine made;
        made.paidOnline = 12.5;
        QCOMPARE(made.toJson()["paid_online"], Json(12.5));
        // A negative amount or a text reads as 0, so a malformed member can neither raise what is
        // due nor stop the line from being read.
        QCOMPARE(ResCartLine::paidOnlineOf(Json{{"paid_online", -4}}), 0.0);
        QCOMPARE(ResCartLine::paidOnlineOf(Json{{"paid_online", "x"}}), 0.0);
    }

    // The online part is booked under "online", beside what the cashier takes now.
    void methodWithOnlinePart_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<double>("online");
        QTest::addColumn<double>("collected");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("label");
        QTest::newRow("nothing online") << "CASH" << 0.0 << 252.0 << "CASH" << "CASH";
        QTest::newRow("all online") << "CASH" << 260.0 << 0.0 << "ONLINE" << "ONLINE";
        QTest::newRow("the rest in cash")
            << "CASH" << 260.0 << 756.0 << "split:cash=756.00|online=260.00" << "CASH 756.00 + ONLINE 260.00";
        QTest::newRow("the rest by UPI")
            << "UPI" << 260.0 << 756.0 << "split:upi=756.00|online=260.00" << "UPI 756.00 + ONLINE 260.00";
        // A choice that is already a split is extended, not nested: 500 + 256 covers the 756
        // collected now, and online=260.00 is added at the end. Its label is the split text
        // itself, not the "A + B" form.
        QTest::newRow("the rest split") << "split:cash=500.00|card=256.00" << 260.0 << 756.0
                                        << "split:cash=500.00|card=256.00|online=260.00"
                                        << "split:cash=500.00|card=256.00|online=260.00";
    }
    void methodWithOnlinePart()
    {
        QFETCH(QString, chosen);
        QFETCH(double, online);
        QFETCH(double, collected);
        QFETCH(QString, method);
        QFETCH(QString, label);
        const SplitPayment::WithOnline w = SplitPayment::withOnlinePart(chosen, online, collected);
        QCOMPARE(w.method, method);
        QCOMPARE(w.label, label);
    }
};

POS_TEST_CLASS(OnlinePartTest)
#include "test_online_part.moc"
