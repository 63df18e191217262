/*
 * Pins the glass look of the restaurant screens by exact colour values and by single pixels. The
 * painting tests draw into an image that starts fully transparent, so the alpha found in a pixel
 * comes from the painter alone. The widget test paints nothing and reads one attribute. The tests
 * share no state and can run in any order.
 */
#include "look/restaurant_glass.h"
#include "support/test_runner.h"

#include <QImage>
#include <QPainter>
#include <QTest>

class RestaurantGlassTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void colours_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<uint>("argb");
        // The values are 0xAARRGGBB, so 0x29FFFFFF is white at alpha 41 of 255.
        QTest::newRow("border dark") << 0 << true << 0x29FFFFFFu;
        QTest::newRow("border light") << 0 << false << 0xD9FFFFFFu;
        QTest::newRow("card dark") << 1 << true << 0x12FFFFFFu;
        QTest::newRow("card light") << 1 << false << 0x99FFFFFFu;
        QTest::newRow("header dark") << 2 << true << 0x17FFFFFFu;
        QTest::newRow("header light") << 2 << false << 0xB3FFFFFFu;
        QTest::newRow("dialog dark") << 3 << true << 0xF215151Cu;
        QTest::newRow("dialog light") << 3 << false << 0xF7FFFFFFu;
    }
    void colours()
    {
        QFETCH(int, which);
        QFETCH(bool, dark);
        QFETCH(uint, argb);
        // The last branch takes every other number, so a fifth colour needs its own branch here or
        // it is compared with the dialog colour.
        const QColor c = which == 0 ? glassBorderColor(dark)
            : which == 1            ? glassCardColor(dark)
            : which == 2            ? glassHeaderColor(dark)
                                    : glassDialogColor(dark);
        QCOMPARE(c.rgba(), argb);
    }

    void backgroundStaysInsideItsRectangle_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void backgroundStaysInsideItsRectangle()
    {
        QFETCH(bool, dark);
        // A background much smaller than its blobs, inside a larger canvas.
        QImage img(300, 300, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        // Covers x 100 to 159 and y 100 to 139, which leaves at least 100 pixels on each side to
        // catch paint that spills over.
        const QRect inner(100, 100, 60, 40);
        {
            // The inner scope ends the painter before the pixels are read.
            QPainter p(&img);
            LiquidGlassBackground::paint(p, inner, dark);
        }
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (!inner.contains(x, y) && qAlpha(img.pixel(x, y)) != 0)
                    QFAIL(qPrintable(QStringLiteral("painted outside at %1,%2").arg(x).arg(y)));
        // The gradient beneath the blobs is opaque.
        QCOMPARE(qAlpha(img.pixel(inner.topLeft())), 255);
        QCOMPARE(qAlpha(img.pixel(inner.bottomRight())), 255);
    }

    void blobsTakeNoPointerInput()
    {
        LiquidGlassBackground bg(false);
        // With this attribute Qt hands mouse events to whatever lies beneath, so a decorative
        // layer cannot swallow a tap.
        QVERIFY(bg.testAttribute(Qt::WA_TransparentForMouseEvents));
        GlassBarSurface surface;
        QVERIFY(surface.testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    void barLooksTheSameInBothThemes()
    {
        // The tint takes no dark flag; its gradient ends are fixed.
        QImage img(200, 56, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            GlassBarSurface::paintTint(p, img.rect());
        }
        QVERIFY(qAbs(img.pixelColor(0, 0).alpha() - 0xA6) <= 2);
        // Row 54 is read because the last row, 55, holds the hairline. 0x61 is 97, so 94 to 100
        // passes.
        QVERIFY(qAbs(img.pixelColor(199, 54).alpha() - 0x61) <= 3);
        // The white hairline along the bottom edge.
        QVERIFY(img.pixelColor(100, 55).green() > img.pixelColor(100, 54).green() + 20);
    }
};

POS_TEST_CLASS(RestaurantGlassTest)
#include "test_restaurant_glass.moc"
