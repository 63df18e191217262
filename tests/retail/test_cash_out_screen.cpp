/*
 * Drives the cash-out screen as an operator would, by keys, clicks and drags, against a scripted
 * server and a real payment queue. Each test builds its own fixture, which scripts the day's
 * figures, shows the screen and waits for the first load. A test then scripts the answer to the
 * transfer, fills the fields and confirms. The outcome is read from four places: the floating
 * messages, the fields, the requests the server received and the rows in the queue. Since the
 * first load already counts as one request for the figures, a reload shows as a count of two.
 */
#include "look/async_guard.h"
#include "look/metrics.h"
#include "retail/cash_out/cash_out_screen.h"
#include "support/test_runner.h"
#include "test_direct_pay_fixture.h"

#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// The cash is sent as text and the card figure is unreadable, so they must show as ₹1,234.50 and
// ₹0.00. The second transfer has no remarks, an unreadable time and an amount sent as text: it is
// listed as "Cash Out" with "- ₹200.00" and no time.
const char* kStats = R"({"success":true,"stats":{"cash":"1234.5","upi":300,"card":"n/a"},"logs":[
    {"remarks":"Bank Deposit","created_at":"2025-03-07T14:05:00","amount":500},
    {"created_at":"soon","amount":"200"}]})";

// Opens the screen and holds it ready for input. The screen belongs to the navigator of the base
// fixture, so the pointer is only borrowed.
struct CashOut : MoneyScreenFixture {
    CashOutScreen* screen = nullptr;

    explicit CashOut(const char* stats = kStats)
    {
        // The reply has to be scripted before the screen is shown, because showing it is what
        // starts the load.
        reply("GET", "/pos/daily-stats", 200, stats);
        screen = show<CashOutScreen>();
        QVERIFY(ui::waitUntil([this] { return !screen->isLoading(); }));
    }
    // Keys are added to whatever the fields already hold; nothing is cleared first. Left out, the
    // remarks receive no keys.
    void fill(const QString& amount, const QString& remarks = QString())
    {
        QTest::keyClicks(screen->amountField(), amount);
        QTest::keyClicks(screen->remarksField(), remarks);
    }
    bool confirm() { return ui::click(screen, QStringLiteral("CONFIRM TRANSFER")); }
};

}  // namespace

class CashOutScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void drawerAndTransfers_data()
    {
        QTest::addColumn<QString>("stats");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("figures and transfers")
            << kStats << QStringList{"CASH IN DRAWER", "₹1,234.50", "UPI",       "₹300.00",  "CARD",     "₹0.00",
                                     "Bank Deposit",   "02:05 PM",  "- ₹500.00", "Cash Out", "- ₹200.00"};
        QTest::newRow("no stats, no logs")
            << R"({"success":true})" << QStringList{"₹0.00", "No transfers recorded today."};
        // A refused load looks the same as an empty day: the figures stay at zero, and no message
        // is raised.
        QTest::newRow("failed load keeps zeros")
            << R"({"success":false,"message":"nope"})" << QStringList{"₹0.00", "No transfers recorded today."};
    }
    void drawerAndTransfers()
    {
        QFETCH(QString, stats);
        QFETCH(QStringList, shown);
        // The fixture takes a plain character pointer, so the bytes need an owner that lives
        // through the constructor call.
        const QByteArray bytes = stats.toUtf8();
        CashOut f(bytes.constData());
        for (const QString& t : shown)
            QVERIFY2(ui::showsText(f.screen, t), qPrintable(t));
        // A transfer whose time cannot be read shows none.
        QVERIFY(!ui::showsTextContaining(f.screen, QStringLiteral("soon")));
        QVERIFY(f.messages().isEmpty());
    }

    void quickAmounts_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("amount");
        // ALL writes the drawer's cash with two decimals, 1234.5 as "1234.50", while the fixed
        // chips write whole rupees.
        QTest::newRow("ALL takes the drawer") << "ALL"
                                              << "1234.50";
        QTest::newRow("500 without decimals") << "₹500"
                                              << "500";
        QTest::newRow("5000") << "₹5000"
                              << "5000";
    }
    void quickAmounts()
    {
        QFETCH(QString, chip);
        QFETCH(QString, amount);
        CashOut f;
        // Something is typed first to show that a chip replaces the amount: the result must be
        // "500", not "12500".
        f.fill(QStringLiteral("12"));
        QVERIFY(ui::click(f.screen, chip));
        QCOMPARE(f.screen->amountField()->text(), amount);
    }

    // Every row must end in the same message. "inf" and "nan" are words that number parsers may
    // accept, 1e999 is too large for a double, and the last row is 0.01 above 1000000000000.
    void invalidAmount_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::newRow("empty") << "";
        QTest::newRow("blank") << "   ";
        QTest::newRow("zero") << "0";
        QTest::newRow("negative") << "-5";
        QTest::newRow("letters") << "abc";
        QTest::newRow("inf") << "inf";
        QTest::newRow("nan") << "nan";
        QTest::newRow("overflow") << "1e999";
        QTest::newRow("above the bill limit") << "1000000000000.01";
    }
    void invalidAmount()
    {
        QFETCH(QString, amount);
        CashOut f;
        f.fill(amount, QStringLiteral("bank"));
        QVERIFY(f.confirm());
        QVERIFY(ui::waitUntil([&] { return !f.messages().isEmpty(); }));
        QCOMPARE(f.messages(), QStringList{"Enter a valid amount!"});
        // A post sent by mistake would arrive a little later than the message, so the server is
        // given a moment before its requests are counted.
        QTest::qWait(20);
        QCOMPARE(f.server.count("POST", "/api/pos/transfer"), 0);
        QVERIFY(f.queuedPayments().isEmpty());
        // A refusal must leave the remarks alone, so that the operator only has to correct the
        // amount.
        QCOMPARE(f.screen->remarksField()->text(), QStringLiteral("bank"));
    }

    // Fast taps on CONFIRM TRANSFER: the first books; the rest of the burst
    // must not run on the emptied fields and show a failure after the success.
    void burstAfterBooking_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("message");
        QTest::newRow("booked") << true << "Cash Out Successful!";
        QTest::newRow("queued") << false << "No Internet! Cash out saved offline and will sync soon.";
    }
    // Each row ends the first tap differently, by a booking or by a row in the queue; in both
    // cases the fields are emptied while more taps are still coming.
    void burstAfterBooking()
    {
        QFETCH(bool, online);
        QFETCH(QString, message);
        CashOut f;
        if (online)
            f.reply("POST", "/pos/transfer", 200, R"({"success":true})");
        else
            f.offline();
        f.fill(QStringLiteral("100"), QStringLiteral("bank"));
        const QWidget* confirm = ui::findByText(f.screen, QStringLiteral("CONFIRM TRANSFER"));
        QVERIFY(confirm);
        // The gap of 1000 ms sets this tap apart from any earlier press, so it counts as a fresh
        // one.
        f.tapOn(confirm, 1000);
        QVERIFY(ui::waitUntil([&] { return f.messages().contains(message); }));
        for (int i = 0; i < 4; ++i)
            f.tapOn(confirm, 90);
        // Leaves time for a late message or a second post to turn up before both are counted.
        QTest::qWait(100);
        QCOMPARE(f.messages(), QStringList{message});
        // The sum covers both rows of the table: one post and no queue entry when online, no post
        // and one entry when offline.
        QCOMPARE(f.bodies("POST", "/pos/transfer").size() + f.queuedPayments().size(), 1);
        // A tap after a pause is a new one.
        f.tapOn(confirm, 400);
        // The message about the amount is proof that this tap got through: it ran on the fields
        // that the booking had emptied.
        QVERIFY(ui::waitUntil([&] { return f.messages().contains(QStringLiteral("Enter a valid amount!")); }));
    }

    // From the keyboard: Enter in the amount goes to the remarks, Enter there books it once.
    void enterMovesOnThenConfirms()
    {
        // With 5000 in the drawer, an amount of 100 raises no warning about the available cash.
        CashOut f(R"({"success":true,"stats":{"cash":5000,"upi":0,"card":0},"logs":[]})");
        f.reply("POST", "/pos/transfer", 200, R"({"success":true})");
        f.screen->amountField()->setFocus();
        // At a person's pace: a burst ended by Enter is a scan the amount refuses.
        QTest::keyClicks(f.screen->amountField(), QStringLiteral("100"), Qt::NoModifier, 120);
        QTest::keyClick(f.screen->amountField(), Qt::Key_Return, Qt::NoModifier, 120);
        // The first Enter may only move on; a post at this point would book a transfer without its
        // remarks.
        QVERIFY(f.server.count("POST", "/api/pos/transfer") == 0);
        QTest::keyClicks(f.screen->remarksField(), QStringLiteral("Bank"), Qt::NoModifier, 120);
        QTest::keyClick(f.screen->remarksField(), Qt::Key_Return, Qt::NoModifier, 120);
        QVERIFY(ui::waitUntil([&] { return f.messages().contains(QStringLiteral("Cash Out Successful!")); }));
        QCOMPARE(f.bodies("POST", "/pos/transfer").size(), 1);
    }

    // An amount above the drawer is allowed: 6000 against 5000 brings a warning, and the transfer
    // is still posted.
    void overDrawerWarnsAndPosts()
    {
        CashOut f(R"({"success":true,"stats":{"cash":5000,"upi":0,"card":0},"logs":[]})");
        f.reply("POST", "/pos/transfer", 200, R"({"success":true})");
        f.fill(QStringLiteral("6000"), QStringLiteral("  Bank Deposit "));
        QVERIFY(f.confirm());
        // The messages are shown one after another, and the helper also lists those still waiting,
        // so both can be compared at once and in order.
        QVERIFY(ui::waitUntil([&] { return f.messages().size() == 2; }));
        QCOMPARE(f.messages(), (QStringList{"Warning: Amount exceeds available cash!", "Cash Out Successful!"}));
        const auto bodies = f.bodies("POST", "/pos/transfer");
        QCOMPARE(bodies.size(), 1);
        const QString id = json::textOr(json::member(bodies.first(), "offline_id"));
        QCOMPARE(QUuid(id).version(), QUuid::Random);
        // The posted body has no is_cash_out key, unlike the payload kept in the queue. The amount
        // is a double and is therefore written as 6000.0.
        QCOMPARE(
            jsonText(bodies.first()),
            QStringLiteral(R"({"offline_id":"%1","amount":6000.0,"source":"cash","remarks":"Bank Deposit"})").arg(id));
        // Both fields are emptied and the figures are loaded again.
        QVERIFY(f.screen->amountField()->text().isEmpty());
        QVERIFY(f.screen->remarksField()->text().isEmpty());
        // Counting the second request is not enough, since its reply may still be on the way; the
        // screen must also have finished loading.
        QVERIFY(ui::waitUntil(
            [&] { return f.server.count("GET", "/api/pos/daily-stats") == 2 && !f.screen->isLoading(); }));
        QVERIFY(f.queuedPayments().isEmpty());
    }

    // The screen shows the outbox's answer (what each reply means is tested
    // on the outbox): a queued cash-out empties the fields, anything not
    // recorded leaves them filled and says so.
    void showsTheAnswer_data()
    {
        QTest::addColumn<QString>("server");  // "offline" or "<status>"
        QTest::addColumn<bool>("queueBroken");
        QTest::addColumn<QString>("message");  // the start of the message shown
        QTest::addColumn<bool>("queued");
        QTest::newRow("queued without network")
            << "offline" << false << "No Internet! Cash out saved offline and will sync soon." << true;
        QTest::newRow("queued after a server error")
            << "500" << false << "Network problem — cash out saved offline and will sync soon." << true;
        QTest::newRow("refused") << "422" << false << "Failed: Day is closed" << false;
        // Answered 503 while the queue cannot be written: recorded nowhere, and shown so.
        QTest::newRow("not recorded") << "503" << true << "NOT RECORDED — cash out neither sent nor saved." << false;
        QTest::newRow("not recorded offline") << "offline" << true << "NOT RECORDED" << false;
    }
    // A row combines the state of the server with the state of the queue. The single flag for
    // "queued" then decides what is expected of both fields and of the number of queue rows.
    void showsTheAnswer()
    {
        QFETCH(QString, server);
        QFETCH(bool, queueBroken);
        QFETCH(QString, message);
        QFETCH(bool, queued);
        CashOut f;
        // Only the 422 reply is JSON with a message to quote after "Failed:"; the other statuses
        // send a body that is not JSON.
        if (server == QLatin1String("offline"))
            f.offline();
        else
            f.reply("POST", "/pos/transfer", server.toInt(),
                    server == QLatin1String("422") ? R"({"success":false,"message":"Day is closed"})" : "oops");
        if (queueBroken)
            QVERIFY(f.refuseQueueWrites());
        f.fill(QStringLiteral("250"), QStringLiteral("Expenses"));
        QVERIFY(f.confirm());
        QVERIFY(ui::waitUntil([&] { return !f.messages().isEmpty(); }));
        QCOMPARE(f.messages().size(), 1);
        QVERIFY2(f.messages().first().startsWith(message), qPrintable(f.messages().first()));
        QCOMPARE(f.screen->amountField()->text(), queued ? QString() : QStringLiteral("250"));
        QCOMPARE(f.screen->remarksField()->text(), queued ? QString() : QStringLiteral("Expenses"));
        QCOMPARE(f.queuedPayments().size(), queued ? 1 : 0);
        // The drawer is not reloaded: it does not count a cash-out that is not booked.
        QCOMPARE(f.server.count("GET", "/api/pos/daily-stats"), 1);
    }

    // The screen is destroyed while its post is still unanswered. The failed transfer must reach
    // the queue all the same, so that work cannot depend on the screen being alive.
    void leavingMidPostStillQueues()
    {
        CashOut f;
        // The delay of 300 ms keeps the reply back long enough for the screen to be deleted first.
        f.reply("POST", "/pos/transfer", 502, "bad gateway", 300);
        f.fill(QStringLiteral("900"), QStringLiteral("bank"));
        QVERIFY(f.confirm());
        QVERIFY(f.server.waitForRequests(2));  // the figures and the post
        // From here on the fixture's screen pointer is dead and must not be used.
        delete f.screen;
        QVERIFY(ui::waitUntil([&] { return f.queuedPayments().size() == 1; }));
        // A second row, if one were written, would have time to appear before the rows are
        // counted.
        QTest::qWait(50);
        const auto rows = f.queuedPayments();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(
            rows.first().payload,
            QStringLiteral(R"({"offline_id":"%1","amount":900.0,"source":"cash","remarks":"bank","is_cash_out":true})")
                .arg(rows.first().offline_id));
        // The row was saved, but with the screen gone no message may pop up over whatever is shown
        // next.
        QVERIFY(f.messages().isEmpty());
    }

    void pullToRefresh()
    {
        CashOut f;
        QWidget* viewport = f.screen->scrollArea()->viewport();
        // The drag starts near the top and goes down from 10 to 140, that is 130 pixels, in two
        // moves so that the screen sees a movement and not a jump.
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(100, 10));
        QTest::mouseMove(viewport, QPoint(100, 60));
        QTest::mouseMove(viewport, QPoint(100, 140));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(100, 140));
        QVERIFY(ui::waitUntil(
            [&] { return f.server.count("GET", "/api/pos/daily-stats") == 2 && !f.screen->isLoading(); }));
    }

    void shortWindowScrollsWithTheSlimBar()
    {
        // The page's scroll bar is the retail screens' thin one, without arrow buttons.
        CashOut f;
        // The fixture opens the window 1200 high; at 400 the page no longer fits, and the scroll
        // bar has to appear.
        f.nav->resize(700, 400);
        QScrollBar* bar = f.screen->scrollArea()->verticalScrollBar();
        QVERIFY(ui::waitUntil([&] { return bar->isVisible(); }));
        QVERIFY2(bar->sizeHint().width() <= look::dpi(6), qPrintable(QString::number(bar->sizeHint().width())));
    }
};

POS_TEST_CLASS(CashOutScreenTest)
#include "test_cash_out_screen.moc"
