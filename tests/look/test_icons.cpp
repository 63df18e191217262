/*
 * Checks that icons::paint puts an icon where drawing its name as centred text in the icon font
 * would put it. Each row paints the same box both ways on clear images and compares their alpha
 * pixel by pixel. Without the icon font the test is skipped.
 */
#include "look/icons.h"
#include "support/test_runner.h"

#include <QImage>
#include <QPainter>
#include <QTest>

// Icons are shaped once and drawn from the shaped glyphs: they must land
// where drawing the name as centred text puts them.
class IconsTest : public QObject {
    Q_OBJECT

    static QImage canvas(const QSize& size)
    {
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        return img;
    }

private Q_SLOTS:
    void shapedIconsMatchCentredText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRectF>("box");
        QTest::newRow("square") << QStringLiteral("add_shopping_cart") << QRectF(0, 0, 24, 24);
        QTest::newRow("wide box, fractional place") << QStringLiteral("delete_outline") << QRectF(3.5, 2.25, 40, 18);
        QTest::newRow("tall box") << QStringLiteral("remove") << QRectF(1, 1, 16, 30);
        QTest::newRow("large") << QStringLiteral("restaurant_menu") << QRectF(0, 0, 64, 64);
    }
    void shapedIconsMatchCentredText()
    {
        if (!icons::available())
            QSKIP("the icon font is not bundled here");
        QFETCH(QString, name);
        QFETCH(QRectF, box);
        // Leaves a small rim beyond the box: 3.5 + 40 = 43.5 rounds up to 44, so the image is 46
        // wide.
        const QSize size(qCeil(box.right()) + 2, qCeil(box.bottom()) + 2);
        QImage drawn = canvas(size), expected = canvas(size);
        {
            // The painter has its own block so that it has finished before the image is read.
            QPainter p(&drawn);
            icons::paint(p, box, name, Qt::black);
            icons::paint(p, box, name, Qt::black);  // the second one comes from the cache
        }
        {
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing);
            // The shorter side sets the font size, so the 40 by 18 box gets an 18 high icon.
            p.setFont(icons::font(std::min(box.width(), box.height())));
            p.setPen(Qt::black);
            p.drawText(box, Qt::AlignCenter, name);
            // Drawn twice as above, because a second pass darkens the soft edges.
            p.drawText(box, Qt::AlignCenter, name);
        }
        int inked = 0, worst = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                inked += qAlpha(expected.pixel(x, y)) > 0;
                worst = std::max(worst, std::abs(qAlpha(drawn.pixel(x, y)) - qAlpha(expected.pixel(x, y))));
            }
        QVERIFY(inked > 10);  // a glyph, not the name spelled out or nothing
        // Allows 8 of 255 alpha steps for differences in edge smoothing; a shifted glyph would
        // differ by far more.
        QVERIFY2(worst <= 8, qPrintable(QString::number(worst)));
    }
};

POS_TEST_CLASS(IconsTest)
#include "test_icons.moc"
