#include "look/loop_clock.h"
#include "look/metrics.h"
#include "restaurant/tables/marquee_text.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QFontMetricsF>
#include <QTest>

class MarqueeTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fitsStandsStill();
    void tooWideScrollsPausesAndRestarts();
    void hiddenStopsAndRebuildKeepsOffset();
    void linesMoveTogetherByWholePixels();
    void backdropMakesTheLineOpaque();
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

// Two lines started at different times move on the same beats, a whole pixel
// at a time: about 12 frames a second between them, not 20 for each.
void MarqueeTextTest::linesMoveTogetherByWholePixels()
{
    QWidget parent;
    parent.resize(marqueeWidth(), 40);
    auto* a = new MarqueeText(kMarqueeLine, marqueeFont(), Qt::black, 14, &parent);
    auto* b = new MarqueeText(kMarqueeLine, marqueeFont(), Qt::black, 14, &parent);
    a->setGeometry(0, 0, marqueeWidth() / 3, 14);
    b->setGeometry(0, 20, marqueeWidth() / 4, 14);
    b->hide();
    parent.show();
    QTRY_VERIFY(a->offset() > 0);
    QTest::qWait(130);
    b->show();
    QTRY_VERIFY(b->offset() > 0);
    QList<quint64> beatsOfA, beatsOfB;
    const ui::PaintWatch paintsOfA(a, [&] { beatsOfA << LoopClock::beats(); });
    const ui::PaintWatch paintsOfB(b, [&] { beatsOfB << LoopClock::beats(); });
    const quint64 first = LoopClock::beats();
    QTest::qWait(1000);
    const quint64 beats = LoopClock::beats() - first;
    QVERIFY(a->timerRunning() && b->timerRunning());
    QVERIFY(beatsOfA.size() >= 5);
    QCOMPARE(beatsOfA, beatsOfB);
    // A device pixel a frame at 0.6 px a beat: a frame on at most six beats in ten.
    QVERIFY2(beatsOfA.size() <= int(beats * 0.6) + 1, qPrintable(QStringLiteral("%1 frames in %2 beats")
                                                                     .arg(beatsOfA.size())
                                                                     .arg(beats)));
    for (MarqueeText* m : {a, b})
        QCOMPARE(m->offset() * m->devicePixelRatioF(), std::round(m->offset() * m->devicePixelRatioF()));
}

// With the picture of what lies beneath at its size, the line paints opaque
// and shows that picture under its text; a new size waits for a new picture.
void MarqueeTextTest::backdropMakesTheLineOpaque()
{
    QWidget parent;
    auto* m = new MarqueeText(kMarqueeLine, marqueeFont(), Qt::black, 14, &parent);
    m->setGeometry(0, 0, 40, 14);
    parent.show();
    QVERIFY(!m->testAttribute(Qt::WA_OpaquePaintEvent));
    QPixmap under(m->size() * m->devicePixelRatioF());
    under.setDevicePixelRatio(m->devicePixelRatioF());
    under.fill(QColor(0x12, 0x34, 0x56));
    m->setBackdrop(under);
    QVERIFY(m->hasBackdrop());
    QVERIFY(m->testAttribute(Qt::WA_OpaquePaintEvent));
    const QImage shown = m->grab().toImage();
    QCOMPARE(shown.pixelColor(0, 0), QColor(0x12, 0x34, 0x56));
    QCOMPARE(shown.pixelColor(shown.width() - 1, shown.height() - 1), QColor(0x12, 0x34, 0x56));
    m->resize(50, 14);
    QVERIFY(!m->hasBackdrop());
    QVERIFY(!m->testAttribute(Qt::WA_OpaquePaintEvent));
}
#endif

POS_TEST_CLASS(MarqueeTextTest)
#include "test_marquee_text.moc"
