#include "app/app_routes.h"
#include "core/deployment.h"
#include "core/prefs_store.h"
#include "look/async_guard.h"
#include "look/floating_messages.h"
#include "look/navigator.h"
#include "look/text_field.h"
#include "look/theme.h"
#include "look/ui_scale.h"
#include "platform/clock.h"
#include "session/pin_auth.h"
#include "shell/first_screen.h"
#include "shell/login_card.h"
#include "shell/login_decorations.h"
#include "shell/login_screen.h"
#include "shell/login_skins.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>
#include <memory>

namespace {
struct User {
    QString name;
    QString email;  // remembered when not empty
    QString pin;    // a PIN profile when not empty
    // Goes into the PIN profile only, so it has no effect for a user without a PIN. The lock tests
    // set 1 to land on the restaurant home after unlocking.
    qint64 restaurantMode = 0;
};

// Remembered users in the order given (the first is the newest), profiles for those with a PIN.
void storeUsers(const QList<User>& users)
{
    // Started as arrays, so that a call without users stores two empty lists and not a null.
    Json known = Json::array();
    Json profiles = Json::array();
    for (const User& u : users) {
        if (!u.email.isEmpty())
            known.push_back(Json{{"name", json::toStd(u.name)}, {"email", json::toStd(u.email)}});
        if (!u.pin.isEmpty()) {
            PinProfile p;
            p.name = u.name;
            p.role = QStringLiteral("salesman");
            p.restaurantMode = u.restaurantMode;
            p.token = QStringLiteral("token-") + u.name;
            // The hash is made with the very salt stored beside it; with any other salt the right
            // PIN would not match.
            p.salt = PinAuth::_newSalt();
            p.hash = PinAuth::_hash(p.salt, u.pin);
            profiles.push_back(p.toJson());
        }
    }
    // Both keys are written on each call, even when one list is empty. Call this before open(),
    // because the screen loads its users as it starts.
    PrefsStore::instance().setString(QStringLiteral("known_users"), json::toQ(json::dump(known)));
    PrefsStore::instance().setString(QStringLiteral("pin_profiles"), json::toQ(json::dump(profiles)));
}

// How light a spot of an image is (0 black .. 255 white).
int lightnessAt(const QImage& img, QPoint at) { return img.pixelColor(at).lightness(); }

// The body of a successful sign-in. The name is Asha, the same as in the stored profiles, so a
// test can choose whether the signed-in user already has a PIN.
std::string signInReply(const Json& mode)
{
    Json user{{"name", "Asha"}, {"role", "manager"}};
    // A null mode leaves the key out of the reply altogether instead of sending it as null; the
    // "missing" row of passwordSignInOpensTheRightHome depends on this.
    if (!mode.is_null())
        user["restaurant_mode"] = mode;
    return json::dump(Json{{"status", true}, {"data", {{"token", "tok-1"}, {"user", user}}}});
}
}  // namespace

// The members are declared in the order they are built. Should they be destroyed with the object,
// that runs backwards, so the navigator and its screen still go before the server and the
// directory, as in cleanup().
class LoginScreenTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempAppDir> dir;
    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<Navigator> nav;
    // A guarded pointer, since the screen is handed to the navigator and goes away with its page.
    // It turns null by itself then, which typePin() and closedWhileSigningIn() wait for.
    QPointer<LoginScreen> screen;

    // Shows a new sign-in screen in a new navigator. A second call within one test replaces both
    // while the prefs store stays as it is, which makes it stand for the next start of the
    // program.
    void open()
    {
        nav = std::make_unique<Navigator>();
        nav->resize(1000, 760);
        nav->show();
        screen = new LoginScreen;
        nav->replaceAll(screen, routes::kLogin);
        // The saved users are not there at once, and the mode, the selected name and the open list
        // follow from them. A check made before this wait could see the state of a screen without
        // users.
        QVERIFY(ui::waitUntil([this] { return screen->usersLoaded(); }));
    }
    // Asks the page on top, so after a change of route it reports that page's message and not the
    // sign-in screen's. A page without floating messages gives an empty string.
    QString message() const
    {
        FloatingMessages* fm = FloatingMessages::of(nav->top());
        return fm ? fm->currentText() : QString();
    }
    // Types the digits and nothing else: the fourth digit submits the PIN without Enter. The keys
    // are added to what the field already holds, so after a wait message, which leaves the digits
    // in place, the test has to clear the field first.
    void typePin(const QString& pin)
    {
        QTest::keyClicks(screen->pinField(), pin);
        // A right PIN may replace the screen during the wait, so a vanished screen counts as
        // finished too. Without that check _isLoading would be read through a null pointer.
        QVERIFY(ui::waitUntil([this] { return !screen || !screen->_isLoading; }));
    }

private Q_SLOTS:
    // The directory comes first, so that what the test stores lands in it. The routes and the
    // server address are set again for each test because they live outside this object.
    void init()
    {
        dir = std::make_unique<TempAppDir>();
        server = std::make_unique<ScriptedServer>();
        // Each test has its own server object, so the address has to be taken from the new one
        // every time.
        Deployment::overrideApiBaseUrl(server->url(QStringLiteral("/api")));
        Navigator::registerRoute(routes::kRestaurantHome, [](const QVariantMap& a) {
            auto* l = new QLabel(QStringLiteral("restaurant %1").arg(a.value(QStringLiteral("initialTab")).toInt()));
            return l;
        });
        Navigator::registerRoute(routes::kRetailHome, [](const QVariantMap& a) {
            return new QLabel(QStringLiteral("retail %1").arg(a.value(QStringLiteral("initialTab")).toInt()));
        });
    }
    // The brightness is shared by the whole program and goes back to light for the next test. Then
    // the navigator goes first, so that no screen is left that could still call the server or use
    // the store when those are taken away.
    void cleanup()
    {
        theme::darkValue().set(false);
        nav.reset();
        server.reset();
        dir.reset();
    }
    // The routes registered in init() outlast this class; the app's own are put back for whatever
    // runs after it in the same program.
    void cleanupTestCase() { registerAppRoutes(); }

    void savedUsers_data()
    {
        // The three counts give three forms of the card: 0 shows the password form, 1 the PIN form
        // with the list closed, 3 the PIN form with the list open.
        QTest::addColumn<int>("count");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("three") << 3;
    }
    void savedUsers()
    {
        QFETCH(int, count);
        QList<User> users;
        for (int i = 0; i < count; ++i)
            users << User{QStringLiteral("User %1").arg(i + 1), QStringLiteral("u%1@shop.in").arg(i + 1),
                          QStringLiteral("1234")};
        storeUsers(users);
        open();
        QCOMPARE(screen->_pinMode, count > 0);
        // One user leaves nothing to choose, so the list opens only from two users on.
        QCOMPARE(screen->_userListOpen, count > 1);
        // The toggle shows only when users are known.
        QCOMPARE(ui::showsText(screen, QStringLiteral("Sign in with another account")), count > 0);
        // This is the toggle's other label, for going back from the password form to the PIN. It
        // must be absent here in each row: with users the screen starts in PIN mode, and without
        // users there is no toggle.
        QVERIFY(!ui::showsText(screen, QStringLiteral("Choose a saved user")));
        if (count == 0) {
            QVERIFY(ui::showsText(screen, QStringLiteral("SIGN IN")));
            QVERIFY(screen->emailField()->isVisible());
            return;
        }
        QCOMPARE(*screen->_selectedName, QStringLiteral("User 1"));  // the newest
        QVERIFY(ui::showsText(screen, QStringLiteral("UNLOCK")));
        QVERIFY(screen->pinField()->isVisible());
        QCOMPARE(ui::showsText(screen, QStringLiteral("3 users")), count == 3);
        // The line above looks for "3 users" alone; this one also rules out a header with some
        // other number, such as "1 users" for a single user.
        QVERIFY(!ui::showsTextContaining(screen, QStringLiteral(" users")) || count == 3);
        // Three users: the open list shows each of them under the header.
        QCOMPARE(ui::texts(screen).count(QStringLiteral("User 2")), count == 3 ? 1 : 0);
    }

    // The field typed in first has the focus as the screen shows: the PIN of
    // a user with one, the password of a remembered user without, else the e-mail.
    void firstFieldTakesTheTyping_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<bool>("remembered");
        QTest::addColumn<QString>("field");
        // The rows go from most to least known: a PIN profile leads to the PIN, a remembered
        // e-mail without a profile leaves only the password to ask for, and an untouched store
        // leaves the e-mail as well.
        QTest::newRow("PIN") << QStringLiteral("1234") << true << QStringLiteral("pin");
        QTest::newRow("password") << QString() << true << QStringLiteral("password");
        QTest::newRow("nobody remembered") << QString() << false << QStringLiteral("email");
    }
    void firstFieldTakesTheTyping()
    {
        QFETCH(QString, pin);
        QFETCH(bool, remembered);
        QFETCH(QString, field);
        if (remembered)
            storeUsers({{QStringLiteral("Ravi"), QStringLiteral("ravi@shop.in"), pin}});
        open();
        // QApplication::focusWidget() names a widget only while one of the program's windows is
        // active, so the window is activated before the focus is looked at.
        QApplication::setActiveWindow(nav.get());
        QVERIFY(QTest::qWaitForWindowActive(nav.get()));
        QLineEdit* expected = field == QLatin1String("pin")        ? screen->pinField()
                              : field == QLatin1String("password") ? screen->passwordField()
                                                                   : screen->emailField();
        // Waits up to two seconds, as the focus may settle only after the users are loaded.
        QVERIFY(ui::waitUntil([&] { return QApplication::focusWidget() == expected; }, 2000));
    }

    // Ravi is remembered but has no PIN profile, so choosing him must switch the card from the PIN
    // to his password. The refused sign-in then shows which e-mail was sent.
    void selectingUserWithoutPinAsksForPassword()
    {
        storeUsers({{QStringLiteral("Asha"), QStringLiteral("asha@shop.in"), QStringLiteral("1234")},
                    {QStringLiteral("Ravi"), QStringLiteral("ravi@shop.in"), QString()}});
        server->on("POST", "/api/login", ScriptedServer::Reply{401, R"({"status":false,"message":"Bad password"})"});
        open();
        QVERIFY(ui::click(screen, QStringLiteral("Ravi")));
        QCOMPARE(*screen->_selectedName, QStringLiteral("Ravi"));
        QVERIFY(!screen->_userListOpen);
        QVERIFY(!screen->emailField()->isVisible());  // the remembered e-mail is used
        QVERIFY(screen->passwordField()->isVisible());
        QVERIFY(ui::showsText(screen, QStringLiteral("No PIN yet — password")));
        QTest::keyClicks(screen->passwordField(), QStringLiteral("secret"));
        QVERIFY(ui::click(screen, QStringLiteral("SIGN IN")));
        // last() needs a request to look at, and the click returns before one has reached the
        // server.
        QVERIFY(server->waitForRequests(1));
        QCOMPARE(server->last().params.at("email"), std::string("ravi@shop.in"));
        QVERIFY(ui::waitUntil([this] { return message() == QStringLiteral("Bad password"); }));
        QCOMPARE(screen->passwordField()->text(), QStringLiteral("secret"));  // kept
    }

    // Goes from PIN to password, back to PIN and to password again, looking after each step at a
    // field that was filled before it.
    void modeToggleClearsFields()
    {
        storeUsers({{QStringLiteral("Asha"), QStringLiteral("asha@shop.in"), QStringLiteral("1234")}});
        open();
        // Two digits only: a fourth one would submit the PIN and leave the mode under test.
        QTest::keyClicks(screen->pinField(), QStringLiteral("12"));
        QVERIFY(ui::click(screen, QStringLiteral("Sign in with another account")));
        QVERIFY(!screen->_pinMode);
        QVERIFY(screen->pinField()->text().isEmpty());
        QTest::keyClicks(screen->emailField(), QStringLiteral("x@y.in"));
        QTest::keyClicks(screen->passwordField(), QStringLiteral("pw"));
        QVERIFY(ui::click(screen, QStringLiteral("Choose a saved user")));
        QVERIFY(screen->_pinMode);
        QVERIFY(screen->passwordField()->text().isEmpty());
        QVERIFY(ui::click(screen, QStringLiteral("Sign in with another account")));
        QVERIFY(screen->emailField()->text().isEmpty());  // leaving PIN mode clears the e-mail too
    }

    // "1a2b" must become "12" while it is typed. Two digits are also too few to submit by
    // themselves, so Enter reaches the check of the length.
    void pinFieldTakesDigitsOnly()
    {
        storeUsers({{QStringLiteral("Asha"), QStringLiteral("asha@shop.in"), QStringLiteral("1234")}});
        open();
        QTest::keyClicks(screen->pinField(), QStringLiteral("1a2b"));
        QCOMPARE(screen->pinField()->text(), QStringLiteral("12"));
        QTest::keyClick(screen->pinField(), Qt::Key_Return);
        QCOMPARE(message(), QStringLiteral("Enter your 4-digit PIN"));
        QCOMPARE(screen->_wrongPinCount, 0);  // a short PIN does not count
    }

    // Five wrong PINs at t0 lock the sign-in until t0 + 30 s. The attempts at 0.5 s and 29.2 s are
    // refused and do not push the end back: at exactly 30.0 s the right PIN opens the home.
    void pinLockTimeline()
    {
        storeUsers({{QStringLiteral("Asha"), QStringLiteral("asha@shop.in"), QStringLiteral("1234"), 1}});
        const QDateTime t0 = QDateTime::currentDateTime();
        // The app's clock is set by hand, so the test goes through the 30 seconds without waiting
        // for them.
        Clock::set(t0);
        open();
        for (int i = 0; i < 4; ++i) {
            typePin(QStringLiteral("0000"));
            QCOMPARE(message(), QStringLiteral("Wrong PIN"));
        }
        typePin(QStringLiteral("0000"));
        QCOMPARE(message(), QStringLiteral("Wrong PIN"));  // the fifth still says so
        // A wrong PIN empties the field, which is why the loop above can type again without
        // clearing it.
        QVERIFY(screen->pinField()->text().isEmpty());

        Clock::set(t0.addMSecs(500));
        // The right PIN, and still refused: the lock is looked at before the PIN counts. 30 000 -
        // 500 leaves 29.5 s, which the message rounds up to 30.
        typePin(QStringLiteral("1234"));
        QCOMPARE(message(), QStringLiteral("Too many wrong PINs — wait 30s and try again."));

        // The lock lives in the store's file: a restart (the store read again
        // from disk) and a new screen still wait.
        nav.reset();
        // Done only after the navigator is gone, so that no living screen uses the store while it
        // is opened again.
        QVERIFY(PrefsStore::instance().open(PrefsStore::defaultPath()));
        open();
        // 30 000 - 29 200 leaves 800 ms, shown as 1s. Rounding up keeps the message from saying 0s
        // while the lock still holds.
        Clock::set(t0.addMSecs(29'200));
        typePin(QStringLiteral("1234"));
        QCOMPARE(message(), QStringLiteral("Too many wrong PINs — wait 1s and try again."));
        QCOMPARE(nav->topName(), routes::kLogin);

        // The wait message leaves the digits in the field; the operator clears them.
        Clock::set(t0.addMSecs(30'000));
        screen->pinField()->clear();
        typePin(QStringLiteral("1234"));
        QVERIFY(ui::waitUntil([this] { return nav->topName() == routes::kRestaurantHome; }));
        QCOMPARE(*PrefsStore::instance().getString(QStringLiteral("user_name")), QStringLiteral("Asha"));
        // A successful unlock removes the lock from the store, so the next start does not meet it
        // again.
        QVERIFY(!PrefsStore::instance().contains(QString::fromLatin1(LoginScreen::kLockedUntilKey)));
    }

    void lockFromAClockSetBackEndsAfterItsWait()
    {
        // Locked, then the clock was set back a day: the lock still ends 30 s
        // after it is first met, not a day later.
        storeUsers({{QStringLiteral("Asha"), QStringLiteral("asha@shop.in"), QStringLiteral("1234"), 1}});
        const QDateTime t0 = QDateTime::currentDateTime();
        Clock::set(t0);
        // A lock lasts 30 s, so an end lying a whole day ahead can only come from a changed clock.
        PrefsStore::instance().setInt(QString::fromLatin1(LoginScreen::kLockedUntilKey),
                                      t0.addDays(1).toMSecsSinceEpoch());
        open();
        typePin(QStringLiteral("1234"));
        QVERIFY(message().startsWith(QStringLiteral("Too many wrong PINs")));
        // Counted from t0, when the lock was first met: 30 000 - 20 500 leaves 9.5 s, shown as
        // 10s. Had the stored end been kept, the message would still speak of nearly a day.
        Clock::set(t0.addMSecs(20'500));
        screen->pinField()->clear();
        typePin(QStringLiteral("1234"));
        QCOMPARE(message(), QStringLiteral("Too many wrong PINs — wait 10s and try again."));
        Clock::set(t0.addMSecs(30'000));
        screen->pinField()->clear();
        typePin(QStringLiteral("1234"));
        QVERIFY(ui::waitUntil([this] { return nav->topName() == routes::kRestaurantHome; }));
    }

    // Three wrong PINs for Asha and two for Ravi make five, and the sign-in locks. Counted for
    // each user alone they would be 3 and 2, and Ravi's right PIN would let him in.
    void wrongPinsOfTwoUsersCountTogether()
    {
        storeUsers({{QStringLiteral("Asha"), QStringLiteral("a@s.in"), QStringLiteral("1111")},
                    {QStringLiteral("Ravi"), QStringLiteral("r@s.in"), QStringLiteral("2222")}});
        open();
        for (int i = 0; i < 3; ++i)
            typePin(QStringLiteral("0000"));
        // With two users the list is already open, so Ravi's row can be clicked directly.
        QVERIFY(screen->_userListOpen);
        QVERIFY(ui::click(screen, QStringLiteral("Ravi")));
        QCOMPARE(*screen->_selectedName, QStringLiteral("Ravi"));
        typePin(QStringLiteral("0000"));
        typePin(QStringLiteral("0000"));
        // The fifth wrong PIN still answers "Wrong PIN", so the lock shows only at the next
        // attempt. Using the right PIN here proves that the lock refuses it and not a mismatch.
        typePin(QStringLiteral("2222"));
        QVERIFY(message().startsWith(QStringLiteral("Too many wrong PINs")));
    }

    // The screen does not check the fields itself: both go out as empty strings, and the operator
    // reads the server's own words.
    void emptyFieldsStillReachTheServer()
    {
        server->on("POST", "/api/login",
                   ScriptedServer::Reply{422, R"({"status":false,"message":"The email field is required."})"});
        open();
        QVERIFY(ui::click(screen, QStringLiteral("SIGN IN")));
        QVERIFY(server->waitForRequests(1));
        // at() needs the key to be there, so this also shows that an empty field is sent and not
        // left out.
        QCOMPARE(server->last().params.at("email"), std::string());
        QCOMPARE(server->last().params.at("password"), std::string());
        QVERIFY(ui::waitUntil([this] { return message() == QStringLiteral("The email field is required."); }));
    }

    void passwordSignInOpensTheRightHome_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("shown");
        // The mode is kept as JSON text and parsed in the test, which lets one column hold numbers
        // and null. Only 1 leads to the restaurant home; 0, 2 and a missing mode lead to the
        // retail home, which opens on tab 1 instead of 0.
        QTest::newRow("restaurant") << QByteArray("1") << routes::kRestaurantHome << QStringLiteral("restaurant 0");
        QTest::newRow("retail 0") << QByteArray("0") << routes::kRetailHome << QStringLiteral("retail 1");
        QTest::newRow("retail 2") << QByteArray("2") << routes::kRetailHome << QStringLiteral("retail 1");
        QTest::newRow("missing") << QByteArray("null") << routes::kRetailHome << QStringLiteral("retail 1");
    }
    void passwordSignInOpensTheRightHome()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QString, route);
        QFETCH(QString, shown);
        // Asha has a PIN already: no offer, her profile is renewed.
        storeUsers({{QStringLiteral("Asha"), QString(), QStringLiteral("1234")}});
        server->on("POST", "/api/login", ScriptedServer::Reply{200, signInReply(*json::parse(mode))});
        open();
        // A PIN profile alone, without a remembered e-mail, is enough to start the screen in PIN
        // mode, so the password form has to be asked for.
        QVERIFY(ui::click(screen, QStringLiteral("Sign in with another account")));
        // The spaces around the address are typed on purpose; the remembered e-mail checked below
        // must be without them.
        QTest::keyClicks(screen->emailField(), QStringLiteral(" asha@shop.in "));
        QTest::keyClicks(screen->passwordField(), QStringLiteral("pw"));
        QVERIFY(ui::click(screen, QStringLiteral("SIGN IN")));
        QVERIFY(ui::waitUntil([&] { return nav->topName() == route; }));
        QCOMPARE(qobject_cast<QLabel*>(nav->top())->text(), shown);
        QCOMPARE(nav->depth(), 1);  // Back does not lead to the sign-in screen
        QCOMPARE(json::textOr(PinAuth::_readKnown().value(0)["email"]), QStringLiteral("asha@shop.in"));
        // The profile was stored with "token-Asha". Finding "tok-1" in it shows that the password
        // sign-in renewed the token the PIN unlocks.
        QCOMPARE(PinProfile::fromJson(PinAuth::_readProfiles().value(0)).token, QStringLiteral("tok-1"));
    }

    // The card stands in the chosen skin; a change of skin keeps what was typed and who is selected.
    void skinChangeKeepsTheCardsState()
    {
        storeUsers({{QStringLiteral("Asha"), QStringLiteral("asha@shop.in"), QStringLiteral("1234")},
                    {QStringLiteral("Ravi"), QStringLiteral("ravi@shop.in"), QString()}});
        open();
        LoginSkinHost* skin = screen->skin();
        QVERIFY(screen->_skinLoaded());
        // Nothing is stored under login_skin yet, and without a choice the screen wears the
        // restaurant skin.
        QVERIFY(!screen->_retailSkin());
        QVERIFY(skin->page()->isAncestorOf(screen->pinField()));
        QVERIFY(ui::click(screen, QStringLiteral("Ravi")));
        QTest::keyClicks(screen->passwordField(), QStringLiteral("pw"));
        // The switch belongs to the page, and a change of skin brings another page, so tests fetch
        // it again from the current page before each click.
        QWidget* sw = skin->page()->switchWidget();
        QVERIFY(sw);
        QTest::mouseClick(sw, Qt::LeftButton, {}, sw->rect().center());
        QVERIFY(ui::waitUntil([&] { return skin->page()->isRetail(); }));
        QVERIFY(screen->_retailSkin() && screen->_skinChosen());
        QCOMPARE(*PrefsStore::instance().getString(QStringLiteral("login_skin")), QStringLiteral("retail"));
        QCOMPARE(*screen->_selectedName, QStringLiteral("Ravi"));
        QCOMPARE(screen->passwordField()->text(), QStringLiteral("pw"));
        // Ravi's e-mail stays filled in although its field is not shown for a remembered user; the
        // new skin must not lose it.
        QCOMPARE(screen->emailField()->text(), QStringLiteral("ravi@shop.in"));
        // The field has to sit inside the new page. One left behind in the old page could keep its
        // text and still be out of the operator's reach.
        QVERIFY(skin->page()->isAncestorOf(screen->passwordField()));
        QVERIFY(screen->passwordField()->isVisible());

        // A new screen (the next start) wears the retail skin at once.
        open();
        // Read right after open() without a further wait: the stored skin must be in place by the
        // time the users are loaded.
        QVERIFY(screen->_retailSkin());
        QVERIFY(screen->skin()->page()->isRetail());
    }

    // The retail card's fields draw an emerald cursor; the restaurant card's
    // leave the cursor to the field.
    void retailFieldsHaveAnEmeraldCursor()
    {
        // Stored before open(), so that the screen starts in the retail skin and the switch need
        // not be used first.
        PrefsStore::instance().setString(QStringLiteral("login_skin"), QStringLiteral("retail"));
        open();
        QVERIFY(screen->skin()->page()->isRetail());
        for (TextField* f : {screen->emailField(), screen->passwordField()}) {
            QVERIFY(f->drawsOwnCursor());
            QCOMPARE(f->decoration().cursorColor, QColor::fromRgba(0xFF10B981));
        }
        QWidget* sw = screen->skin()->page()->switchWidget();
        QTest::mouseClick(sw, Qt::LeftButton, {}, sw->rect().center());
        QVERIFY(ui::waitUntil([&] { return !screen->skin()->page()->isRetail(); }));
        // The fields are asked for again after the change back: the emerald cursor must not stay
        // behind on the restaurant card.
        QVERIFY(!screen->emailField()->drawsOwnCursor());
        QVERIFY(!screen->passwordField()->drawsOwnCursor());
    }

    // The saved-user list is as tall as its rows at every display scale:
    // two or three users never need its scroll bar.
    void savedUserListFitsItsRows_data()
    {
        QTest::addColumn<double>("scale");
        for (double s : {0.6, 0.75, 0.85, 1.0, 1.15, 1.2, 1.35, 1.4})
            QTest::newRow(qPrintable(QString::number(s))) << s;
    }
    void savedUserListFitsItsRows()
    {
        QFETCH(double, scale);
        const double before = UiScale::value().value();
        // Set before open(), so that the list gets its height at this scale and not by a later
        // rebuild.
        UiScale::value().set(scale);
        storeUsers({{QStringLiteral("Asha"), QStringLiteral("asha@shop.in"), QStringLiteral("1234")},
                    {QStringLiteral("Ravi"), QStringLiteral("ravi@shop.in"), QString()}});
        open();
        auto* list = screen->findChild<QWidget*>(QStringLiteral("saved-user-list"));
        QVERIFY(list);
        // A scroll area puts its content on a viewport of its own, so the way up from the list is
        // two steps: first the viewport, then the scroll area.
        auto* scroll = qobject_cast<QScrollArea*>(list->parentWidget()->parentWidget());
        QVERIFY(scroll);
        const int range = scroll->verticalScrollBar()->maximum();
        // The scale is shared by the whole program. A failing QCOMPARE leaves the method at once,
        // so the range is read into a variable and the scale put back before it is compared.
        UiScale::value().set(before);
        QCOMPARE(range, 0);
    }

    // On a short, narrow window the retail card scrolls under the showcase
    // band; the backdrop's frames go on repainting the band where the card's
    // hidden part lies, so nothing of the card lingers there.
    void bandOverAScrolledCardKeepsRepainting()
    {
        theme::darkValue().set(false);
        PrefsStore::instance().setString(QStringLiteral("login_skin"), QStringLiteral("retail"));
        open();
        nav->resize(799, 620);
        QTest::qWait(300);
        LoginSkinPage* page = screen->skin()->page();
        QWidget* card = page->card();
        QWidget* band = page->showcase();
        QScrollArea* scroll = nullptr;
        // Climbs from the card to the nearest scroll area around it and stops there, or at the top
        // with null.
        for (QWidget* w = card; w && !scroll; w = w->parentWidget())
            scroll = qobject_cast<QScrollArea*>(w);
        QVERIFY(scroll);
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        // Scrolled to the end, the card's upper part moves up behind the band, which is the case
        // under test.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QTest::qWait(100);
        // A point 20 px in from the card's left edge and 10 px above the band's lower edge. The
        // card does not lie inside the band, so its position goes through the page, which holds
        // both.
        const QPoint spot(band->mapFrom(page, card->mapTo(page, QPoint(20, 0))).x(), band->height() - 10);
        QVERIFY(card->mapTo(page, QPoint(20, 0)).y() < band->mapTo(page, spot).y());  // the card reaches under the band

        // Counts the paint events whose region takes in the spot; a repaint of some other part of
        // the band does not count. Returning false lets the band still paint itself.
        struct PaintLog : QObject {
            QPoint spot;
            int hits = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Paint && static_cast<QPaintEvent*>(e)->region().contains(spot))
                    ++hits;
                return false;
            }
        } log;
        log.spot = spot;
        // Installed only after the scrolling has settled, so that what it counts comes from the
        // backdrop's frames and not from the scroll itself.
        band->installEventFilter(&log);
        QTRY_VERIFY(log.hits > 0);
    }

    // A change of brightness restyles the page in place: the same widgets in
    // the other palette, the drivers and the typewriter going on where they
    // were, the card keeping its typed text, selected user and focus. A new
    // display scale still builds the page again.
    void themeChangeKeepsTheDecorationsRunning_data()
    {
        QTest::addColumn<bool>("retail");
        QTest::newRow("restaurant skin") << false;
        QTest::newRow("retail skin") << true;
    }
    void themeChangeKeepsTheDecorationsRunning()
    {
        QFETCH(bool, retail);
        using namespace logindeco;
        // Starts from light whatever went before, so that setting true further down is a real
        // change.
        theme::darkValue().set(false);
        if (retail)
            PrefsStore::instance().setString(QStringLiteral("login_skin"), QStringLiteral("retail"));
        storeUsers({{QStringLiteral("Asha"), QStringLiteral("asha@shop.in"), QStringLiteral("1234")},
                    {QStringLiteral("Ravi"), QStringLiteral("ravi@shop.in"), QString()}});
        open();
        // hasFocus() holds only in an active window, and the focus is one of the things that must
        // survive.
        QApplication::setActiveWindow(nav.get());
        LoginSkinHost* skin = screen->skin();
        QVERIFY(ui::click(screen, QStringLiteral("Ravi")));
        QTest::keyClicks(screen->passwordField(), QStringLiteral("pw"));
        screen->passwordField()->setFocus();
        QVERIFY(screen->passwordField()->hasFocus());

        // Guarded pointers tell a restyled widget from a rebuilt one: they stay set through the
        // change of brightness, and the page's turns null when the new scale replaces it.
        QPointer<LoginSkinPage> page = skin->page();
        QCOMPARE(page->isRetail(), retail);
        QPointer<QWidget> card = page->card();
        QPointer<QWidget> showcase = page->showcase();
        QList<Driver*> drivers;
        QPointer<TypewriterMagnifierText> banner;
        if (retail) {
            auto* panel = qobject_cast<RetailShowcasePanel*>(showcase);
            QVERIFY(panel);
            drivers << page->findChild<RetailAuroraBackdrop*>()->driver() << panel->ring()->driver()
                    << qobject_cast<ScanBorder*>(card)->driver() << page->findChild<LivePulseDot*>()->driver();
            // Gives the drivers a lead that a restart would lose: one that had run 400 ms must
            // show at least 500 after the wait of 150 ms below, while a restarted one would show
            // about 150.
            QTest::qWait(400);
        } else {
            banner = qobject_cast<PosShowcasePanel*>(showcase)->banner();
            drivers << qobject_cast<SkinSwitch*>(page->switchWidget())->driver();
            // Well into the first line, past the two caret blinks.
            QTRY_VERIFY_WITH_TIMEOUT(banner->shownText().size() >= 3, 5000);
        }
        QList<int> before;
        for (Driver* d : drivers)
            before << d->elapsedMs();
        const int line = banner ? banner->lineIndex() : 0;
        const QString shown = banner ? banner->shownText() : QString();
        // One spot in the lower left corner, where only the backdrop lies, and one 10 px below the
        // middle of the card's upper edge. Both must be light now and dark after the change.
        const QPoint backdropSpot(8, nav->height() - 8);
        const QPoint cardSpot = card->mapTo(nav.get(), QPoint(card->width() / 2, 10));
        QImage shot = nav->grab().toImage();
        QVERIFY(lightnessAt(shot, backdropSpot) > 200);
        QVERIFY(lightnessAt(shot, cardSpot) > 200);

        // No event loop runs between this line and the checks of the banner, so the restyling has
        // to be done within set(), and the typewriter cannot have typed a letter in the meantime.
        theme::darkValue().set(true);
        // The same objects, now dark, and the banner exactly where it was.
        QCOMPARE(skin->page(), page.data());
        QVERIFY(page->isDark());
        QCOMPARE(page->card(), card.data());
        QCOMPARE(page->showcase(), showcase.data());
        if (banner) {
            QVERIFY(banner->isDark());
            QCOMPARE(banner->lineIndex(), line);
            QCOMPARE(banner->shownText(), shown);
        }
        QCOMPARE(*screen->_selectedName, QStringLiteral("Ravi"));
        QCOMPARE(screen->passwordField()->text(), QStringLiteral("pw"));
        QVERIFY(screen->passwordField()->hasFocus());
        // The wait is 150 ms but only 100 are asked for below, which leaves room for a late tick.
        QTest::qWait(150);
        // The drivers ran on instead of starting again.
        for (int i = 0; i < drivers.size(); ++i)
            QVERIFY2(
                drivers[i]->elapsedMs() >= before[i] + 100,
                qPrintable(
                    QStringLiteral("driver %1: %2 ms, then %3 ms").arg(i).arg(before[i]).arg(drivers[i]->elapsedMs())));
        // The backdrop and the card's cached frame were drawn again in the dark palette.
        shot = nav->grab().toImage();
        QVERIFY(lightnessAt(shot, backdropSpot) < 60);
        QVERIFY(lightnessAt(shot, cardSpot) < 90);

        // Back to light: the cards' colours follow again.
        theme::darkValue().set(false);
        QTest::qWait(50);
        shot = nav->grab().toImage();
        QVERIFY(lightnessAt(shot, cardSpot) > 200);
        QCOMPARE(skin->page(), page.data());

        // A new display scale builds the page again, keeping the card's state.
        const double scale = UiScale::value().value();
        UiScale::value().set(scale + 0.1);
        // The page is deleted here, unlike after the change of brightness, and its guarded pointer
        // shows it.
        QVERIFY(ui::waitUntil([&] { return !page; }));
        // Putting the scale back is one more change of scale, so the text and the selected user
        // have to outlast that as well.
        UiScale::value().set(scale);
        QCOMPARE(screen->passwordField()->text(), QStringLiteral("pw"));
        QCOMPARE(*screen->_selectedName, QStringLiteral("Ravi"));
    }

    // A zoom key pressed while typing: the page is built again at the new
    // scale and the field being typed in still has the focus.
    void zoomKeepsTheFocusedField()
    {
        open();
        QApplication::setActiveWindow(nav.get());
        screen->emailField()->setFocus();
        QTest::keyClicks(screen->emailField(), QStringLiteral("ab"));
        QVERIFY(screen->emailField()->hasFocus());
        QPointer<LoginSkinPage> page = screen->skin()->page();
        const double scale = UiScale::value().value();
        UiScale::value().set(scale - 0.1);
        QVERIFY(ui::waitUntil([&] { return !page; }));
        // Kept in a variable so that the shared scale is put back before a failing check can leave
        // the method.
        const bool focused = screen->emailField()->hasFocus();
        UiScale::value().set(scale);
        QVERIFY(focused);
        // The old scale builds the page once more, and the focus has to come through that too; it
        // may need a moment, hence the retry.
        QTRY_VERIFY(screen->emailField()->hasFocus());
        QCOMPARE(screen->emailField()->text(), QStringLiteral("ab"));
    }

    // The skin's lasting message: a refused password sign-in waits behind it,
    // a PIN error replaces it at once.
    void messagesBehindTheLastingSkinMessage()
    {
        storeUsers({{QStringLiteral("Asha"), QStringLiteral("asha@shop.in"), QStringLiteral("1234")}});
        server->on("POST", "/api/login", ScriptedServer::Reply{401, R"({"status":false,"message":"Bad password"})"});
        open();
        const QString lasting = QString::fromUtf8(LoginSkinChoice::kRetailMessage);
        QWidget* sw = screen->skin()->page()->switchWidget();
        QTest::mouseClick(sw, Qt::LeftButton, {}, sw->rect().center());
        QVERIFY(ui::waitUntil([&] { return message() == lasting; }));
        // Two digits and Enter bring up an error without any request to the server.
        QTest::keyClicks(screen->pinField(), QStringLiteral("12"));
        QTest::keyClick(screen->pinField(), Qt::Key_Return);
        QVERIFY(ui::waitUntil([&] { return message() == QStringLiteral("Enter your 4-digit PIN"); }));

        // Fetched again, because the first click replaced the page. Going to the restaurant skin
        // and back raises the lasting message anew for the second half.
        QWidget* sw2 = screen->skin()->page()->switchWidget();
        QTest::mouseClick(sw2, Qt::LeftButton, {}, sw2->rect().center());  // back to the restaurant skin
        QVERIFY(ui::waitUntil([&] { return !screen->skin()->page()->isRetail(); }));
        QTest::mouseClick(screen->skin()->page()->switchWidget(), Qt::LeftButton, {},
                          screen->skin()->page()->switchWidget()->rect().center());
        QVERIFY(ui::waitUntil([&] { return message() == lasting; }));
        QVERIFY(ui::click(screen, QStringLiteral("Sign in with another account")));
        QVERIFY(ui::click(screen, QStringLiteral("SIGN IN")));
        QVERIFY(server->waitForRequests(1));
        // waitForRequests() tells only that the request arrived. This gives the refusal time to
        // come back, so that the check below does not pass merely because there is no answer yet.
        QTest::qWait(100);
        QCOMPARE(message(), lasting);  // the refusal waits behind it
        // Taking the lasting message away must bring up the waiting refusal, which shows that it
        // was queued and not dropped.
        FloatingMessages::hideCurrent(screen);
        QVERIFY(ui::waitUntil([&] { return message() == QStringLiteral("Bad password"); }));
    }

    // A 1024×600 till with the lasting skin message up: every control and
    // text of the card can be scrolled into sight above the message, the wheel
    // scrolls the card, and a field taking the focus is kept clear of it.
    void cardStaysReachableUnderTheSkinMessage_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("users");
        QTest::newRow("light, password") << false << 0;
        QTest::newRow("dark, password") << true << 0;
        QTest::newRow("light, saved-user list open") << false << 3;
        QTest::newRow("dark, saved-user list open") << true << 3;
    }
    void cardStaysReachableUnderTheSkinMessage()
    {
        QFETCH(bool, dark);
        QFETCH(int, users);
        theme::darkValue().set(dark);
        QList<User> saved;
        for (int i = 0; i < users; ++i)
            saved << User{QStringLiteral("User %1").arg(i + 1), QStringLiteral("u%1@shop.in").arg(i + 1),
                          QStringLiteral("1234")};
        storeUsers(saved);
        open();
        nav->resize(1024, 600);
        QWidget* sw = screen->skin()->page()->switchWidget();
        // A click on the switch raises the lasting message and brings the retail card in one go;
        // both are waited for before anything is measured.
        QTest::mouseClick(sw, Qt::LeftButton, {}, sw->rect().center());
        QVERIFY(ui::waitUntil([&] { return message() == QString::fromUtf8(LoginSkinChoice::kRetailMessage); }));
        QVERIFY(ui::waitUntil([&] { return screen->skin()->page()->isRetail(); }));
        QCOMPARE(screen->_userListOpen, users > 1);
        QTest::qWait(50);
        const QRect bar = FloatingMessages::of(screen)->currentArea();
        // An empty area intersects nothing, and each control would then pass as clear of the
        // message.
        QVERIFY(!bar.isEmpty());

        QWidget* card = screen->skin()->page()->card();
        QScrollArea* scroll = nullptr;
        for (QWidget* w = card; w && !scroll; w = w->parentWidget())
            scroll = qobject_cast<QScrollArea*>(w);
        QVERIFY(scroll);
        QScrollBar* v = scroll->verticalScrollBar();
        // Puts a widget's rectangle into the navigator's coordinates, so that the card's parts,
        // the viewport and the message can be compared.
        auto place = [&](const QWidget* w) { return QRect(w->mapTo(nav.get(), QPoint()), w->size()); };
        // In sight means wholly inside the viewport and not touched by the message, even at an
        // edge.
        auto unobscured = [&](const QWidget* w) {
            const QRect view = place(scroll->viewport());
            return view.contains(place(w)) && !place(w).intersects(bar);
        };

        QList<QWidget*> parts;
        // isVisibleTo() leaves out what the current form hides, such as the password field in PIN
        // mode; those could never be scrolled into sight.
        for (QWidget* w : card->findChildren<QWidget*>())
            if (w->isVisibleTo(card) && (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                                         qobject_cast<QLabel*>(w) || qobject_cast<SavedUserRow*>(w)))
                parts << w;
        // Guards the loop below, which would pass without a single check if the search found
        // nothing.
        QVERIFY(parts.size() > 4);
        for (QWidget* w : parts) {
            bool seen = false;
            // Tries the positions 4 px apart and ends exactly on the last one: with a maximum of
            // 10 they are 0, 4, 8 and 10. The break comes after the look at the maximum, so the
            // end of the range is tried as well.
            for (int at = v->minimum(); !seen; at = std::min(at + 4, v->maximum())) {
                v->setValue(at);
                seen = unobscured(w);
                if (at == v->maximum())
                    break;
            }
            QVERIFY2(seen, qPrintable(w->metaObject()->className() + QStringLiteral(" ") + w->objectName()));
        }

        // The wheel scrolls the card.
        QVERIFY(v->maximum() > 0);
        v->setValue(0);
        // An angle of -120 is one notch of a common wheel turned down. The event goes to the
        // viewport, where the mouse would be over the card.
        QWheelEvent wheel(QPointF(20, 20), QPointF(scroll->viewport()->mapToGlobal(QPoint(20, 20))), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(scroll->viewport(), &wheel);
        QVERIFY(v->value() > 0);

        // The lowest field of the card, given the focus from the top, comes clear of the message.
        v->setValue(0);
        QApplication::setActiveWindow(nav.get());
        TextField* field = users > 0 ? screen->pinField() : screen->passwordField();
        // If the field had the focus already, setFocus() would change nothing and the card would
        // have no reason to scroll.
        field->clearFocus();
        field->setFocus();
        // Retried, since the scrolling may follow the focus a little later.
        QTRY_VERIFY(unobscured(field));
    }

    // The retail button stays busy across the screen's rebuilds: two quick taps sign in once.
    void retailSignInRunsOnce()
    {
        PrefsStore::instance().setString(QStringLiteral("login_skin"), QStringLiteral("retail"));
        server->on("POST", "/api/login",
                   ScriptedServer::Reply{401, R"({"status":false,"message":"Bad password"})", "application/json", 300});
        open();
        QVERIFY(screen->_retailSkin());
        auto* button = screen->findChild<AsyncActionButton*>(QStringLiteral("retail-sign-in"));
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QVERIFY(screen->_isLoading);
        QCOMPARE(button->text(), QStringLiteral("CONNECTING…"));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QVERIFY(ui::waitUntil([this] { return message() == QStringLiteral("Bad password"); }));
        QCOMPARE(int(server->requests().size()), 1);
        // The same button gets its label back after the refusal, ready for another try.
        QCOMPARE(button->text(), QStringLiteral("SIGN IN"));
    }

    // Enter in the e-mail goes to the password; Enter there signs in once, in either skin.
    void enterSignsIn_data()
    {
        QTest::addColumn<QString>("skin");
        // An empty name leaves the store without a skin, which gives the restaurant one.
        QTest::newRow("restaurant") << QString();
        QTest::newRow("retail") << QStringLiteral("retail");
    }
    void enterSignsIn()
    {
        QFETCH(QString, skin);
        if (!skin.isEmpty())
            PrefsStore::instance().setString(QStringLiteral("login_skin"), skin);
        server->on("POST", "/api/login",
                   ScriptedServer::Reply{401, R"({"status":false,"message":"Bad password"})", "application/json", 300});
        open();
        // No users are stored, so there is no toggle to click and the first half is false; the
        // visible e-mail field then lets the check pass.
        if (skin.isEmpty())
            QVERIFY(ui::click(screen, QStringLiteral("Sign in with another account")) || screen->emailField()->isVisible());
        QVERIFY(screen->emailField()->isVisible());
        QApplication::setActiveWindow(nav.get());
        screen->emailField()->setFocus();
        QTest::keyClicks(screen->emailField(), QStringLiteral("asha@shop.in"));
        QTest::keyClick(screen->emailField(), Qt::Key_Return);
        QVERIFY(screen->passwordField()->hasFocus());
        // Enter in the e-mail only moves the focus; nothing may have been sent yet.
        QCOMPARE(int(server->requests().size()), 0);
        QTest::keyClicks(screen->passwordField(), QStringLiteral("pw"));
        QTest::keyClick(screen->passwordField(), Qt::Key_Return);
        // The keypad's Enter follows at once, while the first sign-in is still running, and must
        // not send a second request.
        QTest::keyClick(screen->passwordField(), Qt::Key_Enter);
        QVERIFY(ui::waitUntil([this] { return message() == QStringLiteral("Bad password"); }));
        QCOMPARE(int(server->requests().size()), 1);
        QCOMPARE(server->last().params.at("email"), std::string("asha@shop.in"));
    }

    // Closed while the server is still answering: the answer is dropped, no message, no home.
    void closedWhileSigningIn()
    {
        // The reply is a success with mode 1: if it were still acted on, the restaurant home would
        // open over the page shown in the meantime.
        server->on("POST", "/api/login", ScriptedServer::Reply{200, signInReply(Json(1)), "application/json", 200});
        open();
        QVERIFY(ui::click(screen, QStringLiteral("SIGN IN")));
        QVERIFY(screen->_isLoading);
        nav->replaceAll(new QLabel(QStringLiteral("elsewhere")), QStringLiteral("elsewhere"));
        // The screen may be deleted a little after it leaves the navigator, so the guarded pointer
        // is waited for.
        QVERIFY(ui::waitUntil([this] { return !screen; }));
        QVERIFY(server->waitForRequests(1));
        // Leaves time for the late answer to arrive; only then do the checks below say something
        // about dropping it.
        QTest::qWait(400);
        QCOMPARE(nav->topName(), QStringLiteral("elsewhere"));
        QCOMPARE(nav->depth(), 1);
        QCOMPARE(message(), QString());
    }

    // With an empty store Asha has no PIN, so after the sign-in the offer to set one comes before
    // the home. Mode 0 then leads to the retail home.
    void declinedPinOfferStillOpensTheHome()
    {
        server->on("POST", "/api/login", ScriptedServer::Reply{200, signInReply(Json(0))});
        open();
        QTest::keyClicks(screen->emailField(), QStringLiteral("asha@shop.in"));
        QTest::keyClicks(screen->passwordField(), QStringLiteral("pw"));
        QVERIFY(ui::click(screen, QStringLiteral("SIGN IN")));
        QVERIFY(ui::waitUntil([this] { return nav->topName() == QStringLiteral("set_pin"); }));
        QVERIFY(ui::showsText(nav->top(), QStringLiteral("Set a login PIN")));
        QVERIFY(ui::click(nav->top(), QStringLiteral("NOT NOW")));
        QVERIFY(ui::waitUntil([this] { return nav->topName() == routes::kRetailHome; }));
        // Nothing in this test writes the key, so its absence shows that declining stored no
        // profile.
        QVERIFY(!PrefsStore::instance().contains(QStringLiteral("pin_profiles")));
    }

    // The skin's lasting message goes with the sign-in screen; it would cover the home's bottom bar.
    void skinMessageLeavesWithTheScreen()
    {
        server->on("POST", "/api/login", ScriptedServer::Reply{200, signInReply(Json(0))});
        open();
        QWidget* sw = screen->skin()->page()->switchWidget();
        QTest::mouseClick(sw, Qt::LeftButton, {}, sw->rect().center());
        // Looked up while the sign-in screen is on top and kept, because after the change of route
        // the question is whether this same message has gone.
        FloatingMessages* messages = FloatingMessages::of(screen);
        QVERIFY(ui::waitUntil(
            [&] { return messages->currentText() == QString::fromUtf8(LoginSkinChoice::kRetailMessage); }));
        QTest::keyClicks(screen->emailField(), QStringLiteral("asha@shop.in"));
        QTest::keyClicks(screen->passwordField(), QStringLiteral("pw"));
        QVERIFY(ui::click(screen, QStringLiteral("SIGN IN")));
        QVERIFY(ui::waitUntil([this] { return nav->topName() == QStringLiteral("set_pin"); }));
        QVERIFY(ui::click(nav->top(), QStringLiteral("NOT NOW")));
        QVERIFY(ui::waitUntil([this] { return nav->topName() == routes::kRetailHome; }));
        // Waited for and not checked at once, since the message may take a moment to leave after
        // the home is up.
        QVERIFY(ui::waitUntil([&] { return !messages->isShowing(); }));
        // Only the message goes with the screen; the chosen skin stays stored for the next start.
        QCOMPARE(*PrefsStore::instance().getString(QStringLiteral("login_skin")), QStringLiteral("retail"));
    }
};

// The class is declared in a .cpp file, so the code moc makes for its slots is included below it,
// where the class is already known.
POS_TEST_CLASS(LoginScreenTest)
#include "test_login_screen.moc"
