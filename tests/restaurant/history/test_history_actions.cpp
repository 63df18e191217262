/*
 * Drives HistoryActions against a scripted HTTP server and a recording printer service: the admin
 * lock, voiding a bill, receiving a payment, marking a customer and reprinting. A fixture points
 * the app at the server, holds the clock still and builds the history state with the actions on
 * top of it. The tests script replies first, then load the day, start an action and answer the
 * dialog object it hands out. They judge the outcome by the messages the state emits, the requests
 * the server recorded and the bills now in the state's day.
 */
#include "core/deployment.h"
#include "core/prefs_store.h"
#include "platform/clock.h"
#include "platform/recording_printer_service.h"
#include "printing/retail_printing.h"
#include "restaurant/history/model/history_actions.h"
#include "restaurant/history/model/res_sales_history_state.h"
#include "restaurant/model/order_channels.h"
#include "server/request_frame.h"
#include "server/session_keys.h"
#include "session/pin_auth.h"
#include "session/pin_lock.h"
#include "support/json_text.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace history;

namespace {

// Bill 2 has a customer and owes 300, while bill 1 has no customer, which is what the refusals
// further down rely on. %1 stands bare in the JSON, so a test can put in a boolean or a quoted
// text.
const char* kDay = R"({"data":{"sales":[
    {"id":2,"invoice_number":"INV-2","table_name":"T-2","total_amount":500,"paid_amount":200,"billed_by":"Ravi",
     "customer_id":7,"customer_name":"Anil","customer_mobile":"98765"},
    {"id":1,"invoice_number":"INV-1","table_name":"T-1","total_amount":300,"billed_by":"Ravi"}],
  "aggregates":{"has_passcode":%1,"customer_balances":{"7":%2},"suspicious_customers":{}}}})";

std::string day(const char* hasPasscode = "true", const char* balance = "700")
{
    return QString::fromLatin1(kDay).arg(QLatin1String(hasPasscode), QLatin1String(balance)).toStdString();
}

// Server replies may be scripted before make(), but actions and bill() need a state and work only
// after it. The messages belong to the fixture, so they carry on across a second make() until a
// test clears them.
struct ActionsFixture {
    TempAppDir dir;
    ScriptedServer server;
    std::unique_ptr<ResSalesHistoryState> state;
    HistoryActions* actions = nullptr;
    QStringList messages;
    ActionsFixture()
    {
        // The paths in the tests start with /api because the base address handed to the app
        // already ends in it.
        Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
        SessionKeys::writeToken(QStringLiteral("tok-1"));
        PrefsStore::instance().setString(QStringLiteral("user_name"), QStringLiteral("Ravi"));
        OrderChannels::resetForTest();
        // The time stands still unless a test advances it, so a lock of 30 seconds can be tested
        // without waiting.
        Clock::set(QDateTime(QDate(2026, 3, 7), QTime(19, 0)));
        // Shortens the wait for a PIN check, so a server that never answers costs a test 300 ms.
        // The setting is global and is set to 0 again in the destructor.
        PinAuth::setAdminPinTimeoutForTest(300);
    }
    ~ActionsFixture()
    {
        // The state goes first, while the server still exists: members are destroyed after this
        // body. The connections are then dropped with no state left behind them.
        state.reset();
        PinAuth::setAdminPinTimeoutForTest(0);
        RequestFrame::dropConnections();
    }
    // A new state, as after a restart; `load`: the day is fetched first.
    HistoryActions& make(bool load, const std::string& reply = day())
    {
        // Assigning destroys the previous state, so actions, gates and bill pointers from an
        // earlier make() must not be used any more. What is stored outside the state, such as the
        // PIN lock, stays.
        state = std::make_unique<ResSalesHistoryState>(QStringLiteral("ravi@shop.in"));
        // The state is also the context object, so the connection ends with it and a replaced
        // state adds no more messages.
        QObject::connect(state.get(), &ResSalesHistoryState::message, state.get(),
                         [this](const QString& t, quint32, int) { messages << t; });
        actions = new HistoryActions(*state, state.get());
        // These are set anew in each make(), so a test that wants other limits has to set them
        // afterwards.
        actions->verifyTimeoutMs = 300;
        actions->voidTimeoutMs = 300;
        if (load) {
            // The reply has to be in place before the fetch below. waitFor runs the event loop
            // until the fetch is done, so the day is loaded when make() returns.
            server.on("GET", "/api/res/sales-history", ScriptedServer::Reply{200, reply});
            state->_currentUserName = QStringLiteral("Ravi");
            QCoro::waitFor(state->fetchHistory(true));
        }
        return *actions;
    }
    // Returns the PIN dialog object that `open` caused, or null when none was requested. Just
    // requests made while open() runs are seen; one that comes later from the event loop would be
    // missed.
    PinGate* openGate(std::function<void()> open)
    {
        PinGate* gate = nullptr;
        auto c = QObject::connect(actions, &HistoryActions::pinRequested, actions, [&](PinGate* g) { gate = g; });
        open();
        // The lambda refers to the local `gate`, so the connection must not outlive this call.
        QObject::disconnect(c);
        return gate;
    }
    // The pointer leads into the state's current list and may be stale after the next fetch. Look
    // the bill up again after waiting, or copy it.
    const ResSaleRecord* bill(qint64 id) const
    {
        for (const ResSaleRecord& r : state->day.sales)
            if (r.id == id)
                return &r;
        return nullptr;
    }
};
}  // namespace

class HistoryActionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The admin lock's roads: no pass code set, not loaded yet, a wrong PIN, the right one.
    void adminLock_data()
    {
        QTest::addColumn<bool>("load");
        QTest::addColumn<QString>("hasPasscode");
        QTest::addColumn<int>("tap");
        QTest::addColumn<QString>("message");
        // An empty message in this table means that the text is not checked, not that none is
        // shown.
        QTest::newRow("no admin PIN yet") << true << "false" << int(HistoryActions::LockTap::NoPasscode)
                                          << "No admin PIN yet — the admin must set it in the Quillfern panel "
                                             "(Manager → Passcode).";
        // The flag may arrive as text: "0" reads as false, and " Yes " in the next row reads as
        // true after trimming and ignoring case.
        QTest::newRow("text 0 reads false") << true << "\"0\"" << int(HistoryActions::LockTap::NoPasscode) << "";
        QTest::newRow("text yes with blanks") << true << "\" Yes \"" << int(HistoryActions::LockTap::Asked) << "";
        // With load false the reply is never scripted, so the "false" of this row reaches nobody.
        // Not knowing whether there is a pass code counts as having one.
        QTest::newRow("before any load the dialog opens")
            << false << "false" << int(HistoryActions::LockTap::Asked) << "";
    }
    void adminLock()
    {
        QFETCH(bool, load);
        QFETCH(QString, hasPasscode);
        QFETCH(int, tap);
        QFETCH(QString, message);
        ActionsFixture f;
        f.make(load, day(hasPasscode.toUtf8().constData()));
        QCOMPARE(int(f.actions->_onAdminLockTap()), tap);
        if (!message.isEmpty())
            QCOMPARE(f.messages.value(0), message);
    }

    // Wrong PINs count as the sign-in PIN's do: the fifth locks for 30 s,
    // nothing is sent meanwhile, and a restart keeps the lock.
    void wrongPinsLock()
    {
        ActionsFixture f;
        f.server.on("POST", "/api/res/verify-passcode",
                    ScriptedServer::Reply{401, R"({"success":false,"message":"Invalid Passcode"})"});
        f.make(true);
        // A new dialog is opened for each try, so the count has to live outside the dialog to
        // reach the limit.
        for (int i = 1; i <= PinLock::kMaxWrongPins; ++i) {
            PinGate* gate = f.openGate([&] { f.actions->_onAdminLockTap(); });
            QVERIFY(gate);
            QSignalSpy cleared(gate, &PinGate::clearField);
            QVERIFY(!QCoro::waitFor(gate->submit(QStringLiteral("9999"))));
            // A wrong PIN empties the field once and leaves the dialog ready for another try; the
            // test then closes it itself.
            QCOMPARE(cleared.count(), 1);
            QVERIFY(!gate->busy());
            gate->cancel();
        }
        // The try that sets the lock is still sent to the server, so the requests equal the limit
        // exactly.
        QCOMPARE(f.server.count("POST", "/api/res/verify-passcode"), PinLock::kMaxWrongPins);
        QCOMPARE(f.messages.first(), QStringLiteral("Wrong admin PIN"));
        QCOMPARE(f.messages.last(), QStringLiteral("Too many wrong PINs — wait 30s and try again."));

        f.make(true);  // a restart
        f.messages.clear();
        // The new state has no memory of the wrong PINs, so this result must come from what was
        // stored.
        QCOMPARE(f.actions->_onAdminLockTap(), HistoryActions::LockTap::Locked);
        // The void's pass code is the same code and shares the lock.
        f.actions->voidConfirmed(2);
        // The count has not moved: neither the tap nor the void asked the server while locked.
        QCOMPARE(f.server.count("POST", "/api/res/verify-passcode"), PinLock::kMaxWrongPins);
        QCOMPARE(f.server.count("DELETE", "/api/res/sales/2"), 0);
        // One message from the tap and one from the void, as neither may fail silently.
        QCOMPARE(f.messages.size(), 2);
        // Staff PINs count apart: the sign-in is not locked by the pass code.
        QVERIFY(!PinLock::lockedUntil());

        // One second past the 30 s lock.
        Clock::advance(31 * 1000);
        f.server.on("POST", "/api/res/verify-passcode", ScriptedServer::Reply{200, R"({"success":true})"});
        PinGate* gate = f.openGate([&] { f.actions->_onAdminLockTap(); });
        QVERIFY(QCoro::waitFor(gate->submit(QStringLiteral("1234"))));
        QVERIFY(f.state->_adminUnlocked);
        // The right PIN clears the count, so earlier mistakes do not shorten the next series.
        QCOMPARE(PinLock::wrongCount(PinLock::kAccountPasscode), 0);
        // A tap while unlocked closes the lock again without asking for a PIN.
        QCOMPARE(f.actions->_onAdminLockTap(), HistoryActions::LockTap::Closed);
        QVERIFY(!f.state->_adminUnlocked);
    }

    // A queued bill cannot be voided; before the history has loaded the pass
    // code is asked for; an account without one goes straight to the server.
    void voidRoads()
    {
        ActionsFixture f;
        f.server.on("DELETE", "/api/res/sales/2", ScriptedServer::Reply{200, R"({"status":true})"});
        f.make(false);
        QSignalSpy confirm(f.actions, &HistoryActions::voidConfirmRequested);
        // The id -1 stands for a bill still in the queue. It is turned down before the
        // confirmation is requested, hence no signal below.
        QVERIFY(!f.actions->_confirmDelete(-1));
        QCOMPARE(confirm.count(), 0);
        QCOMPARE(f.messages.value(0),
                 QStringLiteral("This bill hasn't synced to the server yet — wait for it to upload before voiding."));

        QVERIFY(f.actions->passcodeRequired());
        // Confirming merely opens the PIN dialog here; the DELETE waits for an accepted code.
        QVERIFY(f.openGate([&] { f.actions->voidConfirmed(2); }) != nullptr);
        QCOMPARE(f.server.count("DELETE", "/api/res/sales/2"), 0);

        f.make(true, day("false"));
        QVERIFY(f.openGate([&] { f.actions->voidConfirmed(2); }) == nullptr);
        // The history fetch in make() is the first request, so this waits for the DELETE.
        QVERIFY(f.server.waitForRequests(2));
        QVERIFY(ui::waitUntil([&] { return f.messages.contains(QStringLiteral("Sale Voided Successfully")); }));
        QCOMPARE(f.server.count("DELETE", "/api/res/sales/2"), 1);
        // Without a pass code on the account there is nothing to verify, and the check is skipped
        // altogether.
        QCOMPARE(f.server.count("POST", "/api/res/verify-passcode"), 0);
    }

    // A void that gets no answer (reported as not confirmed), a refusal or a
    // lost verification shows the bill as it was.
    void voidFailures_data()
    {
        QTest::addColumn<int>("verifyStatus");
        QTest::addColumn<bool>("verifyNever");
        QTest::addColumn<int>("deleteStatus");
        QTest::addColumn<bool>("deleteNever");
        QTest::addColumn<QString>("message");
        // In the first two rows the code is accepted and the DELETE fails; in the last two the
        // verification fails.
        QTest::newRow("DELETE times out") << 200 << false << 200 << true << "Void not confirmed — checking…";
        QTest::newRow("DELETE refused") << 200 << false << 422 << false << "This sale is already voided.";
        // The DELETE is scripted to succeed here and in the next row, so a void sent in spite of
        // the failed check would show up in the test.
        QTest::newRow("verification times out")
            << 200 << true << 200 << false << "Network Error — the pass code could not be checked; nothing was voided.";
        QTest::newRow("wrong pass code") << 401 << false << 200 << false << "Invalid Passcode";
    }
    void voidFailures()
    {
        QFETCH(int, verifyStatus);
        QFETCH(bool, verifyNever);
        QFETCH(int, deleteStatus);
        QFETCH(bool, deleteNever);
        QFETCH(QString, message);
        ActionsFixture f;
        ScriptedServer::Reply verify{verifyStatus,
                                     verifyStatus == 200 ? R"({"success":true})" : R"({"success":false})"};
        // With `never` set the server takes the request and gives no answer, so the till's own
        // time limit has to end the wait.
        verify.never = verifyNever;
        f.server.on("POST", "/api/res/verify-passcode", verify);
        ScriptedServer::Reply del{deleteStatus,
                                  deleteStatus == 200 ? R"({"status":true})"
                                                      : R"({"status":false,"message":"This sale is already voided."})"};
        del.never = deleteNever;
        f.server.on("DELETE", "/api/res/sales/2", del);
        f.make(true);
        PinGate* gate = f.openGate([&] { f.actions->voidConfirmed(2); });
        QVERIFY(gate);
        // An accepted code may lead to the dialog being deleted, so it is watched through a
        // QPointer and not read through the raw pointer.
        QPointer<PinGate> g(gate);
        QCoro::waitFor(gate->submit(QStringLiteral("1234")));
        // submit() may return before the DELETE has failed, so the message is waited for, well
        // beyond the 300 ms limits.
        QVERIFY(ui::waitUntil([&] { return f.messages.contains(message); }, 3000));
        // The bill is marked voided as soon as the void starts, so this checks that the mark was
        // taken back.
        QVERIFY(!f.bill(2)->voided);
        QVERIFY(!f.messages.contains(QStringLiteral("Sale Voided Successfully")));
        // A wrong or unchecked code keeps the dialog open.
        QCOMPARE(g.isNull() || g->isFinished(), verifyStatus == 200 && !verifyNever);
    }

    // The server voids the bill but its answer comes after the till's time-out
    // or never: a poll meanwhile already brought the voided day while the bill
    // was marked here. The bill is shown voided once the next reply comes,
    // though its bytes are those already applied.
    void voidWithUnknownOutcome_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("answer after the time-out") << false;
        QTest::newRow("answer dropped") << true;
    }
    void voidWithUnknownOutcome()
    {
        QFETCH(bool, dropped);
        ActionsFixture f;
        f.make(true, day("false"));
        // The same day with bill 2 voided. The text searched for must match the template's
        // spelling exactly, otherwise nothing is replaced and the bill never comes back voided.
        const std::string voidedDay =
            QString::fromStdString(day("false"))
                .replace(QLatin1String(R"("id":2,)"), QLatin1String(R"("id":2,"is_voided":true,)"))
                .toStdString();
        ScriptedServer* server = &f.server;
        // From the moment the DELETE arrives, the history reports the bill as voided, whatever
        // becomes of the answer. The handler captures a pointer because it changes the very server
        // that holds it.
        f.server.on("DELETE", "/api/res/sales/2", [server, voidedDay, dropped](const ScriptedServer::Request&) {
            server->on("GET", "/api/res/sales-history", ScriptedServer::Reply{200, voidedDay});
            ScriptedServer::Reply r{200, R"({"status":true})"};
            // 1500 ms is far beyond the 500 ms limit set below, so the answer comes too late; a
            // dropped one closes the connection unanswered.
            r.delayMs = dropped ? 0 : 1500;
            r.drop = dropped;
            return r;
        });
        // Set after make(), which would put it back to 300.
        f.actions->voidTimeoutMs = 500;
        f.actions->voidConfirmed(2);
        // The mark is made at once, before the server has answered.
        QVERIFY(f.bill(2)->voided);
        // The history fetch and the DELETE make two. Waiting for both ensures that the handler has
        // switched the history reply before the poll below asks for it.
        QVERIFY(f.server.waitForRequests(2));
        QCoro::waitFor(f.state->fetchHistory(true));  // the 5 s poll
        QVERIFY(
            ui::waitUntil([&] { return f.messages.contains(QString::fromUtf8("Void not confirmed — checking…")); }));
        QVERIFY(!f.messages.contains(QString::fromUtf8("No answer from the server — the sale is not voided.")));
        // Fetches are repeated until the mark appears, but not while one is running. The task is
        // not awaited: a QCoro coroutine starts when called and goes on after its task object is
        // dropped.
        QVERIFY(ui::waitUntil([&] {
            if (!f.bill(2)->voided && !f.state->_isFetching)
                f.state->fetchHistory(true);  // as the next poll would
            return f.bill(2)->voided;
        }));
        // Qt sends a request again once when its connection closes unanswered.
        const int sent = f.server.count("DELETE", "/api/res/sales/2");
        QVERIFY(dropped ? sent >= 1 && sent <= 2 : sent == 1);
    }

    // RECEIVE PAYMENT: the prefilled due, one credit with its client id, and
    // what the reply says: balances, malformed balances, a refusal (JSON or a
    // page), a slow server (not confirmed, the dialog stays).
    void payLater_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("booked");
        QTest::addColumn<QString>("message");
        // The two balances come from the reply, 700 before and 200 after the 500 received, and are
        // not worked out by the till.
        QTest::newRow("balances") << 200 << R"({"status":true,"previous_balance":700,"ledger_balance":200})" << 0
                                  << true << "Received ₹500 • was Due ₹700 → now Due ₹200";
        // An unreadable balance drops just that part of the message; the payment itself stands.
        QTest::newRow("malformed balances")
            << 200 << R"({"status":true,"previous_balance":"abc"})" << 0 << true << "Received ₹500";
        QTest::newRow("refused") << 404 << R"({"status":false,"message":"Customer not found."})" << 0 << false
                                 << "Customer not found.";
        // The body is not JSON, so there is no message to quote and the status code has to appear
        // instead.
        QTest::newRow("refusal page") << 403 << "<html>Forbidden</html>" << 0 << false << "403";
        // The reply would be a success but takes 1500 ms against a limit of 400, so the till
        // cannot know and must not claim either outcome.
        QTest::newRow("slow server") << 200 << R"({"status":true})" << 1500 << false << "not confirmed";
    }
    void payLater()
    {
        QFETCH(int, status);
        QFETCH(QString, reply);
        QFETCH(int, delayMs);
        QFETCH(bool, booked);
        QFETCH(QString, message);
        ActionsFixture f;
        ScriptedServer::Reply r0{status, reply.toStdString(),
                                 reply.startsWith(QLatin1Char('<')) ? "text/html" : "application/json"};
        r0.delayMs = delayMs;
        f.server.on("POST", "/api/res/customer-transaction", r0);
        f.make(true);
        // Scaled after make(), so the history fetch keeps its normal limit. The scale is global
        // and is put back right after the submit.
        RequestFrame::setTimeoutScaleForTest(0.05);  // 8 s -> 400 ms
        // A copy, so the checks do not depend on a pointer into the state's list.
        const ResSaleRecord sale = *f.bill(2);
        QVERIFY(f.actions->_showPayLaterDialog(*f.bill(1), 0) == nullptr);  // no customer
        // The due is rounded to whole rupees in the field and in the hint, so 149.6 becomes 150,
        // while the account balance is the 700 from the day's customer_balances.
        PayLaterRequest* r = f.actions->_showPayLaterDialog(sale, 149.6);
        QVERIFY(r);
        QPointer<PayLaterRequest> p(r);
        QCOMPARE(r->amountText, QStringLiteral("150"));
        QCOMPARE(r->hint(), QStringLiteral("Bill due ₹150 — edit if paying more/less"));
        QCOMPARE(r->balanceBox().value_or(QString()), QStringLiteral("Account balance: Due ₹700 (incl. previous)"));
        // Two decimal points make no number. The request stays usable after the refusal, and the
        // same object is submitted again below.
        r->amountText = QStringLiteral("12.5.3");
        QVERIFY(!QCoro::waitFor(r->submit()));
        QCOMPARE(f.messages.last(), QStringLiteral("Enter a valid amount"));
        r->amountText = QStringLiteral("500");
        // The method can be changed until submitting; the last choice counts and is sent in small
        // letters.
        r->method = QStringLiteral("UPI");
        r->method = QStringLiteral("CASH");
        QCOMPARE(QCoro::waitFor(r->submit()), booked);
        RequestFrame::setTimeoutScaleForTest(1);
        QVERIFY(f.server.count("POST", "/api/res/customer-transaction") >= 1);
        const Json body = J(f.server.last("POST", "/api/res/customer-transaction").body);
        QCOMPARE(json::textOf(body["customer_id"]), QStringLiteral("7"));
        QCOMPARE(body["type"], Json("credit"));
        QCOMPARE(body["amount"].get<double>(), 500.0);
        QCOMPARE(body["description"], Json("Pay later INV-2"));
        QCOMPARE(body["method"], Json("cash"));
        QVERIFY(json::textOf(body["offline_id"]).startsWith(QStringLiteral("PAYLATER-")));
        QVERIFY2(f.messages.last().contains(message), qPrintable(f.messages.last()));
        // Not booked: the dialog stays open with what was typed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Objects given to deleteLater go when their DeferredDelete event is handled. Sending
        // those events above makes the QPointer tell reliably whether the dialog was closed.
        QCOMPARE(p.isNull(), booked);
        if (!booked) {
            QVERIFY(!p->busy());
            QCOMPARE(p->amountText, QStringLiteral("500"));
        }
    }

    // A lost answer is not a failure nor a success: the retry goes with the same client id.
    void payLaterLostAnswer()
    {
        ActionsFixture f;
        ScriptedServer::Reply lost;
        // The connection closes without an answer, so the till cannot tell whether the payment was
        // booked.
        lost.drop = true;
        f.server.on("POST", "/api/res/customer-transaction", lost);
        f.make(true);
        PayLaterRequest* r = f.actions->_showPayLaterDialog(*f.bill(2), 300);
        QPointer<PayLaterRequest> p(r);
        QVERIFY(!QCoro::waitFor(r->submit()));
        QVERIFY(p);
        QVERIFY(f.messages.last().contains(QStringLiteral("not confirmed")));
        f.server.on("POST", "/api/res/customer-transaction", ScriptedServer::Reply{200, R"({"status":true})"});
        // The same request object is submitted again, not a new dialog, which is why the id can
        // stay the same.
        QVERIFY(QCoro::waitFor(r->submit()));
        const auto sent = f.server.requests();
        QStringList ids;
        for (const auto& q : sent)
            if (q.path == "/api/res/customer-transaction")
                ids << json::textOf(J(q.body)["offline_id"]);
        // At least two, not exactly two, because Qt may itself repeat a request whose connection
        // was closed. All the ids collapse to one in the set; an id made per try would leave more.
        QVERIFY(ids.size() >= 2);
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 1);
    }

    void suspiciousMark()
    {
        ActionsFixture f;
        f.server.on("POST", "/api/res/customer-suspicious", ScriptedServer::Reply{200, R"({"status":true})"});
        f.make(true);
        SuspiciousMarkRequest* r = f.actions->_toggleSuspicious(*f.bill(2));
        QVERIFY(r);
        // suspicious_customers is empty in the scripted day, so the customer starts unmarked and
        // the dialog offers to mark.
        QVERIFY(!r->wasMarked());
        QCOMPARE(r->title(), QStringLiteral("Mark customer suspicious?"));
        // A note of blanks counts as none and is sent as null. The body is compared as exact text,
        // so the key order and the numeric customer_id are part of the check.
        QVERIFY(QCoro::waitFor(r->submit(QStringLiteral("   "))));
        QCOMPARE(f.server.last("POST", "/api/res/customer-suspicious").body,
                 std::string(R"({"customer_id":7,"suspicious":true,"note":null})"));
        QVERIFY(f.messages.contains(QStringLiteral("Customer marked as suspicious")));
        // Bill 1 has no customer to mark, so no dialog is made.
        QVERIFY(f.actions->_toggleSuspicious(*f.bill(1)) == nullptr);
    }

    // Reprint: one tap never prints twice; every failure is told.
    void reprint_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::addColumn<int>("directDelay");  // -1: never answers
        QTest::addColumn<bool>("directResult");
        QTest::addColumn<bool>("picked");
        QTest::addColumn<int>("jobs");
        QTest::addColumn<int>("pickerOpened");
        QTest::addColumn<bool>("slow");
        QTest::addColumn<QString>("message");
        QTest::newRow("saved printer prints") << true << 0 << true << false << 1 << 0 << false << "";
        QTest::newRow("no saved printer: the picker") << false << 0 << true << true << 1 << 1 << false << "";
        QTest::newRow("picker cancelled") << false << 0 << true << false << 0 << 1 << false << "";
        // A quick refusal means nothing was printed, so another printer may be offered. Office
        // gives the same result as Bill, which makes two jobs and an error naming the second
        // printer.
        QTest::newRow("saved refuses: picker, the pick refuses too")
            << true << 0 << false << true << 2 << 1 << false << "Printing Error: Office did not take the receipt.";
        // A pick is prepared here and in the next row, yet the picker must stay closed: a printer
        // that has not answered in time may still print, and a second job could give two receipts.
        QTest::newRow("saved printer silent: told, no second print")
            << true << -1 << true << true << 1 << 0 << true << "Printing Error: no answer from Bill.";
        QTest::newRow("saved printer slow, then refuses")
            << true << 400 << false << true << 1 << 0 << true << "Printing Error: Bill did not take the receipt.";
    }
    void reprint()
    {
        QFETCH(bool, saved);
        QFETCH(int, directDelay);
        QFETCH(bool, directResult);
        QFETCH(bool, picked);
        QFETCH(int, jobs);
        QFETCH(int, pickerOpened);
        QFETCH(bool, slow);
        QFETCH(QString, message);
        ActionsFixture f;
        auto rec = std::make_unique<RecordingPrinterService>();
        // The service is handed over to Printers, and this raw pointer is kept to script and read
        // it. It must not be used after the reset at the end.
        RecordingPrinterService* printers = rec.get();
        Printers::setService(std::move(rec));
        const PrinterInfo bill{QStringLiteral("ipp://bill"), QStringLiteral("Bill")};
        const PrinterInfo office{QStringLiteral("ipp://office"), QStringLiteral("Office")};
        if (saved)
            RetailPrinting::saveUsbPrinter(bill);
        // The fields are result, delay and never-answers. The table's -1 sets the last one, and
        // max keeps it from becoming a negative delay.
        printers->directByUrl[bill.url] = {directResult, std::max(0, directDelay), directDelay < 0};
        printers->directByUrl[office.url] = {directResult, 0, false};
        // Without an answer set, the picker behaves as cancelled.
        if (picked)
            printers->pickAnswer = office;
        f.make(true);
        // The slow row's 400 ms lies between the two limits: late enough to be reported as slow,
        // early enough for its refusal to be heard. The silent printer outlasts both.
        f.actions->directPrintWaitMs = 100;
        f.actions->slowPrintWaitMs = 600;
        QWidget context;
        context.show();
        QSignalSpy slowSpy(f.actions, &HistoryActions::printerSlow);
        QCoro::waitFor(f.actions->_reprintReceipt(&context, *f.bill(2)));
        QCOMPARE(printers->jobsOf(RecordingPrinterService::Job::Direct).size(), jobs);
        QCOMPARE(printers->pickerOpened(), pickerOpened);
        QCOMPARE(slowSpy.count(), slow ? 1 : 0);
        // value(0) is an empty text when no message came, which is how the table writes a reprint
        // that has nothing to tell.
        QCOMPARE(f.messages.value(0), message);
        if (!printers->jobs().isEmpty())
            QVERIFY(printers->jobs().first().pdf.startsWith("%PDF"));
        // The printer service is global, so it is reset for the tests that follow.
        Printers::resetForTest();
    }
};

POS_TEST_CLASS(HistoryActionsTest)
#include "test_history_actions.moc"
