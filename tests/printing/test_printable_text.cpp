/*
 * Checks that text bound for a printer loses its control characters: each run of them, or of line
 * breaks, becomes one blank, and none is left at the ends.
 */
#include "printing/printable_text.h"
#include "support/test_runner.h"

#include <QTest>

class PrintableTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fields_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("plain") << QStringLiteral("Paneer Tikka ₹") << QStringLiteral("Paneer Tikka ₹");
        // The letter p stays, but without the escape character before it, it is only text. U+00FA
        // is an ordinary letter and is kept.
        QTest::newRow("drawer kick") << QStringLiteral("Tea\x1bp\x00\x19\xfa") << QStringLiteral("Tea p ú");
        QTest::newRow("paper cut") << QStringLiteral("Dal\x1dV\x41") << QStringLiteral("Dal VA");
        QTest::newRow("line breaks fold") << QStringLiteral("extra\r\n\r\nspicy") << QStringLiteral("extra spicy");
        // The literal is split because b is a hex digit and would otherwise become part of the
        // \x85 escape.
        QTest::newRow("c1 and DEL") << QStringLiteral("a\x7f\x85"
                                                      "b")
                                    << QStringLiteral("a b");
        QTest::newRow("leading and trailing") << QStringLiteral("\x1b\x40Note\x0c") << QStringLiteral("@Note");
        QTest::newRow("unicode separators") << QStringLiteral("a\u2028b") << QStringLiteral("a b");
        QTest::newRow("empty") << QString() << QString();
    }
    void fields()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(printableField(in), out);
    }
};

POS_TEST_CLASS(PrintableTextTest)
#include "test_printable_text.moc"
