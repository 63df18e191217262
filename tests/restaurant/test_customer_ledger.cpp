/*
 * Runs the customer account entry, alone and inside its dialog, against a scripted HTTP server.
 * The tests look at three results of a booking: the body posted, the balance kept in the shared
 * customer list, and the messages the screen state emits. An entry reads its opening balance from
 * that list and a reply writes the new balance back to it, so the list is filled first wherever
 * the balance matters. Much of the weight is on lost answers, where a repeated attempt must carry
 * the same offline_id so that one entry is not booked twice.
 */
#include "offline/outbox.h"
#include "order_fixture.h"
#include "restaurant/model/customer_ledger.h"
#include "restaurant/order/customer_ledger_dialog.h"
#include "restaurant/order/modal_kit.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <atomic>

namespace {
// The id is a Json rather than an integer so that a test can pass the number 12, the text "12",
// "0" or null, and see how the entry copes with each.
Json customer(double balance, Json id = 12)
{
    return Json{{"id", id}, {"name", "Asha"}, {"mobile", "9800000001"}, {"ledger_balance", balance}};
}

// A body that is not valid JSON becomes null, so callers need not unwrap an optional.
Json bodyOf(const ScriptedServer::Request& r) { return json::parse(r.body).value_or(Json()); }

// Takes the first argument of each recorded emission, in order. Comparing the whole list also
// catches a message too many, which a check of the last one would miss.
QStringList messagesOf(const QSignalSpy& spy)
{
    QStringList out;
    for (const auto& args : spy)
        out << args.at(0).toString();
    return out;
}
}  // namespace

// QtTest runs each private slot as a test. A slot whose name ends in _data fills the rows for the
// slot of the same name, which then runs once per row.
class CustomerLedgerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void preview_data()
    {
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("after");
        QTest::addColumn<quint32>("colour");
        QTest::addColumn<QString>("opening");
        QTest::addColumn<QString>("badge");
        // 200 owed plus a debit of 500 gives 700 due. Positive balances are debts and negative
        // ones advances, so a debit adds and a credit subtracts. The badge and the opening line go
        // on showing the 200 from before the entry.
        QTest::newRow("debit 500 on 200") << 200.0 << "debit"
                                          << "500"
                                          << "₹700  DUE" << 0xFFE53935u << "Currently owes ₹200"
                                          << "₹200 DUE";
        QTest::newRow("credit 200 on 200") << 200.0 << "credit"
                                           << "200"
                                           << "SETTLED" << 0xFF8A8F98u << "Currently owes ₹200"
                                           << "₹200 DUE";
        // 200 - 300 = -100, shown without its sign as an advance of 100 and in another colour than
        // a debt.
        QTest::newRow("credit 300 on 200") << 200.0 << "credit"
                                           << "300"
                                           << "₹100  ADVANCE" << 0xFF43A047u << "Currently owes ₹200"
                                           << "₹200 DUE";
        // -0.3 rounds to zero rupees, so it reads as settled although the raw balance is below
        // zero. With no amount typed there is nothing to preview: the text is empty and the colour
        // is the one used for settled.
        QTest::newRow("tiny advance is settled") << -0.3 << "debit"
                                                 << ""
                                                 << "" << 0xFF8A8F98u << "Account is settled"
                                                 << "₹0 SETTLED";
        // A lone point counts as no amount, just like an empty field, so nothing is previewed even
        // though the field holds text.
        QTest::newRow("advance") << -75.0 << "debit"
                                 << "."
                                 << "" << 0xFF8A8F98u << "Currently ₹75 in advance"
                                 << "₹75 ADVANCE";
    }
    void preview()
    {
        QFETCH(double, balance);
        QFETCH(QString, type);
        QFETCH(QString, amount);
        QFETCH(QString, after);
        QFETCH(quint32, colour);
        QFETCH(QString, opening);
        QFETCH(QString, badge);
        OrderFixture f;
        f.make();
        f.s().shopData.setCustomersForTest(Json::array({customer(balance)}));
        CustomerLedgerEntry e(f.s(), customer(0), 0);  // the list's balance wins
        // A 0 here would mean that the entry kept to the copy it was given. Such a copy can be out
        // of date, while the list is what the replies update.
        QCOMPARE(e.openingBalance(), balance);
        e.setType(type);
        e.setAmountText(amount);
        QCOMPARE(e.balanceAfterText(), after);
        QCOMPARE(e.balanceAfterColour(), colour);
        QCOMPARE(e.openingLine(), opening);
        QCOMPARE(e.badgeAmount() + QLatin1Char(' ') + e.badgeWord(), badge);
    }

    // Follows one successful debit from the prefilled amount to the final message. The list and
    // the reply hold numbers as text here, "12" and "-50", and both must come out as numbers.
    void prefillAndBody()
    {
        // The prefill is rounded to whole rupees, 1234.56 to 1235, and zero gives an empty field
        // rather than a "0".
        QCOMPARE(CustomerLedgerEntry::prefillText(1234.56), QStringLiteral("1235"));
        QCOMPARE(CustomerLedgerEntry::prefillText(0), QString());
        OrderFixture f;
        f.server.on("POST", "/api/res/customer-transaction",
                    ScriptedServer::Reply{200, R"({"status":true,"ledger_balance":"-50","message":"ok"})"});
        f.make();
        f.s().shopData.setCustomersForTest(Json::array({customer(400, "12")}));
        f.s().selectedCustomer = customer(400, "12");
        CustomerLedgerEntry e(f.s(), f.s().selectedCustomer, 1234.56);
        QCOMPARE(e.amountText, QStringLiteral("1235"));
        // CREDIT, then UPI, then back to DEBIT: the debit carries the method last chosen.
        e.setType(QStringLiteral("credit"));
        e.setMethod(QStringLiteral("UPI"));
        e.setType(QStringLiteral("debit"));
        e.note = QStringLiteral("   ");
        QSignalSpy messages(&f.s(), &ResPosScreenState::message);
        QVERIFY(QCoro::waitFor(e.book()));
        const Json body = bodyOf(f.server.last("POST", "/api/res/customer-transaction"));
        // The id differs from entry to entry, so only its prefix is checked and it is taken out
        // before the exact comparison of the rest.
        QVERIFY(body["offline_id"].get<std::string>().rfind("LEDGER-", 0) == 0);
        Json rest = body;
        rest.erase("offline_id");
        // Comparing the serialized text pins down more than the values: the customer id is a
        // number though the list holds "12", the amount is a double, the blank note is null and
        // the method is in lower case. The order of the keys counts too.
        QCOMPARE(json::dump(rest),
                 std::string(R"({"customer_id":12,"type":"debit","amount":1235.0,"description":null,"method":"upi"})"));
        // The server's figure replaces the balance; adding locally would have given 400 + 1235 =
        // 1635. The selected customer is a separate copy, so it has to be updated along with the
        // list.
        QCOMPARE(f.s().shopData.customers()[0]["ledger_balance"], Json(-50.0));
        QCOMPARE(f.s().selectedCustomer["ledger_balance"], Json(-50.0));
        QCOMPARE(messagesOf(messages), QStringList{QStringLiteral("Charged ₹1235 to account")});
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("id");  // "" for none
        QTest::addColumn<QString>("message");
        QTest::newRow("zero") << "0"
                              << "12"
                              << "Enter a valid amount";
        QTest::newRow("only a point") << "."
                                      << "12"
                                      << "Enter a valid amount";
        QTest::newRow("local customer")
            << "100"
            << ""
            << "This customer is not on the server yet. Add the entry once the customer is uploaded.";
        QTest::newRow("id 0") << "100"
                              << "0"
                              << "This customer is not on the server yet. Add the entry once the customer is uploaded.";
    }
    void refusals()
    {
        QFETCH(QString, amount);
        QFETCH(QString, id);
        QFETCH(QString, message);
        OrderFixture f;
        f.make();
        // An empty id column becomes a null id, as for a customer the server does not know yet.
        // The text "0" must be refused in the same way and not be taken for an account number.
        Json c = customer(0, id.isEmpty() ? Json() : Json(id.toStdString()));
        CustomerLedgerEntry e(f.s(), c, 0);
        e.setAmountText(amount);
        QSignalSpy messages(&f.s(), &ResPosScreenState::message);
        QVERIFY(!QCoro::waitFor(e.book()));
        QCOMPARE(messagesOf(messages), QStringList{message});
        QCOMPARE(f.server.requests().size(), size_t(0));  // never account 0
    }

    void creditWithoutBalanceInTheReply()
    {
        OrderFixture f;
        // The reply confirms the entry but names no balance, so the new one is worked out locally:
        // 400 - 150 = 250.
        f.server.on("POST", "/api/res/customer-transaction", ScriptedServer::Reply{200, R"({"status":true})"});
        f.make();
        f.s().shopData.setCustomersForTest(Json::array({customer(400)}));
        CustomerLedgerEntry e(f.s(), customer(400), 0);
        e.setType(QStringLiteral("credit"));
        e.setAmountText(QStringLiteral("150"));
        QVERIFY(QCoro::waitFor(e.book()));
        QCOMPARE(f.s().shopData.customers()[0]["ledger_balance"], Json(250.0));
        // No method was chosen in this test, so the credit goes out with the default, cash.
        QCOMPARE(bodyOf(f.server.last("POST", "/api/res/customer-transaction"))["method"], Json("cash"));
    }

    // A slow server: one request, the dialog busy meanwhile, a second tap sends nothing.
    void slowServerSendsOnce()
    {
        OrderFixture f;
        // The answer is held back for 1500 ms, which leaves time to look at the busy state. The
        // wait for done further down allows 4000 ms, well beyond that.
        f.server.on("POST", "/api/res/customer-transaction",
                    ScriptedServer::Reply{200, R"({"status":true,"ledger_balance":300})", "application/json", 1500});
        f.make();
        f.s().shopData.setCustomersForTest(Json::array({customer(200)}));
        auto* e = new CustomerLedgerEntry(f.s(), customer(200), 100);
        CustomerLedgerDialog d(e, false);
        d.actions()->confirmButton()->click();
        // Nothing runs the event loop between the click and this check, so busy must be set before
        // the click returns. If it were set later, a quick second tap could slip through.
        QVERIFY(e->busy());
        QVERIFY(!d.actions()->confirmButton()->isEnabled());
        QVERIFY(!d.actions()->cancelButton()->isEnabled());
        QVERIFY(!QCoro::waitFor(e->book()));  // ignored while busy
        QSignalSpy done(&d, &CustomerLedgerDialog::done);
        QVERIFY(ui::waitUntil([&] { return done.count() == 1; }, 4000));
        QCOMPARE(f.server.count("POST", "/api/res/customer-transaction"), 1);
        QCOMPARE(f.s().shopData.customers()[0]["ledger_balance"], Json(300));
    }

    // A dropped reply: the operator taps again and the same entry goes with the same client id;
    // a changed entry is a new one.
    void droppedReplyRetriesWithTheSameId()
    {
        OrderFixture f;
        // Atomic so that the count holds even when the handler is called on another thread than
        // the test's.
        std::atomic<int> calls{0};
        // The first two replies are lost (the client may re-send a request on its own once).
        f.server.on("POST", "/api/res/customer-transaction", [&](const ScriptedServer::Request&) {
            ScriptedServer::Reply r{200, R"({"status":true,"ledger_balance":300})"};
            // The count goes up first and is then compared, so calls 1 and 2 are dropped and call
            // 3 is answered.
            r.drop = ++calls <= 2;
            return r;
        });
        f.make();
        f.s().shopData.setCustomersForTest(Json::array({customer(200)}));
        CustomerLedgerEntry e(f.s(), customer(200), 100);
        QSignalSpy messages(&f.s(), &ResPosScreenState::message);
        int taps = 0;
        bool booked = false;
        // The number of taps depends on whether the client re-sends by itself. If it does so on
        // the first tap, that tap uses up calls 1 and 2 and the second gets call 3. If it does
        // not, each tap is one call and the third succeeds. The limit of 3 covers both and keeps
        // the loop from running on when no booking succeeds.
        while (!booked && taps < 3) {
            booked = QCoro::waitFor(e.book());
            ++taps;
            if (!booked) {
                QVERIFY(messagesOf(messages).last().contains(QStringLiteral("not confirmed")));
                QCOMPARE(e.amountText, QStringLiteral("100"));  // kept as typed
                QVERIFY(!e.busy());
            }
        }
        QVERIFY(booked);
        QVERIFY(taps >= 2);
        std::vector<ScriptedServer::Request> reqs;
        for (const auto& r : f.server.requests())
            if (r.path == "/api/res/customer-transaction")
                reqs.push_back(r);
        // Whether a tap or a re-send caused them, there must be the two lost requests and the
        // answered one. They share one offline_id, which marks them as the same entry.
        QCOMPARE(reqs.size(), size_t(3));
        for (const auto& r : reqs)
            QCOMPARE(bodyOf(r)["offline_id"], bodyOf(reqs[0])["offline_id"]);

        // A separate entry for the same customer needs an id of its own; with a shared one, a real
        // second charge would look like a repeat of the first.
        CustomerLedgerEntry other(f.s(), customer(300), 0);
        other.setAmountText(QStringLiteral("5"));
        QVERIFY(QCoro::waitFor(other.book()));
        QVERIFY(bodyOf(f.server.last("POST", "/api/res/customer-transaction"))["offline_id"] !=
                bodyOf(reqs[0])["offline_id"]);
    }

    // The answer is lost (time-out, a gateway's page, an unreadable 200): the entry may be booked.
    // The cashier is told so, the balance the server holds is read again, and Retry in the same
    // dialog goes with the same client id.
    void lostAnswerIsNotConfirmed_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("time-out") << "hold";
        QTest::newRow("502 page") << "502";
        QTest::newRow("200 that cannot be read") << "garbled";
    }
    void lostAnswerIsNotConfirmed()
    {
        QFETCH(QString, fault);
        OrderFixture f;
        RequestFrame::setTimeoutScaleForTest(0.05);  // 8 s -> 400 ms
        // The scale is a static setting, so a guard restores it: a failing QVERIFY returns from
        // the slot early and would otherwise leave later tests with the shortened time-outs.
        const auto restore = qScopeGuard([] { RequestFrame::setTimeoutScaleForTest(1.0); });
        // Starts out as the garbled case, a 200 whose JSON breaks off in the middle. The other two
        // rows change or replace it.
        ScriptedServer::Reply lost{200, R"({"status":tr)"};
        if (fault == QLatin1String("hold"))
            lost.never = true;
        else if (fault == QLatin1String("502"))
            lost = ScriptedServer::Reply{502, "<html><body>Bad gateway</body></html>", "text/html"};
        f.server.on("POST", "/api/res/customer-transaction", lost);
        f.make();
        // The server booked it: its list now says 300.
        f.server.on(
            "GET", "/api/res/pos-data",
            ScriptedServer::Reply{200, OrderFixture::posData(Json{{"customers", Json::array({customer(300)})}})});
        f.s().shopData.setCustomersForTest(Json::array({customer(200)}));
        auto* e = new CustomerLedgerEntry(f.s(), customer(200), 100);
        CustomerLedgerDialog d(e, false);
        QSignalSpy messages(&f.s(), &ResPosScreenState::message);
        QSignalSpy done(&d, &CustomerLedgerDialog::done);

        // book() returns false as it does for a refusal. The difference lies in the message, which
        // has to warn against entering the amount again.
        QVERIFY(!QCoro::waitFor(e->book()));
        QVERIFY2(messagesOf(messages).join('\n').contains(
                     QStringLiteral("not confirmed — check the account before entering it again")),
                 qPrintable(messagesOf(messages).join('\n')));
        // The balance is read again by a request of its own, which may still be running when
        // book() returns, hence the wait. 300 is the old 200 plus the charge of 100, so the
        // cashier can see that the entry went through.
        QVERIFY(ui::waitUntil([&] { return e->openingBalance() == 300; }));
        QCOMPARE(f.s().shopData.customers()[0]["ledger_balance"], Json(300.0));
        QVERIFY2(d.checkLabel()->isVisibleTo(&d) && d.checkLabel()->text().contains(QStringLiteral("owes ₹300")),
                 qPrintable(d.checkLabel()->text()));
        QCOMPARE(d.openingLabel()->text(), QStringLiteral("Currently owes ₹300"));
        // The dialog stays open with its button enabled, because a retry has to come from this
        // same entry to carry its id.
        QCOMPARE(done.count(), 0);
        QVERIFY(d.actions()->confirmButton()->isEnabled());

        // Retry in the same dialog: the same client id.
        f.server.on("POST", "/api/res/customer-transaction",
                    ScriptedServer::Reply{200, R"({"status":true,"ledger_balance":300})"});
        QVERIFY(QCoro::waitFor(e->book()));
        std::vector<Json> posts;
        for (const auto& r : f.server.requests())
            if (r.path == "/api/res/customer-transaction")
                posts.push_back(bodyOf(r));
        // The lost attempt may have been re-sent by the client on its own, so the exact number is
        // left open and only the shared id is checked.
        QVERIFY(posts.size() >= 2);
        for (const Json& p : posts)
            QCOMPARE(p["offline_id"], posts.front()["offline_id"]);
    }

    // An entry a stopped till left on its way is sent again with its own id
    // at the next upload, and the cashier is told what became of it; one that
    // still does not reach the server stays unconfirmed and says nothing.
    void unconfirmedEntryIsSentAgainWithItsId_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("told");
        QTest::addColumn<bool>("staysUnconfirmed");
        QTest::newRow("booked") << 200 << "The account credit of ₹634 for customer 12, left unconfirmed, reached the "
                                          "server: it is booked once."
                                << false;
        // The 422 and 503 rows get the same body from the server, so the status alone decides. A
        // 422 is a final answer that is passed on to the cashier, while a 503 leaves the entry
        // waiting for the next pass.
        QTest::newRow("refused") << 422
                                 << "The account credit of ₹634 for customer 12, left unconfirmed, was refused: "
                                    "Account closed"
                                 << false;
        QTest::newRow("server still down") << 503 << "" << true;
    }
    void unconfirmedEntryIsSentAgainWithItsId()
    {
        QFETCH(int, status);
        QFETCH(QString, told);
        QFETCH(bool, staysUnconfirmed);
        OrderFixture f;
        f.server.on("POST", "/api/res/customer-transaction",
                    ScriptedServer::Reply{status, status == 200 ? R"({"status":true,"ledger_balance":0})"
                                                                : R"({"status":false,"message":"Account closed"})"});
        f.make();
        // As a till stopped while the entry was on its way leaves it.
        const Json left{{"customer_id", 12},  {"type", "credit"},          {"amount", 634.0}, {"description", nullptr},
                        {"method", "cash"},   {"offline_id", "LEDGER-7"}, {"at", Clock::nowMs()}};
        // Writes the entry straight into the store under the in-flight key, where the resend looks
        // for it. No entry object or dialog takes part, just as after a restart.
        PrefsStore::instance().setValue(QString::fromLatin1(Outbox::kAccountEntriesInFlightKey),
                                        Json::array({left}));
        const QList<OutboxResult> results = QCoro::waitFor(Outbox::resendUnconfirmedAccountEntries());
        QCOMPARE(f.server.count("POST", "/api/res/customer-transaction"), 1);
        const Json sent = bodyOf(f.server.last("POST", "/api/res/customer-transaction"));
        QCOMPARE(sent["offline_id"], Json("LEDGER-7"));
        QCOMPARE(sent["amount"], Json(634.0));
        // The time is the till's own note and is removed before sending, while the id and the
        // amount go out unchanged.
        QVERIFY(!sent.contains("at"));
        if (told.isEmpty()) {
            QVERIFY(results.isEmpty());
        } else {
            QCOMPARE(results.size(), 1);
            QCOMPARE(results[0].clientId, QStringLiteral("LEDGER-7"));
            QCOMPARE(results[0].message, told);
        }
        QCOMPARE(Outbox::unconfirmedAccountEntries(12).size(), staysUnconfirmed ? 1 : 0);
        // Booked or refused, it is never sent again.
        QVERIFY(QCoro::waitFor(Outbox::resendUnconfirmedAccountEntries()).isEmpty());
        // An entry with a final answer has left the store, so the second pass finds nothing and
        // the count stays at 1. After a 503 the second pass tries again, which makes 2.
        QCOMPARE(f.server.count("POST", "/api/res/customer-transaction"), staysUnconfirmed ? 2 : 1);
    }

    // The screen goes away while the entry is on its way: nothing here is touched afterwards.
    void tearDownDuringTheRequest()
    {
        OrderFixture f;
        f.server.on("POST", "/api/res/customer-transaction",
                    ScriptedServer::Reply{200, R"({"status":true,"ledger_balance":300})", "application/json", 600});
        f.make();
        f.s().shopData.setCustomersForTest(Json::array({customer(200)}));
        auto* e = new CustomerLedgerEntry(f.s(), customer(200), 100, &f.s());
        auto task = e->book();
        // Waits until the request has reached the server, so that the screen is torn down in the
        // middle of the exchange and not before it.
        QVERIFY(f.server.waitForRequests(1));
        f.model.reset();
        // The reply is due after 600 ms, so a wait of 900 ms lets it arrive with the screen state
        // already gone. Code that still used the entry or the state at that point would be working
        // on destroyed objects.
        QTest::qWait(900);
        QCOMPARE(f.server.count("POST", "/api/res/customer-transaction"), 1);
    }

    void refusedByTheServerStaysOpen()
    {
        OrderFixture f;
        // A 404 with a readable JSON body is a definite refusal, unlike a gateway's 502 page, so
        // the cashier is not told that the entry is unconfirmed.
        f.server.on("POST", "/api/res/customer-transaction",
                    ScriptedServer::Reply{404, R"({"status":false,"message":"Customer not found."})"});
        f.make();
        auto* e = new CustomerLedgerEntry(f.s(), customer(0), 50);
        CustomerLedgerDialog d(e, true);
        QSignalSpy done(&d, &CustomerLedgerDialog::done);
        QSignalSpy messages(&f.s(), &ResPosScreenState::message);
        d.actions()->confirmButton()->click();
        QVERIFY(ui::waitUntil([&] { return messages.count() == 1; }));
        // A refusal shows the server's own message.
        QCOMPARE(messagesOf(messages), QStringList{QStringLiteral("Customer not found.")});
        // A refusal does not finish the dialog: the button comes back so that the cashier can
        // change the entry and try again.
        QCOMPARE(done.count(), 0);
        QVERIFY(d.actions()->confirmButton()->isEnabled());
        // The dialog's credit tile shows the method choice and relabels the action.
        d.choice(QStringLiteral("CREDIT · paid"))->click();
        QCOMPARE(d.actions()->confirmButton()->text().trimmed(), QStringLiteral("ADD CREDIT"));
        QCOMPARE(e->type, QStringLiteral("credit"));
    }
};

POS_TEST_CLASS(CustomerLedgerTest)

#include "test_customer_ledger.moc"
