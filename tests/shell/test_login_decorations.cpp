#include "look/metrics.h"
#include "shell/login_decorations.h"
#include "shell/login_decorations_geometry.h"
#include "support/test_runner.h"

#include <QLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QSet>
#include <QElapsedTimer>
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

    // Each frame of the border and the ring recolours only the pixels its
    // streak left and entered since the one before: after any run of frames
    // the picture must be the one composed afresh at the same moment.
    void framesAfterFramesMatchAFreshOne_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<QList<double>>("before");
        QTest::addColumn<double>("t");
        for (const char* piece : {"border", "ring"}) {
            const QString name = QString::fromLatin1(piece);
            QTest::addRow("%s one beat on", piece) << name << QList<double>{0.30} << 0.31;
            QTest::addRow("%s across the zero angle", piece) << name << QList<double>{0.97, 0.99} << 0.02;
            QTest::addRow("%s a far jump", piece) << name << QList<double>{0.1} << 0.6;
            QTest::addRow("%s back and on", piece) << name << QList<double>{0.5, 0.2, 0.45, 0.9} << 0.05;
        }
    }
    void framesAfterFramesMatchAFreshOne()
    {
        QFETCH(QString, piece);
        QFETCH(QList<double>, before);
        QFETCH(double, t);
        const auto shot = [&](const QList<double>& times) {
            QImage img;
            const auto take = [&](QWidget& w, logindeco::Driver* d) {
                for (double v : times) {
                    d->setValueForTest(v);
                    img = QImage(w.size(), QImage::Format_ARGB32_Premultiplied);
                    img.fill(Qt::transparent);
                    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
                }
            };
            if (piece == QLatin1String("border")) {
                auto* card = new QWidget;
                card->setFixedSize(300, 420);
                logindeco::ScanBorder border(card, true);
                border.resize(300, 420);
                border.layout()->activate();
                take(border, border.driver());
            } else {
                logindeco::ScanRing ring(true, 210, 66);
                take(ring, ring.driver());
            }
            return img;
        };
        const QImage fresh = shot({t});
        const QImage after = shot(before + QList<double>{t});
        QCOMPARE(after.size(), fresh.size());
        int differ = 0;
        for (int y = 0; y < fresh.height(); ++y)
            for (int x = 0; x < fresh.width(); ++x)
                differ += after.pixel(x, y) != fresh.pixel(x, y);
        QCOMPARE(differ, 0);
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

    // The banner shows what its script holds at any moment: the first line
    // "Please login for POS" blinks its caret from 0, types from 1360 ms at 52 ms
    // a letter, passes the lens from 2780 to 4780 ms, erases from 5200 ms at 24
    // ms a letter and ends at 6000 ms, where the next line starts.
    void typewriterFollowsItsScript_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("caret");
        QTest::addColumn<bool>("lens");
        qint64 cycle = 0;
        for (const QString& l : logindeco::typewriterLines())
            cycle += logindeco::planDurationMs(logindeco::typewriterPlan(l));
        QTest::newRow("first blink") << qint64(200) << 0 << QString() << true << false;
        QTest::newRow("between blinks") << qint64(500) << 0 << QString() << false << false;
        QTest::newRow("third letter") << qint64(1360 + 2 * 52 + 10) << 0 << QStringLiteral("Ple") << true << false;
        QTest::newRow("typed in full") << qint64(2500) << 0 << QStringLiteral("Please login for POS") << true << false;
        QTest::newRow("under the lens") << qint64(3500) << 0 << QStringLiteral("Please login for POS") << false << true;
        QTest::newRow("lens gone, caret back")
            << qint64(5000) << 0 << QStringLiteral("Please login for POS") << false << false;
        QTest::newRow("five erased") << qint64(5200 + 4 * 24 + 5) << 0 << QStringLiteral("Please login fo") << true
                                     << false;
        QTest::newRow("next line") << qint64(6000 + 1360 + 3 * 52 + 1) << 1 << QStringLiteral("Fast") << true << false;
        QTest::newRow("first line again") << cycle + 1360 + 2 * 52 + 10 << 0 << QStringLiteral("Ple") << true << false;
    }
    void typewriterFollowsItsScript()
    {
        QFETCH(qint64, ms);
        QFETCH(int, line);
        QFETCH(QString, shown);
        QFETCH(bool, caret);
        QFETCH(bool, lens);
        const logindeco::TypewriterState st = logindeco::typewriterStateAt(ms);
        QCOMPARE(st.line, line);
        QCOMPARE(st.shown, shown);
        QCOMPARE(st.caretOn, caret);
        QCOMPARE(st.magnify, lens);
        // The current line's mark is long and red once the marks have moved.
        if (ms % 6000 >= logindeco::kMarksMs)
            for (int i = 0; i < 6; ++i)
                QCOMPARE(st.marks[i], i == line ? 1.0 : 0.0);
    }

    // The caret fades in and out over 120 ms; the marks move to the next line over 250 ms.
    void typewriterFades()
    {
        QCOMPARE(logindeco::typewriterStateAt(0).caretOpacity, 0.0);
        QCOMPARE(logindeco::typewriterStateAt(60).caretOpacity, 0.5);
        QCOMPARE(logindeco::typewriterStateAt(200).caretOpacity, 1.0);
        QCOMPARE(logindeco::typewriterStateAt(380 + 30).caretOpacity, 0.75);
        const logindeco::TypewriterState turning = logindeco::typewriterStateAt(6000 + 100);
        QVERIFY(turning.marks[0] > 0 && turning.marks[0] < 1);
        QVERIFY(turning.marks[1] > 0 && turning.marks[1] < 1);
        QCOMPARE(turning.marks[2], 0.0);
    }

    // The banner runs on from a moment it is set to, and each step repaints
    // only what changed: a typed letter or the caret a small part of the
    // banner, the lens its own box.
    void typewriterRepaintsWhatChanged_data()
    {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<double>("share");  // of the banner's area, at most
        QTest::newRow("a letter typed") << qint64(1360 + 5 * 52) << qint64(1360 + 6 * 52) << 0.1;
        QTest::newRow("a letter erased") << qint64(5200 + 5 * 24) << qint64(5200 + 6 * 24) << 0.1;
        QTest::newRow("the caret fading") << qint64(380 + 20) << qint64(380 + 70) << 0.05;
        QTest::newRow("the lens moving") << qint64(3500) << qint64(3550) << 0.5;
    }
    void typewriterRepaintsWhatChanged()
    {
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(double, share);
        QWidget window;
        auto* banner = new logindeco::TypewriterMagnifierText(false, 24, &window);
        banner->resize(banner->sizeHint());
        window.resize(banner->size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        banner->setElapsedMs(from);
        QCoreApplication::processEvents();
        QRegion painted;
        struct PaintSpy : QObject {
            QRegion* into;
            explicit PaintSpy(QRegion* r) : into(r) { }
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Paint)
                    *into += static_cast<QPaintEvent*>(e)->region();
                return false;
            }
        } spy(&painted);
        banner->installEventFilter(&spy);
        QElapsedTimer since;
        since.start();
        banner->setElapsedMs(to);
        QTRY_VERIFY(!painted.isEmpty());
        qint64 area = 0;
        for (const QRect& r : painted)
            area += qint64(r.width()) * r.height();
        QVERIFY2(area <= share * banner->width() * banner->height(),
                 qPrintable(QStringLiteral("%1 of %2 x %3").arg(area).arg(banner->width()).arg(banner->height())));
        // It runs on from there.
        const QString shown = banner->shownText();
        QTRY_VERIFY(banner->elapsedMs() > to + 100);
        // From `to`, not from a clock of its own: it ran on no further than time did.
        const qint64 ran = banner->elapsedMs() - to;
        QVERIFY2(ran <= since.elapsed(), qPrintable(QStringLiteral("%1 > %2").arg(ran).arg(since.elapsed())));
        if (to < 2000)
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
