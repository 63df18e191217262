/*
 * Drives the Direct Pay form from choosing a customer to the booked, queued or refused entry, and
 * runs the cash-out form through the checks on scans and theme changes that both share. Each test
 * gets its own fixture with a scripted server, connectivity and queue. The usual path is to load
 * the customers, choose one through the picker, type, confirm, and then compare messages, form,
 * requests and queue rows. Choosing a customer has to come before confirming, since the form asks
 * for the customer before it looks at the amount.
 */
#include "look/async_guard.h"
#include "look/retail_customer_picker.h"
#include "look/scan_refusal.h"
#include "look/theme.h"
#include "platform/clock.h"
#include "retail/cash_out/cash_out_screen.h"
#include "retail/direct_pay/add_payment_screen.h"
#include "support/test_runner.h"
#include "test_direct_pay_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

namespace {

// The four customers cover a due, an advance, a zero balance and no balance at all. The tests rely
// on these names, ids and amounts, and the waits after loading expect exactly four entries.
const char* kCustomers = R"({"success":true,"products":[],"customers":[
    {"id":1,"name":"Asha Devi","mobile":"9876500001","ledger_balance":250},
    {"id":2,"name":"Bala","ledger_balance":-40},
    {"id":3,"name":"Chand","ledger_balance":0},
    {"id":4,"name":"Devi Lal"}]})";

// Opens the form with the four customers loaded. It adds the steps the tests share: choosing,
// typing, confirming and checking for an emptied form.
struct DirectPay : MoneyScreenFixture {
    AddPaymentScreen* screen = nullptr;

    DirectPay()
    {
        // Has to be scripted before the form is shown, because the form loads its customers as
        // soon as it appears.
        reply("GET", "/pos/data", 200, kCustomers);
        screen = show<AddPaymentScreen>();
        QVERIFY(ui::waitUntil([this] { return !screen->isLoading() && screen->customers().size() == 4; }));
    }
    // Chooses a customer through the picker's sheet.
    void choose(const QString& name)
    {
        QWidget* field = screen->customerField();
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        // The picker is a page of its own on the navigator, so a depth above 1 means that it is
        // open, and a return to 1 that it has closed.
        QVERIFY(ui::waitUntil([this] { return nav->depth() > 1; }));
        QVERIFY(ui::click(nav->top(), name));
        // The sheet's answer reaches the form on the next turn of the event loop.
        QVERIFY(ui::waitUntil([this] { return nav->depth() == 1 && screen->selectedId().has_value(); }));
    }
    // The amount is typed at a person's pace, because keys that come too fast there are taken for
    // a scan. The remarks are typed at full speed.
    void fill(const QString& amount, const QString& remarks = QString())
    {
        ui::typeAsAPerson(screen->amountField(), amount);
        QTest::keyClicks(screen->remarksField(), remarks);
    }
    // The label of the button follows the chosen type, so the type has to be set before this is
    // called.
    bool confirm()
    {
        return ui::click(screen,
                         screen->type() == QLatin1String("payment") ? QStringLiteral("CONFIRM PAYMENT")
                                                                    : QStringLiteral("CONFIRM CHARGE"));
    }
    // An emptied form is also back at its defaults, with no customer, the type "payment" and the
    // method "cash".
    bool formIsReset() const
    {
        return screen->amountField()->text().isEmpty() && screen->remarksField()->text().isEmpty() &&
            !screen->selectedId() && screen->type() == QLatin1String("payment") &&
            screen->paymentMethod() == QLatin1String("cash");
    }
};

}  // namespace

class DirectPayScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after every test and every table row, also a failed one, so that a clock set by hand
    // does not leak into the next.
    void cleanup() { Clock::reset(); }

    // A barcode scanned while the cashier is in the amount of Direct Pay or
    // Cash Out is no amount, however the scanner ends it: the field says why,
    // its Enter or Tab goes no further, and CONFIRM books what the cashier
    // typed. The cashier's own digits, fast or slow, are booked as typed.
    void amountsRefuseAScan_data()
    {
        QTest::addColumn<bool>("cashOut");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<QString>("ending");  // "enter", "tab" or "none"
        QTest::addColumn<int>("endGapMs");
        QTest::addColumn<double>("booked");
        QTest::addColumn<bool>("note");
        const QString code = QStringLiteral("96385074");
        // Each case is run on both screens, so the two amount fields are held to the same
        // behaviour.
        for (const bool cashOut : {false, true}) {
            const char* screen = cashOut ? "cash out" : "direct pay";
            // An Enter may trail the last digit by up to 600 ms and must still be treated as part
            // of the scan.
            for (const int enterMs : {0, 150, 300, 600})
                QTest::addRow("%s, scan, Enter %d ms later", screen, enterMs)
                    << cashOut << code << 5 << "enter" << enterMs << 25.0 << true;
            QTest::addRow("%s, scan ended by Tab", screen) << cashOut << code << 5 << "tab" << 5 << 25.0 << true;
            QTest::addRow("%s, scan with no ending", screen) << cashOut << code << 5 << "none" << 0 << 25.0 << true;
            // Four zeros at 70 ms are quick but still a person's. Added to the 25 typed before,
            // they make 250000, and no note is shown.
            QTest::addRow("%s, digits typed quickly", screen)
                << cashOut << "0000" << 70 << "none" << 0 << 250000.0 << false;
            // The cashier's own Tab comes after a calm 300 ms and must work as usual. The amount
            // is 25 followed by 50, so 2550.
            QTest::addRow("%s, digits typed slowly, Tab", screen)
                << cashOut << "50" << 300 << "tab" << 300 << 2550.0 << false;
        }
    }
    // Types 25 slowly, sends the row's keys and ending, and then confirms. A scan must leave the
    // 25 as it was and show the note, while typed digits are added to it.
    void amountsRefuseAScan()
    {
        QFETCH(bool, cashOut);
        QFETCH(QString, keys);
        QFETCH(int, gapMs);
        QFETCH(QString, ending);
        QFETCH(int, endGapMs);
        QFETCH(double, booked);
        QFETCH(bool, note);
        MoneyScreenFixture f;
        f.reply("GET", "/pos/data", 200, kCustomers);
        // The drawer holds 5000000, more than any amount booked here, so the cash-out screen has
        // no reason to warn.
        f.reply("GET", "/pos/daily-stats", 200, R"({"success":true,"stats":{"cash":5000000},"logs":[]})");
        f.reply("POST", "/pos/direct-payment", 200, R"({"success":true,"message":"ok"})");
        f.reply("POST", "/pos/transfer", 200, R"({"success":true})");
        QLineEdit* amount = nullptr;
        QWidget* screen = nullptr;
        if (cashOut) {
            auto* s = f.show<CashOutScreen>();
            QVERIFY(ui::waitUntil([&] { return !s->isLoading(); }));
            amount = s->amountField();
            screen = s;
        } else {
            auto* s = f.show<AddPaymentScreen>();
            QVERIFY(ui::waitUntil([&] { return !s->isLoading() && s->customers().size() == 4; }));
            // Without a customer, CONFIRM would stop at "Please select a customer!" and never
            // reach the amount.
            QTest::mouseClick(s->customerField(), Qt::LeftButton, {}, s->customerField()->rect().center());
            QVERIFY(ui::waitUntil([&] { return f.nav->depth() > 1; }));
            QVERIFY(ui::click(f.nav->top(), QStringLiteral("Asha Devi")));
            QVERIFY(ui::waitUntil([&] { return f.nav->depth() == 1 && s->selectedId().has_value(); }));
            amount = s->amountField();
            screen = s;
        }
        // A field can only take the focus in an active window, and the check on Tab below depends
        // on who has the focus.
        QApplication::setActiveWindow(f.nav.get());
        QVERIFY(QTest::qWaitForWindowActive(f.nav.get()));
        amount->setFocus();
        QVERIFY(ui::waitUntil([&] { return amount->hasFocus(); }));
        // From here the time is set by hand, so the gaps between keys are those of the table and
        // not those of the machine running the test. It is set only after the waits for loading.
        Clock::set(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        for (const char c : {'2', '5'}) {
            QTest::keyClick(amount, c);
            Clock::advance(400);  // a person's pace
        }
        for (const QChar c : keys) {
            QTest::keyClick(amount, c.toLatin1());
            Clock::advance(gapMs);
        }
        // The loop has already added one gap after the last key, so only the difference is
        // missing: with a gap of 5 and an ending after 150, it adds 145. For an Enter after 0 ms
        // the difference is -5, which takes the clock back to the moment of the last key.
        Clock::advance(endGapMs - gapMs);
        const QString path = cashOut ? QStringLiteral("/api/pos/transfer") : QStringLiteral("/api/pos/direct-payment");
        if (ending == QLatin1String("enter"))
            QTest::keyClick(amount, Qt::Key_Return);
        else if (ending == QLatin1String("tab"))
            QTest::keyClick(amount, Qt::Key_Tab);
        // The focus leaves the amount in one case only, a Tab that does not belong to a scan.
        QCOMPARE(amount->hasFocus(), ending != QLatin1String("tab") || note);  // a scan's Tab moves nothing
        QCOMPARE(ScanRefusal::shownNote(amount), note ? ScanRefusal::note(ScanRefusal::Kind::Amount) : QString());
        // Lets work that the ending may have queued run now, so that a post started by it can be
        // noticed before CONFIRM is clicked.
        QCoreApplication::processEvents();
        QCOMPARE(f.server.count("POST", path.toStdString()), 0);  // nothing booked by the scan's ending
        QVERIFY(ui::click(screen, cashOut ? QStringLiteral("CONFIRM TRANSFER") : QStringLiteral("CONFIRM PAYMENT")));
        QVERIFY(ui::waitUntil([&] { return f.server.count("POST", path.toStdString()) == 1; }));
        const auto bodies = f.bodies("POST", cashOut ? "/pos/transfer" : "/pos/direct-payment");
        // The booked number is what counts: after a scan it must be 25, with none of the scanned
        // digits in it.
        QCOMPARE(json::doubleOr(json::member(bodies.first(), "amount")), booked);
    }

    void validation_data()
    {
        // A null customer means that none is chosen. The amounts are typed as they stand, so even
        // "abc" reaches the field and is refused only on confirming.
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("message");
        // The customer is asked for before the amount is looked at.
        QTest::newRow("no customer, no amount") << QString() << ""
                                                << "Please select a customer!";
        QTest::newRow("no customer, good amount") << QString() << "100"
                                                  << "Please select a customer!";
        QTest::newRow("zero") << "Asha Devi"
                              << "0"
                              << "Enter a valid amount!";
        QTest::newRow("negative") << "Asha Devi"
                                  << "-5"
                                  << "Enter a valid amount!";
        QTest::newRow("letters") << "Asha Devi"
                                 << "abc"
                                 << "Enter a valid amount!";
        QTest::newRow("empty") << "Asha Devi"
                               << ""
                               << "Enter a valid amount!";
        QTest::newRow("inf") << "Asha Devi"
                             << "inf"
                             << "Enter a valid amount!";
        QTest::newRow("nan") << "Asha Devi"
                             << "nan"
                             << "Enter a valid amount!";
        // No counter takes more than a bill may be.
        QTest::newRow("above the bill limit") << "Asha Devi"
                                              << "1000000000000.01"
                                              << "Enter a valid amount!";
        // Typed slowly, these thirteen digits are not seen as a scan; they are refused because
        // 8901234500028 lies above the limit for a bill.
        QTest::newRow("a barcode's digits") << "Asha Devi"
                                            << "8901234500028"
                                            << "Enter a valid amount!";
    }
    void validation()
    {
        QFETCH(QString, customer);
        QFETCH(QString, amount);
        QFETCH(QString, message);
        DirectPay f;
        // The check is for null, not for empty: a default QString skips the picker.
        if (!customer.isNull())
            f.choose(customer);
        f.fill(amount, QStringLiteral("note"));
        QVERIFY(f.confirm());
        QVERIFY(ui::waitUntil([&] { return !f.messages().isEmpty(); }));
        QCOMPARE(f.messages(), QStringList{message});
        // Nothing sent or queued; the form stays as it was.
        QTest::qWait(20);
        // The short wait above gives a stray post time to arrive, so a count of zero means
        // something.
        QCOMPARE(f.server.count("POST", "/api/pos/direct-payment"), 0);
        QVERIFY(f.queuedPayments().isEmpty());
        // The refused text stays as typed, "abc" included, for the operator to correct.
        QCOMPARE(f.screen->amountField()->text(), amount);
        QCOMPARE(f.screen->remarksField()->text(), QStringLiteral("note"));
    }

    // The sign of the balance picks the wording: above zero the customer owes, below zero it is an
    // advance and is shown without the minus, so -40 reads ₹40.00. Zero and a missing balance both
    // read as settled.
    void balanceCard_data()
    {
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("settleChip");  // empty: no chip
        QTest::newRow("owes") << "Asha Devi" << QStringList{"Customer owes", "₹250.00"} << "Settle full due · ₹250.00";
        QTest::newRow("advance") << "Bala" << QStringList{"Advance with you", "₹40.00"} << "";
        QTest::newRow("settled") << "Chand" << QStringList{"Settled up", "₹0.00"} << "";
        QTest::newRow("no balance") << "Devi Lal" << QStringList{"Settled up", "₹0.00"} << "";
    }
    void balanceCard()
    {
        QFETCH(QString, customer);
        QFETCH(QStringList, shown);
        QFETCH(QString, settleChip);
        DirectPay f;
        // Checked before a customer is chosen, so that the card seen afterwards is known to come
        // from the choice.
        QVERIFY(!ui::showsText(f.screen, shown.first()));
        f.choose(customer);
        for (const QString& t : shown)
            QVERIFY2(ui::showsText(f.screen, t), qPrintable(t));
        // Only a customer who owes has something to settle. For the others the test ends here, as
        // the steps below need the chip.
        if (settleChip.isEmpty()) {
            QVERIFY(!ui::showsTextContaining(f.screen, QStringLiteral("Settle full due")));
            return;
        }
        QVERIFY(ui::click(f.screen, settleChip));
        // The chip writes a plain number with two decimals, without the rupee sign that its label
        // carries.
        QCOMPARE(f.screen->amountField()->text(), QStringLiteral("250.00"));
        // A charge keeps the customer and the amount but offers no settling and no method.
        QVERIFY(ui::click(f.screen, QStringLiteral("ADD DUE CHARGE")));
        QVERIFY(!ui::showsText(f.screen, settleChip));
        QVERIFY(!ui::showsText(f.screen, QStringLiteral("PAYMENT METHOD")));
        QVERIFY(ui::showsText(f.screen, QStringLiteral("Customer owes")));
        QCOMPARE(f.screen->amountField()->text(), QStringLiteral("250.00"));
    }

    // An empty method means that no chip is touched, so the last row also shows that "cash" is the
    // method sent by default.
    void posts_data()
    {
        QTest::addColumn<QString>("typeTile");
        QTest::addColumn<QString>("methodChip");
        QTest::addColumn<QString>("remarks");
        QTest::addColumn<QString>("expectedTail");
        QTest::newRow("payment by UPI")
            << "RECEIVE PAYMENT"
            << "UPI"
            << " part paid "
            << R"("customer_id":"1","type":"payment","amount":120.5,"remarks":"part paid","payment_method":"upi"})";
        QTest::newRow("charge has no method")
            << "ADD DUE CHARGE"
            << ""
            << ""
            << R"("customer_id":"1","type":"adjustment_charge","amount":120.5,"remarks":""})";
        QTest::newRow("blank remarks are sent empty")
            << "RECEIVE PAYMENT"
            << ""
            << "   "
            << R"("customer_id":"1","type":"payment","amount":120.5,"remarks":"","payment_method":"cash"})";
    }
    void posts()
    {
        QFETCH(QString, typeTile);
        QFETCH(QString, methodChip);
        QFETCH(QString, remarks);
        QFETCH(QString, expectedTail);
        DirectPay f;
        f.reply("POST", "/pos/direct-payment", 200, R"({"success":true,"message":"ok"})");
        f.choose(QStringLiteral("Asha Devi"));
        // The type is chosen first, because it decides whether there are method chips and which
        // label the confirm button has.
        QVERIFY(ui::click(f.screen, typeTile));
        if (!methodChip.isEmpty())
            QVERIFY(ui::click(f.screen, methodChip));
        f.fill(QStringLiteral("120.5"), remarks);
        QVERIFY(f.confirm());
        QVERIFY(
            ui::waitUntil([&] { return f.messages().contains(QStringLiteral("Transaction Recorded Successfully!")); }));
        const auto bodies = f.bodies("POST", "/pos/direct-payment");
        QCOMPARE(bodies.size(), 1);
        // The id differs on every run, so it is read from the body and checked to be a random
        // UUID, and then put into the expected text.
        const QString id = json::textOr(json::member(bodies.first(), "offline_id"));
        QCOMPARE(QUuid(id).version(), QUuid::Random);
        QCOMPARE(jsonText(bodies.first()), QStringLiteral(R"({"offline_id":"%1",)").arg(id) + expectedTail);
        // The form is emptied and the balances are loaded again; nothing is queued.
        QVERIFY(f.formIsReset());
        // The first load made one request, so a second one means that the balances were fetched
        // again after the booking.
        QVERIFY(ui::waitUntil([&] { return f.server.count("GET", "/api/pos/data") == 2; }));
        QVERIFY(f.queuedPayments().isEmpty());
    }

    // The screen shows the outbox's answer (what each reply means is tested
    // on the outbox): a queued entry empties the form, anything not recorded
    // leaves it filled and says so.
    void showsTheAnswer_data()
    {
        QTest::addColumn<QString>("server");  // "offline" or "<status>"
        QTest::addColumn<bool>("queueBroken");
        QTest::addColumn<QString>("message");  // the start of the message shown
        QTest::addColumn<bool>("formReset");
        QTest::newRow("queued without network")
            << "offline" << false << "No Internet! Transaction saved offline. It will sync automatically." << true;
        QTest::newRow("queued after a gateway error")
            << "503" << false << "Network problem — transaction saved offline. It will sync automatically." << true;
        QTest::newRow("refused") << "422" << false << "Failed: Customer is blocked" << false;
        QTest::newRow("not recorded") << "offline" << true << "NOT RECORDED — transaction neither sent nor saved."
                                      << false;
        QTest::newRow("not recorded after a gateway error") << "503" << true << "NOT RECORDED" << false;
    }
    // One flag states the whole expectation: a form that was reset goes with exactly one queue
    // row, and a form left filled goes with none.
    void showsTheAnswer()
    {
        QFETCH(QString, server);
        QFETCH(bool, queueBroken);
        QFETCH(QString, message);
        QFETCH(bool, formReset);
        DirectPay f;
        // The 503 reply is a web page and not JSON, as a gateway would send it. It must still lead
        // to the queue, while the JSON refusal with 422 must not.
        if (server == QLatin1String("offline"))
            f.offline();
        else
            f.reply("POST", "/pos/direct-payment", server.toInt(),
                    server == QLatin1String("422") ? R"({"success":false,"message":"Customer is blocked"})"
                                                   : "<html>busy</html>");
        if (queueBroken)
            QVERIFY(f.refuseQueueWrites());
        // This works offline as well, since the customers were loaded when the fixture was built,
        // before the network was taken away.
        f.choose(QStringLiteral("Asha Devi"));
        f.fill(QStringLiteral("75"), QStringLiteral("cash"));
        QVERIFY(f.confirm());
        QVERIFY(ui::waitUntil([&] { return !f.messages().isEmpty(); }));
        QCOMPARE(f.messages().size(), 1);
        QVERIFY2(f.messages().first().startsWith(message), qPrintable(f.messages().first()));
        QCOMPARE(f.formIsReset(), formReset);
        if (!formReset) {
            QCOMPARE(f.screen->amountField()->text(), QStringLiteral("75"));
            QCOMPARE(f.screen->remarksField()->text(), QStringLiteral("cash"));
            // The choice of customer has to survive too, or a second try could not be made by
            // simply confirming again.
            QCOMPARE(f.screen->selectedId(), std::optional<QString>(QStringLiteral("1")));
        }
        QCOMPARE(f.queuedPayments().size(), formReset ? 1 : 0);
    }

    // Fast taps on CONFIRM: the first books; the rest of the burst must not
    // run on the emptied form and show a failure after the success.
    void burstAfterBooking_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("message");
        QTest::newRow("booked") << true << "Transaction Recorded Successfully!";
        QTest::newRow("queued") << false << "No Internet! Transaction saved offline. It will sync automatically.";
    }
    // Sends one tap, then four more 90 ms apart, and expects one message and one entry. The pause
    // of 400 ms before the last tap makes it count again.
    void burstAfterBooking()
    {
        QFETCH(bool, online);
        QFETCH(QString, message);
        DirectPay f;
        if (online)
            f.reply("POST", "/pos/direct-payment", 200, R"({"success":true,"message":"ok"})");
        else
            f.offline();
        f.choose(QStringLiteral("Asha Devi"));
        f.fill(QStringLiteral("60"));
        const QWidget* confirm = ui::findByText(f.screen, QStringLiteral("CONFIRM PAYMENT"));
        QVERIFY(confirm);
        f.tapOn(confirm, 1000);
        QVERIFY(ui::waitUntil([&] { return f.messages().contains(message); }));
        for (int i = 0; i < 4; ++i)
            f.tapOn(confirm, 90);
        QTest::qWait(100);
        QCOMPARE(f.messages(), QStringList{message});
        // Posts and queue rows are added up so that the same check fits both rows of the table,
        // whichever way the entry went.
        QCOMPARE(f.bodies("POST", "/pos/direct-payment").size() + f.queuedPayments().size(), 1);
        // A tap after a pause is a new one.
        f.tapOn(confirm, 400);
        // The booking also cleared the customer, so a tap that gets through is now stopped at the
        // first check, the one for the customer.
        QVERIFY(ui::waitUntil([&] { return f.messages().contains(QStringLiteral("Please select a customer!")); }));
    }

    // Deletes the form while the server holds back its answer for 300 ms. The 503 then arrives
    // with no form left, and the entry must still be saved, once and without a message.
    void leavingMidPostStillQueues()
    {
        DirectPay f;
        f.reply("POST", "/pos/direct-payment", 503, "unavailable", 300);
        f.choose(QStringLiteral("Bala"));
        f.fill(QStringLiteral("40"), QStringLiteral("advance"));
        QVERIFY(f.confirm());
        QVERIFY(f.server.waitForRequests(2));  // the catalogue load and the post
        delete f.screen;                       // the operator switched tabs
        QVERIFY(ui::waitUntil([&] { return f.queuedPayments().size() == 1; }));
        // Waits a little longer so that a duplicate row would be seen by the count below.
        QTest::qWait(50);
        const auto rows = f.queuedPayments();
        QCOMPARE(rows.size(), 1);
        const Json payload = *json::parse(rows.first().payload);
        // Bala has the id 2, sent by the server as a number and kept in the payload as text.
        QCOMPARE(json::textOr(json::member(payload, "customer_id")), QStringLiteral("2"));
        QCOMPARE(json::member(payload, "amount").get<double>(), 40.0);
        QVERIFY(f.messages().isEmpty());
    }

    // A change of theme builds either money form again: what the operator
    // typed stays in the new fields, and Enter in the amount still goes on to
    // the remarks.
    void themeChangeKeepsTheTyping_data()
    {
        QTest::addColumn<bool>("cashOut");
        QTest::newRow("direct pay") << false;
        QTest::newRow("cash out") << true;
    }
    // Both screens are handled through their common base, so one body covers the two rows.
    void themeChangeKeepsTheTyping()
    {
        QFETCH(bool, cashOut);
        MoneyScreenFixture f;
        f.reply("GET", "/pos/data", 200, kCustomers);
        f.reply("GET", "/pos/daily-stats", 200, R"({"success":true,"stats":{"cash":500},"logs":[]})");
        retail_form::MoneyForm* form = nullptr;
        if (cashOut)
            form = f.show<CashOutScreen>();
        else
            form = f.show<AddPaymentScreen>();
        QVERIFY(ui::waitUntil([&] { return !form->isLoading(); }));
        const bool wasDark = theme::isDark();
        // Puts the theme back on every way out, including a failed check that returns early. It is
        // declared after the fixture and so runs before the fixture is torn down.
        const auto restore = qScopeGuard([wasDark] { theme::darkValue().set(wasDark); });
        // This pointer turns null when the field is destroyed, which is how the test learns that
        // the form has been built again.
        const QPointer<QLineEdit> before = form->amountField();
        ui::typeAsAPerson(form->amountField(), QStringLiteral("125.50"));
        QTest::keyClicks(form->remarksField(), QStringLiteral("Bank"));
        theme::darkValue().set(!wasDark);
        QVERIFY(ui::waitUntil([&] { return !before; }));  // the old form is gone
        // The field is asked for again here, because the one typed into no longer exists.
        QCOMPARE(form->amountField()->text(), QStringLiteral("125.50"));
        QCOMPARE(form->remarksField()->text(), QStringLiteral("Bank"));
        QApplication::setActiveWindow(f.nav.get());
        QVERIFY(QTest::qWaitForWindowActive(f.nav.get()));
        form->amountField()->setFocus();
        QVERIFY(ui::waitUntil([&] { return form->amountField()->hasFocus(); }));
        // The link from the amount to the remarks belongs to the fields and has to be made anew
        // for the new pair; Enter tests that it was.
        QTest::keyClick(form->amountField(), Qt::Key_Return);
        QVERIFY(ui::waitUntil([&] { return form->remarksField()->hasFocus(); }));
    }

    void cachedCustomersFirst()
    {
        // The cached catalogue shows at once; without a network the server is not asked.
        {
            // The inner block ends this fixture before the next one starts. Both set the same
            // global connectivity, database and server address, and the end of the first would
            // undo the setup of the second.
            MoneyScreenFixture f;
            // The cache has to be written in full before the form opens, so the test waits for the
            // write to finish.
            QCoro::waitFor(RetailCatalogCache().write(*json::parse(std::string_view(
                R"({"products":[],"customers":[{"id":9,"name":"Cached","ledger_balance":"12.5"}]})"))));
            f.offline();
            auto* screen = f.show<AddPaymentScreen>();
            QVERIFY(ui::waitUntil([&] { return !screen->isLoading(); }));
            QCOMPARE(screen->customers().size(), size_t(1));
            // Sets the id directly, without the picker. The cached id is the number 9 and the
            // balance the text "12.5", and both must still be matched and read.
            screen->setSelectedId(QStringLiteral("9"));
            QCOMPARE(screen->_selectedBalance(), std::optional<double>(12.5));
            QCOMPARE(f.server.count("GET", "/api/pos/data"), 0);
        }

        // Neither cache nor network: an empty picker, not a loader forever.
        MoneyScreenFixture g;
        // The new fixture starts with a fresh app folder, so nothing cached above is left, and the
        // form has to stop loading with no data at all.
        g.offline();
        auto* empty = g.show<AddPaymentScreen>();
        QVERIFY(ui::waitUntil([&] { return !empty->isLoading(); }));
        QVERIFY(empty->customers().empty());
    }
};

POS_TEST_CLASS(DirectPayScreenTest)
#include "test_direct_pay_screen.moc"
