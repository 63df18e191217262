/*
 * Checks the glass widgets, the retail dialogs and their motion, and the guard that keeps an
 * asynchronous action from running twice at once. GlassKitTest builds widgets from option structs
 * and reads back the colours, sizes and opacity they report, or renders them to images; its dialog
 * tests open routes on an 800 by 600 Navigator. AsyncGuardTest collects failures in a list through
 * a reporter that is set before each test and cleared after it. Its slow actions wait on a timer,
 * so they finish only while an event loop runs.
 */
#include "core/colour.h"
#include <cstdlib>
#include "look/async_guard.h"
#include "look/glass_button.h"
#include "look/glass_card.h"
#include "look/glass_chip.h"
#include "look/glass_dialog_shell.h"
#include "look/navigator.h"
#include "look/retail_dialog.h"
#include "look/retail_glass.h"
#include "look/retail_rise_in.h"
#include "look/ui_scale.h"
#include "look/wrapped_label.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <limits>
#include <memory>
#include <stdexcept>

namespace {
// Suspends the calling coroutine for the given time. The timer lives in the coroutine's frame, so
// it lasts as long as the wait does.
QCoro::Task<> waitMs(int ms)
{
    QTimer t;
    t.setSingleShot(true);
    // Starting before the await loses nothing: the timeout is delivered by the event loop, which
    // gets no turn between these two lines.
    t.start(ms);
    co_await t;
}
}  // namespace

class GlassKitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A button reacts only with a handler and while not busy; either reason for not reacting gives
    // the same dimmed look.
    void buttonStates_data()
    {
        QTest::addColumn<bool>("withTap");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("reacts");
        QTest::newRow("active") << true << false << true;
        QTest::newRow("no tap handler") << false << false << false;
        QTest::newRow("busy with a handler") << true << true << false;
    }
    void buttonStates()
    {
        QFETCH(bool, withTap);
        QFETCH(bool, busy);
        QFETCH(bool, reacts);
        int taps = 0;
        GlassButtonOptions o;
        o.label = QStringLiteral("PAY");
        o.busy = busy;
        if (withTap)
            o.onTap = [&taps] { ++taps; };
        GlassButton b(o);
        b.resize(300, b.sizeHint().height());
        b.show();
        // The widget is larger than the box it draws (a 52 high button is 66 high in
        // kitFollowsTheScale), so the click is aimed at the middle of the box.
        QTest::mouseClick(&b, Qt::LeftButton, {}, b.buttonBox().center().toPoint());
        QCOMPARE(taps, reacts ? 1 : 0);
        QCOMPARE(b.drawnOpacity(), reacts ? 1.0 : 0.55);
    }

    void chipDefaults()
    {
        GlassChipOptions o;
        o.label = QStringLiteral("Cash");
        GlassChip chip(o);
        chip.resize(chip.sizeHint());
        chip.show();
        QTest::mouseClick(&chip, Qt::LeftButton);  // no handler: nothing happens
        o.dark = false;
        // Not selected: the label is in the accent's hue, deep enough to read
        // on its pale fill (4.5:1 over white); selected: white on the accent.
        const QColor ink = chip.textColor();
        // Hues are whole degrees, so a darkened accent may come out a little off through rounding;
        // 3 degrees are allowed for that.
        QVERIFY(std::abs(ink.hue() - chip.options().accent.hue()) <= 3);
        // The third argument is the share of the second colour: nine parts white to one part
        // accent.
        const QColor fill = colour::mix(QColor(Qt::white), chip.options().accent, 0.10);
        QVERIFY2(colour::contrast(ink, fill) >= 4.5, qPrintable(ink.name()));
        int taps = 0;
        o.onTap = [&taps] { ++taps; };
        o.selected = true;
        // The chip works on its own options, so changes to o take effect only when they are handed
        // over here.
        chip.setOptions(o);
        QTest::mouseClick(&chip, Qt::LeftButton);
        QCOMPARE(taps, 1);
        QCOMPARE(chip.textColor(), QColor(Qt::white));
    }

    void cardDefaults()
    {
        GlassCardOptions o;
        o.dark = true;
        GlassCard dark(new QLabel(QStringLiteral("x")), o);
        // A dark card is glass: its border and fill let the page show through.
        QVERIFY(dark.borderColor().alpha() < 255);
        // With an empty list the loop below would pass without having checked a colour.
        QVERIFY(!dark.fill().colors.isEmpty());
        for (const QColor& c : dark.fill().colors)
            QVERIFY2(c.alpha() < 255, qPrintable(c.name(QColor::HexArgb)));
        o.dark = false;
        o.borderColor = Qt::red;
        GlassCard light(new QLabel(QStringLiteral("y")), o);
        // A border colour given in the options wins over the card's own.
        QCOMPARE(light.borderColor(), QColor(Qt::red));
        // The comparison includes alpha, so the light card's fill has to start fully opaque,
        // unlike the dark one's.
        QCOMPARE(light.fill().colors.first(), QColor(Qt::white));
    }

    // A radiusGiven of 0 means the option is left unset, and the radius then follows dense: 12 or
    // 16. A given radius replaces only the radius; the padding depends on dense alone, so the
    // third row has radius 20 with the dense padding.
    void fieldDecoration_data()
    {
        QTest::addColumn<bool>("dense");
        QTest::addColumn<double>("radiusGiven");
        QTest::addColumn<double>("radius");
        QTest::addColumn<QMarginsF>("padding");
        QTest::newRow("dense") << true << 0.0 << 12.0 << QMarginsF(12, 10, 12, 10);
        QTest::newRow("regular") << false << 0.0 << 16.0 << QMarginsF(16, 16, 16, 16);
        QTest::newRow("dense, radius given") << true << 20.0 << 20.0 << QMarginsF(12, 10, 12, 10);
        QTest::newRow("regular, radius given") << false << 8.0 << 8.0 << QMarginsF(16, 16, 16, 16);
    }
    void fieldDecoration()
    {
        QFETCH(bool, dense);
        QFETCH(double, radiusGiven);
        QFETCH(double, radius);
        QFETCH(QMarginsF, padding);
        RetailFieldOptions o;
        o.dense = dense;
        // Left unset rather than set to 0, because the default applies only when no radius is
        // given.
        if (radiusGiven > 0)
            o.radius = radiusGiven;
        const FieldDecoration d = retailFieldDecoration(true, o);
        QCOMPARE(d.radius, radius);
        QCOMPARE(d.contentPadding, padding);
        // Where the field is shows on the dialog's panel: its edge at 3:1 there.
        QVERIFY(colour::contrast(colour::mix(GlassDialogShell::panelColour(true), QColor(d.border.rgb()),
                                             d.border.alphaF()),
                                 GlassDialogShell::panelColour(true)) >= 3.0);
        // The fill has to be translucent, while the contrast above is worked out from the border
        // laid over the panel by its alpha.
        QVERIFY(d.fill.alpha() < 255);         // the glass behind shows through
        QVERIFY(d.focusedBorder != d.border);  // focus shows on the border
    }

    // The shift is a signed fraction, negative to the left. Closing flips the sign of the opening
    // shift: 0.10 becomes -0.10 from the right, and -0.14 becomes 0.14 for the plain slide.
    void sideSlideDirections_data()
    {
        QTest::addColumn<bool>("fromRight");
        QTest::addColumn<bool>("closing");
        QTest::addColumn<double>("startShift");
        QTest::newRow("from the right, opening: enters from the right") << true << false << 0.10;
        QTest::newRow("from the right, closing: leaves to the left") << true << true << -0.10;
        QTest::newRow("plain, opening: enters from the left") << false << false << -0.14;
        QTest::newRow("plain, closing: leaves to the right") << false << true << 0.14;
    }
    void sideSlideDirections()
    {
        QFETCH(bool, fromRight);
        QFETCH(bool, closing);
        QFETCH(double, startShift);
        const auto f0 = RetailSideSlide::frame(0.0, closing, fromRight, RetailSideSlide::offsetFraction(fromRight));
        // The distance is checked by hand, here and at the end of the slide, because QCOMPARE
        // judges doubles relative to their size, which is of no use when the expected value is
        // zero.
        QVERIFY(qAbs(f0.shift - startShift) < 1e-9);
        // The slide starts invisible and slightly shrunk, and arrives at full size with no shift
        // left.
        QCOMPARE(f0.opacity, 0.0);
        QCOMPARE(f0.scale, 0.985);
        const auto f1 = RetailSideSlide::frame(1.0, closing, fromRight, RetailSideSlide::offsetFraction(fromRight));
        QVERIFY(qAbs(f1.shift) < 1e-9);
        QCOMPARE(f1.scale, 1.0);
        const Transition t = RetailSideSlide::transition(fromRight);
        QCOMPARE(t.forwardMs, fromRight ? 300 : 380);
        // Opening and closing take equally long: 300 ms from the right, 380 ms for the plain
        // slide.
        QCOMPARE(t.reverseMs, t.forwardMs);
    }

    // Follows dialogs through the ways they can close: a click on the barrier, a refused click, a
    // close that comes too late and a close with a value. The future returned on opening is what
    // tells whether and with what value a dialog ended.
    void retailDialog()
    {
        Navigator nav;
        nav.resize(800, 600);
        nav.show();
        nav.replaceAll(new QLabel(QStringLiteral("home")), QStringLiteral("home"));
        auto* content = new QLabel(QStringLiteral("dialog"));
        content->setFixedSize(200, 100);
        RouteFuture f = showRetailDialog(nav.top(), content);
        Route* r = Navigator::routeOf(content);
        QVERIFY(r);
        QCOMPARE(r->options().barrierColor, QColor::fromRgba(0x8A000000));
        QVERIFY(r->options().barrierDismissible);
        QCOMPARE(r->accessibleName(), QStringLiteral("Dismiss"));
        // The content is 200 by 100 in a navigator of 800 by 600, so a click near the corner
        // misses it and lands on the barrier.
        QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(f.isDone());
        QVERIFY(!f.value().isValid());  // dismissed by the barrier: no value

        auto* second = new QLabel(QStringLiteral("kept"));
        RetailDialogOptions o;
        o.barrierDismissible = false;
        RouteFuture g = showRetailDialog(nav.top(), second, o);
        QTest::mouseClick(Navigator::routeOf(second), Qt::LeftButton, {}, QPoint(5, 5));
        // The same click as before, but this barrier does not dismiss, so the future stays open.
        QVERIFY(!g.isDone());
        // A late close from a dialog that is no longer on top leaves both open.
        auto* third = new QLabel(QStringLiteral("on top"));
        RouteFuture h = showRetailDialog(nav.top(), third, {.fromRight = true});
        QVERIFY(!popOnce(second, QStringLiteral("late")));
        // Home, second and third are all still there: the refused close popped neither its own
        // dialog nor the one on top.
        QCOMPARE(nav.depth(), 3);
        QVERIFY(!g.isDone());
        QVERIFY(popOnce(third));
        QVERIFY(h.isDone());
        // With the third dialog gone the second is on top again, so the same call that was refused
        // above now succeeds.
        QVERIFY(popOnce(second, QStringLiteral("done")));
        // Closing twice must neither replace the value already delivered nor pop the home route
        // below, which the depth of 1 confirms.
        QVERIFY(!popOnce(second, QStringLiteral("again")));
        QCOMPARE(g.value().toString(), QStringLiteral("done"));
        QCOMPARE(nav.depth(), 1);
    }

    // A fixed width stands as it is; infinity and the largest double both fill the space.
    void dialogShellWidth_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("boxWidth");
        QTest::newRow("fixed 420") << 420.0 << 420;
        // The box fills the navigator less a margin of 20 on each side: 800 - 40 = 760.
        QTest::newRow("infinity") << GlassDialogShell::kFill << 800 - 2 * 20;
        // The largest double is finite, so a check for infinity alone would miss it and leave a
        // box of absurd width.
        QTest::newRow("largest double") << std::numeric_limits<double>::max() << 800 - 2 * 20;
    }
    void dialogShellWidth()
    {
        QFETCH(double, width);
        QFETCH(int, boxWidth);
        Navigator nav;
        nav.resize(800, 600);
        nav.show();
        nav.replaceAll(new QLabel(QStringLiteral("home")), QStringLiteral("home"));
        auto* body = new QLabel(QStringLiteral("body"));
        body->setFixedHeight(100);
        auto* shell = new GlassDialogShell(body, false, width, QMarginsF(20, 24, 20, 24));
        showRetailDialog(nav.top(), shell);
        QVERIFY(Navigator::routeOf(shell));
        QCOMPARE(qRound(shell->boxRect().width()), boxWidth);
        // QRect::right() is the last column inside the rectangle, so it has to stay below the
        // width for the shell to fit.
        QVERIFY(shell->geometry().right() < nav.width());
    }

    // The box is drawn from one small face whatever its height: the same corners,
    // an edge with no seam down its length, the panel's fill within, clear without.
    void dialogShellFace_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("height");
        QTest::newRow("light, short") << false << 180;
        QTest::newRow("light, tall") << false << 700;
        QTest::newRow("dark, tall") << true << 700;
    }
    void dialogShellFace()
    {
        QFETCH(bool, dark);
        QFETCH(int, height);
        const auto draw = [dark](int h) {
            // With a width of 400 and insets of 10 the shell is 420 wide, and the box inside it is
            // 20 lower than the widget.
            GlassDialogShell shell(nullptr, dark, 400, QMarginsF(10, 10, 10, 10));
            shell.resize(420, h);
            QImage img(shell.size(), QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds undefined pixels; cleared first, anything the shell does not
            // paint reads as alpha 0.
            img.fill(Qt::transparent);
            // DrawChildren alone leaves out the window background, which would otherwise fill the
            // area outside the box and hide whether it is clear.
            shell.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
            return img;
        };
        const QImage img = draw(height);
        // The reference is short but still taller than the two 40 pixel bands compared below, so
        // its corners do not run into each other.
        const QImage ref = draw(150);
        const QRect box = QRect(10, 10, 400, height - 20);
        QCOMPARE(img.pixelColor(box.center()), GlassDialogShell::panelColour(dark));
        QCOMPARE(qAlpha(img.pixel(2, 2)), 0);
        // Just within the box's rectangle but outside its rounded corner, so nothing may be
        // painted here.
        QCOMPARE(qAlpha(img.pixel(box.left() + 1, box.top() + 1)), 0);
        // Corners as in a short box.
        const int c = 40;
        QCOMPARE(img.copy(0, 0, 420, c), ref.copy(0, 0, 420, c));
        QCOMPARE(img.copy(0, height - c, 420, c), ref.copy(0, 150 - c, 420, c));
        // Every row of the straight sides alike.
        const QImage row = img.copy(0, height / 2, 420, 1);
        // Covers what lies between the corner bands: rows 40 to 139 at height 180, rows 40 to 659
        // at height 700.
        for (int y = c; y < height - c; ++y)
            QCOMPARE(img.copy(0, y, 420, 1), row);
    }

    // A dialog or screen may stay open while the scale changes (zoom keys): the kit's own lengths follow.
    void kitFollowsTheScale()
    {
        GlassButtonOptions bo;
        bo.height = 52;
        GlassButton button(bo);
        RetailGlassAppBar bar(QStringLiteral("Sale"), {});
        QCOMPARE(button.height(), 52 + 14);
        QCOMPARE(bar.height(), 56);
        QCoro::waitFor(UiScale::set(1.4, false));
        // 66 * 1.4 = 92.4, so 92: the sum is scaled and rounded once, not each part by itself. The
        // bar goes from 56 to 78.4, so 78.
        QCOMPARE(button.height(), qRound((52 + 14) * 1.4));
        QCOMPARE(bar.height(), qRound(56 * 1.4));
        // Puts the shared scale back for the tests that follow. The bar must return to exactly 56,
        // which it would miss if it were scaled back from the rounded height: 78 / 1.4 is about
        // 55.7.
        QCoro::waitFor(UiScale::set(1.0, false));
        QCOMPARE(bar.height(), 56);
    }

    // The wrapped label keeps its heights, but never one of another text, font or width.
    void wrappedLabelHeights()
    {
        const QString shortText = QStringLiteral("Ready when you are");
        const QString longText = QStringLiteral(
            "Type a product name, or pick a SKU code — matching products will appear right here, and more.");
        WrappedLabel kept(shortText);
        QLabel plain(shortText);
        plain.setWordWrap(true);
        // A plain QLabel with the same text and font serves as the measure, so no height depends
        // on the fonts of the machine.
        auto same = [&](int width) { return kept.heightForWidth(width) == plain.heightForWidth(width); };
        QVERIFY(same(120));
        kept.setText(longText);
        plain.setText(longText);
        // Makes sure the two widths really give different heights; otherwise a height kept from
        // the wrong width would go unnoticed below.
        QVERIFY(plain.heightForWidth(120) > plain.heightForWidth(2000));
        QVERIFY(same(120));
        QVERIFY(same(2000));
        QFont big = kept.font();
        big.setPointSizeF(big.pointSizeF() * 2);
        kept.setFont(big);
        plain.setFont(big);
        QVERIFY(same(120));
        // Back to the first text, but in the larger font: a height remembered for this text and
        // width from the start would now be wrong.
        kept.setText(shortText);
        plain.setText(shortText);
        QVERIFY(same(120));
        QVERIFY(same(2000));
    }

    // Each row starts 45 ms after the one before, up to index 8: 8 * 45 = 360. Index 20 would come
    // to 900 but is held at 360, so a long list does not keep its later rows waiting. The rise
    // itself takes 340 ms, so the total is the delay plus 340.
    void riseInTiming_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("delay");
        QTest::addColumn<int>("total");
        QTest::newRow("first") << 0 << 0 << 340;
        QTest::newRow("second") << 1 << 45 << 385;
        QTest::newRow("ninth") << 8 << 360 << 700;
        QTest::newRow("later ones start with the ninth") << 20 << 360 << 700;
    }
    void riseInTiming()
    {
        QFETCH(int, index);
        QFETCH(int, delay);
        QFETCH(int, total);
        QCOMPARE(RetailRiseIn::delayMs(index), delay);
        QCOMPARE(RetailRiseIn::totalMs(index), total);
        QCOMPARE(RetailRiseIn::valueAt(index, delay), 0.0);
        QCOMPARE(RetailRiseIn::valueAt(index, total), 1.0);
        QVERIFY(RetailRiseIn::valueAt(index, delay + 170) > 0.5);  // ease-out: past half at half time
    }
};

// Checks that a guard lets one run through at a time, reports a failure once instead of throwing
// it, and copes with being deleted in the middle of a run.
class AsyncGuardTest : public QObject {
    Q_OBJECT
    QStringList reports;

private Q_SLOTS:
    void init()
    {
        reports.clear();
        // The reporter holds on to this object and outlives a single test, which is why cleanup()
        // replaces it with an empty one.
        AsyncGuard::setReporter([this](std::exception_ptr, const QString& context) { reports << context; });
    }
    void cleanup() { AsyncGuard::setReporter({}); }

    void twoQuickTapsRunOnce()
    {
        int runs = 0;
        AsyncActionButton::Options o;
        o.action = [&runs]() -> QCoro::Task<> {
            // Counted before the first suspension, so a run shows up as soon as the click has
            // started it.
            ++runs;
            co_await waitMs(30);
        };
        o.label = QStringLiteral("SAVE");
        o.busyLabel = QStringLiteral("SAVING…");
        AsyncActionButton b(o);
        b.resize(300, b.sizeHint().height());
        b.show();
        const QPoint at = b.buttonBox().center().toPoint();
        QTest::mouseClick(&b, Qt::LeftButton, {}, at);
        // The first run is still waiting on its timer, so this click meets a busy guard and has to
        // be dropped, not queued.
        QTest::mouseClick(&b, Qt::LeftButton, {}, at);
        QCOMPARE(runs, 1);
        QVERIFY(b.guard()->isBusy());
        QVERIFY(b.options().busy);
        QCOMPARE(b.options().label, QStringLiteral("SAVING…"));
        QCOMPARE(b.drawnOpacity(), 0.55);
        // The limit is far above the 30 ms the action takes, to leave room for a slow machine; the
        // wait ends as soon as the guard is free.
        QVERIFY(ui::waitUntil([&b] { return !b.guard()->isBusy(); }, 2000));
        QCOMPARE(b.options().label, QStringLiteral("SAVE"));
        QTest::mouseClick(&b, Qt::LeftButton, {}, at);
        // A finished run must free the guard, or the button would work only once.
        QCOMPARE(runs, 2);
    }

    void disabledNeverRuns()
    {
        int runs = 0;
        AsyncActionButton::Options o;
        o.action = [&runs]() -> QCoro::Task<> {
            ++runs;
            co_return;
        };
        o.label = QStringLiteral("GO");
        // Disabled by option although an action is set: the button dims as a busy one does but
        // keeps its normal label.
        o.enabled = false;
        AsyncActionButton b(o);
        b.resize(300, b.sizeHint().height());
        b.show();
        QTest::mouseClick(&b, Qt::LeftButton, {}, b.buttonBox().center().toPoint());
        QCOMPARE(runs, 0);
        QCOMPARE(b.drawnOpacity(), 0.55);
        QCOMPARE(b.options().label, QStringLiteral("GO"));
    }

    void failingActionIsReportedOnce()
    {
        // Waits before it throws, so the exception comes up after the coroutine has been resumed
        // and not during the first call.
        AsyncGuard g([]() -> QCoro::Task<> {
            co_await waitMs(1);
            throw std::runtime_error("printer on fire");
        });
        QCoro::waitFor(g.run());  // does not throw at the caller
        // The busy mark has to be cleared on failure as well, or the guard would refuse every
        // later run.
        QVERIFY(!g.isBusy());
        // Comparing the whole list checks the context and also that there was exactly one report.
        QCOMPARE(reports, QStringList{QStringLiteral("while running a guarded retail action")});
    }

    // The guard is deleted while its action is suspended. The task is held separately and then run
    // to its end, so whatever follows the action has to notice that the guard is gone and not
    // touch it.
    void removedGuardIsLeftAlone()
    {
        auto* g = new AsyncGuard([]() -> QCoro::Task<> { co_await waitMs(20); });
        QCoro::Task<> t = g->run();
        delete g;
        QCoro::waitFor(std::move(t));
        // Removal in the middle of a run does not count as a failure of the action.
        QVERIFY(reports.isEmpty());
    }
};

POS_TEST_CLASS(GlassKitTest)
POS_TEST_CLASS(AsyncGuardTest)
#include "test_glass.moc"
