/*
 * Checks that the application's full-screen flag, the button that toggles it and the window
 * manager stay in step. The tests up to exitIfOnOnlyWhenOn drive a scripted window manager, which
 * records requests and can also change state unasked; the last two follow the Escape key through a
 * shown root window. Fullscreen and WindowManagers keep state that outlives a single test, so the
 * reset slots run around each one, and install() sets the manager before it runs
 * Fullscreen::init().
 */
#include "look/fullscreen.h"
#include "platform_gui/window_manager.h"
#include "shell/my_app.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include "look/navigator.h"

#include <QCoro/QCoroTask>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

namespace {
// A control with its own use for Escape (as a drop-down closing its panel).
class EscapeEater : public QLineEdit {
public:
    int escapes = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // Returning without calling the base class leaves the event accepted, so it does not go on
        // to the parent widgets and never gets to the root window.
        if (e->key() == Qt::Key_Escape) {
            ++escapes;
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
};

// A window manager the test drives: requests succeed unless told to fail,
// and the "system" can change the window behind the application's back.
class ScriptedWindowManager : public WindowManager {
public:
    bool initOk = true;
    // A refused request answers false and leaves the window state as it was.
    bool failRequests = false;
    bool full = false;
    QList<bool> requests;

    QCoro::Task<bool> ensureInitialized() override { co_return initOk; }
    QCoro::Task<bool> setFullScreen(bool on) override
    {
        // Recorded before the failure check, so a refused request is listed as well.
        requests << on;
        if (failRequests)
            co_return false;
        systemSets(on);
        co_return true;
    }
    bool isFullScreen() const override { return full; }
    void systemSets(bool on)
    {
        // Signals stand for real changes only: asking for the state the window already has emits
        // nothing.
        if (on == full)
            return;
        // Stored before the signal goes out, so a slot that asks isFullScreen() reads the new
        // state.
        full = on;
        if (on)
            Q_EMIT enteredFullScreen();
        else
            Q_EMIT leftFullScreen();
    }
};
}  // namespace

class FullscreenTest : public QObject {
    Q_OBJECT
    ScriptedWindowManager* _wm = nullptr;

    void install(bool initOk = true)
    {
        auto wm = std::make_unique<ScriptedWindowManager>();
        wm->initOk = initOk;
        // The test keeps a plain pointer for driving the manager, taken before the move because
        // the unique_ptr is empty afterwards.
        _wm = wm.get();
        WindowManagers::set(std::move(wm));
        QCoro::waitFor(Fullscreen::init());
    }

private Q_SLOTS:
    void init() { Fullscreen::resetForTest(); }
    // Qt Test runs this after each test, a failed one too, so a scripted manager does not carry
    // over into the next.
    void cleanup()
    {
        Fullscreen::resetForTest();
        WindowManagers::resetForTest();
        _wm = nullptr;
    }

    void toggleEntersAndLeaves()
    {
        install();
        FullscreenButton button(Qt::white);
        QCOMPARE(button.toolTip(), QStringLiteral("Full screen"));

        QTest::mouseClick(&button, Qt::LeftButton);
        QTRY_VERIFY(Fullscreen::isOn());
        QVERIFY(_wm->full);
        QCOMPARE(button.toolTip(), QStringLiteral("Exit full screen (Esc)"));

        QTest::mouseClick(&button, Qt::LeftButton);
        QTRY_VERIFY(!Fullscreen::isOn());
        QVERIFY(!_wm->full);
        QCOMPARE(button.toolTip(), QStringLiteral("Full screen"));
        // One request for each click: the change the manager signals back must not set off a
        // request of its own.
        QCOMPARE(_wm->requests, (QList<bool>{true, false}));
    }

    void systemChangesAreMirrored()
    {
        install();
        FullscreenButton button(Qt::white);
        _wm->systemSets(true);
        // Checked without waiting, so the flag has to follow while the signal is being delivered.
        QVERIFY(Fullscreen::isOn());
        _wm->systemSets(false);
        QVERIFY(!Fullscreen::isOn());
        QCOMPARE(button.toolTip(), QStringLiteral("Full screen"));
        // Mirroring goes one way: a change that came from the system is not sent back as a
        // request.
        QVERIFY(_wm->requests.isEmpty());
    }

    void failuresLeaveTheFlag()
    {
        install();
        _wm->failRequests = true;
        QCoro::waitFor(Fullscreen::set(true));
        QVERIFY(!Fullscreen::isOn());

        // Without a working listener the application's own requests still count.
        Fullscreen::resetForTest();
        // Initialization now answers false. The application's own set(true) still turns the flag
        // on, but the later change by the system goes unheard, so the flag stays on although the
        // window has left full screen.
        install(false);
        QCoro::waitFor(Fullscreen::set(true));
        QVERIFY(Fullscreen::isOn());
        _wm->systemSets(false);
        QVERIFY(Fullscreen::isOn());
    }

    void exitIfOnOnlyWhenOn()
    {
        install();
        Fullscreen::exitIfOn();
        // With the flag off no request goes out, not even a needless false.
        QVERIFY(_wm->requests.isEmpty());
        QCoro::waitFor(Fullscreen::set(true));
        Fullscreen::exitIfOn();
        QTRY_VERIFY(!Fullscreen::isOn());
        QCOMPARE(_wm->requests, (QList<bool>{true, false}));
    }

    // The real window manager on the root window: Escape leaves full screen
    // and does nothing otherwise.
    void escapeOnTheRootWindow()
    {
        TempAppDir dir;
        WindowManagers::resetForTest();
        QCoro::waitFor(Fullscreen::init());
        MyApp app(FirstScreen{});
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        app.activateWindow();

        QTest::keyClick(&app, Qt::Key_Escape);
        QVERIFY(!Fullscreen::isOn());
        QVERIFY(!app.isFullScreen());

        QCoro::waitFor(Fullscreen::set(true));
        QTRY_VERIFY(app.isFullScreen());
        QVERIFY(Fullscreen::isOn());

        QTest::keyClick(&app, Qt::Key_Escape);
        QTRY_VERIFY(!app.isFullScreen());
        QVERIFY(!Fullscreen::isOn());

        // Left through the system's own controls.
        QCoro::waitFor(Fullscreen::set(true));
        QTRY_VERIFY(Fullscreen::isOn());
        // Changes the window directly, past Fullscreen, so the flag can only follow by hearing of
        // it from the window manager.
        app.showNormal();
        QTRY_VERIFY(!Fullscreen::isOn());
    }

    // The root's Escape is the last resort: a focused control that uses
    // Escape still gets it, and one that does not lets it reach the root.
    void escapeReachesFocusedControlsFirst()
    {
        TempAppDir dir;
        WindowManagers::resetForTest();
        QCoro::waitFor(Fullscreen::init());
        MyApp app(FirstScreen{});
        auto* page = new QWidget;
        auto* eater = new EscapeEater;
        eater->setParent(page);
        auto* plain = new QLineEdit(page);
        // Moved down so that the two line edits do not lie on top of each other.
        plain->move(0, 40);
        app.navigator()->push(page, QStringLiteral("page"));
        app.navigator()->finishAnimations();
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        app.activateWindow();

        eater->setFocus();
        QTest::keyClick(eater, Qt::Key_Escape);
        QCOMPARE(eater->escapes, 1);

        QCoro::waitFor(Fullscreen::set(true));
        QTRY_VERIFY(app.isFullScreen());
        // Full screen is on now, so an Escape that slipped past the control would show as the flag
        // going off.
        QTest::keyClick(eater, Qt::Key_Escape);
        QCOMPARE(eater->escapes, 2);
        QVERIFY(Fullscreen::isOn());

        plain->setFocus();
        QTest::keyClick(plain, Qt::Key_Escape, Qt::ShiftModifier);
        QVERIFY(Fullscreen::isOn());  // only Escape without modifiers
        QTest::keyClick(plain, Qt::Key_Escape);
        QTRY_VERIFY(!app.isFullScreen());
        QVERIFY(!Fullscreen::isOn());
    }
};

POS_TEST_CLASS(FullscreenTest)
#include "test_fullscreen.moc"
