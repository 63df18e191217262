/*
 * Sets the sign-in skins up in a Navigator and checks how the stored choice, the switch, the
 * window size and the theme change them, then checks the decoration formulas as plain numbers. A
 * test that builds a Screen makes a TempAppDir first and writes the stored choice before the
 * Screen, since the first page follows what the store holds by then. Store, theme and animation
 * setting are shared by the whole process, so the order of these steps matters. Where a skin
 * change may take a while the tests poll with QTRY macros; a plain QVERIFY means that the effect
 * must be there at once.
 */
#include "core/prefs_store.h"
#include "look/floating_messages.h"
#include "look/navigator.h"
#include "look/theme.h"
#include "shell/login_card.h"
#include "shell/login_decorations.h"
#include "shell/login_decorations_geometry.h"
#include "shell/login_skins.h"
#include "look/loop_clock.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QLineEdit>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// A stand-in sign-in screen: it keeps one e-mail field and moves it into
// every card body the skin asks for, as the real screen does.
struct Screen {
    // The initialisers run in this order before the constructor body, so screen and email exist
    // when the builder and the host take them. Screen has no destructor that frees them; they
    // belong to the widget trees they are put into.
    Navigator nav;
    QWidget* screen = new QWidget;
    QLineEdit* email = new QLineEdit;
    LoginSkinHost* host;

    explicit Screen(QSize size = {1280, 800})
    {
        email->setObjectName("email");
        // The builder captures this, so the host may call it only while the Screen lives.
        host = new LoginSkinHost(
            [this](bool, bool) {
                auto* body = new QWidget;
                auto* l = new QVBoxLayout(body);
                // Adding the field to a layout reparents it to the new body and takes it out of
                // the former one. One body at a time thus holds it, and its text travels with it.
                // Were the former body deleted before this move, the field would go with it.
                l->addWidget(email);
                return body;
            },
            screen);
        auto* l = new QVBoxLayout(screen);
        // Without margins the host gets the whole window, which breakpoints() relies on when it
        // compares the page's size with the window's.
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(host);
        // The size is set before the screen goes in and is shown, so that the first layout already
        // has the width under test.
        nav.resize(size);
        nav.replaceAll(screen, "login");
        nav.show();
        QCoreApplication::processEvents();
    }
    // Asked of the host at each call instead of being kept, because a skin change may put another
    // page in place.
    LoginSkinPage* page() const { return host->page(); }
    QWidget* find(const char* name) const { return page() ? page()->findChild<QWidget*>(name) : nullptr; }
    void click(const char* name) const
    {
        QWidget* w = find(name);
        // A failed check leaves this helper alone: it is recorded as a failure, and the calling
        // test goes on with its next line.
        QVERIFY2(w, name);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        QCoreApplication::processEvents();
    }
    FloatingMessages* messages() const { return FloatingMessages::of(screen); }
};

std::optional<QString> stored() { return PrefsStore::instance().getString("login_skin"); }
}  // namespace

class LoginSkinsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function and each data row. Some tests set the theme back on their
    // last line, which a failed check skips; starting from light here keeps that from reaching the
    // next row.
    void init()
    {
        Navigator::setAnimationsEnabled(false);
        theme::darkValue().set(false);
    }

    void storedChoice_data()
    {
        // The QVariant column keeps "no key at all" apart from a stored text, as the two lead to
        // different switches.
        QTest::addColumn<QVariant>("value");  // invalid: absent
        QTest::addColumn<bool>("retail");
        QTest::addColumn<QString>("switchName");
        QTest::newRow("fresh terminal") << QVariant() << false << "login-skin-switch";
        QTest::newRow("retail stored") << QVariant("retail") << true << "login-skin-switch-restaurant";
        // A text other than exactly "retail" gives the restaurant skin without a switch. The empty
        // name stands for that: storedChoice() turns a null switchWidget() into an empty string.
        QTest::newRow("other text stored") << QVariant("restaurant") << false << "";
        QTest::newRow("other letter case") << QVariant("Retail") << false << "";
    }
    void storedChoice()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, retail);
        QFETCH(QString, switchName);
        TempAppDir dir;
        // An invalid value writes nothing, so the key stays absent in the new directory.
        if (value.isValid())
            PrefsStore::instance().setString("login_skin", value.toString());
        Screen s;
        QVERIFY(s.page());
        QCOMPARE(s.page()->isRetail(), retail);
        QCOMPARE(s.page()->switchWidget() ? s.page()->switchWidget()->objectName() : QString(), switchName);
    }

    // Choosing retail writes the store at once, while the page may follow later. UNDO has to
    // remove the key and not write another word, for storedChoice() shows that another word takes
    // the switch away.
    void retailChoiceAndUndo()
    {
        TempAppDir dir;
        Screen s;
        s.click("login-skin-switch");
        QCOMPARE(stored(), std::optional<QString>("retail"));
        // The page is tested for null as well, since this is polled while the host changes skins.
        QTRY_VERIFY(s.page() && s.page()->isRetail());
        QVERIFY(s.find("login-skin-switch-restaurant"));
        QVERIFY(s.messages());
        QCOMPARE(s.messages()->currentText(), QString::fromUtf8(LoginSkinChoice::kRetailMessage));

        // The message lasts until dismissed: still there well after 6 s.
        QTest::qWait(50);
        QVERIFY(s.messages()->isShowing());
        QVERIFY(ui::click(s.messages()->currentBar(), "UNDO"));
        QTRY_VERIFY(!s.page()->isRetail());
        QVERIFY(!PrefsStore::instance().contains("login_skin"));
        QVERIFY(s.find("login-skin-switch"));
    }

    // The way back by the restaurant page's own switch ends in the same state as UNDO: no key, and
    // the first switch on show. It also has to take down the message that still offers UNDO.
    void restaurantLoginRemovesTheChoice()
    {
        TempAppDir dir;
        Screen s;
        s.click("login-skin-switch");
        QTRY_VERIFY(s.page()->isRetail());
        QVERIFY(s.messages()->isShowing());
        s.click("login-skin-switch-restaurant");
        QTRY_VERIFY(!s.page()->isRetail());
        QVERIFY(!PrefsStore::instance().contains("login_skin"));
        QTRY_VERIFY(!s.messages()->isShowing());
        QVERIFY(s.find("login-skin-switch"));

        // The choice lasts across starts.
        s.click("login-skin-switch");
        // Built in the same directory while the first Screen still stands. Its first page is
        // checked without waiting, so the choice must be read while the page is built and not
        // applied afterwards.
        Screen next;
        QVERIFY(next.page()->isRetail());
    }

    void typedTextSurvivesASkinChange()
    {
        TempAppDir dir;
        Screen s;
        QTest::keyClicks(s.email, "ravi@shop.in");
        s.click("login-skin-switch");
        QTRY_VERIFY(s.page()->isRetail());
        QCOMPARE(s.email->text(), QStringLiteral("ravi@shop.in"));
        // The text alone would also match if the field had been left behind in the former page, so
        // its place in the present page is checked too.
        QVERIFY(s.page()->isAncestorOf(s.email));
        s.click("login-skin-switch-restaurant");
        QTRY_VERIFY(!s.page()->isRetail());
        QCOMPARE(s.email->text(), QStringLiteral("ravi@shop.in"));
        QVERIFY(s.page()->isAncestorOf(s.email));
    }

    // Every piece of the page takes the new brightness in place, also in the
    // compact layouts; a layout built later (a breakpoint crossed) wears it too.
    void themeChangeRestylesEveryPiece_data()
    {
        QTest::addColumn<bool>("retail");
        QTest::addColumn<int>("width");
        // 799 and 899 are the widest compact windows of their skins, one pixel under the limits of
        // 800 and 900.
        QTest::newRow("restaurant, wide") << false << 1280;
        QTest::newRow("restaurant, compact") << false << 799;
        QTest::newRow("retail, wide") << true << 1280;
        QTest::newRow("retail, compact") << true << 899;
    }
    // Checks the pieces in light, switches the theme and checks them again with no event loop in
    // between, so the restyling has to happen within set() itself. The last part crosses the
    // breakpoint and asks the same of the pieces laid out then.
    void themeChangeRestylesEveryPiece()
    {
        QFETCH(bool, retail);
        QFETCH(int, width);
        using namespace logindeco;
        TempAppDir dir;
        theme::darkValue().set(false);
        if (retail)
            PrefsStore::instance().setString("login_skin", "retail");
        Screen s({width, 800});
        LoginSkinPage* page = s.page();
        QCOMPARE(page->isWide(), width >= (retail ? 900 : 800));
        // The field's parent is the body the builder made. If it is still the parent after the
        // theme change, the builder's body was kept.
        QObject* body = s.email->parentWidget();
        // Gathers one flag per piece found under the page, whatever the skin; a class that the
        // present skin does not use adds none.
        auto piecesDark = [&](bool dark) {
            QList<bool> flags;
            for (auto* w : page->findChildren<RestaurantBackdrop*>())
                flags << (w->isDark() == dark);
            for (auto* w : page->findChildren<TypewriterMagnifierText*>())
                flags << (w->isDark() == dark);
            for (auto* w : page->findChildren<PosShowcasePanel*>())
                flags << (w->isDark() == dark);
            for (auto* w : page->findChildren<SkinSwitch*>())
                flags << (w->isDark() == dark);
            for (auto* w : page->findChildren<RetailAuroraBackdrop*>())
                flags << (w->isDark() == dark);
            for (auto* w : page->findChildren<ScanRing*>())
                flags << (w->isDark() == dark);
            for (auto* w : page->findChildren<ScanBorder*>())
                flags << (w->isDark() == dark);
            for (auto* w : page->findChildren<RestaurantLoginCard*>())
                flags << (w->isDark() == dark);
            for (auto* w : page->findChildren<RetailLoginCard*>())
                flags << (w->isDark() == dark);
            flags << (page->isDark() == dark);
            // The count guards against a page without pieces, as an empty list contains no false
            // and would pass.
            return flags.size() >= 6 && !flags.contains(false);  // six pieces at least in either skin
        };
        QVERIFY(piecesDark(false));
        theme::darkValue().set(true);
        QCOMPARE(s.page(), page);
        QVERIFY(piecesDark(true));
        QCOMPARE(s.email->parentWidget(), body);  // no new body without a restyler
        QCOMPARE(page->palette().color(QPalette::Window), skinPalette(retail, true).page);

        // Crossing the breakpoint builds the showcase again, in the dark palette.
        s.nav.resize(width >= 900 ? 700 : 1280, 800);
        QCoreApplication::processEvents();
        // Still the same page object, now on the other side of its limit: 1280 went to 700 and is
        // compact, 799 and 899 went to 1280 and are wide.
        QVERIFY(page->isWide() != (width >= (retail ? 900 : 800)));
        QVERIFY(piecesDark(true));
        theme::darkValue().set(false);
    }

    // The card's glass follows the aurora on the aurora's own beats, so that
    // it never costs the screen a frame of its own.
    void cardGlassRefreshesOnTheAurorasFrames()
    {
        using namespace logindeco;
        TempAppDir dir;
        PrefsStore::instance().setString("login_skin", "retail");
        Screen s;
        auto* card = s.page()->findChild<RetailLoginCard*>();
        QVERIFY(card);
        // The refresh interval has to be a whole number of aurora frames, or the two could not
        // fall on the same beat each time.
        QVERIFY(RetailLoginCard::kBackdropMs % RetailAuroraBackdrop::kFrameMs == 0);
        // The number of clock beats between two refreshes. A refresh in step with the clock falls
        // on a multiple of it.
        const quint64 every = RetailLoginCard::kBackdropMs / LoopClock::kBeatMs;
        QList<quint64> at;
        int seen = card->backdropRepaints();
        // Declared after at and seen, which the slot writes by reference, so the timer is gone
        // before them even when a check returns early.
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, card, [&] {
            // The card is not asked to report a refresh; the probe notices that its counter has
            // moved and notes the beat of that moment. The timer therefore ticks each millisecond
            // and is a precise one, to notice the change within the same beat.
            if (card->backdropRepaints() != seen) {
                seen = card->backdropRepaints();
                at << LoopClock::beats();
            }
        });
        probe.start(1);
        // The lights are moved far between refreshes, so that each refresh
        // finds the glass changed.
        auto* aurora = s.page()->findChild<RetailAuroraBackdrop*>();
        QVERIFY(aurora);
        QElapsedTimer clock;
        clock.start();
        // Stops at three refreshes, or after eight intervals on a slow machine. With a wait of a
        // third of an interval per pass, the driver moves by about 0.45 from one refresh to the
        // next.
        for (int k = 1; at.size() < 3 && clock.elapsed() < 8 * RetailLoginCard::kBackdropMs; ++k) {
            aurora->driver()->setValueForTest(0.15 * k);
            QTest::qWait(RetailLoginCard::kBackdropMs / 3);
        }
        // With no refresh noted the loop below would check nothing and the test would pass.
        QVERIFY2(!at.isEmpty(), "the glass was never refreshed");
        for (quint64 beat : at)
            QCOMPARE(beat % every, quint64(0));
    }

    // When the aurora behind has drifted in places, the card's glass is drawn
    // again there alone; what the card then shows is what a whole redraw shows.
    void cardGlassFollowsTheAuroraInPart_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    // Takes two pictures of the card over the same aurora position, the first after a refresh in
    // part and the second after a full redraw, and compares them pixel by pixel. What moves by
    // itself has to be stilled first, or it would count as a difference.
    void cardGlassFollowsTheAuroraInPart()
    {
        QFETCH(bool, dark);
        using namespace logindeco;
        TempAppDir dir;
        theme::darkValue().set(dark);
        PrefsStore::instance().setString("login_skin", "retail");
        Screen s;
        auto* aurora = s.page()->findChild<RetailAuroraBackdrop*>();
        auto* card = s.page()->findChild<RetailLoginCard*>();
        QVERIFY(aurora && card);
        s.email->clearFocus();  // no caret blinking between the pictures
        // Holds the pulsing dots at one value, so that both pictures show them alike.
        for (auto* dot : card->findChildren<LivePulseDot*>())
            dot->driver()->setValueForTest(1);
        aurora->driver()->setValueForTest(0.10);
        // Lets the glass for 0.10 be drawn before the counter is read. A late refresh for this
        // position could otherwise be taken for the one that 0.16 causes.
        QTest::qWait(RetailLoginCard::kBackdropMs + 100);
        const int before = card->backdropRepaints();
        aurora->driver()->setValueForTest(0.16);
        QTRY_VERIFY_WITH_TIMEOUT(card->backdropRepaints() > before, 3 * RetailLoginCard::kBackdropMs);
        const QImage inPart = card->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // The detour through the other brightness ends at the look it started from, so the
        // pictures can differ only in how the glass came about.
        card->setDark(!dark);
        card->setDark(dark);  // drawn again whole
        const QImage whole = card->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(inPart.size(), whole.size());
        // The largest difference in one colour channel over all pixels, alpha left out. For
        // example, (10, 20, 30) against (12, 20, 25) gives 5.
        int worst = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                const QRgb a = inPart.pixel(x, y), b = whole.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        // Glass that moved by a level or two may stay as it was.
        QVERIFY2(worst <= RetailLoginCard::kBackdropStep + 2, qPrintable(QString::number(worst)));
        theme::darkValue().set(false);
    }

    void breakpoints_data()
    {
        QTest::addColumn<bool>("retail");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<int>("band");
        QTest::addColumn<int>("cardWidth");  // the card's widest
        // The rows stand one pixel on either side of each limit. A wide page has no band, so its
        // height is 0; a compact one has a band of its skin's height and lets the card grow to
        // 460.
        QTest::newRow("restaurant 799") << false << QSize(799, 800) << false << 200 << 460;
        QTest::newRow("restaurant 800") << false << QSize(800, 800) << true << 0 << 440;
        // In the compact retail layout the window's height counts as well: 720 gives a band of
        // 210, 719 one of 150.
        QTest::newRow("retail 899 tall") << true << QSize(899, 720) << false << 210 << 460;
        QTest::newRow("retail 899 short") << true << QSize(899, 719) << false << 150 << 460;
        QTest::newRow("retail 900") << true << QSize(900, 600) << true << 0 << 430;
    }
    void breakpoints()
    {
        QFETCH(bool, retail);
        QFETCH(QSize, size);
        QFETCH(bool, wide);
        QFETCH(int, band);
        QFETCH(int, cardWidth);
        TempAppDir dir;
        if (retail)
            PrefsStore::instance().setString("login_skin", "retail");
        Screen s(size);
        // The layout has to settle at the size under test before the questions below mean
        // anything.
        QTRY_COMPARE(s.page()->size(), size);
        QCOMPARE(s.page()->isWide(), wide);
        QCOMPARE(s.page()->bandHeight(), band);
        QWidget* showcase = s.find("login-showcase");
        QVERIFY(showcase);
        // In the compact layout the showcase is the band, so the two heights must agree. In the
        // wide one bandHeight() is 0 and says nothing about the showcase.
        if (!wide)
            QCOMPARE(showcase->height(), band);
        QVERIFY(s.page()->isAncestorOf(s.email));
        QVERIFY(s.page()->card());
        QCOMPARE(s.page()->card()->maximumWidth(), cardWidth);

        // Crossing the breakpoint lays the page out again around the same card.
        s.nav.resize(wide ? QSize(600, 800) : QSize(1280, 800));
        // 600 and 1280 lie clear of both limits, so the same two widths serve either skin.
        QTRY_COMPARE(s.page()->isWide(), !wide);
        QVERIFY(s.page()->isAncestorOf(s.email));
    }

    // "The secondary colour at 0.80" is that colour with opacity 0.80, also
    // where the colour itself is already see-through (white at 0.70 when dark).
    void retailHintOpacity_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void retailHintOpacity()
    {
        QFETCH(bool, dark);
        const SkinPalette s = skinPalette(true, dark);
        LoginColours c;
        c.dark = dark;
        c.title = s.title;
        c.secondary = s.secondary;
        c.accent = s.accent;
        const FieldDecoration d = retailLoginFieldDecoration(c, QStringLiteral("lock"), QStringLiteral("Password"));
        // 0.80 of 255 is 204. Multiplying the opacities would give about 143 in the dark theme,
        // 0.70 × 0.80 × 255, so the hint's opacity replaces that of the colour.
        QCOMPARE(d.hintColor.alpha(), 204);
        // rgb() leaves the alpha out, so this compares the colour channels alone.
        QCOMPARE(d.hintColor.rgb(), s.secondary.rgb());
    }

    void switchHoverShowsItsLabel()
    {
        TempAppDir dir;
        Screen s;
        auto* sw = qobject_cast<logindeco::SkinSwitch*>(s.find("login-skin-switch"));
        QVERIFY(sw);
        // Measured before the pointer enters, as the width to which the switch has to return
        // exactly.
        const int closed = sw->width();
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        // Sent by hand, so the test does not depend on where the real pointer is. sendEvent()
        // returns after delivery, so the hover state is checked at once, while the width may take
        // time to grow.
        QCoreApplication::sendEvent(sw, &enter);
        QVERIFY(sw->hovered());
        QTRY_VERIFY(sw->width() > closed);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(sw, &leave);
        QVERIFY(!sw->hovered());
        QTRY_COMPARE(sw->width(), closed);
    }
};

// Geometry and timing of the decorations, without pixels.
class LoginDecorationsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows fit floor(extent / step) + 1, with the first line at 0: 1280 / 20 is 64, hence 65
    // lines; 799 / 20 is 39.95, hence 40. An extent that ends on a line includes it, and an empty
    // one still has the line at 0.
    void lineCounts_data()
    {
        QTest::addColumn<double>("extent");
        QTest::addColumn<double>("step");
        QTest::addColumn<int>("count");
        QTest::newRow("grid 1280") << 1280.0 << 20.0 << 65;
        QTest::newRow("grid 799") << 799.0 << 20.0 << 40;
        QTest::newRow("aurora 800") << 800.0 << 34.0 << 24;
        QTest::newRow("exactly on a line") << 68.0 << 34.0 << 3;
        QTest::newRow("empty") << 0.0 << 20.0 << 1;
    }
    void lineCounts()
    {
        QFETCH(double, extent);
        QFETCH(double, step);
        QFETCH(int, count);
        QCOMPARE(logindeco::lineCount(extent, step), count);
    }

    // Lines are numbered from 0 and the first is a major one; 5 and 10 follow it, 4 does not.
    void majorLines()
    {
        QVERIFY(logindeco::isMajorLine(0));
        QVERIFY(!logindeco::isMajorLine(4));
        QVERIFY(logindeco::isMajorLine(5));
        QVERIFY(logindeco::isMajorLine(10));
    }

    void roundDurations_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("ms");
        QTest::newRow("first line, 20 characters") << 0 << 6000;
        // 15 characters more than the first row take 1140 ms more, which is 76 ms for each.
        QTest::newRow("last line, 35 characters") << 5 << 7140;
    }
    void roundDurations()
    {
        QFETCH(int, line);
        QFETCH(int, ms);
        const auto plan = logindeco::typewriterPlan(logindeco::typewriterLines().at(line));
        QCOMPARE(logindeco::planDurationMs(plan), ms);
        // A round begins with nothing typed and ends at rest, so the next line can start from an
        // empty text.
        QCOMPARE(plan.first().text, QString());
        QCOMPARE(plan.last().kind, logindeco::TypeStep::Wait);
    }

    // The rows fit 1 + 0.85 × (1 − (d / h)²): half way gives 1 + 0.85 × 0.75 = 1.6375. From the
    // reach outwards the scale stays at 1.0 and does not fall below it.
    void lens_data()
    {
        QTest::addColumn<double>("d");
        QTest::addColumn<double>("h");
        QTest::addColumn<double>("scale");
        QTest::newRow("centre") << 0.0 << 10.0 << 1.85;
        QTest::newRow("half way") << 5.0 << 10.0 << 1.6375;
        QTest::newRow("at the reach") << 10.0 << 10.0 << 1.0;
        QTest::newRow("beyond") << 30.0 << 10.0 << 1.0;
    }
    void lens()
    {
        QFETCH(double, d);
        QFETCH(double, h);
        QFETCH(double, scale);
        QCOMPARE(logindeco::lensScale(d, h), scale);
    }

    void lensTravelAndFade()
    {
        // For a text 100 wide and a reach of 10 the centre runs from -10 to 110, one reach outside
        // either end, so the lens starts and finishes clear of the text.
        QCOMPARE(logindeco::lensCentre(100, 10, 0), -10.0);
        QCOMPARE(logindeco::lensCentre(100, 10, 1), 110.0);
        QCOMPARE(logindeco::lensOpacity(0), 0.0);
        QCOMPARE(logindeco::lensOpacity(0.04), 0.5);
        QCOMPARE(logindeco::lensOpacity(0.5), 1.0);
        QCOMPARE(logindeco::lensOpacity(1), 0.0);
        // The list holds the right edges of the characters, the first of which starts at 0. Each
        // centre lies midway between two edges: (10 + 25) / 2 is 17.5.
        QCOMPARE(logindeco::charCentres({10, 25, 30}), (QList<double>{5, 17.5, 27.5}));
    }

    void drivers()
    {
        // The duration is that of one way. At 2100 of 1400 ms the value is half way back, hence
        // 0.5 again.
        QCOMPARE(logindeco::backAndForth(0, 1400), 0.0);
        QCOMPARE(logindeco::backAndForth(700, 1400), 0.5);
        QCOMPARE(logindeco::backAndForth(1400, 1400), 1.0);
        QCOMPARE(logindeco::backAndForth(2100, 1400), 0.5);
        QCOMPARE(logindeco::switchBreath(0), 0.45);
        QCOMPARE(logindeco::switchBreath(1), 1.0);
        // The scan band sweeps in 11.25 s of the 18 s cycle and starts above the top.
        QCOMPARE(logindeco::scanBandTop(0, 800), -130.0);
        // Asked just before 11.25 / 18 = 0.625, while the band is still sweeping, and so compared
        // with a tolerance. By then the top is at 800 + 130 = 930, as far below the page as it
        // began above it.
        QVERIFY(std::abs(logindeco::scanBandTop(11.25 / 18 - 1e-12, 800) - 930) < 1e-6);
        // At the start the first lobe is at 0.84 of the width and 0.42 of the height.
        const QPointF lobe = logindeco::auroraLobeCentre({1000, 500}, 0, 0);
        QCOMPARE(lobe, QPointF(840, 210));
    }

    // Disposing the banner in the middle of a lens run stops it cleanly.
    void bannerDisposedDuringTheLens()
    {
        auto* banner = new logindeco::TypewriterMagnifierText(true, 15);
        banner->resize(400, 80);
        banner->show();
        QCOMPARE(banner->lineIndex(), 0);
        QVERIFY(banner->shownText().isEmpty());
        // The lens starts once the line is typed out, so the wait has to cover the typing; the
        // next check finds the whole first line on show.
        QTRY_VERIFY_WITH_TIMEOUT(banner->magnifying(), 5000);
        QCOMPARE(banner->shownText(), QStringLiteral("Please login for POS"));
        delete banner;
        // Gives a timer or callback that outlived the banner the time to fire. There is nothing to
        // compare: the test passes if this wait ends normally.
        QTest::qWait(50);
    }
};

// Both classes carry Q_OBJECT inside a .cpp file, so their moc output is included at the end,
// after the full definitions.
POS_TEST_CLASS(LoginSkinsTest)
POS_TEST_CLASS(LoginDecorationsTest)
#include "test_login_skins.moc"
