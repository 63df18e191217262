/*
 * Drives the pass-code dialog and the manager console with key presses and clicks in a shown
 * Navigator, while a scripted server plays the back office. `open` starts the gate and waits for
 * its dialog, the fourth digit sends the unlock, and an accepted one puts the console on top.
 * Replies arrive through the event loop, so tests wait for a condition such as `console()` or
 * `_gateDone` before they check. What they check is mostly request counts, the page left on top
 * and the pass code ManagerApi still holds.
 */
#include "core/deployment.h"
#include "look/floating_messages.h"
#include "look/navigator.h"
#include "manager/business_dashboard_view.h"
#include "manager/manager_api.h"
#include "manager/console_lock_out.h"
#include "manager/manager_console.h"
#include "manager/manager_gate.h"
#include "manager/manager_splash.h"
#include "server/request_frame.h"
#include "server/session_keys.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace ui;

namespace {
const std::string kUnlock = "/api/retail-manager/unlock";
const std::string kManagerGateProducts = "/api/retail-manager/products";
const std::string kManagerGateOverview = "/api/retail-manager/overview";
}  // namespace

// The pass-code gate and the console shell, driven through the navigator
// against a scripted back office.
class ManagerGateTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempAppDir> _dir;
    std::unique_ptr<ScriptedServer> _server;
    std::unique_ptr<Navigator> _nav;
    QWidget* _home = nullptr;
    // Becomes true when the gate's coroutine has ended. It is shared because the coroutine keeps
    // its own reference, so an earlier gate can still write its flag after another `open` has
    // replaced this one.
    std::shared_ptr<bool> _gateDone;

    // Finds the dialog only while it is the top page, so null also means closed or covered.
    QWidget* dialog() const
    {
        QWidget* top = _nav->top();
        return top && top->objectName() == QLatin1String("PasscodeDialog") ? top : nullptr;
    }
    // Null when the top page is of another type, which lets the tests use it as the condition to
    // wait for.
    ManagerConsole* console() const { return qobject_cast<ManagerConsole*>(_nav->top()); }
    // Empty both without a dialog and with a hidden label, so it gives what the user can see and
    // not text left in the label.
    QString errorText() const
    {
        auto* l = dialog() ? dialog()->findChild<QLabel*>(QStringLiteral("passcodeError")) : nullptr;
        return l && l->isVisible() ? l->text() : QString();
    }

    void open(ManagerTab tab)
    {
        auto done = std::make_shared<bool>(false);
        _gateDone = done;
        // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
        // its handle. Its arguments are parameters, not captures, because the lambda object is
        // gone long before the gate ends.
        [](QWidget* home, ManagerTab t, std::shared_ptr<bool> d) -> QCoro::Task<> {
            // Finishes when the whole visit is over, by cancel, a tap outside, "Lock & Exit" or a
            // lock-out, and not when the console opens.
            co_await openManagerSection(home, t, ManagerApi::Session::of(nullptr));
            *d = true;
        }(_home, tab, done);
        QVERIFY(waitUntil([this] { return dialog() != nullptr; }));
    }

    // The dialog is looked up for each key, so it must still be on top for the last one.
    void type(const QString& digits)
    {
        for (QChar c : digits)
            QTest::keyClick(dialog(), c.toLatin1());
    }

    // Unlocks with "2468" and waits for the console.
    void unlockInto(ManagerTab tab)
    {
        // The reply has to be scripted before typing, since the fourth digit sends the request
        // without any confirm button.
        _server->on("POST", kUnlock, ScriptedServer::Reply{200, R"({"success":true,"business":"Shah General Store"})"});
        open(tab);
        type(QStringLiteral("2468"));
        QVERIFY(waitUntil([this] { return console() != nullptr; }));
    }

private Q_SLOTS:
    void init()
    {
        _dir = std::make_unique<TempAppDir>();
        _server = std::make_unique<ScriptedServer>();
        // The server must exist by now, as the address comes from it.
        Deployment::overrideApiBaseUrl(_server->url(QStringLiteral("/api")));
        QVERIFY(SessionKeys::writeToken(QStringLiteral("tok-1")));
        ManagerApi::passcode.reset();
        ManagerApi::businessName.clear();
        // Harmless answers for the first load of either tab. A test that needs another answer
        // registers the same path again, which replaces this one.
        _server->on("GET", kManagerGateProducts, ScriptedServer::Reply{200, R"({"products":[]})"});
        _server->on("GET", kManagerGateOverview, ScriptedServer::Reply{200, R"({"kpi":{}})"});
        _nav = std::make_unique<Navigator>();
        // Wider than the 760 at which the console's header changes, so tests that don't resize get
        // the full header.
        _nav->resize(1000, 700);
        _home = new QWidget;
        _nav->replaceAll(_home, QStringLiteral("home"));
        _nav->show();
        QVERIFY(QTest::qWaitForWindowExposed(_nav.get()));
    }
    // The order matters: the navigator goes first because its pages can still send requests, such
    // as the dashboard's polling, then the open connections, and then the server they lead to.
    void cleanup()
    {
        _nav.reset();
        RequestFrame::dropConnections();
        _server.reset();
        _dir.reset();
        ManagerApi::passcode.reset();
    }

    // Three digits typed and the fourth pressed on the keypad send one unlock
    // with the digits in order; a fifth while the check runs is ignored.
    void fourDigitsSendOneUnlock()
    {
        // The 400 delays the reply, so the check is still running when 9 and 2 are entered.
        _server->on("POST", kUnlock, ScriptedServer::Reply{200, R"({"business":"Shah"})", "application/json", 400});
        open(ManagerTab::dashboard);
        type(QStringLiteral("135"));
        QCOMPARE(_server->count("POST", kUnlock), 0);
        // Keyboard and keypad feed the same entry: 1, 3, 5 typed and 7 clicked must arrive as
        // "1357".
        QVERIFY(click(dialog(), QStringLiteral("7")));
        type(QStringLiteral("9"));
        QVERIFY(click(dialog(), QStringLiteral("2")));
        QVERIFY(waitUntil([this] { return console() != nullptr; }));
        QCOMPARE(_server->count("POST", kUnlock), 1);
        const auto requests = _server->requests();
        // Searched by path, because the opened console loads its dashboard and the last request
        // may no longer be the unlock.
        const auto unlock =
            std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == kUnlock; });
        QCOMPARE(QString::fromStdString(unlock->body), QStringLiteral(R"({"passcode":"1357"})"));
        QVERIFY(!unlock->hasHeader("x-manager-passcode"));
        QCOMPARE(*ManagerApi::passcode, QStringLiteral("1357"));
    }

    // Two of these texts are the client's own: the null message gives the default wording and the
    // 429 ignores "x". "oops" is not JSON, so the status text is shown.
    void refusalsShowTheServersWord_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("shown");
        QTest::newRow("wrong code") << 403 << R"({"message":null})"
                                    << "Wrong manager passcode.";
        QTest::newRow("too many tries") << 429 << R"({"message":"x"})"
                                        << "Too many tries. Wait a minute and try again.";
        QTest::newRow("server down") << 500 << "oops"
                                     << "Server error (500). Please try again.";
    }
    void refusalsShowTheServersWord()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, shown);
        _server->on("POST", kUnlock, ScriptedServer::Reply{status, body.toStdString()});
        open(ManagerTab::stock);
        type(QStringLiteral("0000"));
        QVERIFY(waitUntil([this, shown] { return errorText() == shown; }));
        QVERIFY(dialog());
        // Nothing was held before, and a refused code must not be stored.
        QVERIFY(!ManagerApi::passcode);
        // Backspace with no digits and CLR keep the error; the next digit clears it.
        QTest::keyClick(dialog(), Qt::Key_Backspace);
        QVERIFY(click(dialog(), QStringLiteral("CLR")));
        QCOMPARE(errorText(), shown);
        type(QStringLiteral("1"));
        QCOMPARE(errorText(), QString());
        // Letters are not the dialog's.
        type(QStringLiteral("a"));
        // Still the first request: the "1" starts a new entry after the refusal and the "a" adds
        // nothing to it, so no second code is complete.
        QCOMPARE(_server->count("POST", kUnlock), 1);
    }

    // Cancel during the check closes at once; the success that arrives later
    // opens nothing, and its pass code stays held until the next unlock,
    // which carries it.
    void lateSuccessAfterCancelKeepsTheCode()
    {
        // The delay of 300 leaves time to cancel before the answer comes.
        _server->on("POST", kUnlock, ScriptedServer::Reply{200, R"({"business":"Shah"})", "application/json", 300});
        open(ManagerTab::dashboard);
        type(QStringLiteral("2468"));
        QVERIFY(click(dialog(), QStringLiteral("Cancel")));
        QVERIFY(!dialog());
        // The gate ends with the cancel and does not wait for the reply; the next wait is for the
        // reply itself, which still stores its code.
        QVERIFY(waitUntil([this] { return *_gateDone; }));
        QVERIFY(waitUntil([] { return ManagerApi::passcode.has_value(); }));
        QCOMPARE(*ManagerApi::passcode, QStringLiteral("2468"));
        // Gives a console opened by mistake time to appear before the top page is checked.
        QTest::qWait(100);
        QCOMPARE(_nav->top(), _home);

        _server->on("POST", kUnlock, ScriptedServer::Reply{403, R"({"message":"Wrong manager passcode."})"});
        open(ManagerTab::stock);
        type(QStringLiteral("1111"));
        QVERIFY(waitUntil([this] { return errorText() == QStringLiteral("Wrong manager passcode."); }));
        // The refused attempt has "1111" in its body, but its header carries the code left by the
        // cancelled one. No console opened, so the last request is the unlock.
        QCOMPARE(_server->last().header("x-manager-passcode"), std::string("2468"));
        QCOMPARE(*ManagerApi::passcode, QStringLiteral("2468"));  // a refused unlock keeps it
    }

    void barrierTapClosesWithoutConsole()
    {
        open(ManagerTab::dashboard);
        Route* route = _nav->topRoute();
        // The point (5, 5) lies in the corner of the route, outside the dialog, so the click lands
        // on the barrier.
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(waitUntil([this] { return *_gateDone; }));
        QCOMPARE(_nav->top(), _home);
        QCOMPARE(_server->count("POST", kUnlock), 0);
    }

    void stockPromptAndLazyTabs()
    {
        _server->on("POST", kUnlock, ScriptedServer::Reply{200, R"({"success":true,"business":"Shah General Store"})"});
        open(ManagerTab::stock);
        QVERIFY(showsText(dialog(), QStringLiteral("Enter the manager passcode to open\nStock & Price Management")));
        type(QStringLiteral("2468"));
        QVERIFY(waitUntil([this] { return console() != nullptr; }));
        ManagerConsole* c = console();
        QCOMPARE(c->tab(), ManagerTab::stock);
        QVERIFY(waitUntil([this] { return _server->count("GET", kManagerGateProducts) == 1; }));
        // A count of zero proves little at once, so a wrongly sent overview request gets 50 ms to
        // arrive.
        QTest::qWait(50);
        QCOMPARE(_server->count("GET", kManagerGateOverview), 0);
        // A tab's view does not exist until the tab is first opened.
        QVERIFY(!c->viewOf(ManagerTab::dashboard));
        QCOMPARE(_server->last().header("x-manager-passcode"), std::string("2468"));
        QVERIFY(showsText(c, QStringLiteral("Shah General Store")));

        c->_go(ManagerTab::dashboard);
        QVERIFY(waitUntil([this] { return _server->count("GET", kManagerGateOverview) == 1; }));
        // Kept to show that coming back to a tab finds the same widget and does not build a new
        // one.
        QWidget* stockView = c->viewOf(ManagerTab::stock);
        c->_go(ManagerTab::stock);
        c->_go(ManagerTab::stock);  // the current tab: nothing happens
        c->_go(ManagerTab::dashboard);
        QTest::qWait(50);
        QCOMPARE(c->viewOf(ManagerTab::stock), stockView);
        // After all the switching each tab has still loaded just once: returning to a view does
        // not fetch again.
        QCOMPARE(_server->count("GET", kManagerGateOverview), 1);
        QCOMPARE(_server->count("GET", kManagerGateProducts), 1);

        // With the stock tab in front the dashboard keeps reloading today.
        auto* dashboard = qobject_cast<BusinessDashboardView*>(c->viewOf(ManagerTab::dashboard));
        QVERIFY(dashboard);
        c->_go(ManagerTab::stock);
        QVERIFY(!dashboard->isVisible());
        // Polling is sped up for the test. The count stood at 1, so reaching 3 takes two more
        // loads, made while the dashboard is hidden.
        dashboard->pollTimer()->setInterval(30);
        QVERIFY(waitUntil([this] { return _server->count("GET", kManagerGateOverview) >= 3; }));
        dashboard->pollTimer()->setInterval(BusinessDashboardView::kPollMs);

        // "Lock & Exit" closes the console and the gate forgets the code.
        auto* exit = c->findChild<QAbstractButton*>(QStringLiteral("managerExit"));
        QVERIFY(exit);
        exit->click();
        QVERIFY(waitUntil([this] { return *_gateDone; }));
        QCOMPARE(_nav->top(), _home);
        QVERIFY(!ManagerApi::passcode);
        // Leaving drops the pass code but not the name, which stays until an unlock sets it again.
        QCOMPARE(ManagerApi::businessName, QStringLiteral("Shah General Store"));
    }

    // The two widths sit on either side of the limit: 759 is narrow and 760 is already wide.
    void headerWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("narrow");
        QTest::newRow("759") << 759 << true;
        QTest::newRow("760") << 760 << false;
    }
    void headerWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, narrow);
        // Resized before the console opens, so it is built at this width; the wait below lets the
        // layout reach it.
        _nav->resize(width, 700);
        unlockInto(ManagerTab::dashboard);
        ManagerConsole* c = console();
        QVERIFY(waitUntil([c, width] { return c->width() == width; }));
        QCOMPARE(c->narrowHeader(), narrow);
        // The narrow header leaves out the button's words, so the text is visible exactly when the
        // header is not narrow.
        QCOMPARE(showsText(c, QStringLiteral("Lock & Exit")), !narrow);
    }

    // A reply without "business" leaves the held name empty, and the header then falls back to
    // "Retail Store".
    void emptyBusinessReadsRetailStore()
    {
        _server->on("POST", kUnlock, ScriptedServer::Reply{200, R"({"success":true})"});
        open(ManagerTab::dashboard);
        type(QStringLiteral("2468"));
        QVERIFY(waitUntil([this] { return console() != nullptr; }));
        QVERIFY(showsText(console(), QStringLiteral("Retail Store")));
        QVERIFY(showsText(console(), QStringLiteral("MANAGER CONSOLE")));
    }

    // Two refusals arriving together close the console once, never the page beneath.
    void lockOutTwiceClosesOnlyTheConsole()
    {
        unlockInto(ManagerTab::dashboard);
        QWidget* view = console()->viewOf(ManagerTab::dashboard);
        QVERIFY(view);
        consolelock::lockOut(view, QStringLiteral("Wrong manager passcode."));
        // Called with no wait in between, so the second refusal meets a console that is already on
        // its way out.
        consolelock::lockOut(view, QStringLiteral("Wrong manager passcode."));
        QVERIFY(waitUntil([this] { return *_gateDone; }));
        QCOMPARE(_nav->top(), _home);
        // Home is the one page left. A second close would have taken it away as well.
        QCOMPARE(_nav->depth(), 1);
        QVERIFY(!ManagerApi::passcode);
        // The message is looked up from the home page, since it has to outlive the console it is
        // about.
        QCOMPARE(FloatingMessages::of(_home)->currentText(), QStringLiteral("Wrong manager passcode."));
    }

    // A refused pass code met by a tab's load locks the console out.
    void rejectedLoadLocksOut()
    {
        // Scripted before the unlock, because the stock tab loads as soon as the console opens.
        _server->on("GET", kManagerGateProducts, ScriptedServer::Reply{403, R"({"message":"Passcode changed"})"});
        unlockInto(ManagerTab::stock);
        QVERIFY(waitUntil([this] { return *_gateDone; }));
        QCOMPARE(_nav->top(), _home);
        QVERIFY(!ManagerApi::passcode);
        QCOMPARE(FloatingMessages::of(_home)->currentText(), QStringLiteral("Passcode changed"));
    }

    // Other failures stay in the tab: an error panel whose retry loads again.
    void failedLoadShowsRetry()
    {
        // A 500 is not a rejection of the pass code, so the console stays open and the code is
        // kept for the retry.
        _server->on("GET", kManagerGateProducts, ScriptedServer::Reply{500, R"({"message":"Down for a moment"})"});
        unlockInto(ManagerTab::stock);
        ManagerConsole* c = console();
        QVERIFY(waitUntil([c] { return showsText(c, QStringLiteral("Down for a moment")); }));
        // The better answer must be in place before the click that asks for it.
        _server->on("GET", kManagerGateProducts, ScriptedServer::Reply{200, R"({"products":[]})"});
        QVERIFY(click(c, QStringLiteral("Try again")));
        // The failed load and the retry make two. The panel gets its own wait, since the server
        // counts a request before the page has handled the reply.
        QVERIFY(waitUntil([this] { return _server->count("GET", kManagerGateProducts) == 2; }));
        QVERIFY(waitUntil([c] { return !showsText(c, QStringLiteral("Down for a moment")); }));
        // The same console as before the failure, not one opened anew.
        QCOMPARE(console(), c);
    }

    void splashCoversThenFades()
    {
        unlockInto(ManagerTab::stock);
        ManagerConsole* c = console();
        QVERIFY(c->splashShown());
        QCOMPARE(c->splash()->title(), QStringLiteral("Stock & Price Management"));
        // While it covers the console the splash takes the clicks itself, so none reach the tab
        // beneath.
        QVERIFY(!c->splash()->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(waitUntil([c] { return !c->splashShown(); }, 4000));
        // The splash widget still exists after fading, so it must let the mouse through or it
        // would block the console unseen.
        QVERIFY(c->splash()->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
};

POS_TEST_CLASS(ManagerGateTest)
#include "test_manager_gate.moc"
