/*
 * Exercises retail checkout at three depths: the payment rules as plain function calls, cart
 * editing on a sale screen's state, and complete sales run against a scripted server with a local
 * queue. Rule tests turn a row of input into a Choice and compare what each rule returns. Checkout
 * tests build a CheckoutFixture, fill the cart, set the method and received text, await _checkout,
 * then compare requests, queued rows, messages and receipts. The database, connectivity and API
 * address are shared by the whole process, so the fixture resets or replaces them around each
 * test. The last class covers the receipt's figures and its PDF text.
 */
#include "core/deployment.h"
#include "core/money.h"
#include "core/prefs_store.h"
#include "offline/database_helper.h"
#include "offline/offline_sync.h"
#include "offline/retail_cart_store.h"
#include "offline/retail_catalog_cache.h"
#include "platform/connectivity.h"
#include "printing/printer_paper.h"
#include "retail/sale/model/pos_screen_state.h"
#include "retail/sale/model/retail_cart_line.h"
#include "retail/sale/model/retail_checkout.h"
#include "retail/sale/model/retail_price_points.h"
#include "retail/sale/model/retail_sale_receipt.h"
#include "retail/sale/model/retail_sale_settings.h"
#include "server/request_frame.h"
#include "session/business_info.h"
#include "support/json_text.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/test_session.h"

#include <QCoro/QCoroTask>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

using retail_checkout::Choice;

// Makes the input of the payment rules from what a cashier would pick and type. The amount stays
// text until this point, so the rows below also cover how empty and malformed input is parsed.
Choice choice(const QString& method, bool walkIn, double total, const QString& received)
{
    Choice c;
    c.method = method;
    c.walkIn = walkIn;
    c.total = total;
    // The parser is told whether the sale is on credit, because an amount typed for a credit sale
    // is not money received: the credit row of settlement types 100 and expects 0 paid.
    c.received = retail_checkout::amountReceived(received, method == QLatin1String("credit"));
    return c;
}

// A line of `price` × `qty` for product `id`.
Json line(int id, double price, double qty, const char* mode = "unit", double weight = 1)
{
    // The line id joins product and quantity in hundredths, so 2.5 of product 7 becomes "L7-250".
    // Two lines with the same product and quantity would get the same id; give them different ids
    // or quantities when a test needs to tell them apart.
    return Json{{"line_id", "L" + std::to_string(id) + "-" + std::to_string(int(qty * 100))},
                {"id", id},
                {"name", "Item " + std::to_string(id)},
                {"price", price},
                {"quantity", qty},
                {"stock", 10.0},
                {"discount", 0.0},
                {"unit_mode", mode},
                {"unit_type", "kg"},
                {"unit_weight", weight},
                {"sku", ""}};
}

// A sale screen's state over a fresh app folder, a queue and a scripted back office.
struct CheckoutFixture {
    // Members are destroyed in reverse order of declaration, so the folder, declared first,
    // outlives the server, the session and the screen state that work over it. Keep it first.
    TempAppDir dir;
    ScriptedServer server;
    // Shared with Connectivity, so a test can still take the network away after the fixture is
    // built, by setting the kinds to "none".
    std::shared_ptr<ManualConnectivity> net = std::make_shared<ManualConnectivity>();
    TestSession session;
    // Held by pointer so that fresh() can create it after the session is ready and the destructor
    // can end it before the session does.
    std::unique_ptr<PosScreenState> s;
    QStringList messages;
    QList<RetailSaleReceipt> receipts;
    int limitDialogs = 0;

    // Sets up the process-wide parts first and the screen state last. The API address has to point
    // to the scripted server before a checkout sends anything.
    CheckoutFixture()
    {
        DatabaseHelper::resetForTest();
        Connectivity::install(net);
        Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
        // The reply carries no products and no customers, so a reload of the POS data has nothing
        // to put in place of the lists made in fresh().
        server.on("GET", "/api/pos/data", ScriptedServer::Reply{200, R"({"success":false})"});
        fresh();
    }
    // Takes things down from the top: first the screen state, which was built on the session's
    // cart store and catalogue cache, then the session, then the process-wide parts that the next
    // test sets up again.
    ~CheckoutFixture()
    {
        s.reset();
        session.end();
        Connectivity::resetForTest();
        DatabaseHelper::resetForTest();
        RequestFrame::dropConnections();
    }
    // Creates the screen state with a small known catalogue and two customers. The figures in the
    // tests below depend on these values, so changing a stock, balance or limit here changes the
    // results expected there.
    void fresh()
    {
        s = std::make_unique<PosScreenState>(session->cartStore(), session->catalogueCache());
        // No screen runs in these tests, so the flags are set by hand: mounted and not loading is
        // the state from which a checkout is started.
        s->mounted = true;
        s->loading = false;
        // Customer 601 has 1100 − 900 = 200 of credit left. Customer 602 has a limit flag written
        // as the text "true", which the credit limit rule reads as no limit, and a balance stored
        // as text.
        s->customers = J(
            R"([{"id":601,"name":"Sunil","mobile":"98220","ledger_balance":900,"has_credit_limit":1,"credit_limit":1100},
                              {"id":602,"name":"Rekha","ledger_balance":"100","has_credit_limit":"true","credit_limit":0}])");
        auto list = std::make_shared<RetailProductList>();
        list->push_back(
            J(R"({"id":7,"name":"Sugar","unit_type":"kg","unit_weight":5,"selling_price":250,"stock_quantity":10})"));
        // Stock is text here and a number for the other product, so code reading the catalogue
        // meets both forms.
        list->push_back(
            J(R"({"id":8,"name":"Soap","unit_type":"box","unit_weight":1,"selling_price":50,"stock_quantity":"4"})"));
        s->products = list;
        // The lambdas capture the fixture, not a copy of its lists. This holds because the
        // destructor destroys the sender before the fixture's members go.
        QObject::connect(s.get(), &PosScreenState::message, [this](const QString& t, int) { messages << t; });
        QObject::connect(s.get(), &PosScreenState::receiptWanted,
                         [this](const RetailSaleReceipt& r) { receipts << r; });
        // Takes the place of the dialog that reports a passed credit limit. It counts the call and
        // finishes without suspending, so a checkout awaiting it goes on with no user to close it.
        s->creditLimitDialog = [this](retail_checkout::LimitFigures) -> QCoro::Task<> {
            ++limitDialogs;
            co_return;
        };
    }
    // A walk-in cart of 432.50.
    void walkInCart()
    {
        // 100 × 4 plus 32.50 × 1 makes 432.50, the total the rule tests use as well, so 500
        // received gives 67.50 back. No customer is selected, which is what makes the sale a
        // walk-in.
        s->cart.push_back(line(7, 100, 4));
        s->cart.push_back(line(8, 32.5, 1));
    }
    // Waits for the query in a local event loop, so tests can read the queue as if it were a plain
    // call. Each call reads the table again.
    QList<OfflineQueueRow> queued() const { return QCoro::waitFor(DatabaseHelper::getPendingSales()); }
    // Returns only when the checkout coroutine has finished, including its network wait. Tests
    // that need to act while a sale is under way start the coroutine themselves instead.
    void checkout() { QCoro::waitFor(s->_checkout()); }
};

// Accepts a random UUID in lower case without braces: the third group starts with the version
// digit 4, the fourth with 8, 9, a or b.
const QRegularExpression
    kUuid4(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

}  // namespace

// The rules of a retail checkout: payment rules, the status line, the credit
// limit, the settlement.
class RetailCheckoutRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row is checked against a bill of 432.50. An empty blocker means the sale may go on, and
    // the tone is stored as an int so that the enum needs no registration as a test column type.
    void blockerAndStatus_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("walkIn");
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("tone");
        QTest::newRow("walk-in, nothing typed")
            << "cash" << true << ""
            << "ENTER AMOUNT RECEIVED"
            << "Enter how much the customer paid" << int(retail_checkout::StatusLine::Muted);
        // 432.50 − 400 leaves 32.50 short. A walk-in has no account to carry it, so the sale is
        // blocked, while the customer row below with the same 400 passes and books the 32.50 as
        // due.
        QTest::newRow("walk-in 400") << "cash" << true << "400"
                                     << "WALK-IN MUST PAY IN FULL"
                                     << "Walk-in must pay in full — ₹32.50 short"
                                     << int(retail_checkout::StatusLine::Red);
        QTest::newRow("walk-in 500") << "cash" << true << "500"
                                     << ""
                                     << "CHANGE to return  ₹67.50" << int(retail_checkout::StatusLine::Green);
        // Half a paisa below the bill counts as paid in full, so neither a blocker nor a due of
        // 0.00 appears.
        QTest::newRow("walk-in 432.495") << "cash" << true << "432.495"
                                         << ""
                                         << "Settled in full — nothing left on the account"
                                         << int(retail_checkout::StatusLine::Green);
        QTest::newRow("customer 400") << "upi" << false << "400"
                                      << ""
                                      << "DUE  ₹32.50  added to the account" << int(retail_checkout::StatusLine::Amber);
        // The same 500 that gives a walk-in 67.50 in change becomes an advance here, because the
        // sale has an account to credit.
        QTest::newRow("customer 500") << "card" << false << "500"
                                      << ""
                                      << "ADVANCE  ₹67.50  credited to the account"
                                      << int(retail_checkout::StatusLine::Blue);
        // The typed 500 has no effect on a credit sale: the whole bill becomes due.
        QTest::newRow("credit, customer")
            << "credit" << false << "500"
            << ""
            << "Whole ₹432.50 goes on the account as DUE" << int(retail_checkout::StatusLine::Amber);
        // Blocker and status line are worked out separately, so the status still describes the
        // credit sale although it cannot go through without a customer.
        QTest::newRow("credit, walk-in") << "credit" << true << ""
                                         << "PICK A CUSTOMER FOR CREDIT"
                                         << "Whole ₹432.50 goes on the account as DUE"
                                         << int(retail_checkout::StatusLine::Amber);
        // Text that does not parse is treated like an empty field, not as 0 or as the part that
        // can be read.
        QTest::newRow("unreadable amount")
            << "cash" << false << "1..2"
            << "ENTER AMOUNT RECEIVED"
            << "Enter how much the customer paid" << int(retail_checkout::StatusLine::Muted);
    }
    void blockerAndStatus()
    {
        QFETCH(QString, method);
        QFETCH(bool, walkIn);
        QFETCH(QString, received);
        QFETCH(QString, blocker);
        QFETCH(QString, status);
        QFETCH(int, tone);
        const Choice c = choice(method, walkIn, 432.5, received);
        QCOMPARE(retail_checkout::paymentBlocker(c).value_or(QString()), blocker);
        const auto line = retail_checkout::statusLine(c);
        QCOMPARE(line.text, status);
        QCOMPARE(int(line.tone), tone);
        // An empty cart comes before the other reasons: rows that expected a payment blocker, and
        // rows that expected none, must both now report the empty cart.
        Choice empty = c;
        empty.cartEmpty = true;
        QCOMPARE(retail_checkout::paymentBlocker(empty).value_or(QString()), QStringLiteral("CART IS EMPTY"));
    }

    // Nothing over the bill limit is sent or queued: a bill whose total or
    // amount received is over it is stopped with a message.
    void billLimit_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("walkIn");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("received");
        QTest::addColumn<bool>("stopped");
        // The walk-in pays exactly the total, so the full-payment rule has no objection and only
        // the bill limit can stop this row.
        QTest::newRow("scanned price: total over") << "cash" << true << 189012345000445.0 << "189012345000445" << true;
        QTest::newRow("received over, customer") << "upi" << false << 432.5 << "2000000000000" << true;
        // Nothing is typed for a credit sale, so this row shows that the total is tested by
        // itself.
        QTest::newRow("credit total over") << "credit" << false << 2e12 << "" << true;
        // The limit itself is allowed: 1,000,000,000,000 passes as both total and amount received,
        // and only more than that is stopped.
        QTest::newRow("at the limit") << "cash" << true << 1e12 << "1000000000000" << false;
        QTest::newRow("a large advance under it") << "cash" << false << 432.5 << "96385074" << false;
    }
    void billLimit()
    {
        QFETCH(QString, method);
        QFETCH(bool, walkIn);
        QFETCH(double, total);
        QFETCH(QString, received);
        QFETCH(bool, stopped);
        const auto blocker = retail_checkout::paymentBlocker(choice(method, walkIn, total, received));
        // A row that is not stopped must have no blocker at all, so a different message fails the
        // test too.
        QCOMPARE(blocker.value_or(QString()), stopped ? money::overBillLimitText() : QString());
    }

    // Change is what goes back over the counter, paid is what gets booked, and limitTest is the
    // part of the bill that is tested against the customer's credit limit. For the part payment
    // that is 400 − 100 = 300.
    void settlement_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("walkIn");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("received");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("change");
        QTest::addColumn<double>("limitTest");
        QTest::newRow("walk-in cash 500") << "cash" << true << 432.5 << "500" << 432.5 << 67.5 << 0.0;
        // Paid is raised from the typed 432.495 to the bill's 432.50, so no fraction of a paisa is
        // booked as paid or left open.
        QTest::newRow("walk-in within a paisa pays whole paise")
            << "cash" << true << 432.5 << "432.495" << 432.5 << 0.0 << 0.0;
        // The customer's whole 500 is booked as paid and change stays 0; the 67.50 above the bill
        // is an advance, not cash to return.
        QTest::newRow("customer advance") << "upi" << false << 432.5 << "500" << 500.0 << 0.0 << 0.0;
        QTest::newRow("customer part payment") << "cash" << false << 400.0 << "100" << 100.0 << 0.0 << 300.0;
        // The typed 100 is dropped: nothing is paid, and the full 400 counts towards the limit.
        QTest::newRow("credit") << "credit" << false << 400.0 << "100" << 0.0 << 0.0 << 400.0;
    }
    void settlement()
    {
        QFETCH(QString, method);
        QFETCH(bool, walkIn);
        QFETCH(double, total);
        QFETCH(QString, received);
        QFETCH(double, paid);
        QFETCH(double, change);
        QFETCH(double, limitTest);
        const auto st = retail_checkout::settle(choice(method, walkIn, total, received));
        QCOMPARE(st.paid, paid);
        QCOMPARE(st.change, change);
        QCOMPARE(st.limitTest, limitTest);
        QCOMPARE(st.method, method);
    }

    // The rule returns figures when the limit is passed and nothing otherwise. The rows vary how
    // the flag, limit and balance are written, since these fields may come as numbers, booleans or
    // text.
    void creditLimit_data()
    {
        QTest::addColumn<QString>("customer");
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<QString>("figures");  // limit, balance, amount, new total, exceeded by
        // 900 + 150 = 1050, which is 50 above 1000.
        QTest::newRow("over the limit") << R"({"has_credit_limit":1,"credit_limit":1000,"ledger_balance":900})" << 150.0
                                        << true << "1000.00 900.00 150.00 1050.00 50.00";
        // 850 + 150 = 1000 meets the limit without passing it. The flag and the limit are text
        // here and still count.
        QTest::newRow("equal to the limit passes")
            << R"({"has_credit_limit":"1","credit_limit":"1000","ledger_balance":850})" << 150.0 << false << "";
        // A flag of 1, "1" or true switches the limit on, but the text "true" does not. If it did,
        // the limit of 0 would block this amount.
        QTest::newRow("text true is no limit")
            << R"({"has_credit_limit":"true","credit_limit":0,"ledger_balance":900})" << 150.0 << false << "";
        // 0.01 is above the limit of 0, yet a single paisa is tolerated, so a rounding difference
        // does not stop a sale.
        QTest::newRow("a paisa is nothing")
            << R"({"has_credit_limit":true,"credit_limit":0,"ledger_balance":0})" << 0.01 << false << "";
        // A balance that cannot be read becomes 0, leaving 0 + 150 against 100, which is 50 over.
        QTest::newRow("unreadable balance counts 0")
            << R"({"has_credit_limit":true,"credit_limit":100,"ledger_balance":"x"})" << 150.0 << true
            << "100.00 0.00 150.00 150.00 50.00";
    }
    void creditLimit()
    {
        QFETCH(QString, customer);
        QFETCH(double, amount);
        QFETCH(bool, blocked);
        QFETCH(QString, figures);
        const auto f = retail_checkout::creditLimitExceeded(J(customer.toUtf8().constData()), amount);
        QCOMPARE(f.has_value(), blocked);
        // Rows that pass have no figures to compare. For the others the five amounts are joined as
        // text with two decimals, so one comparison covers them and float noise does not matter.
        if (f) {
            const QString text = QStringList{QString::number(f->limit, 'f', 2), QString::number(f->balance, 'f', 2),
                                             QString::number(f->amount, 'f', 2), QString::number(f->newTotal(), 'f', 2),
                                             QString::number(f->exceededBy(), 'f', 2)}
                                     .join(u' ');
            QCOMPARE(text, figures);
        }
    }

    // The line is worth 100 × 2.5 = 250, so 250 is the largest discount the field takes and 250.01
    // is refused. An empty field is accepted as no discount.
    void lineDiscountField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("zero") << "0" << true;
        QTest::newRow("the whole line") << "250" << true;
        QTest::newRow("more than the line") << "250.01" << false;
        QTest::newRow("negative") << "-1" << false;
        QTest::newRow("not a number") << "1.2.3" << false;
    }
    void lineDiscountField()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(retail_checkout::lineDiscountAccepts(line(7, 100, 2.5), text), accepted);
    }

    // The balance in the reply wins when it can be read, as a number or as text. Otherwise the due
    // is worked out from the sale's own figures: 100 + 500 − 0 = 600. The two results differ on
    // purpose, so each row shows which way was taken.
    void totalDue_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<double>("due");
        QTest::newRow("new_balance") << R"({"success":true,"new_balance":620.5})" << 620.5;
        QTest::newRow("new_balance as text") << R"({"success":true,"new_balance":"620.50"})" << 620.5;
        QTest::newRow("missing: worked out") << R"({"success":true})" << 600.0;
        QTest::newRow("unreadable: worked out") << R"({"success":true,"new_balance":"n/a"})" << 600.0;
    }
    void totalDue()
    {
        QFETCH(QString, reply);
        QFETCH(double, due);
        QCOMPARE(retail_checkout::totalDueAfter(J(reply.toUtf8().constData()), 100, 500, 0), due);
    }
};

// Line editing, price points and held carts on the sale screen's state.
class RetailCartPanelModelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:

    // Follows a price from the line to the recent amounts, to the price remembered per product, to
    // the stored record and back into another screen state. The temporary folder keeps the stored
    // preferences of other tests out.
    void quickAmountMemory()
    {
        TempAppDir dir;
        PosScreenState s;
        s.mounted = true;
        s.cart.push_back(line(7, 120, 1));
        // Seven prices go into a list that keeps six, newest first, so 101 drops out.
        for (double a : {101.0, 102.0, 103.0, 104.0, 105.0, 106.0, 107.0})
            s._applyLinePrice(0, a);
        QCOMPARE(s.recentAmounts, (QList<double>{107, 106, 105, 104, 103, 102}));
        s._applyLinePrice(0, 104);  // again: to the front, no duplicate
        QCOMPARE(s.recentAmounts, (QList<double>{104, 107, 106, 105, 103, 102}));
        QCOMPARE(s.rememberedPrices.value(QStringLiteral("7")), 104.0);
        // Nothing asks for a save here: applying a price is enough to have the record written.
        const auto stored = PrefsStore::instance().getString(QString::fromLatin1(RetailSaleSettings::kQuickAmountMemory));
        QVERIFY(stored);
        // Compared as text, so key order and the written form of numbers (104.0, not 104) are part
        // of the stored format.
        QCOMPARE(*stored,
                 QStringLiteral(
                     R"({"recent":[104.0,107.0,106.0,105.0,103.0,102.0],"by_product":{"7":104.0},"last_sold":{}})"));

        // Read back by a new screen; a damaged record is ignored whole.
        PosScreenState again;
        again.mounted = true;
        QCoro::waitFor(again._loadAmountMemory());
        QCOMPARE(again.recentAmounts, s.recentAmounts);
        // One entry that is not a number spoils the record: even the readable 1 before it is not
        // taken over.
        PrefsStore::instance().setString(QString::fromLatin1(RetailSaleSettings::kQuickAmountMemory),
                                         QStringLiteral(R"({"recent":[1,"x"],"by_product":{}})"));
        PosScreenState third;
        third.mounted = true;
        QCoro::waitFor(third._loadAmountMemory());
        QVERIFY(third.recentAmounts.isEmpty());

        // Price points: charm prices with the line's own, sorted, each once.
        s.cart[0]["price"] = 1234.5;
        const auto points = s._quickAmountsFor(s.cart[0]);
        QVERIFY(points.contains(1234.5));
        QVERIFY(std::is_sorted(points.begin(), points.end()));
        // 104 is both a recent amount and the remembered price of product 7, and must still appear
        // once.
        QCOMPARE(points.count(104.0), 1);
        QCOMPARE(points.at(retail_prices::anchorIndex(points, 1234.5)), 1234.5);
        QCOMPARE(points.at(retail_prices::anchorIndex(points, 124)), 107.0);  // halfway to 141? the nearest below
    }

    void priceEdits()
    {
        TempAppDir dir;
        PosScreenState s;
        s.mounted = true;
        s.cart.push_back(line(7, 30, 1));
        // 30 − 50 would be −20. A price does not go below 0, so the next step of +50 starts from 0
        // and gives 50, not 30.
        s._applyLinePrice(0, 30 - 50);  // "Price − ₹50" at 30
        QCOMPARE(s.cart[0]["price"].get<double>(), 0.0);
        QCOMPARE(s._priceCtrlFor(s.cart[0]), QStringLiteral("0"));
        s._applyLinePrice(0, 0 + 50);
        QCOMPARE(s.cart[0]["price"].get<double>(), 50.0);
        // Text that is no amount leaves the last price in place, as happens while a cashier is
        // still typing. The plain "0" after the loop is an amount and does set the price.
        for (const char* t : {"", ".", "1..2"}) {
            s._setLinePrice(0, QString::fromLatin1(t));
            QCOMPARE(s.cart[0]["price"].get<double>(), 50.0);
        }
        s._setLinePrice(0, QStringLiteral("0"));
        QCOMPARE(s.cart[0]["price"].get<double>(), 0.0);
        s._setLinePrice(0, QStringLiteral("120.5"));
        QCOMPARE(s._priceCtrlFor(s.cart[0]), QStringLiteral("120.5"));
        s._setLinePrice(5, QStringLiteral("1"));  // outside the cart: nothing
        // The text for editing drops decimals that are not needed, while the label on a button
        // keeps two.
        QCOMPARE(retail_prices::priceText(120), QStringLiteral("120"));
        QCOMPARE(retail_prices::priceText(99.99), QStringLiteral("99.99"));
        QCOMPARE(retail_prices::amountLabel(499.5), QStringLiteral("₹499.50"));
    }

    // A line's discount stays within 0 and price × quantity whichever control
    // changes the line: 2 × 165 less 330, then a rate of 1. One that no longer
    // fits is cut to the line's value, and the cashier is told.
    void discountFollowsTheLine_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<double>("cart");
        QTest::addColumn<double>("discount");
        QTest::addColumn<QString>("told");
        QTest::newRow("rate typed") << "rate" << 500.0 << 2.0 << "Discount on Item 8 cut to ₹2.00, the line's value.";
        QTest::newRow("price point") << "point" << 500.0 << 2.0 << "Discount on Item 8 cut to ₹2.00, the line's value.";
        QTest::newRow("price less 50") << "minus50" << 500.0 << 230.0
                                       << "Discount on Item 8 cut to ₹230.00, the line's value.";
        QTest::newRow("one pack less") << "stepDown" << 500.0 << 165.0
                                       << "Discount on Item 8 cut to ₹165.00, the line's value.";
        // Three packs are worth 495, which still covers the 330. The discount stays and the cart
        // grows to 500 + 165 = 665.
        QTest::newRow("one pack more: still fits") << "stepUp" << 500.0 + 3 * 165 - 330 << 330.0 << "";
    }
    void discountFollowsTheLine()
    {
        QFETCH(QString, control);
        QFETCH(double, cart);
        QFETCH(double, discount);
        QFETCH(QString, told);
        TempAppDir dir;
        PosScreenState s;
        QStringList messages;
        QObject::connect(&s, &PosScreenState::message, &s, [&](const QString& t, int) { messages << t; });
        s.mounted = true;
        s.cart.push_back(line(7, 500, 1));
        s.cart.push_back(line(8, 165, 2));
        // Equal to 165 × 2, the largest discount this line can carry, so any drop in rate or
        // quantity forces a cut.
        s.cart[1]["discount"] = 330.0;
        QCOMPARE(s.cartTotal(), 500.0);
        if (control == QLatin1String("rate"))
            s._setLinePrice(1, QStringLiteral("1"));
        else if (control == QLatin1String("point"))
            s._applyLinePrice(1, 1);
        else if (control == QLatin1String("minus50"))
            s._applyLinePrice(1, 165 - 50);
        else if (control == QLatin1String("stepDown"))
            s.stepDownLine(1);
        else
            s._stepUpLine(1);
        QCOMPARE(s.cart[1]["discount"].get<double>(), discount);
        QCOMPARE(s.cartTotal(), cart);
        // Comparing the whole list also shows that a cut is reported once, and that nothing is
        // said when the discount still fits.
        QCOMPARE(messages, told.isEmpty() ? QStringList() : QStringList{told});
    }

    // A discount typed in the checkout: above the line's value it is cut to
    // that value, and the cashier is told (3000 off a 2,250 line).
    void typedLineDiscount_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("discount");
        QTest::addColumn<bool>("told");
        QTest::newRow("within the line") << "300"
                                         << "300" << 300.0 << false;
        QTest::newRow("the whole line") << "2250"
                                        << "2250" << 2250.0 << false;
        QTest::newRow("more than the line") << "3000"
                                            << "2250" << 2250.0 << true;
        // There is no tolerance here: 0.01 above the line's value is already cut and reported.
        QTest::newRow("a paisa more") << "2250.01"
                                      << "2250" << 2250.0 << true;
        // An empty field removes the 50 set before, while the malformed text in the next row keeps
        // it. The starting discount of 50 is what makes these two cases differ.
        QTest::newRow("empty is none") << ""
                                       << "" << 0.0 << false;
        QTest::newRow("no amount keeps the last") << "1.2.3"
                                                  << "50" << 50.0 << false;
    }
    void typedLineDiscount()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(double, discount);
        QFETCH(bool, told);
        TempAppDir dir;
        PosScreenState s;
        QStringList messages;
        QObject::connect(&s, &PosScreenState::message, &s, [&](const QString& t, int) { messages << t; });
        s.cart.push_back(line(7, 2250, 1));
        s.cart[0]["discount"] = 50.0;
        // The call returns the text the field should show afterwards, which after a cut is the
        // reduced amount instead of what was typed.
        QCOMPARE(s.setLineDiscount(0, typed), shown);
        QCOMPARE(s.cart[0]["discount"].get<double>(), discount);
        QCOMPARE(messages,
                 told ? QStringList{QStringLiteral("Discount on Item 7 cut to ₹2250.00, the line's value.")}
                      : QStringList());
    }

    void headerAndSteps()
    {
        PosScreenState s;
        QCOMPARE(s.cartSummaryText(), QStringLiteral("Nothing added yet"));
        s.cart.push_back(line(7, 10, 1));
        QCOMPARE(s.cartSummaryText(), QStringLiteral("1 item · qty 1"));
        QCOMPARE(s.cartLinesText(), QStringLiteral("1 line"));
        s.cart.push_back(line(8, 10, 4));
        s.cart.push_back(line(9, 10, 2.25, "loose"));
        // Items are counted per line, quantities are summed across packs and loose weight: 1 + 4 +
        // 2.25 = 7.25.
        QCOMPARE(s.cartSummaryText(), QStringLiteral("3 items · qty 7.25"));
        s._stepUpLine(0);
        QCOMPARE(s.cart[0]["quantity"].get<double>(), 2.0);

        // Loose Kg steps down by 0.1, capped at what is left.
        s.cart.clear();
        s.cart.push_back(line(7, 10, 0.35, "loose"));
        s.cart.push_back(line(8, 10, 0.05, "loose"));
        s.cart.push_back(line(9, 10, 1));
        s.stepDownLine(0);
        // Compared as text with two decimals, because 0.35 − 0.1 need not be the same double as
        // 0.25.
        QCOMPARE(QString::number(s.cart[0]["quantity"].get<double>(), 'f', 2), QStringLiteral("0.25"));
        // Only 0.05 is left, less than a step of 0.1, so the step takes what is there and the line
        // goes. The pack line then moves up to index 1, which is why the next call uses the same
        // index.
        s.stepDownLine(1);
        QCOMPARE(s.cart.size(), size_t(2));  // 0.05 is gone
        s.stepDownLine(1);
        QCOMPARE(s.cart.size(), size_t(1));  // a pack line of 1 is gone
        // An unknown key removes nothing and returns false, so a caller can tell that the line was
        // already gone.
        QVERIFY(!s.removeLineByKey(QStringLiteral("nope")));
        QVERIFY(s.removeLineByKey(retail_cart::lineKey(s.cart[0])));
        QVERIFY(s.cart.empty());
    }

    // Holding a cart stores its lines, customer and discount and leaves the screen ready for a new
    // walk-in cash sale. The bills are 100 to 500, so a total tells which bill sits in which slot.
    void heldCarts()
    {
        PosScreenState s;
        QStringList messages;
        connect(&s, &PosScreenState::message, this, [&](const QString& t, int) { messages << t; });
        for (int i = 1; i <= 5; ++i) {
            s.cart.push_back(line(i, 100 * i, 1));
            s.selectedCustomerId = QStringLiteral("601");
            s.paymentMethod = QStringLiteral("upi");
            QVERIFY(s._holdCart());
            QVERIFY(s.cart.empty());
            // The customer and method must not stay behind, or the next bill would be booked to
            // the previous customer.
            QVERIFY(!s.selectedCustomerId);
            QCOMPARE(s.paymentMethod, QStringLiteral("cash"));
        }
        QCOMPARE(s.heldCarts.size(), size_t(5));
        QCOMPARE(s.heldCarts[0]["total"].get<double>(), 500.0);  // newest first
        s.cart.push_back(line(6, 600, 1));
        QVERIFY(!s._holdCart());  // the sixth is refused
        QCOMPARE(messages, QStringList{QStringLiteral("You can only hold up to 5 carts at a time.")});
        // A refused hold leaves the cart as it was, so the bill is not lost.
        QCOMPARE(s.cart.size(), size_t(1));

        // Restoring with a cart swaps the two in place.
        s.billDiscount = 20;
        // Newest first, the slots hold 500, 400, 300, 200 and 100, so index 2 is the bill of 300.
        // The cart on screen takes that slot with 600 − 20 = 580. As the count stays at 5, the
        // swap works even with all slots in use.
        s._restoreCart(2);  // the bill of 300
        QCOMPARE(s.heldCarts.size(), size_t(5));
        QCOMPARE(s.heldCarts[2]["total"].get<double>(), 580.0);
        QCOMPARE(s.heldCarts[2]["discount"].get<double>(), 20.0);
        QCOMPARE(s.cart.size(), size_t(1));
        QCOMPARE(s.cart[0]["id"].get<int>(), 3);
        QCOMPARE(s.selectedCustomerId.value_or(QString()), QStringLiteral("601"));
        // The discount of 20 left with the bill it belonged to; the restored bill had none.
        QCOMPARE(s.billDiscount, 0.0);
        // With an empty cart the tile goes.
        s.cart.clear();
        // There is nothing to put in the slot, so it is removed and the list shrinks from 5 to 4.
        // The cart now holds the bill of 500.
        s._restoreCart(0);
        QCOMPARE(s.heldCarts.size(), size_t(4));
        // A discount above the lines is held with a total of 0.
        s.billDiscount = 10000;
        QVERIFY(s._holdCart());
        // 500 − 10000 is not stored as a negative total.
        QCOMPARE(s.heldCarts[0]["total"].get<double>(), 0.0);
    }
};

// A checkout run against a scripted back office: the request, the roads of
// its reply, offline booking and what a booked sale resets.
class RetailCheckoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Checks one whole sale from cart to receipt. The keys and the written form of the numbers are
    // compared as well as the values, so a change to the request format shows up here.
    void walkInCashSaleBody()
    {
        CheckoutFixture f;
        f.server.on("POST", "/api/pos/sale", ScriptedServer::Reply{200, R"({"success":true,"invoice":"RTL-1"})"});
        f.walkInCart();
        f.s->paymentMethod = QStringLiteral("cash");
        f.s->receivedCtrl = QStringLiteral("500");
        QCOMPARE(f.s->finalTotal(), 432.5);
        f.checkout();
        QCOMPARE(f.server.count("POST", "/api/pos/sale"), 1);
        const std::string sent = f.server.last("POST", "/api/pos/sale").body;
        const auto body = json::parse(sent);
        QVERIFY(body);
        QStringList keys;
        for (auto it = body->begin(); it != body->end(); ++it)
            keys << json::toQ(it.key());
        // Both the set of keys and their order are compared.
        QCOMPARE(keys,
                 QStringList({"offline_id", "cart", "total_amount", "discount", "payment_type", "payment_method",
                              "paid_amount", "customer_id"}));
        QVERIFY(kUuid4.match(json::textOf((*body)["offline_id"])).hasMatch());
        // Searches the raw text, since parsing would hide a number written with float noise.
        QVERIFY2(sent.find("\"total_amount\":432.5") != std::string::npos, sent.c_str());
        QCOMPARE((*body)["payment_type"], Json("cash"));
        QCOMPARE((*body)["payment_method"], Json("cash"));
        // The bill is sent as paid, not the 500 handed over. The 67.50 of change appears on the
        // receipt only.
        QCOMPARE((*body)["paid_amount"], Json(432.5));
        // The key was found in the list above, so a walk-in is sent as an explicit null and not by
        // leaving the key out.
        QVERIFY((*body)["customer_id"].is_null());
        QCOMPARE(f.receipts.size(), 1);
        QCOMPARE(f.receipts[0].invoice, QStringLiteral("RTL-1"));
        QCOMPARE(f.receipts[0].change, 67.5);
        QCOMPARE(f.receipts[0].previousBalance, 0.0);
        QVERIFY(f.s->cart.empty());
        // The store has to be emptied along with the screen, or a screen opened later on the same
        // store would offer the sold cart again.
        QVERIFY(f.session->cartStore().cart().empty());
        QVERIFY(!f.s->loading);
    }

    // Two steps down from 0.35 kg at 32.00/Kg: the request, the queued row and
    // the receipt carry 0.15 and 4.80, never 0.14999999999999997 and 4.799999999999999.
    void figuresCarryNoFloatNoise_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("posted") << true;
        QTest::newRow("queued") << false;
    }
    void figuresCarryNoFloatNoise()
    {
        QFETCH(bool, online);
        CheckoutFixture f;
        if (online)
            f.server.on("POST", "/api/pos/sale", ScriptedServer::Reply{200, R"({"success":true,"invoice":"RTL-2"})"});
        else
            f.net->setKinds({QStringLiteral("none")});
        const Json tomatoes = J(
            R"({"id":9,"name":"Tomatoes","unit_type":"kg","unit_weight":1,"selling_price":32,"stock_quantity":35.5,"allow_loose_sale":1})");
        // The line is added through the screen's own method and stepped down twice, so the
        // quantity takes the same arithmetic as at the counter: 0.35 − 0.1 − 0.1 is not exactly
        // 0.15 in binary. 0.15 × 32 gives 4.80.
        f.s->_addToCart(tomatoes, QStringLiteral("loose"), 0.35);
        f.s->stepDownLine(0);
        f.s->stepDownLine(0);
        f.s->receivedCtrl = QStringLiteral("4.8");
        f.checkout();
        // The same checks run on the posted body or the queued payload. With an empty queue,
        // value(0) gives a default row, so the test fails on its text instead of reading past the
        // end.
        const std::string sent =
            online ? f.server.last("POST", "/api/pos/sale").body : f.queued().value(0).payload.toStdString();
        // The comma is part of the search: without it a longer number that starts with the same
        // digits would match.
        QVERIFY2(sent.find("\"quantity\":0.15,") != std::string::npos, sent.c_str());
        QVERIFY2(sent.find("\"total_amount\":4.8,") != std::string::npos, sent.c_str());
        QVERIFY2(sent.find("\"paid_amount\":4.8,") != std::string::npos, sent.c_str());
        QCOMPARE(f.receipts.size(), 1);
        QCOMPARE(f.receipts[0].total, 4.8);
        QCOMPARE(f.receipts[0].paid, 4.8);
        QCOMPARE(RetailSaleReceipt::lineTotal(f.receipts[0].lines[0]), 4.8);
    }

    void roads_data()
    {
        QTest::addColumn<QString>("server");  // "<status>:<json>", "offline", "drop", "slow"
        QTest::addColumn<int>("posts");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("cartKept");
        // A 503 is handled like a lost network, so the sale is queued and the cart emptied. The
        // 404 and 422 below are answers to this sale, so they are shown and the cart is kept for
        // the cashier.
        QTest::newRow("503 is queued") << R"(503:{"message":"down"})" << 1 << true
                                       << "Network problem — sale saved offline. It will sync automatically." << false;
        // The reply has no message of its own, so the status code is shown; the next row has one,
        // and it is used instead.
        QTest::newRow("404 is shown") << R"(404:{"success":false})" << 1 << false << "Error: Server error: 404" << true;
        QTest::newRow("refused with its message")
            << R"(422:{"success":false,"message":"Out of stock"})" << 1 << false << "Error: Out of stock" << true;
        QTest::newRow("no network: not tried")
            << "offline" << 0 << true << "No Internet! Sale saved offline. It will sync automatically." << false;
        QTest::newRow("dropped reply is queued")
            << "drop" << 1 << true << "Network problem — sale saved offline. It will sync automatically." << false;
    }
    // Runs the same walk-in cart down each road. A queued sale counts as booked: it gives a
    // receipt and empties the cart. A refused one does neither.
    void roads()
    {
        QFETCH(QString, server);
        QFETCH(int, posts);
        QFETCH(bool, queued);
        QFETCH(QString, message);
        QFETCH(bool, cartKept);
        CheckoutFixture f;
        ScriptedServer::Reply r;
        if (server == QLatin1String("offline")) {
            f.net->setKinds({QStringLiteral("none")});
        } else if (server == QLatin1String("drop")) {
            r.drop = true;
        } else {
            // Split at the first colon only, because the JSON after it has colons too.
            const int colon = server.indexOf(u':');
            r.status = server.left(colon).toInt();
            r.body = server.mid(colon + 1).toStdString();
        }
        // Registered for the offline row as well, so a count of 0 there means the post was not
        // tried, not that it had nowhere to go.
        f.server.on("POST", "/api/pos/sale", r);
        f.walkInCart();
        f.s->receivedCtrl = QStringLiteral("432.50");
        f.checkout();
        // A closed connection may be sent once more by Qt itself, with the same client id.
        const int sent = f.server.count("POST", "/api/pos/sale");
        QVERIFY2(server == QLatin1String("drop") ? sent >= 1 && sent <= 2 : sent == posts,
                 qPrintable(QString::number(sent)));
        const auto rows = f.queued();
        QCOMPARE(rows.size(), queued ? 1 : 0);
        QCOMPARE(f.messages, QStringList{message});
        QCOMPARE(!f.s->cart.empty(), cartKept);
        QCOMPARE(f.receipts.size(), queued ? 1 : 0);
        QVERIFY(!f.s->loading);
        if (queued) {
            QVERIFY(f.receipts[0].invoice.startsWith(QStringLiteral("OFFLINE-")));
            // The prefix "OFFLINE-" has 8 characters; what follows is the row's id, which ties the
            // printed receipt to the queued sale.
            QCOMPARE(f.receipts[0].invoice.mid(8), rows[0].offline_id);
            // With one id on both the failed post and the queued row, a sale that reached the
            // server before the reply was lost can be recognised when it is sent again.
            for (const auto& r : f.server.requests())  // the queued row carries the id that was posted
                if (r.path == "/api/pos/sale")
                    QCOMPARE(json::textOf((*json::parse(r.body))["offline_id"]), rows[0].offline_id);
        }
    }

    // A queue that cannot be written never says "saved offline".
    void queueWriteFailureKeepsTheCart()
    {
        CheckoutFixture f;
        f.net->setKinds({QStringLiteral("none")});
        QSqlQuery q(DatabaseHelper::database());
        // The trigger makes SQLite abort each insert into the queue table, so the write fails
        // while the database stays open and readable.
        QVERIFY(q.exec(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE INSERT ON sale_queue BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
        f.walkInCart();
        f.s->receivedCtrl = QStringLiteral("500");
        f.checkout();
        QCOMPARE(f.messages.size(), 1);
        QVERIFY(f.messages[0].startsWith(QStringLiteral("NOT RECORDED")));
        QVERIFY(!f.messages[0].contains(QStringLiteral("saved offline")));
        // With neither a request nor a row, the cart is the only record of the sale, so both lines
        // must stay.
        QCOMPARE(f.s->cart.size(), size_t(2));
        QVERIFY(f.receipts.isEmpty());
        QVERIFY(!f.s->loading);
    }

    // Offline: the stock is lowered in the cache file, and a credit sale's due
    // is added to the balance that the next offline sale is tested against.
    void offlineStockAndBalance()
    {
        CheckoutFixture f;
        f.net->setKinds({QStringLiteral("none")});
        // Loose weight is turned into packs before stock is lowered: 2.5 ÷ 5 = 0.5, taking the
        // stock from 10 to 9.5. The price is per kg, so the line costs 40 × 2.5 = 100.
        f.s->cart.push_back(line(7, 40, 2.5, "loose", 5));  // 2.5 kg of a 5 kg pack
        // A line without a catalogue entry has no stock to lower, but it is still sold and queued:
        // it adds 10 to the bill, and the queued cart below has two lines.
        f.s->cart.push_back(line(99, 10, 1));               // no longer in the catalogue
        f.s->selectedCustomerId = QStringLiteral("601");
        f.s->paymentMethod = QStringLiteral("credit");
        f.checkout();
        QCOMPARE(f.queued().size(), 1);
        QCOMPARE(f.receipts.size(), 1);
        // 900 + 110 = 1010, still within the limit of 1100, so the dialog is not needed for this
        // sale.
        QCOMPARE(f.receipts[0].totalDue, 900.0 + 110.0);
        QCOMPARE(json::doubleOr(f.s->products->at(0)["stock_quantity"]), 9.5);
        // Read back through the cache, as the list in memory alone would not show that the new
        // stock and balance were written.
        const auto file = QCoro::waitFor(f.session->catalogueCache().read());
        QVERIFY(file);
        const auto cached = json::parse(file->toStdString());
        QCOMPARE((*cached)["products"][0]["stock_quantity"], Json(9.5));
        QCOMPARE(json::doubleOr((*cached)["customers"][0]["ledger_balance"]), 1010.0);
        QCOMPARE((*json::parse(json::toStd(f.queued()[0].payload)))["cart"].size(), size_t(2));

        // The second credit sale: 1010 + 100 passes the limit of 1100 (900 + 100 would not).
        f.s->cart.push_back(line(8, 100, 1));
        f.s->selectedCustomerId = QStringLiteral("601");
        f.s->paymentMethod = QStringLiteral("credit");
        f.checkout();
        // The dialog ran once, and the queue still holds only the first sale. The cart is kept, so
        // the cashier can change the method or take a payment.
        QCOMPARE(f.limitDialogs, 1);
        QCOMPARE(f.queued().size(), 1);
        QCOMPARE(f.s->cart.size(), size_t(1));
    }

    // Offline with a long catalogue (deducted on a worker): the screen's list
    // shows the new stock and keeps its index, and the same cart confirmed
    // again meanwhile is neither queued nor booked a second time.
    void offlineLongCatalogueQueuedOnce()
    {
        CheckoutFixture f;
        f.net->setKinds({QStringLiteral("none")});
        auto list = std::make_shared<RetailProductList>();
        // The length is tied to the constant that decides when work moves to a worker, so the test
        // stays on that path if the constant changes. Ids start at 1000 to keep clear of product
        // 7.
        for (int i = 0; i < int(catalogue_decode::kIndexOnWorkerAbove) + 500; ++i)
            list->push_back({{"id", 1000 + i}, {"name", "Rice " + std::to_string(i)}, {"stock_quantity", 20}});
        list->push_back(
            J(R"({"id":7,"name":"Sugar","unit_type":"kg","unit_weight":5,"selling_price":250,"stock_quantity":10})"));
        f.s->products = list;
        f.s->searchIndex = std::make_shared<RetailSearchIndex>(f.s->products);
        f.s->cart.push_back(line(7, 100, 2));
        f.s->receivedCtrl = QStringLiteral("200");
        bool done = false;
        // The closure is a named local because its coroutine reaches done and f through it after
        // suspending; a temporary closure would be gone by then.
        auto run = [&]() -> QCoro::Task<> {
            co_await f.s->_checkout();
            done = true;
        };
        // The task starts at once and runs until its first real wait. The check that it is not
        // done proves that the sale is still open when the second checkout is tried.
        auto task = run();
        QVERIFY(!done);
        QVERIFY(PosScreenState::saleInFlight());
        QCoro::waitFor(f.s->_checkout());
        QVERIFY(f.messages.contains(QStringLiteral("The last sale is still being booked.")));
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        QCOMPARE(f.queued().size(), 1);
        QCOMPARE(f.receipts.size(), 1);
        QVERIFY(f.s->cart.empty());
        // The deduction works on a new list and then swaps it in: 10 − 2 = 8 in the new one, 10 in
        // the old. A reader still holding the old list does not see it change.
        QVERIFY(f.s->products != list);
        QCOMPARE(f.s->products->size(), list->size());
        QCOMPARE(json::doubleOr(f.s->products->back()["stock_quantity"]), 8.0);
        QCOMPARE(json::doubleOr(list->back()["stock_quantity"]), 10.0);  // the old list untouched
        // The index must refer to the same list the screen shows, or a search would return
        // products with the old stock.
        QCOMPARE(f.s->searchIndex->products(), f.s->products);
        const auto file = QCoro::waitFor(f.session->catalogueCache().read());
        QVERIFY(file);
        QCOMPARE((*json::parse(file->toStdString()))["products"].back()["stock_quantity"], Json(8.0));
    }

    // The post is slow and the cashier leaves the POS tab: the sold cart is
    // still emptied in the store, and no second sale starts meanwhile.
    void slowPostScreenClosed()
    {
        CheckoutFixture f;
        ScriptedServer::Reply slow{200, R"({"success":true,"invoice":"RTL-9","new_balance":500})"};
        // Long enough for the second screen to try its sale and for the first to close before the
        // reply arrives.
        slow.delayMs = 400;
        f.server.on("POST", "/api/pos/sale", slow);
        f.walkInCart();
        f.s->selectedCustomerId = QStringLiteral("602");
        f.s->paymentMethod = QStringLiteral("cash");
        f.s->receivedCtrl = QStringLiteral("100");
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            co_await f.s->_checkout();
            done = true;
        };
        auto task = run();
        QVERIFY(f.s->loading);
        QVERIFY(PosScreenState::saleInFlight());
        // A second screen opened meanwhile cannot book the same cart again.
        PosScreenState other(f.session->cartStore(), f.session->catalogueCache());
        other.mounted = true;
        other.receivedCtrl = QStringLiteral("500");
        QCoro::waitFor(other._checkout());
        // The first post has not yet been counted by the server either. The single request found
        // at the end therefore covers both screens.
        QCOMPARE(f.server.count("POST", "/api/pos/sale"), 0);
        // Closes the screen while its sale is waiting. The coroutine has to finish without it: it
        // clears the store's cart, customer and discount, but asks for no receipt, as there is no
        // screen to show it.
        f.s->dispose();  // the tab closes
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        QCOMPARE(f.server.count("POST", "/api/pos/sale"), 1);
        QVERIFY(f.session->cartStore().cart().empty());
        QVERIFY(!f.session->cartStore().selectedCustomerId());
        QCOMPARE(f.session->cartStore().billDiscount(), 0.0);
        QVERIFY(f.receipts.isEmpty());
        other.mounted = false;
    }

    // Neither a request nor a message is expected: the checkout returns quietly when there is
    // nothing to sell.
    void confirmingAnEmptyCartDoesNothing()
    {
        CheckoutFixture f;
        f.checkout();
        QCOMPARE(f.server.count("POST", "/api/pos/sale"), 0);
        QVERIFY(f.messages.isEmpty());
    }
};

// The receipt of a sale: its totals block, and the PDF's text.
class RetailSaleReceiptTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows are written as label=value and joined with "|", which fixes the order and the presence
    // of each row. Rows for change, discount, due and advance appear only where the sale has them.
    void totals_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("change");
        QTest::addColumn<double>("discount");
        QTest::addColumn<double>("previous");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("rows");
        // The balance due covers this sale alone. The previous 100 is listed in the ledger part
        // and not added to it.
        QTest::newRow("credit with a previous balance")
            << 500.0 << 0.0 << 0.0 << 0.0 << 100.0 << "credit"
            << "Bill Amount:=500.00|Paid (credit):=0.00|Balance Due:=500.00|Prev Balance:=100.00|Current "
               "Sale:=500.00|Amount Paid:=0.00";
        QTest::newRow("walk-in with change")
            << 432.5 << 432.5 << 67.5 << 0.0 << 0.0 << "cash"
            << "Bill Amount:=432.50|Paid (cash):=432.50|Change Given:=67.50|Prev Balance:=0.00|"
               "Current Sale:=432.50|Amount Paid:=-432.50";
        // The bill of 480 is already net of the discount of 20, so 500 paid leaves an advance of
        // 20.
        QTest::newRow("advance and discount")
            << 480.0 << 500.0 << 0.0 << 20.0 << 0.0 << "upi"
            << "Bill Amount:=480.00|Discount:=-20.00|Paid (upi):=500.00|Advance Credited:=20.00|"
               "Prev Balance:=0.00|Current Sale:=480.00|Amount Paid:=-500.00";
    }
    void totals()
    {
        QFETCH(double, total);
        QFETCH(double, paid);
        QFETCH(double, change);
        QFETCH(double, discount);
        QFETCH(double, previous);
        QFETCH(QString, method);
        QFETCH(QString, rows);
        RetailSaleReceipt r;
        r.total = total;
        r.paid = paid;
        r.change = change;
        r.billDiscount = discount;
        r.previousBalance = previous;
        r.method = method;
        QStringList out;
        for (const auto& row : r.upperTotals() + r.ledgerRows())
            out << row.label + u'=' + row.value;
        QCOMPARE(out.join(u'|'), rows);
    }

    void pdfText_data()
    {
        QTest::addColumn<QString>("shopName");
        QTest::newRow("named shop") << "Shree Stores";
        QTest::newRow("no shop name") << "";
    }
    // Builds a real PDF and reads it back with an outside tool, so it checks the text that can be
    // extracted and not just the values passed in. Both rows expect the same text: a shop without
    // a name still gets a full receipt.
    void pdfText()
    {
        QFETCH(QString, shopName);
        // The tool may not be present on the machine; the test is then skipped, not failed.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext is not installed");
        TempAppDir dir;
        const QString id = QStringLiteral("3f1c2a9e-1b2c-4d3e-8f40-123456789abc");
        RetailSaleReceipt r;
        r.invoice = QStringLiteral("OFFLINE-") + id;
        r.customerName = QStringLiteral("Sunil");
        r.lines = Json::array({line(7, 40, 2.5, "loose", 5)});
        r.lines[0]["discount"] = 10.0;
        r.total = 90;
        r.paid = 0;
        r.method = QStringLiteral("credit");
        r.previousBalance = 100;
        // Set apart from what the other figures would give (100 + 90 = 190), so finding 200.00 in
        // the text shows that this field is printed as it stands.
        r.totalDue = 200;
        const BusinessInfo shop(shopName, QString(), QString(), QString());
        const QByteArray pdf = r.buildPdf(PrinterPaper::of(80), shop, QDateTime(QDate(2026, 3, 5), QTime(9, 7)));
        QTemporaryDir tmp;
        const QString file = tmp.filePath(QStringLiteral("r.pdf"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(pdf);
        // Closed before the tool starts, so that the buffered bytes are on disk when it reads the
        // file.
        out.close();
        QProcess p;
        // The last argument "-" sends the text to standard output, and -raw keeps it in the order
        // it was drawn.
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), file, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(10000));
        // Compatibility normalisation turns ligatures and similar glyph forms back into plain
        // letters, which the searches below rely on.
        const QString text = QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
        QString packed = text;
        // The invoice number is long and may be broken across lines on narrow paper, so it is
        // looked for with the white space removed.
        packed.remove(QRegularExpression(QStringLiteral("\\s")));
        QVERIFY2(packed.contains(QStringLiteral("Inv:OFFLINE-") + id), qPrintable(text));
        QCOMPARE(text.count(QStringLiteral("TAX INVOICE")), 1);
        // Day comes before month, and neither they nor the hour are padded, while the minutes are:
        // 5 March, 9:07.
        QVERIFY(text.contains(QStringLiteral("5/3/2026 9:07")));
        QVERIFY(text.contains(QStringLiteral("TOTAL DUE: 200.00")));
        QVERIFY(text.contains(QStringLiteral("@ 40.00 / Kg")));
        // The line's discount is printed under its rate: 40.00 × 2.5 less 10.00 is the 90.00 beside it.
        QVERIFY2(text.contains(QStringLiteral("Discount -10.00")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("90.00")), qPrintable(text));
        // Nothing paid on credit reads 0.00, not -0.00.
        QVERIFY2(text.contains(QStringLiteral("Amount Paid: 0.00")), qPrintable(text));
        // Looks through the whole text. The discount's "-10.00" does not match, because a 1
        // follows its minus sign.
        QVERIFY(!text.contains(QStringLiteral("-0.00")));
        QCOMPARE(RetailSaleReceipt::jobName(r.invoice), QStringLiteral("Receipt_OFFLINE-") + id);
    }
};

// These test classes use Q_OBJECT inside a .cpp file, so the generated .moc file has to be
// included below, after the classes are defined.
POS_TEST_CLASS(RetailCheckoutRulesTest)
POS_TEST_CLASS(RetailCartPanelModelTest)
POS_TEST_CLASS(RetailCheckoutTest)
POS_TEST_CLASS(RetailSaleReceiptTest)

#include "test_retail_checkout.moc"
