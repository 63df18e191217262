#include "look/clamped_label.h"
#include "support/test_runner.h"

#include <QTest>

// A name of at most two lines: a short one stays whole on one line, a long
// one wraps and its second line ends with an ellipsis; the text stays whole.
class ClampedLabelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void clamps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short") << QStringLiteral("Salt") << 1 << false;
        QTest::newRow("two lines") << QStringLiteral("Basmati rice premium") << 2 << false;
        QTest::newRow("runs on") << QStringLiteral(
                                        "Basmati rice premium long grain aged two years in the village store")
                                 << 2 << true;
        QTest::newRow("one long word") << QString(60, u'W') << 2 << true;
    }
    void clamps()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(bool, cut);
        ClampedLabel label(2, text);
        const int width = label.fontMetrics().horizontalAdvance(QStringLiteral("Basmati rice ")) + 4;
        const QStringList drawn = label.linesFor(width);
        QCOMPARE(int(drawn.size()), lines);
        QCOMPARE(drawn.last().endsWith(QChar(0x2026)), cut);
        for (const QString& l : drawn)
            QVERIFY2(label.fontMetrics().horizontalAdvance(l) <= width, qPrintable(l));
        QCOMPARE(label.text(), text);
        QCOMPARE(label.heightForWidth(width), lines * label.fontMetrics().lineSpacing());
    }
};

POS_TEST_CLASS(ClampedLabelTest)

#include "test_clamped_label.moc"
