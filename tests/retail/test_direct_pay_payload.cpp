/*
 * Checks the Direct Pay request body and two readers behind the form, one for the typed amount and
 * one for the balance of the chosen customer. All of it is plain data in and out, with no screen,
 * server or queue. The tables cover what an operator can type and the mixed forms, number or text,
 * in which ids and balances may arrive.
 */
#include "retail/direct_pay/direct_payment_payload.h"
#include "support/test_runner.h"

#include <QTest>
#include <QUuid>

// The Direct Pay request body and the readers behind the form.
class DirectPayPayloadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The tail is the part of the body after the customer id. It is kept apart because the id in
    // front of it differs on every run.
    void payloadKeys_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("remarks");
        QTest::addColumn<QString>("expectedTail");
        QTest::newRow("payment keeps its method")
            << "payment"
            << "  part paid "
            << R"("type":"payment","amount":250.0,"remarks":"part paid","payment_method":"upi"})";
        // The test passes "upi" for this row too, so the missing payment_method shows that a
        // charge drops the method it is given.
        QTest::newRow("charge has no method") << "adjustment_charge"
                                              << ""
                                              << R"("type":"adjustment_charge","amount":250.0,"remarks":""})";
        QTest::newRow("blank remarks are empty")
            << "payment"
            << "   "
            << R"("type":"payment","amount":250.0,"remarks":"","payment_method":"upi"})";
    }
    void payloadKeys()
    {
        QFETCH(QString, type);
        QFETCH(QString, remarks);
        QFETCH(QString, expectedTail);
        const auto p = DirectPaymentPayload::make(QStringLiteral("7"), type, 250.0, remarks, QStringLiteral("upi"));
        const QUuid id(p.offlineId);
        QVERIFY(!id.isNull());
        QCOMPARE(id.version(), QUuid::Random);
        const QString text = QString::fromStdString(json::dump(p.toJson()));
        // Compared as text, so the order of the keys is fixed as well. The tail is added after the
        // id is filled in and is never searched for place markers.
        QCOMPARE(text, QStringLiteral(R"({"offline_id":"%1","customer_id":"7",)").arg(p.offlineId) + expectedTail);
        // Each entry gets its own id.
        QVERIFY(DirectPaymentPayload::make(QStringLiteral("7"), type, 1, {}, {}).offlineId != p.offlineId);
    }

    // Amounts are rounded to two decimals: 12.345 gives 12.35, and 0.004 gives 0. Text that is no
    // finite number also gives 0, but "-5" stays -5, so a caller has to refuse zero and negative
    // amounts itself.
    void parseAmount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("decimal") << "12.50" << 12.5;
        QTest::newRow("whole paise") << "12.345" << 12.35;
        QTest::newRow("less than a paisa") << "0.004" << 0.0;
        QTest::newRow("spaces") << " 40 " << 40.0;
        QTest::newRow("zero") << "0" << 0.0;
        QTest::newRow("negative") << "-5" << -5.0;
        QTest::newRow("letters") << "abc" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("inf") << "inf" << 0.0;
        QTest::newRow("nan") << "nan" << 0.0;
        QTest::newRow("overflow") << "1e999" << 0.0;
    }
    void parseAmount()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        QCOMPARE(direct_pay::parseAmount(text), expected);
    }

    void selectedBalance_data()
    {
        QTest::addColumn<QString>("customers");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("known");
        QTest::addColumn<double>("balance");
        // The list mixes ids and balances as numbers and as text, and adds a balance that is
        // missing, one that is a word and one that reads "nan".
        const QString list = R"([{"id":1,"ledger_balance":250},{"id":"2","ledger_balance":"-40.5"},
                                 {"id":3},{"id":4,"ledger_balance":"lots"},{"id":5,"ledger_balance":"nan"}])";
        QTest::newRow("none selected") << list << QString() << false << 0.0;
        QTest::newRow("number id, number balance") << list << "1" << true << 250.0;
        QTest::newRow("text id, text balance") << list << "2" << true << -40.5;
        // A customer in the list without a usable balance counts as 0, whereas an id that is not
        // in the list gives no value at all.
        QTest::newRow("missing balance") << list << "3" << true << 0.0;
        QTest::newRow("not a number") << list << "4" << true << 0.0;
        QTest::newRow("nan text") << list << "5" << true << 0.0;
        QTest::newRow("unknown id") << list << "9" << false << 0.0;
    }
    void selectedBalance()
    {
        QFETCH(QString, customers);
        QFETCH(QString, selected);
        QFETCH(bool, known);
        QFETCH(double, balance);
        const auto list = json::parse(customers);
        QVERIFY(list);
        // A null string in the table stands for "nobody chosen" and is turned into an empty
        // optional.
        const auto b = direct_pay::selectedBalance(*list, selected.isNull() ? std::nullopt : std::optional(selected));
        QCOMPARE(b.has_value(), known);
        // The balance may only be read when there is one; reading an empty optional is undefined.
        if (known)
            QCOMPARE(*b, balance);
    }
};

POS_TEST_CLASS(DirectPayPayloadTest)
#include "test_direct_pay_payload.moc"
