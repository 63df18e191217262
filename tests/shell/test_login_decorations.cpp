#include "look/metrics.h"
#include "shell/login_decorations.h"
#include "support/test_runner.h"

#include <QLayout>
#include <QPainter>
#include <QSet>
#include <QTest>
#include <cmath>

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
                    QVERIFY2(qAlpha(img.pixel(x, y)) == 255,
                             qPrintable(QStringLiteral("unpainted at %1,%2").arg(x).arg(y)));
            // The last column continues its neighbour: no seam at the edge.
            const int last = img.width() - 1, row = img.height() / 2;
            const QColor a = img.pixelColor(last, row), b = img.pixelColor(last - 1, row);
            QVERIFY(std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24);
        }
    }

    // The scan border and ring draw their moving parts from images made once;
    // each frame must still look like the strokes drawn afresh.
    void cachedStrokesMatchDrawnOnes_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<double>("t");
        for (const char* piece : {"border", "ring"})
            for (bool dark : {true, false})
                for (double t : {0.0, 0.137, 0.5, 0.861})
                    QTest::addRow("%s %s t=%.3f", piece, dark ? "dark" : "light", t)
                        << QString::fromLatin1(piece) << dark << t;
    }
    void cachedStrokesMatchDrawnOnes()
    {
        QFETCH(QString, piece);
        QFETCH(bool, dark);
        QFETCH(double, t);
        const double u = look::dp(1);
        QImage shown, drawn;
        auto blank = [](QSize size) {
            QImage img(size, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            return img;
        };
        if (piece == QLatin1String("border")) {
            auto* card = new QWidget;
            card->setFixedSize(430, 610);
            logindeco::ScanBorder border(card, dark);
            border.resize(430, 610);
            border.layout()->activate();
            border.driver()->setValueForTest(t);
            shown = blank(border.size());
            border.render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
            drawn = blank(border.size());
            QPainter p(&drawn);
            p.setRenderHint(QPainter::Antialiasing);
            logindeco::paintScanBorder(p, QRectF(card->geometry()), look::dp(26), t, dark, u);
            p.end();
        } else {
            logindeco::ScanRing ring(dark, 210, 66);
            ring.driver()->setValueForTest(t);
            shown = blank(ring.size());
            ring.render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
            drawn = blank(ring.size());
            QPainter p(&drawn);
            p.setRenderHint(QPainter::Antialiasing);
            logindeco::paintScanRing(p, QSizeF(ring.size()), t, dark, u);
            p.end();
            // The icon in the middle is drawn once with the rings; leave it out.
            const double s = 66 * u;
            const QRectF icon((ring.width() - s) / 2, (ring.height() - s) / 2, s, s);
            for (QImage* img : {&shown, &drawn}) {
                QPainter q(img);
                q.setCompositionMode(QPainter::CompositionMode_Clear);
                q.fillRect(icon, Qt::transparent);
            }
        }
        // Close on average, and no pixel far off. The ring's turned layers
        // are resampled, which softens their edges a little.
        const double tolerance = piece == QLatin1String("ring") ? 5 : 1;
        double sum = 0;
        int worst = 0, painted = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
            for (int x = 0; x < drawn.width(); ++x) {
                if (!a[x] && !b[x])
                    continue;
                ++painted;
                for (int shift : {0, 8, 16, 24}) {
                    const int d = std::abs(int((a[x] >> shift) & 0xff) - int((b[x] >> shift) & 0xff));
                    sum += d;
                    worst = std::max(worst, d);
                }
            }
        }
        QVERIFY(painted > 100);
        const double mean = sum / (4.0 * painted);
        qInfo("%s: mean %.2f, worst %d over %d pixels", qPrintable(piece), mean, worst, painted);
        QVERIFY2(mean < tolerance, qPrintable(QString::number(mean)));
        QVERIFY2(worst < 96, qPrintable(QString::number(worst)));
    }

    // Every moving piece rests while it is hidden, also when only its window
    // is hidden, and goes on when shown again.
    void driversStopWhenHidden_data()
    {
        QTest::addColumn<QString>("piece");
        for (const char* name : {"aurora", "ring", "border", "dot", "switch"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void driversStopWhenHidden()
    {
        QFETCH(QString, piece);
        QWidget window;
        window.resize(600, 400);
        logindeco::Driver* driver = nullptr;
        QWidget* w = nullptr;
        if (piece == QLatin1String("aurora")) {
            auto* a = new logindeco::RetailAuroraBackdrop(true, &window);
            a->resize(600, 400);
            driver = a->driver();
            w = a;
        } else if (piece == QLatin1String("ring")) {
            auto* r = new logindeco::ScanRing(false, 100, 30, &window);
            driver = r->driver();
            w = r;
        } else if (piece == QLatin1String("border")) {
            auto* b = new logindeco::ScanBorder(new QWidget, false, &window);
            b->resize(300, 300);
            driver = b->driver();
            w = b;
        } else if (piece == QLatin1String("dot")) {
            auto* d = new logindeco::LivePulseDot(&window);
            driver = d->driver();
            w = d;
        } else {
            auto* s = new logindeco::SkinSwitch(
                true, [] {}, QStringLiteral("storefront"), QStringLiteral("Retail"), Qt::green, std::nullopt, &window);
            driver = s->driver();
            w = s;
        }
        QVERIFY2(!driver->isRunning(), "runs before it is ever shown");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(driver->isRunning());
        int ticks = 0;
        connect(driver, &logindeco::Driver::ticked, &window, [&ticks] { ++ticks; });
        QTRY_VERIFY(ticks > 0);

        // The widget itself, then its window.
        for (QWidget* hidden : {w, static_cast<QWidget*>(&window)}) {
            hidden->hide();
            QVERIFY(!driver->isRunning());
            const int at = driver->elapsedMs();
            ticks = 0;
            QTest::qWait(150);
            QCOMPARE(ticks, 0);
            QCOMPARE(driver->elapsedMs(), at);
            hidden->show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QVERIFY(driver->isRunning());
            QTRY_VERIFY(ticks > 0);
        }
    }

    // The typewriter's script waits while the banner is hidden.
    void typewriterRestsWhenHidden()
    {
        QWidget window;
        auto* banner = new logindeco::TypewriterMagnifierText(false, 24, &window);
        banner->resize(banner->sizeHint());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.hide();
        const QString shown = banner->shownText();
        const int line = banner->lineIndex();
        QTest::qWait(1200);
        QCOMPARE(banner->shownText(), shown);
        QCOMPARE(banner->lineIndex(), line);
        window.show();
        QTRY_VERIFY(banner->shownText() != shown);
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
