#include "look/metrics.h"
#include "restaurant/tables/marquee_text.h"
#include "support/test_runner.h"

#include <QFontMetricsF>
#include <QTest>

class MarqueeTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fitsStandsStill();
    void tooWideScrollsPausesAndRestarts();
    void hiddenStopsAndRebuildKeepsOffset();
};

#ifndef Q_MOC_RUN
namespace {
const QString kMarqueeLine = QStringLiteral("221 Residency Road, Ashok Nagar, Bengaluru");
QFont marqueeFont() { return look::font(12, 600); }
int marqueeWidth() { return int(std::ceil(QFontMetricsF(marqueeFont()).horizontalAdvance(kMarqueeLine))); }
}  // namespace

void MarqueeTextTest::fitsStandsStill()
{
    MarqueeText m(kMarqueeLine, marqueeFont(), Qt::black, 14);
    m.resize(marqueeWidth(), 14);
    m.show();
    QVERIFY(!m.isScrolling());
    QVERIFY(!m.timerRunning());
    QCOMPARE(m.scrollRange(), 0.0);
}

void MarqueeTextTest::tooWideScrollsPausesAndRestarts()
{
    MarqueeText m(kMarqueeLine, marqueeFont(), Qt::black, 14);
    m.resize(marqueeWidth() - 10, 14);
    m.show();
    QVERIFY(m.isScrolling());
    QVERIFY(m.timerRunning());
    // About 10 + 24 px at 0.6 px per 50 ms: the end comes in under 3 s, then a 1 s rest.
    QTRY_VERIFY_WITH_TIMEOUT(!m.timerRunning(), 4000);
    QVERIFY(m.offset() > 0 && m.offset() < m.scrollRange());
    QTRY_COMPARE_WITH_TIMEOUT(m.offset(), 0.0, 1500);
    QVERIFY(!m.timerRunning());
    QTRY_VERIFY_WITH_TIMEOUT(m.timerRunning(), 1200);
}

void MarqueeTextTest::hiddenStopsAndRebuildKeepsOffset()
{
    QWidget parent;
    auto* m = new MarqueeText(kMarqueeLine, marqueeFont(), Qt::black, 14, &parent);
    m->resize(marqueeWidth() / 2, 14);
    parent.show();
    QTRY_VERIFY(m->offset() > 5);
    // A new geometry from the parent's rebuild carries on from where it was.
    const double at = m->offset();
    m->setGeometry(0, 0, marqueeWidth() / 2, 14);
    m->setText(kMarqueeLine);
    QVERIFY(m->offset() >= at);
    m->hide();
    QVERIFY(!m->timerRunning());
    const double stopped = m->offset();
    QTest::qWait(200);
    QCOMPARE(m->offset(), stopped);
}
#endif

POS_TEST_CLASS(MarqueeTextTest)
#include "test_marquee_text.moc"
