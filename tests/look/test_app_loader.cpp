#include "look/app_loader.h"
#include "look/spinner.h"
#include "support/test_runner.h"

#include <QVariantAnimation>

#include <QImage>
#include <QPainter>
#include <QTest>

// The loader's rings drawn at rest (v = 0: no turn, full size), read back pixel by pixel.
class AppLoaderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A spinner turns only while shown: one kept hidden in a shown screen
    // (a button's, until it is pressed) wakes the interface thread for nothing.
    void spinnerTurnsOnlyWhileShown()
    {
        QWidget window;
        auto* spinner = new Spinner(18, 2, Qt::white, &window);
        const auto turning = [spinner] {
            return spinner->findChild<QVariantAnimation*>()->state() == QAbstractAnimation::Running;
        };
        spinner->hide();
        window.show();
        QVERIFY(!turning());
        spinner->show();
        QVERIFY(turning());
        window.hide();
        QVERIFY(!turning());
    }

    void ringsAtRest_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QRgb>("expected");
        const QRgb accent = 0xFFFF1919;
        for (bool dark : {false, true}) {
            const QRgb fg = dark ? 0xFFFFFFFF : 0xDE000000;
            const QRgb track = dark ? 0x3DFFFFFF : 0x1F000000;
            const char* mode = dark ? "dark" : "light";
            // Size 60: stroke 10, the outer ring 60 across, the inner one 40.
            QTest::addRow("%s outer top: accent", mode) << dark << QPoint(30, 5) << accent;
            QTest::addRow("%s outer bottom: foreground", mode) << dark << QPoint(30, 54) << fg;
            QTest::addRow("%s outer left: track", mode) << dark << QPoint(5, 30) << track;
            QTest::addRow("%s outer right: track", mode) << dark << QPoint(54, 30) << track;
            QTest::addRow("%s inner top: foreground", mode) << dark << QPoint(30, 15) << fg;
            QTest::addRow("%s inner bottom: accent", mode) << dark << QPoint(30, 44) << accent;
            QTest::addRow("%s inner left: track", mode) << dark << QPoint(15, 30) << track;
            QTest::addRow("%s centre: empty", mode) << dark << QPoint(30, 30) << QRgb(0);
        }
    }
    void ringsAtRest()
    {
        QFETCH(bool, dark);
        QFETCH(QPoint, at);
        QFETCH(QRgb, expected);
        QImage img(60, 60, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            AppLoader::paintAt(p, QRectF(0, 0, 60, 60), 0.0, dark);
        }
        const QRgb got = img.pixel(at);
        // Antialiasing and rounding leave a unit or two per channel.
        auto near = [](int a, int b) { return std::abs(a - b) <= 3; };
        QVERIFY2(near(qAlpha(got), qAlpha(expected)) &&
                     (qAlpha(expected) == 0 ||
                      (near(qRed(got), qRed(expected)) && near(qGreen(got), qGreen(expected)) &&
                       near(qBlue(got), qBlue(expected)))),
                 qPrintable(QString::number(got, 16)));
    }
};

POS_TEST_CLASS(AppLoaderTest)
#include "test_app_loader.moc"
