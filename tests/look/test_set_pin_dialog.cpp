/*
 * Runs the PIN dialog on a navigator above a plain home page and checks its texts, its input rules
 * and what it stores. The helper open() starts the dialog's coroutine and hands back a record that
 * stays empty until the dialog ends. Tests then type and click, and poll that record for true
 * after a save or false after a dismissal. Whether a PIN really took effect is checked through
 * PinAuth, not through the dialog. A test that expects a save calls signIn() first, because the
 * dialog refuses without it.
 */
#include "core/prefs_store.h"
#include "look/navigator.h"
#include "look/set_pin_dialog.h"
#include "look/text_field.h"
#include "server/session_keys.h"
#include "session/pin_auth.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QCoro/QCoroTask>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <optional>

using namespace ui;

namespace {
// Sets both the user name and the token. The "nobody signed in" row skips this call and so has
// neither.
void signIn(const QString& name)
{
    PrefsStore::instance().setString(QLatin1String(SessionKeys::kUserName), name);
    QVERIFY(SessionKeys::writeToken(QStringLiteral("token-1")));
}

// Keeps the dialog's task running and records what it ends with.
struct Opened {
    // Empty while the dialog is open, so "still open" and "dismissed", which is false, stay
    // distinct.
    std::optional<bool> result;
};

// The coroutine runs at once up to its first wait, so the dialog can be used as soon as this
// returns. The record is shared because the caller may drop it while the dialog is still running.
std::shared_ptr<Opened> open(QWidget* context, bool isChange)
{
    auto out = std::make_shared<Opened>();
    // Everything is passed as a parameter and nothing captured: parameters are kept with the
    // suspended coroutine, but this lambda object is gone after the statement, and captures would
    // go with it.
    [](QWidget* c, bool change, std::shared_ptr<Opened> o) -> QCoro::Task<> {
        o->result = co_await showSetPinDialog(c, change);
    }(context, isChange, out);
    return out;
}
}  // namespace

class SetPinDialogTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempAppDir> _dir;
    std::unique_ptr<Navigator> _nav;
    QWidget* _home = nullptr;

    // Looked up afresh on each call, and null once something else is on top, so use it only while
    // the dialog is open.
    SetPinDialog* dialog() const { return qobject_cast<SetPinDialog*>(_nav->top()); }
    QPushButton* button(const QString& text) const { return qobject_cast<QPushButton*>(findByText(dialog(), text)); }
    // Types the PIN and its confirmation, then taps SAVE PIN.
    bool save(const QString& pin, const QString& confirm) const
    {
        // Keys are added to what the field already holds, so this suits a freshly opened dialog.
        // The result only says that the button was clicked; a refused PIN gives true too.
        QTest::keyClicks(dialog()->pinField(), pin);
        QTest::keyClicks(dialog()->confirmField(), confirm);
        return click(dialog(), "SAVE PIN");
    }

private Q_SLOTS:
    void init()
    {
        _dir = std::make_unique<TempAppDir>();
        _nav = std::make_unique<Navigator>();
        _nav->resize(800, 600);
        _home = new QWidget;
        _nav->replaceAll(_home, QStringLiteral("home"));
        _nav->show();
        QVERIFY(QTest::qWaitForWindowExposed(_nav.get()));
    }
    void cleanup()
    {
        // The navigator and its pages go first, while the directory they were using still exists.
        _nav.reset();
        _dir.reset();
    }

    void texts_data()
    {
        QTest::addColumn<bool>("isChange");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("dismiss");
        QTest::newRow("first PIN") << false << "Set a login PIN"
                                   << "NOT NOW";
        QTest::newRow("change") << true << "Change login PIN"
                                << "CANCEL";
    }
    void texts()
    {
        QFETCH(bool, isChange);
        QFETCH(QString, title);
        QFETCH(QString, dismiss);
        auto opened = open(_home, isChange);
        QVERIFY(dialog());
        QVERIFY(showsText(dialog(), title));
        QVERIFY(showsText(dialog(), "SAVE PIN"));
        QVERIFY(showsText(dialog(),
                          "Next time, sign in on this device with just your PIN — it works even without internet."));
        // Focus may come only after the dialog is shown, so it is polled for.
        QTRY_VERIFY(dialog()->pinField()->hasFocus());

        QVERIFY(click(dialog(), dismiss));
        QTRY_VERIFY(opened->result.has_value());
        QCOMPARE(*opened->result, false);
        QCOMPARE(_nav->depth(), 1);
    }

    void fieldsTakeFourDigitsOnly()
    {
        open(_home, false);
        TextField* pin = dialog()->pinField();
        // The letter, the dash and the space are dropped, leaving 123456, of which the first four
        // digits stay.
        QTest::keyClicks(pin, "1a2-3 456");
        QCOMPARE(pin->text(), QStringLiteral("1234"));
        QCOMPARE(pin->echoMode(), QLineEdit::Password);
        QTest::keyClicks(dialog()->confirmField(), "x9");
        QCOMPARE(dialog()->confirmField()->text(), QStringLiteral("9"));
    }

    void saveRefusesBadInput_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("error");
        QTest::newRow("both empty") << true << ""
                                    << ""
                                    << "Enter a 4-digit PIN";
        // The two entries agree, so this shows that the length is checked before the match.
        QTest::newRow("too short") << true << "123"
                                   << "123"
                                   << "Enter a 4-digit PIN";
        QTest::newRow("different") << true << "1234"
                                   << "1243"
                                   << "The two PINs do not match";
        // An empty confirmation counts as a mismatch; the message about four digits is for the PIN
        // itself.
        QTest::newRow("confirm empty") << true << "1234"
                                       << ""
                                       << "The two PINs do not match";
        QTest::newRow("nobody signed in") << false << "1234"
                                          << "1234"
                                          << "Could not save the PIN — please sign in again";
    }
    void saveRefusesBadInput()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, pin);
        QFETCH(QString, confirm);
        QFETCH(QString, error);
        if (signedIn)
            signIn("Ravi");
        auto opened = open(_home, false);
        QVERIFY(save(pin, confirm));
        QTRY_COMPARE(dialog()->errorText(), error);
        QVERIFY(!opened->result.has_value());
        // A refusal has to leave both buttons usable, or the user could neither try again nor
        // leave.
        QVERIFY(button("SAVE PIN")->isEnabled());
        QVERIFY(button("NOT NOW")->isEnabled());
        // Looks past the message to the store: after a refusal no profile may exist.
        QVERIFY(!QCoro::waitFor(PinAuth::hasAnyProfile()));
    }

    // Enter in the PIN goes on to the confirmation; Enter there saves.
    void enterMovesOnThenSaves()
    {
        signIn("Ravi");
        auto opened = open(_home, false);
        dialog()->pinField()->setFocus();
        QTest::keyClicks(dialog()->pinField(), "4321");
        QTest::keyClick(dialog()->pinField(), Qt::Key_Return);
        QTRY_VERIFY(dialog()->confirmField()->hasFocus());
        // The first Enter must not end the dialog, even with a complete PIN typed.
        QVERIFY(!opened->result.has_value());
        QTest::keyClicks(dialog()->confirmField(), "4321");
        QTest::keyClick(dialog()->confirmField(), Qt::Key_Return);
        QTRY_VERIFY(opened->result.has_value());
        QCOMPARE(*opened->result, true);
        QVERIFY(QCoro::waitFor(PinAuth::loginWithPin("Ravi", "4321")));
    }

    // A tap on the barrier leaves the dialog open.
    void modal()
    {
        auto opened = open(_home, false);
        Route* route = _nav->topRoute();
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(3, 3));
        // Home and dialog make 2; a closed dialog would leave 1.
        QCOMPARE(_nav->depth(), 2);
        QVERIFY(!opened->result.has_value());
    }

    // Saving signs in with the new PIN; changing it retires the old one.
    void saveThenChange()
    {
        signIn("Ravi");
        auto first = open(_home, false);
        QVERIFY(save("1234", "1234"));
        QTRY_VERIFY(first->result.has_value());
        QCOMPARE(*first->result, true);
        QCOMPARE(_nav->depth(), 1);
        // The name was stored as "Ravi", so signing in as "ravi" shows that its case does not
        // matter.
        QVERIFY(QCoro::waitFor(PinAuth::loginWithPin("ravi", "1234")));

        signIn("Ravi");
        auto second = open(_home, true);
        // The change needs just the new PIN and its confirmation; the old one is not typed.
        QVERIFY(save("5678", "5678"));
        QTRY_VERIFY(second->result.has_value());
        QCOMPARE(*second->result, true);
        // Checked together with the new PIN below, since a refusal alone would also fit a login
        // that no longer works at all.
        QVERIFY(!QCoro::waitFor(PinAuth::loginWithPin("Ravi", "1234")));
        QVERIFY(QCoro::waitFor(PinAuth::loginWithPin("Ravi", "5678")));
    }
};

POS_TEST_CLASS(SetPinDialogTest)
#include "test_set_pin_dialog.moc"
