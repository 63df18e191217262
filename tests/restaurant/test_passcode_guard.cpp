/*
 * Checks the passcode step that stands in front of removing sent lines and clearing a ticket. A
 * guarded call either runs its action at once or emits passcodeRequested with a PasscodeRequest,
 * which the tests pick up with a signal spy and answer through confirm() or a PasscodeDialog. A
 * refusal or a lost connection leaves the request open for another try, while an accepted passcode
 * finishes it and runs the action. Some replies are delayed so that the cart or the selection can
 * change during the check. Spies have to exist before the guarded call, because they do not record
 * earlier signals.
 */
#include "order_fixture.h"
#include "restaurant/model/passcode_guard.h"
#include "restaurant/order/order_dialogs.h"
#include "server/request_frame.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QCoro/QCoroTask>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {
// Kept at file level because a Qt message handler is a plain function and cannot capture a local
// list.
QStringList g_logged;
// Takes messages of every type, so a passcode traced at debug level would be caught as well as one
// in a warning. Nothing is printed while this handler is installed.
void keepMessage(QtMsgType, const QMessageLogContext&, const QString& text) { g_logged << text; }

const QString T1 = QStringLiteral("T-1");
const QString T2 = QStringLiteral("T-2");

// The ordered and the sent quantity are given separately, so a line can be wholly sent (2, 2),
// partly sent (2, 1) or not sent at all (1, 0).
Json lineOf(qint64 id, const char* variant, qint64 qty, qint64 sent)
{
    return Json{{"id", id},         {"name", "Item"},     {"price", 100.0}, {"qty", qty},
                {"sent_qty", sent}, {"variant", variant}, {"notes", ""}};
}
}  // namespace

class PasscodeGuardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows part two kinds of failure. A reply that can be read as a refusal shows the server's
    // message, or Invalid Passcode when it has none. A body that is not JSON and a server that
    // cannot be reached both show Network Error.
    void refusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("message");
        QTest::newRow("200, no, with a message")
            << 200 << R"({"success":false,"message":"Wrong PIN"})" << true << "Wrong PIN";
        // Acceptance needs the JSON value true; the text "true" is a refusal even with status 200.
        QTest::newRow("200, success as text") << 200 << R"({"success":"true"})" << true << "Invalid Passcode";
        QTest::newRow("401 without a message") << 401 << R"({"success":false})" << true << "Invalid Passcode";
        QTest::newRow("not JSON") << 200 << "<html>" << true << "Network Error";
        // With reachable false no route is set up, so the status and the body of this row are not
        // used.
        QTest::newRow("unreachable") << 0 << "" << false << "Network Error";
    }
    void refusals()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(bool, reachable);
        QFETCH(QString, message);
        OrderFixture f;
        // Either the reply or the dead address has to be set before make() builds the model.
        if (reachable)
            f.server.on("POST", "/api/res/verify-passcode", ScriptedServer::Reply{status, body.toStdString()});
        else
            Deployment::overrideApiBaseUrl(QStringLiteral("http://127.0.0.1:9/api"));
        auto& m = f.make();
        f.s().masterCarts.set(T1, Json::array({lineOf(1, "base", 2, 2)}));
        int ran = 0;
        QSignalSpy asked(&m.guard(), &PasscodeGuard::passcodeRequested);
        QSignalSpy messages(&f.s(), &ResPosScreenState::message);
        // The second argument says that the line has been sent, which is what makes the guard ask.
        // The action is just a counter, so a wrongly granted removal shows as ran above 0.
        m.guard()._guardedRemove([&] { ++ran; }, true);
        QCOMPARE(asked.count(), 1);
        auto* r = asked.at(0).at(0).value<PasscodeRequest*>();
        QCOMPARE(r->title(), QStringLiteral("Enter Passcode"));
        QCOMPARE(r->message(), PasscodeGuard::defaultMessage());
        QVERIFY(!QCoro::waitFor(r->confirm(QString())));  // empty: nothing sent, nothing shown
        QCOMPARE(f.server.count("POST", "/api/res/verify-passcode"), 0);
        QCOMPARE(messages.count(), 0);
        QVERIFY(!QCoro::waitFor(r->confirm(QStringLiteral("12345"))));
        // After a refusal the request is neither checking nor finished, so the same request can
        // take another passcode.
        QVERIFY(!r->verifying() && !r->isFinished());
        QCOMPARE(ran, 0);
        // Two confirmations were made, but the empty one showed nothing, so the single message
        // belongs to the second.
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), message);
        if (reachable)  // four characters at most reach the server
            QCOMPARE(J(f.server.last().body)["passcode"], Json("1234"));
    }

    void slowCheckTimesOutAndThePasscodeIsNeverLogged()
    {
        OrderFixture f;
        // The body would grant the removal, but the reply does not arrive in time, so the check
        // has to end by its own limit and count as a failure.
        f.server.on("POST", "/api/res/verify-passcode",
                    ScriptedServer::Reply{200, R"({"success":true})", "application/json", 0, true});
        // The limit is static and would carry over to later tests, so it is set back to 0 below,
        // ahead of the first check on the result.
        PasscodeRequest::setTimeoutForTest(300);
        auto& m = f.make();
        int ran = 0;
        QSignalSpy asked(&m.guard(), &PasscodeGuard::passcodeRequested);
        QSignalSpy messages(&f.s(), &ResPosScreenState::message);
        m.guard()._guardedRemove([&] { ++ran; }, true);
        auto* r = asked.at(0).at(0).value<PasscodeRequest*>();
        g_logged.clear();
        // Installed just around the confirmation, after the list is cleared, so the list holds
        // what this one request logged.
        const auto previous = qInstallMessageHandler(keepMessage);
        // The result is kept in a variable and checked later. A failed check returns from the
        // function at once and would leave the message handler and the short limit in place for
        // the tests that follow.
        const bool accepted = QCoro::waitFor(r->confirm(QStringLiteral("4321")));
        qInstallMessageHandler(previous);
        PasscodeRequest::setTimeoutForTest(0);
        QVERIFY(!accepted);
        QCOMPARE(ran, 0);
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("Network Error"));
        // Without this the loop below would pass on an empty log and prove nothing.
        QVERIFY(!g_logged.isEmpty());  // the request was traced...
        for (const QString& line : std::as_const(g_logged))
            QVERIFY2(!line.contains(QStringLiteral("4321")), qPrintable(line));  // ...without the passcode
    }

    void dialogTakesFourCharactersAndWaitsDisabled()
    {
        OrderFixture f;
        // The delay leaves time to look at the dialog while the check is still running.
        f.server.on("POST", "/api/res/verify-passcode",
                    ScriptedServer::Reply{200, R"({"success":false})", "application/json", 300});
        auto& m = f.make();
        QSignalSpy asked(&m.guard(), &PasscodeGuard::passcodeRequested);
        m.guard()._guardedRemove([] {}, true);
        auto* r = asked.at(0).at(0).value<PasscodeRequest*>();
        PasscodeDialog dialog(r, false);
        dialog.show();
        QCOMPARE(dialog.field()->echoMode(), QLineEdit::Password);
        // The keys go through the field's own input handling, which drops the fifth character.
        // This limit is separate from the one in confirm(), which refusals tests by handing it
        // five characters directly.
        QTest::keyClicks(dialog.field(), QStringLiteral("12345"));
        QCOMPARE(dialog.field()->text(), QStringLiteral("1234"));
        // The click starts the check and returns with the reply still on its way, so the busy
        // state can be read on the next lines without waiting.
        dialog.confirmButton()->click();
        QVERIFY(r->verifying());
        QVERIFY(!dialog.confirmButton()->isEnabled());
        QVERIFY(ui::waitUntil([&] { return !r->verifying(); }));
        QVERIFY(dialog.confirmButton()->isEnabled());
        QCOMPARE(dialog.field()->text(), QStringLiteral("1234"));  // kept for another try
        // The button must also have its caption back after the wait, ready for the next attempt.
        QCOMPARE(ui::shownCaption(dialog.confirmButton()), QStringLiteral("VERIFY & REMOVE"));
    }

    // A wrong passcode is a refusal, whatever its status: the server's message
    // shows, the dialog stays with what was typed and the session goes on.
    // Only a reply saying the token is no longer known ends the session.
    void refusalKeepsTheSessionAndTheDialog_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("sessionEnds");
        QTest::newRow("401 wrong passcode") << 401 << R"({"success":false,"message":"Invalid Passcode"})"
                                            << "Invalid Passcode" << false;
        QTest::newRow("422 wrong passcode") << 422 << R"({"success":false,"message":"The passcode is wrong"})"
                                            << "The passcode is wrong" << false;
        // The status is the same 401 as in the first row, so the status cannot decide. The bodies
        // differ: the wrong passcode carries success false, while this one has just the message
        // that the caller is not authenticated.
        QTest::newRow("token no longer known") << 401 << R"({"message":"Unauthenticated."})"
                                               << "Unauthenticated." << true;
    }
    void refusalKeepsTheSessionAndTheDialog()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, message);
        QFETCH(bool, sessionEnds);
        OrderFixture f;
        f.server.on("POST", "/api/res/verify-passcode", ScriptedServer::Reply{status, body.toStdString()});
        auto& m = f.make();
        f.s().masterCarts.set(T1, Json::array({lineOf(1, "base", 2, 2)}));
        int ended = 0;
        // Context object for the connection below. The reach object is not part of this fixture,
        // so the connection must not outlast the test. ctx is declared after the counter and
        // destroyed before it, which cuts the connection while the counter is still valid.
        QObject ctx;
        connect(RequestFrame::reach(), &ServerReach::sessionRejected, &ctx, [&] { ++ended; });
        int ran = 0;
        QSignalSpy asked(&m.guard(), &PasscodeGuard::passcodeRequested);
        QSignalSpy messages(&f.s(), &ResPosScreenState::message);
        m.guard()._guardedRemove([&] { ++ran; }, true);
        auto* r = asked.at(0).at(0).value<PasscodeRequest*>();
        PasscodeDialog dialog(r, false);
        dialog.show();
        QTest::keyClicks(dialog.field(), QStringLiteral("9876"));
        dialog.confirmButton()->click();
        // The message marks the end of the check, so the counters and the dialog are read after
        // it.
        QVERIFY(ui::waitUntil([&] { return messages.count() == 1; }));
        QCOMPARE(messages.at(0).at(0).toString(), message);
        QCOMPARE(ended, sessionEnds ? 1 : 0);
        // This holds in the row where the session ends as well: the request stays open and the
        // typed passcode is kept.
        QVERIFY(!r->isFinished());
        QVERIFY(dialog.confirmButton()->isEnabled());
        QCOMPARE(dialog.field()->text(), QStringLiteral("9876"));
        QCOMPARE(ran, 0);
        QCOMPARE(f.s().masterCarts.linesOf(T1).size(), size_t(1));  // nothing removed
    }

    // The red button shows its caption as written, "&" and all, and makes no
    // hidden Alt shortcut of it.
    void captionShowsAsWritten_data()
    {
        QTest::addColumn<bool>("clear");
        QTest::addColumn<QString>("caption");
        QTest::newRow("remove") << false << "VERIFY & REMOVE";
        QTest::newRow("clear") << true << "VERIFY & CLEAR";
    }
    void captionShowsAsWritten()
    {
        QFETCH(bool, clear);
        QFETCH(QString, caption);
        OrderFixture f;
        auto& m = f.make();
        f.s().selectedTable.select(T1);
        // Clearing needs a selected ticket with lines in it, since an empty one opens no dialog
        // and the spy would have nothing to hand over.
        f.s().masterCarts.set(T1, Json::array({lineOf(1, "base", 2, 1)}));
        QSignalSpy asked(&m.guard(), &PasscodeGuard::passcodeRequested);
        // Both ways of asking announce their request through the same signal, so the dialog is
        // built from the spy in either case.
        if (clear)
            m.guard()._showClearCartPasscodeDialog();
        else
            m.guard()._guardedRemove([] {}, true);
        PasscodeDialog dialog(asked.at(0).at(0).value<PasscodeRequest*>(), false);
        dialog.show();
        QCOMPARE(ui::shownCaption(dialog.confirmButton()), caption);
        // Qt takes a single "&" in a button's text as a shortcut mark and shows "&&" as one "&".
        // The visible caption and the absence of a shortcut are therefore two separate checks.
        QVERIFY(QKeySequence::mnemonic(dialog.confirmButton()->text()).isEmpty());
    }

    void notSentRunsAtOnceAndAcceptedRunsOnce()
    {
        OrderFixture f;
        f.server.on("POST", "/api/res/verify-passcode", ScriptedServer::Reply{200, R"({"success":true})"});
        auto& m = f.make();
        int ran = 0;
        QSignalSpy asked(&m.guard(), &PasscodeGuard::passcodeRequested);
        // For a line that was not sent the action runs inside the call itself, so the counter is
        // already 1 when it returns and no request is announced.
        m.guard()._guardedRemove([&] { ++ran; }, false);
        QCOMPARE(ran, 1);
        QCOMPARE(asked.count(), 0);
        m.guard()._guardedRemove([&] { ++ran; }, true);
        auto* r = asked.at(0).at(0).value<PasscodeRequest*>();
        QSignalSpy finished(r, &PasscodeRequest::finished);
        QVERIFY(QCoro::waitFor(r->confirm(QStringLiteral("1234"))));
        // One run came from the unsent line and one from the accepted passcode. A value of 3 would
        // mean that acceptance ran the action twice.
        QCOMPARE(ran, 2);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), true);
    }

    void lineFoundAgainAfterTheWait_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("left");  // ids of T-1's lines at the end
        // The guarded line is the second one (id 2); the delete acts on it by identity.
        QTest::newRow("nothing changed") << ""
                                         << "1";
        // With id 1 gone, the guarded line has moved from position 1 to position 0. Using the old
        // position would point past the end of the list, so the line has to be found again and the
        // ticket ends up empty.
        QTest::newRow("first line removed meanwhile") << "drop first"
                                                      << "";
        // The action must not fall on another line in place of the missing one, so id 1 has to
        // survive.
        QTest::newRow("the line itself removed meanwhile") << "drop guarded"
                                                           << "1";
        QTest::newRow("ticket gone") << "drop ticket"
                                     << "";
    }
    void lineFoundAgainAfterTheWait()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, left);
        OrderFixture f;
        f.server.on("POST", "/api/res/verify-passcode",
                    ScriptedServer::Reply{200, R"({"success":true})", "application/json", 300});
        auto& m = f.make();
        auto& s = f.s();
        s.masterCarts.set(T1, Json::array({lineOf(1, "base", 1, 0), lineOf(2, "Full", 1, 1)}));
        QSignalSpy asked(&m.guard(), &PasscodeGuard::passcodeRequested);
        // The guard is given the position at the time of asking, here 1, and passes the action the
        // position at the time of running. The action therefore reads the lines afresh and uses
        // the index it receives, not the one it was asked with.
        m.guard().guardedLineAction(T1, 1, true, [&](int index) {
            Json lines = s.masterCarts.linesOf(T1);
            lines.erase(lines.begin() + index);
            s.masterCarts.set(T1, lines);
        });
        auto* r = asked.at(0).at(0).value<PasscodeRequest*>();
        // The task is started but not awaited, so the edits below happen while the server's
        // delayed reply is still outstanding.
        auto task = r->confirm(QStringLiteral("1234"));
        QVERIFY(r->verifying());
        // The poll or a peer changes the ticket while the server checks.
        Json lines = s.masterCarts.linesOf(T1);
        if (meanwhile == QLatin1String("drop first"))
            lines.erase(lines.begin());
        else if (meanwhile == QLatin1String("drop guarded"))
            lines.erase(lines.begin() + 1);
        s.masterCarts.set(T1, lines);
        if (meanwhile == QLatin1String("drop ticket"))
            s.masterCarts.remove(T1);
        // The confirmation succeeds in every row, even when the line or the ticket has gone: the
        // passcode was right, there is just nothing left to act on.
        QVERIFY(QCoro::waitFor(std::move(task)));
        QStringList ids;
        // For the removed ticket linesOf() has to give no lines, which joins to the same empty
        // text as a ticket whose lines are all deleted.
        for (const Json& l : s.masterCarts.linesOf(T1))
            ids << json::textOf(l["id"]);
        QCOMPARE(ids.join(QLatin1Char(',')), left);
    }

    void clearActsOnTheTicketOfTheDialog()
    {
        OrderFixture f;
        f.okPush();
        f.server.on("POST", "/api/res/verify-passcode",
                    ScriptedServer::Reply{200, R"({"success":true})", "application/json", 300});
        auto& m = f.make();
        auto& s = f.s();
        s.masterCarts.set(T1, Json::array({lineOf(1, "base", 2, 1)}));
        s.masterCarts.set(T2, Json::array({lineOf(2, "base", 1, 0)}));
        s.selectedTable.select(T1);
        QSignalSpy asked(&m.guard(), &PasscodeGuard::passcodeRequested);
        QSignalSpy messages(&s, &ResPosScreenState::message);
        // The request is also returned directly, and the null check here has its counterpart at
        // the end, where an empty ticket gives none.
        PasscodeRequest* r = m.guard()._showClearCartPasscodeDialog();
        QVERIFY(r);
        QCOMPARE(r->confirmLabel(), QStringLiteral("VERIFY & CLEAR"));
        QCOMPARE(r->message(), QStringLiteral("A secure passcode is required to clear this order's items."));
        auto task = r->confirm(QStringLiteral("1234"));
        s.selectedTable.select(T2);  // another ticket chosen while the server checks
        QVERIFY(QCoro::waitFor(std::move(task)));
        // Clearing keeps T-1 in the carts with an empty list and does not remove the ticket, so
        // both the entry and its emptiness are checked.
        QVERIFY(s.masterCarts.contains(T1) && s.masterCarts.linesOf(T1).empty());
        QCOMPARE(s.masterCarts.linesOf(T2).size(), size_t(1));
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("Order items cleared"));
        QVERIFY(ui::waitUntil([&] { return f.pushes() == 1; }));
        // The push has to name the ticket the dialog was opened for. Reading the selection at this
        // point would have sent T-2, whose line was not cleared.
        QCOMPARE(f.pushBody(0)["removals"], J(R"(["T-1"])"));
        // An empty ticket opens no dialog.
        s.selectedTable.select(T1);
        // T-1 is empty by now because it was cleared above, so the call returns null and there is
        // no passcode to ask for.
        QVERIFY(!m.guard()._showClearCartPasscodeDialog());
    }
};

POS_TEST_CLASS(PasscodeGuardTest)
#include "test_passcode_guard.moc"
