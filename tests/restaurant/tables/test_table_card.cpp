/*
 * Checks how a table record becomes the facts on a board card: its kind and icon, the amount with
 * tax, the kitchen flags, the customer lines, the online-payment pill and the waiting badge.
 * Records are written as JSON text in the _data slots, parsed by cardJ and passed to
 * TableCard::cardFacts together with the tax rates and a held customer; waitBadge takes times
 * instead. No board or server is involved, so a row depends on nothing but its own input.
 */
#include "core/json.h"
#include "platform/clock.h"
#include "restaurant/tables/model/table_card.h"
#include "support/test_runner.h"

#include <QTest>

#ifndef Q_MOC_RUN
namespace {
// The parse result is used unchecked, so a row's text must be valid JSON. A bare null or {} counts
// as valid and serves for "no rates" or "no held customer".
Json cardJ(std::string_view t) { return *json::parse(t); }
const Json kTax = Json{{"cgst", 2.5}, {"sgst", 2.5}};

// The rows name kinds as text, so the enum is turned into the same words here. A new Kind needs
// its case and its word, or it comes out as an empty string that matches no row.
QString kindName(TableCard::Kind k)
{
    switch (k) {
    case TableCard::Kind::Channel:
        return QStringLiteral("channel");
    case TableCard::Kind::AppDineIn:
        return QStringLiteral("app dine-in");
    case TableCard::Kind::AppOrder:
        return QStringLiteral("app order");
    case TableCard::Kind::Delivery:
        return QStringLiteral("delivery");
    case TableCard::Kind::Pickup:
        return QStringLiteral("pickup");
    case TableCard::Kind::Occupied:
        return QStringLiteral("occupied");
    case TableCard::Kind::Free:
        return QStringLiteral("free");
    }
    return QString();
}
}  // namespace
#endif

class TableCardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void kinds_data();
    void kinds();
    void amount_data();
    void amount();
    void kitchen_data();
    void kitchen();
    void customer_data();
    void customer();
    void appPaid_data();
    void appPaid();
    void waitBadge_data();
    void waitBadge();
};

// The bodies stay out of moc's sight: it misreads some raw JSON strings.
#ifndef Q_MOC_RUN
void TableCardTest::kinds_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<bool>("special");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("payment");  // special cards: "Paid" or "Pending"
    // No payment_status is given: the online payment method alone makes the card say Paid.
    QTest::newRow("channel") << R"({"name":"Order 5","floor_name":"Swiggy","payment_method":"UPI"})" << true
                             << "channel"
                             << "shopping_bag"
                             << "Paid";
    // The app_dine object turns an ordinary occupied table into an app dine-in card, even with
    // nothing paid yet.
    QTest::newRow("app dine-in") << R"({"name":"R-1","status":"occupied","app_dine":{"paid_amount":0}})" << false
                                 << "app dine-in"
                                 << "qr_code"
                                 << "";
    // The status is in capitals and still counts as paid.
    QTest::newRow("app order") << R"({"name":"App #3","floor_name":"App Order","payment_status":"PAID"})" << true
                               << "app order"
                               << "phone_iphone"
                               << "Paid";
    QTest::newRow("delivery")
        << R"({"name":"Delivery #7","floor_name":"Delivery","payment_status":"pending","payment_method":"cash"})"
        << true << "delivery"
        << "two_wheeler"
        << "Pending";
    // The name settles the kind, and address_type changes just the icon, so this stays a delivery
    // card with the pickup picture. With no payment fields at all it is Pending.
    QTest::newRow("delivery and pickup") << R"({"name":"Delivery #8","address_type":"Pickup"})" << true << "delivery"
                                         << "storefront"
                                         << "Pending";
    QTest::newRow("pickup") << R"({"name":"Pickup 2","floor_name":"Pickup","payment_method":"razorpay"})" << true
                            << "pickup"
                            << "storefront"
                            << "Paid";
    // The status decides here: the table is occupied although its cart is empty. The free row has
    // an empty cart too, written as text, and differs in its "available" status.
    QTest::newRow("occupied") << R"({"name":"T4","status":"Received","cart":[]})" << false << "occupied"
                              << "table_restaurant"
                              << "";
    QTest::newRow("free") << R"({"name":"T5","status":"available","cart":"[]"})" << false << "free"
                          << "table_restaurant"
                          << "";
}

void TableCardTest::kinds()
{
    QFETCH(QString, record);
    QFETCH(bool, special);
    QFETCH(QString, kind);
    QFETCH(QString, icon);
    QFETCH(QString, payment);
    const auto f = TableCard::cardFacts(cardJ(record.toStdString()), special, kTax, Json());
    QCOMPARE(kindName(f.kind), kind);
    QCOMPARE(f.icon, icon);
    QCOMPARE(f.occupied, kind != QLatin1String("free"));
    // Payment is compared for special cards alone; the dining-table rows leave that column empty
    // and it is not looked at.
    if (special)
        QCOMPARE(f.paidOnline ? QStringLiteral("Paid") : QStringLiteral("Pending"), payment);
    // Colours: a channel wears its brand, the rest their kind's accent.
    const auto c = TableCard::coloursOf(f, false);
    // Exact shades are left open: the test asks just that a kind ends up with usable colours,
    // since a default QColor is invalid.
    QVERIFY(c.accent.isValid() && c.fill.isValid() && c.text.isValid());
}

void TableCardTest::amount_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("tax");
    QTest::addColumn<QString>("shown");
    const QString gst = R"({"cgst":2.5,"sgst":2.5,"igst":18})";
    // 500 plus 2.5 % and 2.5 % is 525. If the 18 % IGST were added as well, the card would show
    // 615.
    QTest::newRow("taxes added, IGST not") << R"({"name":"T1","total":500})" << gst << "₹525";
    QTest::newRow("channel: no tax") << R"({"name":"X","floor_name":"Swiggy","total":500})" << gst << "₹500";
    QTest::newRow("app order: no tax") << R"({"name":"X","floor_name":"App Order","total":"500"})" << gst << "₹500";
    QTest::newRow("half rounds up") << R"({"name":"T1","total":100.5})"
                                    << "{}"
                                    << "₹101";
    QTest::newRow("below half down") << R"({"name":"T1","total":100.49})"
                                     << "null"
                                     << "₹100";
    // The two rates make 0.5 %, so 100 becomes 100.5 and rounds up to 101. Rounding happens after
    // the tax, and a rate written as text is read as a number.
    QTest::newRow("half with tax") << R"({"name":"T1","total":100})"
                                   << R"({"cgst":0.25,"sgst":"0.25"})"
                                   << "₹101";
    // A total that cannot be read counts as 0, so the card still shows an amount.
    QTest::newRow("unreadable total") << R"({"name":"T1","total":"abc"})" << gst << "₹0";
}

void TableCardTest::amount()
{
    QFETCH(QString, record);
    QFETCH(QString, tax);
    QFETCH(QString, shown);
    // The special flag is false even for the channel and app order rows, so their freedom from tax
    // must come from floor_name and not from the flag.
    QCOMPARE(TableCard::cardFacts(cardJ(record.toStdString()), false, cardJ(tax.toStdString()), Json()).amountText,
             shown);
}

void TableCardTest::kitchen_data()
{
    QTest::addColumn<QString>("cart");
    QTest::addColumn<bool>("kotSent");
    QTest::addColumn<bool>("unsent");
    // A line whose sku carries (NK) is left out of both flags, though 2 pieces have no sent_qty.
    // The raw string needs its own delimiter J because the text itself contains a bracket followed
    // by a quote, which would end a plain one.
    QTest::newRow("NK only") << R"J([{"sku":"X (NK)","qty":2}])J" << false << false;
    // One of three is sent, so the flags are not opposites: a ticket has gone to the kitchen and 2
    // pieces are still waiting.
    QTest::newRow("3 of which 1 sent") << R"([{"qty":3,"sent_qty":1}])" << true << true;
    QTest::newRow("all sent, text cart") << R"("[{\"qty\":2,\"sent_qty\":2}]")" << true << false;
    // The cart may also be an object with its lines under items. The missing qty is taken as 1, so
    // with 0 sent one piece is unsent.
    QTest::newRow("qty missing counts 1") << R"({"items":[{"sent_qty":0}]})" << false << true;
}

void TableCardTest::kitchen()
{
    QFETCH(QString, cart);
    QFETCH(bool, kotSent);
    QFETCH(bool, unsent);
    Json r{{"name", "T1"}, {"cart", cardJ(cart.toStdString())}};
    const auto f = TableCard::cardFacts(r, false, Json(), Json());
    QCOMPARE(f.kotSent, kotSent);
    QCOMPARE(f.unsentItems, unsent);
}

void TableCardTest::customer_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("held");
    QTest::addColumn<bool>("special");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("dine-in one line") << R"({"name":"T1","customer_name":"Asha","customer_mobile":"98"})"
                                      << "null" << false << QStringList{"Asha • 98"};
    // An empty customer_name counts as no name, and the customer held for the table fills in.
    QTest::newRow("held customer") << R"({"name":"T1","customer_name":""})"
                                   << R"({"name":"Ravi","mobile":"99"})" << false << QStringList{"Ravi • 99"};
    // Special cards put name and mobile on separate lines, and a missing name becomes Walk-In. A
    // dining table with no customer, as in the next row, gets no line at all.
    QTest::newRow("delivery walk-in") << R"({"name":"Delivery #2","customer":{"mobile":"97"}})"
                                      << "null" << true << QStringList{"Walk-In", "97"};
    QTest::newRow("no customer") << R"({"name":"T1"})"
                                 << "null" << false << QStringList{};
}

void TableCardTest::customer()
{
    QFETCH(QString, record);
    QFETCH(QString, held);
    QFETCH(bool, special);
    QFETCH(QStringList, lines);
    QCOMPARE(
        TableCard::cardFacts(cardJ(record.toStdString()), special, Json(), cardJ(held.toStdString())).customerLines,
        lines);
}

void TableCardTest::appPaid_data()
{
    QTest::addColumn<QString>("appDine");
    QTest::addColumn<QString>("pill");
    QTest::newRow("nothing paid") << R"({"paid_amount":0})"
                                  << "";
    QTest::newRow("confirmed") << R"({"paid_amount":250,"payment_confirmed":true})"
                               << "✓ PAID ONLINE ₹250";
    // The amount may be text, but the confirmation must be a real boolean: "true" in quotes does
    // not earn the tick.
    QTest::newRow("unconfirmed") << R"({"paid_amount":"400","payment_confirmed":"true"})"
                                 << "PAID ONLINE ₹400";
}

void TableCardTest::appPaid()
{
    QFETCH(QString, appDine);
    QFETCH(QString, pill);
    Json r{{"name", "R-1"}, {"status", "occupied"}, {"app_dine", cardJ(appDine.toStdString())}};
    QCOMPARE(TableCard::cardFacts(r, false, Json(), Json()).appPaidPill, pill);
}

void TableCardTest::waitBadge_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("level");
    // The rows sit on both sides of each limit: level 0 up to 9 minutes, 1 from 10, 2 from 20. The
    // text changes to hours at 60, so 125 minutes reads 2:05.
    QTest::newRow("9") << 9 << "9 MIN" << 0;
    QTest::newRow("10") << 10 << "10 MIN" << 1;
    QTest::newRow("19") << 19 << "19 MIN" << 1;
    QTest::newRow("20") << 20 << "20 MIN" << 2;
    QTest::newRow("59") << 59 << "59 MIN" << 2;
    QTest::newRow("60") << 60 << "1:00" << 2;
    QTest::newRow("125") << 125 << "2:05" << 2;
    // A start later than now, as when two clocks disagree, shows 0 minutes and not a negative
    // wait.
    QTest::newRow("future") << -5 << "0 MIN" << 0;
}

void TableCardTest::waitBadge()
{
    QFETCH(int, minutes);
    QFETCH(QString, text);
    QFETCH(int, level);
    const QDateTime now(QDate(2026, 3, 7), QTime(19, 30, 30));
    // The extra 20 seconds show that part minutes are dropped: 9 min 20 s is still 9 MIN. For -5
    // the start lies 280 seconds ahead of now.
    const auto b = TableCard::waitBadge(now.addSecs(-minutes * 60 - 20), now, true);
    QVERIFY(b);
    QCOMPARE(b->text, text);
    QCOMPARE(b->level, level);
    QCOMPARE(b->caption, QStringLiteral("SINCE RECEIVED"));
    // With no start time there is no badge, so callers must test the result before using it.
    QVERIFY(!TableCard::waitBadge(std::nullopt, now, false));
}

#endif

POS_TEST_CLASS(TableCardTest)
#include "test_table_card.moc"
