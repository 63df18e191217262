/*
 * Checks the start of the program: where the splash leads and how it behaves while shown, hidden
 * or closed early, then how the main window handles zoom keys and theme modes. The splash tests
 * put labels in place of the real destinations and shorten the hand-over, so a route's name and a
 * label's text tell the outcome. Delay, routes, scale and theme mode are static and outlive a
 * test, which is why both classes put them back in their cleanup functions.
 */
#include "app/app_routes.h"
#include "core/prefs_store.h"
#include "look/app_loader.h"
#include "look/app_theme_mode.h"
#include "look/navigator.h"
#include "look/theme.h"
#include "look/ui_scale.h"
#include "look/ui_scale_scope.h"
#include "server/session_keys.h"
#include "shell/first_screen.h"
#include "shell/my_app.h"
#include "shell/splash_screen.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QAbstractAnimation>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QLabel>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QThreadPool>
#include <memory>

class SplashScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Short enough for handOver() to wait for; the tests that must not be overtaken by the
        // hand-over set a longer time themselves.
        SplashScreen::setHandOverMsForTest(20);
        Navigator::registerRoute(routes::kLogin,
                                 [](const QVariantMap&) { return new QLabel(QStringLiteral("login")); });
        // The label shows the tab it was asked for, which lets a row check the argument by its
        // text. An absent argument also reads as 0.
        Navigator::registerRoute(routes::kRetailHome, [](const QVariantMap& a) {
            return new QLabel(QStringLiteral("retail %1").arg(a.value(QStringLiteral("initialTab")).toInt()));
        });
    }
    void cleanup() { SplashScreen::setHandOverMsForTest(0); }
    // Routes are registered for the whole process, so the real ones have to replace the labels
    // before other test classes open them.
    void cleanupTestCase() { registerAppRoutes(); }

    void handOver_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no token: sign-in") << QString() << routes::kLogin << QStringLiteral("login");
        QTest::newRow("a token: retail home on its Home tab")
            << QStringLiteral("t") << routes::kRetailHome << QStringLiteral("retail 0");
        QTest::newRow("a token this account cannot open: sign-in")
            << QStringLiteral("!unopenable") << routes::kLogin << QStringLiteral("login");
    }
    void handOver()
    {
        QFETCH(QString, token);
        QFETCH(QString, route);
        QFETCH(QString, shown);
        TempAppDir dir;
        PrefsStore::instance().setInt(QStringLiteral("restaurant_mode"), 1);  // never looked at
        // A leading '!' is a mark for this test and not part of a token. Such a row writes a
        // sealed text straight into the store, past SessionKeys::writeToken(), so that there is a
        // token which cannot be opened.
        if (token.startsWith(u'!'))
            PrefsStore::instance().setString(QStringLiteral("auth_token"), QStringLiteral("sealed:v1:not-ours"));
        else if (!token.isEmpty())
            SessionKeys::writeToken(token);
        Navigator nav;
        nav.resize(900, 700);
        nav.show();
        auto* splash = new SplashScreen;
        nav.replaceAll(splash, routes::kSplash);
        // No event loop has run since the splash went in, so the hand-over cannot have happened
        // yet.
        QVERIFY(splash->handOverPending());
        QVERIFY(ui::waitUntil([&] { return nav.topName() == route; }, 2000));
        QCOMPARE(qobject_cast<QLabel*>(nav.top())->text(), shown);
        // The destination replaces the splash; pushed on top of it, it would make the depth 2 and
        // leave a way back to the splash.
        QCOMPARE(nav.depth(), 1);
    }

    // The first frames are drawn on this thread alone: Qt's raster engine
    // hands large antialiased fills to its thread pool, and on a first frame
    // starting its threads costs more than the pixels.
    void framesStartNoPaintThreads()
    {
#ifndef Q_OS_LINUX
        QSKIP("counts the process's threads in /proc");
#endif
        // Thread ids, not a count: a pool thread left by an earlier test may end meanwhile.
        auto threads = [] {
            // Linux keeps one directory per thread of the process here, named after the thread's
            // id.
            const QStringList ids =
                QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            return QSet<QString>(ids.begin(), ids.end());
        };
        QThreadPool* pool = QThreadPool::globalInstance();
        const int expiry = pool->expiryTimeout();
        // The pool is shared with later tests, so its expiry is put back also when a check returns
        // early.
        auto restore = qScopeGuard([&] { pool->setExpiryTimeout(expiry); });
        // A minute, so that no hand-over takes place while the threads are being compared.
        SplashScreen::setHandOverMsForTest(60000);
        TempAppDir dir;
        Navigator nav;
        nav.resize(1280, 800);
        auto* splash = new SplashScreen;
        nav.replaceAll(splash, routes::kSplash);
        pool->waitForDone();         // no pool thread is left
        pool->setExpiryTimeout(-1);  // one started now stays to be counted
        // Read when the widgets are built but not yet shown, so that the difference comes from
        // showing and painting.
        const QSet<QString> before = threads();
        nav.show();
        QCoreApplication::processEvents();
        QVERIFY(!splash->grab().isNull());
        // Only ids that are new count: from {10, 11} to {10} leaves nothing, from {10, 11} to {10,
        // 12} leaves 12 and fails.
        QCOMPARE(threads() - before, QSet<QString>());
    }

    void closedEarlyOpensNothing()
    {
        TempAppDir dir;
        Navigator nav;
        nav.show();
        nav.replaceAll(new QLabel(QStringLiteral("home")), QStringLiteral("home"));
        auto* splash = new SplashScreen;
        nav.push(splash, routes::kSplash);
        QVERIFY(nav.pop());
        // Three times the 20 ms set in init(), so a hand-over that had survived the pop would have
        // come by now.
        QTest::qWait(60);
        QCOMPARE(nav.topName(), QStringLiteral("home"));
    }

    // Hidden, the splash's rings, tile and title rest; the hand-over still comes.
    void motionRestsWhenHidden()
    {
        // Long enough for the hand-over to be still pending after the window has been shown and
        // hidden.
        SplashScreen::setHandOverMsForTest(400);
        TempAppDir dir;
        const bool animations = Navigator::animationsEnabled();
        Navigator::setAnimationsEnabled(true);
        // Declared before the window and so run after the splash is destroyed; the animation
        // setting does not change under it.
        auto restore = qScopeGuard([animations] { Navigator::setAnimationsEnabled(animations); });
        QWidget window;
        auto* splash = new SplashScreen(&window);
        splash->resize(400, 600);
        auto running = [splash] {
            int n = 0;
            // Searches the whole tree under the splash, so animations owned by its parts are
            // counted too. Each comparison adds 1 for a running one and 0 otherwise.
            for (auto* a : splash->findChildren<QAbstractAnimation*>())
                n += a->state() == QAbstractAnimation::Running;
            return n;
        };
        QCOMPARE(running(), 0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(running() > 0);
        window.hide();
        // Checked directly after hide(), so the motion has to stop with the hide event and not at
        // some later tick.
        QCOMPARE(running(), 0);
        QVERIFY(splash->handOverPending());
        window.show();
        QVERIFY(running() > 0);
    }

    void loaderMotion()
    {
        // At v = 0.25 the loader is at 0.9 and 0°, its inner ring (m = 0.5) at 0.8 and −360°.
        QCOMPARE(AppLoader::scaleAt(0.25), 0.9);
        QCOMPARE(AppLoader::angleAt(0.25), 0.0);
        QCOMPARE(AppLoader::scaleAt(0.5), 0.8);
        QCOMPARE(AppLoader::angleAt(0.5), -360.0);
        // The scale falls to 0.8 half way and is back at full size at the end, so a repeated run
        // joins up without a jump.
        QCOMPARE(AppLoader::scaleAt(1.0), 1.0);
    }
};

class RootViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after a failed test as well. The forced system brightness is lifted before the mode
    // goes back to System, which would otherwise follow it.
    void cleanup()
    {
        UiScale::value().set(1.0);
        AppThemeMode::setSystemDarkForTest(std::nullopt);
        AppThemeMode::value().set(ThemeMode::System);
    }

    void zoomKeys()
    {
        TempAppDir dir;
        MyApp app(FirstScreen{FirstScreen::Splash, 0});
        app.show();
        QVERIFY(qobject_cast<UiScaleScope*>(app.centralWidget()));
        // The keys go to the screen on top and not to the window, as they would in use.
        QWidget* target = app.navigator()->top();
        // Five steps of 0.05 take the scale from 1.0 to 0.75.
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(target, Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(UiScale::value().value(), 0.75);
        QTest::keyClick(target, Qt::Key_Minus);  // without Control: nothing
        QCOMPARE(UiScale::value().value(), 0.75);
        // Held down: only the first press counts.
        QTest::keyPress(target, Qt::Key_Plus, Qt::ControlModifier);
        // The last argument marks the event as an auto-repeat. With the press before it the scale
        // goes up one step, from 0.75 to 0.8.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Plus, Qt::ControlModifier, QStringLiteral("+"), true);
        QApplication::sendEvent(target, &repeat);
        QCOMPARE(UiScale::value().value(), 0.8);
        QTest::keyClick(target, Qt::Key_0, Qt::MetaModifier);
        QCOMPARE(UiScale::value().value(), 1.0);
        QCOMPARE(*PrefsStore::instance().getDouble(QStringLiteral("ui_scale")), 1.0);
        // A press that arrives not accepted, deep in a screen (an open drawer's
        // control): one press, one step, not one per parent on its way up.
        auto* outer = new QWidget(target);
        // Puts inner three levels below the screen. Qt passes a key event that nobody accepts from
        // parent to parent, so a handler that counted each delivery would step several times.
        auto* inner = new QWidget(new QWidget(outer));
        QKeyEvent unaccepted(QEvent::KeyPress, Qt::Key_Equal, Qt::ControlModifier, QStringLiteral("="));
        // A new key event counts as accepted, so it has to be ignored explicitly to be the case
        // under test.
        unaccepted.ignore();
        QApplication::sendEvent(inner, &unaccepted);
        QCOMPARE(UiScale::value().value(), 1.05);
        // A second press is a new event and has to count again: whatever holds back the repeated
        // deliveries of one press must let this one through.
        QKeyEvent next(QEvent::KeyPress, Qt::Key_Equal, Qt::ControlModifier, QStringLiteral("="));
        next.ignore();
        QApplication::sendEvent(inner, &next);
        QCOMPARE(UiScale::value().value(), 1.1);
        // Waits for the task to finish, so that nothing of it is under way when the window and the
        // directory are destroyed.
        QCoro::waitFor(UiScale::set(1.0));
    }

    void themeFollowsTheMode()
    {
        TempAppDir dir;
        // Forced before the window is built, so that the mode System has a known answer on any
        // machine.
        AppThemeMode::setSystemDarkForTest(true);
        AppThemeMode::value().set(ThemeMode::System);
        MyApp app(FirstScreen{FirstScreen::Splash, 0});
        QVERIFY(theme::isDark());
        QCOMPARE(QApplication::palette().color(QPalette::Window), theme::palette(true).color(QPalette::Window));
        // The mode is changed while the window stands; the checks that follow look at the live
        // palette and at the stored word.
        QCoro::waitFor(AppThemeMode::set(ThemeMode::Light));
        QVERIFY(!theme::isDark());
        QCOMPARE(QApplication::palette().color(QPalette::Window), theme::palette(false).color(QPalette::Window));
        QCOMPARE(*PrefsStore::instance().getString(QStringLiteral("app_theme_mode")), QStringLiteral("light"));
        // The first screen and the stack stay as they were.
        QCOMPARE(app.navigator()->depth(), 1);
    }

    void storedThemeMode_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << QStringLiteral("light") << int(ThemeMode::Light);
        QTest::newRow("dark") << QStringLiteral("dark") << int(ThemeMode::Dark);
        QTest::newRow("other case") << QStringLiteral("Dark") << int(ThemeMode::System);
        QTest::newRow("other word") << QStringLiteral("night") << int(ThemeMode::System);
        QTest::newRow("missing") << QString() << int(ThemeMode::System);
    }
    void storedThemeMode()
    {
        QFETCH(QString, stored);
        QFETCH(int, mode);
        TempAppDir dir;
        // Starts from a mode other than the fallback, so the rows that expect System show that
        // load() sets it and does not just leave the old value.
        AppThemeMode::value().set(ThemeMode::Dark);
        // An empty column means that no key is written, which is the "missing" row.
        if (!stored.isEmpty())
            PrefsStore::instance().setString(QStringLiteral("app_theme_mode"), stored);
        AppThemeMode::load();
        QCOMPARE(int(AppThemeMode::value().value()), mode);
    }

    void paletteBlend()
    {
        const QPalette a = theme::palette(false);
        const QPalette b = theme::palette(true);
        // At 0 and 1 the blend has to give the two palettes' own colours exactly, so a theme
        // change ends without a remainder.
        QCOMPARE(theme::lerp(a, b, 0).color(QPalette::Window), a.color(QPalette::Window));
        QCOMPARE(theme::lerp(a, b, 1).color(QPalette::Window), b.color(QPalette::Window));
        const QColor mid = theme::lerp(a, b, 0.5).color(QPalette::Window);
        // Half way the window colour lies strictly between the two, darker than the light one and
        // lighter than the dark one.
        QVERIFY(mid.lightness() < a.color(QPalette::Window).lightness());
        QVERIFY(mid.lightness() > b.color(QPalette::Window).lightness());
        // Each theme's app bar shows its title apart from its ground, and the dark surface is the darker one.
        for (const bool dark : {false, true})
            QVERIFY(qAbs(theme::of(dark).appBarForeground.lightness() - theme::of(dark).appBarBackground.lightness()) >
                    60);
        QVERIFY(theme::of(true).scheme.surface.lightness() < theme::of(false).scheme.surface.lightness());
    }
};

POS_TEST_CLASS(SplashScreenTest)
POS_TEST_CLASS(RootViewTest)
#include "test_splash_and_root.moc"
