/*
 * Checks how a loosely typed customer map becomes a record with trimmed texts and plain figures.
 * Each data row is a JSON text that is parsed and handed to RetailCustomer::fromJson(), and the
 * fields are then compared with the expected ones. The name, mobile and village are also read
 * through the static readers that take the raw map, so the two ways must agree. The rows fix which
 * of two keys wins, what counts as missing, and which values are refused as a number or a flag.
 */
#include "offline/retail_customer.h"
#include "support/test_runner.h"

#include <QTest>

// The one reader of a retail customer map: every screen that shows or books
// against a customer reads its texts and figures through it.
class RetailCustomerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsTheMap_data()
    {
        QTest::addColumn<QByteArray>("customer");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("village");
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("subline");

        // The subline joins mobile and village with a dot when both have text. With one of them it
        // is that text alone, and with neither it is empty.
        QTest::newRow("number balance")
            << QByteArray(R"({"name":"Asha","mobile":"98765","village":"Kota","ledger_balance":250})") << "Asha"
            << "98765"
            << "Kota" << 250.0 << "98765  ·  Kota";
        QTest::newRow("text balance") << QByteArray(R"({"ledger_balance":"-40.5"})") << ""
                                      << ""
                                      << "" << -40.5 << "";
        // Blanks around a figure are dropped before it is read, so " 12.25 " gives 12.25.
        QTest::newRow("text balance with spaces") << QByteArray(R"({"ledger_balance":" 12.25 "})") << ""
                                                  << ""
                                                  << "" << 12.25 << "";
        QTest::newRow("fractional number balance") << QByteArray(R"({"ledger_balance":0.1})") << ""
                                                   << ""
                                                   << "" << 0.1 << "";
        QTest::newRow("missing balance") << QByteArray(R"({"name":"B"})") << "B"
                                         << ""
                                         << "" << 0.0 << "";
        // A null, a blank text and a missing key all mean a balance of 0.0.
        QTest::newRow("null balance") << QByteArray(R"({"ledger_balance":null})") << ""
                                      << ""
                                      << "" << 0.0 << "";
        QTest::newRow("blank balance") << QByteArray(R"({"ledger_balance":"  "})") << ""
                                       << ""
                                       << "" << 0.0 << "";
        QTest::newRow("unreadable balance") << QByteArray(R"({"ledger_balance":"lots"})") << ""
                                            << ""
                                            << "" << 0.0 << "";
        // "nan" must not come through as a number: a NaN would turn each sum it enters into NaN.
        QTest::newRow("nan text balance") << QByteArray(R"({"ledger_balance":"nan"})") << ""
                                          << ""
                                          << "" << 0.0 << "";
        // A true is not taken as 1, so the balance stays 0.0.
        QTest::newRow("true is no balance") << QByteArray(R"({"ledger_balance":true})") << ""
                                            << ""
                                            << "" << 0.0 << "";
        QTest::newRow("spaces around texts")
            << QByteArray(R"({"name":" Asha ","mobile":" 98765 ","address":" Main road "})") << "Asha"
            << "98765"
            << "Main road" << 0.0 << "98765  ·  Main road";
        // The fallback depends on the key being there, not on its text: a mobile of two blanks is
        // trimmed to an empty one and the phone 12345 is not used.
        QTest::newRow("blank mobile does not fall back to phone")
            << QByteArray(R"({"mobile":"  ","phone":12345})") << ""
            << ""
            << "" << 0.0 << "";
        // The phone is a JSON number too large for 32 bits, and it has to come out digit for
        // digit, with no exponent or fraction.
        QTest::newRow("missing mobile: the phone") << QByteArray(R"({"phone":9876543210,"village":"Kora"})") << ""
                                                   << "9876543210"
                                                   << "Kora" << 0.0 << "9876543210  ·  Kora";
        // Null counts as missing, so the phone steps in, trimmed from " 777 " to "777".
        QTest::newRow("null mobile: the phone") << QByteArray(R"({"mobile":null,"phone":" 777 "})") << ""
                                                << "777"
                                                << "" << 0.0 << "777";
        // The village field takes the address first and the village key when the address is
        // missing or null.
        QTest::newRow("address before village") << QByteArray(R"({"address":"Main road","village":"Old"})") << ""
                                                << ""
                                                << "Main road" << 0.0 << "Main road";
        QTest::newRow("null address: the village") << QByteArray(R"({"address":null,"village":" V "})") << ""
                                                   << ""
                                                   << "V" << 0.0 << "V";
        // A list instead of a map gives empty texts and a balance of 0.0, not a failure.
        QTest::newRow("not a map") << QByteArray(R"(["Asha"])") << ""
                                   << ""
                                   << "" << 0.0 << "";
    }
    void readsTheMap()
    {
        QFETCH(QByteArray, customer);
        QFETCH(QString, name);
        QFETCH(QString, mobile);
        QFETCH(QString, village);
        QFETCH(double, balance);
        QFETCH(QString, subline);
        // The parsed value is used unchecked, so a data row must hold valid JSON even when it
        // tests a wrong shape.
        const Json map = *json::parse(customer);
        const RetailCustomer c = RetailCustomer::fromJson(map);
        QCOMPARE(c.name, name);
        QCOMPARE(c.mobile, mobile);
        QCOMPARE(c.village, village);
        QCOMPARE(c.balance, balance);
        QCOMPARE(c.subline(), subline);
        // The search's text readers follow the same rules.
        QCOMPARE(RetailCustomer::nameOf(map), name);
        // A difference between these readers and the record would let a search match a text other
        // than the one shown.
        QCOMPARE(RetailCustomer::mobileOf(map), mobile);
        QCOMPARE(RetailCustomer::villageOf(map), village);
    }

    void creditLimit_data()
    {
        QTest::addColumn<QByteArray>("customer");
        QTest::addColumn<bool>("hasLimit");
        QTest::addColumn<double>("limit");
        // The flag accepts true, the number 1 and the text "1". This differs from a product's
        // loose sale flag, where the text "1" does not count.
        QTest::newRow("text 1") << QByteArray(R"({"has_credit_limit":"1","credit_limit":"500"})") << true << 500.0;
        QTest::newRow("true") << QByteArray(R"({"has_credit_limit":true,"credit_limit":1000})") << true << 1000.0;
        // A limit that is switched on without a figure is a limit of 0.0, so the flag and the
        // figure have to be read together.
        QTest::newRow("number 1") << QByteArray(R"({"has_credit_limit":1})") << true << 0.0;
        // The figure is read whatever the flag says: the text "true" does not switch the limit on,
        // yet creditLimit is still 5.0.
        QTest::newRow("text true is not a limit")
            << QByteArray(R"({"has_credit_limit":"true","credit_limit":5})") << false << 5.0;
        QTest::newRow("0") << QByteArray(R"({"has_credit_limit":0})") << false << 0.0;
        QTest::newRow("missing") << QByteArray(R"({})") << false << 0.0;
    }
    void creditLimit()
    {
        QFETCH(QByteArray, customer);
        QFETCH(bool, hasLimit);
        QFETCH(double, limit);
        const RetailCustomer c = RetailCustomer::fromJson(*json::parse(customer));
        QCOMPARE(c.hasCreditLimit, hasLimit);
        QCOMPARE(c.creditLimit, limit);
    }

    void idAsText_data()
    {
        QTest::addColumn<QByteArray>("customer");
        QTest::addColumn<QString>("id");
        // Ids come as numbers or as text and are kept as text, so 42 becomes "42". A customer
        // without an id gets an empty one.
        QTest::newRow("number") << QByteArray(R"({"id":42})") << "42";
        QTest::newRow("text") << QByteArray(R"({"id":"c-7"})") << "c-7";
        QTest::newRow("missing") << QByteArray(R"({"name":"A"})") << "";
    }
    void idAsText()
    {
        QFETCH(QByteArray, customer);
        QFETCH(QString, id);
        QCOMPARE(RetailCustomer::fromJson(*json::parse(customer)).id, id);
    }
};

POS_TEST_CLASS(RetailCustomerTest)
#include "test_retail_customer.moc"
