/*
 * Checks the cash-out helpers without a window, server or database: the JSON of a transfer record,
 * the figures read from a stats object, and the texts for a transfer's time and amount. Each table
 * feeds its rows to the test of the same name, while the other tests compare directly. Input that
 * cannot be read must give a fallback (empty text, zero or a dash) and not an error. The tests
 * share no state, so their order does not matter.
 */
#include "retail/cash_out/cash_transfer_payload.h"
#include "support/test_runner.h"

#include <QLocale>
#include <QTest>

// The cash-out record and the readers of the day's figures and transfers.
class CashOutLogicTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The dump is compared as one string, so key order and number format count as much as the
    // values. The id is made afresh for the record, so the expected text borrows it from the
    // record itself.
    void cashTransferKeys()
    {
        const auto p = CashTransferPayload::make(1234.5, QStringLiteral(" Bank Deposit "));
        QCOMPARE(
            QString::fromStdString(json::dump(p.toJson())),
            QStringLiteral(
                R"({"offline_id":"%1","amount":1234.5,"source":"cash","remarks":"Bank Deposit","is_cash_out":true})")
                .arg(p.offlineId));
    }

    void formatTime_data()
    {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("expected");
        QTest::newRow("afternoon") << "2025-03-07T14:05:00"
                                   << "02:05 PM";
        // Hour 0 is written as 12 AM and hour 12 as 12 PM, which plain subtraction of 12 would get
        // wrong.
        QTest::newRow("midnight") << "2025-03-07T00:30:00.000"
                                  << "12:30 AM";
        QTest::newRow("noon") << "2025-03-07 12:00:59"
                              << "12:00 PM";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("short") << "12"
                               << "";
        QTest::newRow("garbage") << "yesterday"
                                 << "";
        // The start of this text is a good date and time, but the rest spoils it: the answer is
        // empty, not 02:05 PM.
        QTest::newRow("date then garbage") << "2025-03-07 14:05 xx"
                                           << "";
        QTest::newRow("date, bad time") << "2025-03-07T25:99:00"
                                        << "";
        // Seconds and fractions are dropped, not rounded: 09:07:30.123456 stays 09:07.
        QTest::newRow("microseconds") << "2025-03-07T09:07:30.123456"
                                      << "09:07 AM";
    }
    void formatTime()
    {
        QFETCH(QString, createdAt);
        QFETCH(QString, expected);
        QCOMPARE(cash_out::formatTime(createdAt), expected);
    }

    void formatTimeUsesLocalTime()
    {
        // The expected text is worked out in the time zone of the machine, so the test holds
        // anywhere. In a zone five and a half hours ahead of UTC, 09:15 becomes 02:45 PM.
        const QDateTime utc(QDate(2025, 3, 7), QTime(9, 15), Qt::UTC);
        const QString expected =
            QLocale(QLocale::English, QLocale::UnitedStates).toString(utc.toLocalTime(), QStringLiteral("hh:mm AP"));
        QCOMPARE(cash_out::formatTime(QStringLiteral("2025-03-07T09:15:00Z")), expected);
    }

    void statsFigures()
    {
        // One object holds the three cases: a number sent as text, a plain number, and text that
        // is no number and so counts as zero.
        const auto stats = json::parse(std::string_view(R"({"cash":"1234.5","upi":300,"card":"x"})"));
        QVERIFY(stats);
        QCOMPARE(cash_out::figure(*stats, "cash"), 1234.5);
        QCOMPARE(cash_out::figure(*stats, "upi"), 300.0);
        QCOMPARE(cash_out::figure(*stats, "card"), 0.0);
        QCOMPARE(cash_out::figure(Json(), "cash"), 0.0);
        QCOMPARE(cash_out::figure(cash_out::zeroStats(), "card"), 0.0);
        // Written with digit groups, as the rest of the counter writes rupees.
        QCOMPARE(cash_out::figureText(1234567.5), QStringLiteral("₹12,34,567.50"));
        QCOMPARE(cash_out::figureText(0), QStringLiteral("₹0.00"));
    }

    void transferAmountText_data()
    {
        QTest::addColumn<QString>("transfer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("number") << R"({"amount":500})"
                                << "- ₹500.00";
        QTest::newRow("text") << R"({"amount":"1234.5"})"
                              << "- ₹1,234.50";
        // After the last three digits the groups are of two, so 123456.5 reads 1,23,456.50.
        QTest::newRow("lakhs") << R"({"amount":123456.5})"
                               << "- ₹1,23,456.50";
        // A transfer without a readable amount gets a dash, so that it cannot be taken for a
        // transfer of zero rupees.
        QTest::newRow("missing") << "{}"
                                 << "—";
        QTest::newRow("not a number") << R"({"amount":"lots"})"
                                      << "—";
    }
    void transferAmountText()
    {
        QFETCH(QString, transfer);
        QFETCH(QString, expected);
        const auto t = json::parse(transfer);
        QVERIFY(t);
        QCOMPARE(cash_out::transferAmountText(*t), expected);
    }
};

POS_TEST_CLASS(CashOutLogicTest)
#include "test_cash_out_logic.moc"
