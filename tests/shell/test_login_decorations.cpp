#include "shell/login_decorations.h"
#include "support/test_runner.h"

#include <QSet>
#include <QTest>

// What the sign-in decorations paint.
class LoginDecorationPaintTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The aurora is drawn small and scaled up: every pixel of the small image
    // must be painted, also when the size is not a multiple of the scale.
    void auroraCoversItsWholeArea_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::newRow("900 x 700, light") << QSize(900, 700) << false;
        QTest::newRow("899 x 719, dark") << QSize(899, 719) << true;
        QTest::newRow("1280 x 800, light") << QSize(1280, 800) << false;
    }
    void auroraCoversItsWholeArea()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        logindeco::RetailAuroraBackdrop aurora(dark);
        aurora.resize(size);
        for (const QRectF area : {QRectF(QPointF(), QSizeF(size)), QRectF(13, 7, 301, 197)}) {
            const QImage img = aurora.renderArea(area, 8);
            QCOMPARE(img.size(), QSize(int(std::ceil(area.width() / 8)), int(std::ceil(area.height() / 8))));
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    QVERIFY2(qAlpha(img.pixel(x, y)) == 255, qPrintable(QStringLiteral("unpainted at %1,%2").arg(x).arg(y)));
            // The last column continues its neighbour: no seam at the edge.
            const int last = img.width() - 1, row = img.height() / 2;
            const QColor a = img.pixelColor(last, row), b = img.pixelColor(last - 1, row);
            QVERIFY(std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24);
        }
    }

    // The three chips of the retail showcase stand in centred rows and wrap
    // onto further rows, 10 apart, when the panel is narrow.
    void showcaseChipsWrap_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("rows");
        QTest::newRow("wide panel, one row") << 700 << 1;
        QTest::newRow("narrow panel") << 420 << 2;
    }
    void showcaseChipsWrap()
    {
        QFETCH(int, width);
        QFETCH(int, rows);
        logindeco::RetailShowcasePanel panel(false, false);
        panel.resize(width, 700);
        panel.show();
        QCoreApplication::processEvents();
        auto* wrap = panel.findChild<QWidget*>(QStringLiteral("showcase-chips"));
        QVERIFY(wrap);
        const auto chips = wrap->findChildren<logindeco::TelemetryChip*>();
        QCOMPARE(chips.size(), 3);
        QSet<int> tops;
        for (auto* c : chips) {
            tops << c->y();
            QVERIFY(c->geometry().left() >= 0 && c->geometry().right() < wrap->width());
        }
        QCOMPARE(int(tops.size()), rows);
        QCOMPARE(chips[2]->y() - chips[0]->y(), (rows - 1) * (chips[0]->height() + 10));
        // Each row is centred.
        const QRect first = chips[0]->geometry();
        QRect rowEnd = first;
        for (auto* c : chips)
            if (c->y() == first.y())
                rowEnd = c->geometry();
        QVERIFY(std::abs(first.left() - (wrap->width() - 1 - rowEnd.right())) <= 1);
    }
};

POS_TEST_CLASS(LoginDecorationPaintTest)
#include "test_login_decorations.moc"
