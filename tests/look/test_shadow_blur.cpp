#include "look/backdrop_blur.h"
#include "look/blur.h"
#include "look/shadow.h"
#include "support/test_runner.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTest>
#include <QWidget>
#include <cmath>

namespace {
double alphaSum(const QImage& img)
{
    double sum = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            sum += qAlpha(img.pixel(x, y));
    return sum;
}

QImage square(int size, int inner)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    const int at = (size - inner) / 2;
    p.fillRect(at, at, inner, inner, Qt::black);
    return img;
}

// A widget that paints one colour, to tell what lies beneath another.
class Fill : public QWidget {
public:
    Fill(QColor c, QWidget* parent) : QWidget(parent), _c(c) { }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), _c); }

private:
    QColor _c;
};
}  // namespace

class ShadowBlurTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sigma()
    {
        QCOMPARE(blur::sigmaForRadius(0), 0.0);
        QVERIFY(std::abs(blur::sigmaForRadius(20) - 12.047) < 0.001);
    }

    // Blurring spreads an edge but keeps the amount of ink; the fast path
    // (downscaled) stays close to the exact one.
    void blurKeepsInkAndSpreads_data()
    {
        QTest::addColumn<double>("sigma");
        QTest::newRow("small") << 2.0;
        QTest::newRow("large") << 12.0;
    }
    void blurKeepsInkAndSpreads()
    {
        QFETCH(double, sigma);
        const QImage src = square(160, 40);
        const QImage exact = blur::gaussianExact(src, sigma);
        const QImage fast = blur::gaussian(src, sigma);
        QCOMPARE(exact.size(), src.size());
        QCOMPARE(fast.size(), src.size());
        const double ink = alphaSum(src);
        QVERIFY(std::abs(alphaSum(exact) - ink) / ink < 0.03);
        QVERIFY(std::abs(alphaSum(fast) - ink) / ink < 0.06);
        // Just outside the square there is now some ink; far away there is none.
        QVERIFY(qAlpha(exact.pixel(80, 60 + 40 + 1)) > 0);
        QCOMPARE(qAlpha(exact.pixel(2, 2)), 0);
        // The centre of a large blur is no longer fully covered.
        if (sigma > 10)
            QVERIFY(qAlpha(exact.pixel(80, 80)) < 255);
    }

    // A shadow offset downwards shows below the box and stays within its reach.
    void shadowFallsWhereItShould()
    {
        QImage img(200, 200, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        const QRectF box(50, 50, 100, 60);
        const BoxShadow s{QColor(0, 0, 0, 200), QPointF(0, 8), 20, 0};
        {
            QPainter p(&img);
            shadow::paint(p, box, 16, s);
        }
        const double reach = shadow::reach(s);
        QVERIFY(reach >= 20);
        QVERIFY(qAlpha(img.pixel(100, int(box.bottom()) + 6)) > qAlpha(img.pixel(100, int(box.top()) - 6)));
        const QRectF outer = box.translated(s.offset).adjusted(-reach, -reach, reach, reach);
        for (int y = 0; y < img.height(); y += 3)
            for (int x = 0; x < img.width(); x += 3)
                if (!outer.contains(x, y))
                    QCOMPARE(qAlpha(img.pixel(x, y)), 0);
    }

    // A box too short (or narrow) for the nine-patch, as a wide field is: its
    // shadow is made once at the least length and its middle stretched, and
    // looks as the shadow blurred at its own size would.
    void shortBoxShadowMatchesItsOwnBlur_data()
    {
        QTest::addColumn<QSizeF>("size");
        // Pictures under 96 rows: Qt's paint threads stay out of it.
        QTest::newRow("wide and short") << QSizeF(300, 20);
        QTest::newRow("tall and narrow") << QSizeF(20, 60);
    }
    void shortBoxShadowMatchesItsOwnBlur()
    {
        QFETCH(QSizeF, size);
        const BoxShadow s{QColor(0, 0, 0, 255), QPointF(0, 0), 8, 0};
        const double radius = 8;
        const double sigma = blur::sigmaForRadius(s.blur);
        const int margin = int(std::ceil(sigma * 3.0));
        const QSize px(int(size.width()) + 2 * margin, int(size.height()) + 2 * margin);
        QImage drawn(px, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            QPainter p(&drawn);
            shadow::paint(p, QRectF(QPointF(margin, margin), size), radius, s);
        }
        QImage box(px, QImage::Format_ARGB32_Premultiplied);
        box.fill(Qt::transparent);
        {
            QPainter p(&box);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawRoundedRect(QRectF(QPointF(margin, margin), size), radius, radius);
        }
        const QImage own = blur::gaussian(box, sigma);
        int worst = 0;
        for (int y = 0; y < px.height(); ++y)
            for (int x = 0; x < px.width(); ++x)
                worst = std::max(worst, std::abs(qAlpha(drawn.pixel(x, y)) - qAlpha(own.pixel(x, y))));
        QVERIFY2(worst <= 6, qPrintable(QStringLiteral("differs by %1").arg(worst)));
    }

    // What lies beneath a pane: its parent and the siblings below, never itself.
    void backdropSeesOnlyWhatIsBeneath()
    {
        QWidget root;
        root.resize(200, 100);
        auto* left = new Fill(Qt::red, &root);
        left->setGeometry(0, 0, 100, 100);
        auto* right = new Fill(Qt::blue, &root);
        right->setGeometry(100, 0, 100, 100);
        auto* pane = new Fill(Qt::green, &root);
        pane->setGeometry(50, 25, 100, 50);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));

        const QImage under = backdrop::beneath(pane);
        QVERIFY(!under.isNull());
        const qreal dpr = under.devicePixelRatio();
        QCOMPARE(QColor(under.pixel(int(10 * dpr), int(25 * dpr))).rgb(), QColor(Qt::red).rgb());
        QCOMPARE(QColor(under.pixel(int(90 * dpr), int(25 * dpr))).rgb(), QColor(Qt::blue).rgb());
    }
};

POS_TEST_CLASS(ShadowBlurTest)
#include "test_shadow_blur.moc"
