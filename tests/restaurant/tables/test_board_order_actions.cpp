/*
 * Checks what the board does with an order when the cashier marks it ready, rejects it, confirms
 * its payment, prints and bills it, or completes a pickup. ActionsBoard joins a board, its
 * BoardKitchen and its BoardOrderActions, and puts its own coroutines in place of the checkout and
 * the reject question. Signals are gathered into lists, and each checkout call is recorded
 * together with the board's bill state. A test sets up records and replies or printers, awaits one
 * action, then compares these lists with the board's records.
 */
#include "board_fixture.h"
#include "printing/kot_default_printer.h"
#include "printing/kot_settings.h"
#include "printing/print_errors.h"
#include "restaurant/model/kitchen_output.h"
#include "restaurant/model/res_printer_settings.h"
#include "restaurant/tables/model/board_kitchen.h"
#include "restaurant/tables/model/board_order_actions.h"
#include "support/fake_printer.h"
#include "support/json_text.h"
#include "support/test_runner.h"

#include <QTest>

using namespace boardtest;

namespace {
struct ActionsBoard : BoardFixture {
    std::unique_ptr<BoardKitchen> kitchen;
    std::unique_ptr<BoardOrderActions> actions;
    QStringList messages;  // text and colour
    QStringList failures;
    // How often the actions asked for the bill dialog to be closed.
    int closed = 0;
    QList<Json> changed;
    // What the checkout was started with, and the bill state at that moment.
    QList<Json> billed;

    ActionsBoard()
    {
        // Both are reset through static calls: what an earlier test left there would otherwise
        // reach this one.
        KotSettings::resetForTest();
        KotDefaultPrinter::resetForTest();
        KitchenOutput::setPushRetryForTest(20);
        auto& b = make();
        b._isLoading = false;  // as after the first load
        kitchen = std::make_unique<BoardKitchen>(b);
        actions = std::make_unique<BoardOrderActions>(b, *kitchen);
        auto* a = actions.get();
        QObject::connect(a, &BoardOrderActions::message, a, [this](const QString& t, quint32 c, int) {
            // Joins text and colour into one string, so one comparison covers both: 0xFF43A047 is
            // appended as " #ff43a047".
            messages << t + QStringLiteral(" #") + QString::number(c, 16);
        });
        // Print failures are kept apart from the messages of the actions, so a test can tell which
        // of the two spoke.
        QObject::connect(kitchen.get(), &BoardKitchen::kotFailed, a, [this](const QString& t) { failures << t; });
        QObject::connect(a, &BoardOrderActions::billDialogCloseWanted, a, [this] { ++closed; });
        QObject::connect(a, &BoardOrderActions::recordChanged, a, [this](const Json& r) { changed << r; });
        // Stops at a guard: nothing lowers the busy flag here.
        a->checkout = [this](Json record, std::optional<double> paid, bool completed) -> QCoro::Task<> {
            // The outer lambda is a plain function, so the note is taken during the call itself,
            // before the returned task is awaited. That task comes from a lambda without captures
            // and holds on to nothing from here.
            note(record, paid, completed);
            return []() -> QCoro::Task<> { co_return; }();
        };
        // Answers yes at once, so _rejectOrder goes straight on to the server.
        a->confirmReject = []() -> QCoro::Task<bool> { co_return true; };
    }
    ~ActionsBoard()
    {
        // Taken down in the reverse of their creation: the actions were built from the kitchen,
        // and the kitchen from the board.
        actions.reset();
        kitchen.reset();
        // The retry setting belongs to KitchenOutput and not to this fixture, so it is set back
        // for the tests that follow.
        KitchenOutput::setPushRetryForTest(0);
    }
    // Copies the values, so later changes on the board do not alter an entry. A missing paid
    // amount is stored as null, which keeps it apart from a paid amount of 0.
    void note(const Json& record, std::optional<double> paid, bool completed)
    {
        billed << Json{{"record", record},
                       {"paid", paid ? Json(*paid) : Json()},
                       {"completed", completed},
                       {"method", json::toStd(board->_paymentMethod)},
                       {"discount", board->_discountPercent},
                       {"customer", board->_selectedCustomer},
                       {"loading", board->_isLoading}};
    }
    // Sets the same list on the board and in the stored settings, so code reading either one finds
    // the same printers.
    void usePrinters(const Json& list)
    {
        board->_printers = list;
        PrefsStore::instance().setString(QString::fromLatin1(ResPrinterSettings::kKey), json::toQ(json::dump(list)));
    }
};

// The port goes in as text: 9 becomes "9".
Json orderActionsPrinterAt(const char* name, quint16 port)
{
    return Json{{"name", name}, {"ip", "127.0.0.1"}, {"port", json::toStd(QString::number(port))}};
}

// Builds the form the message recorder writes. The hex digits must be lower case, as
// QString::number produces them.
QString green(const char* t) { return QString::fromUtf8(t) + QStringLiteral(" #ff43a047"); }
QString orange(const char* t) { return QString::fromUtf8(t) + QStringLiteral(" #fffb8c00"); }
QString red(const char* t) { return QString::fromUtf8(t) + QStringLiteral(" #ffe53935"); }
}  // namespace

// The slots are declared here and defined below in a block that moc skips, since it needs the
// declarations alone. Qt Test pairs a test with its _data function by name, so the two must be
// renamed together.
class BoardOrderActionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void serverReplies_data();
    void serverReplies();
    void kotAndBill();
    void kotAndBillPrintFails();
    void markCompletedUsesTheOrdersOwnValues_data();
    void markCompletedUsesTheOrdersOwnValues();
};

#ifndef Q_MOC_RUN
// The replies all go out with HTTP 200, so acceptance or refusal has to be read from the body.
void BoardOrderActionsTest::serverReplies_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("status");  // the record's status after
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<int>("closed");
    // A reply with success and no status field counts as accepted, and the record's status moves
    // to Ready.
    QTest::newRow("ready, success only") << "ready"
                                         << R"({"success":true})"
                                         << green("Customer notified — order is ready for pickup") << "Ready" << false
                                         << 0;
    QTest::newRow("ready refused") << "ready"
                                   << R"({"status":false})" << orange("Could not notify the customer") << "Pending"
                                   << false << 0;
    // The server's own message "x" is not shown here; the fixed text is. The record keeps its
    // status, and the dialog is asked to close once.
    QTest::newRow("reject") << "reject"
                            << R"({"status":true,"message":"x"})" << red("Order Rejected") << "Pending" << false << 1;
    QTest::newRow("reject refused") << "reject"
                                    << R"({"status":false})" << orange("Failed") << "Pending" << false << 0;
    QTest::newRow("confirm") << "confirm"
                             << R"({"status":true})" << green("Online payment confirmed.") << "Pending" << true << 0;
    // Here the server's message takes the place of a fixed text, and the payment stays
    // unconfirmed.
    QTest::newRow("confirm with a message")
        << "confirm"
        << R"({"status":false,"message":"No app order"})" << red("No app order") << "Pending" << false << 0;
}

void BoardOrderActionsTest::serverReplies()
{
    QFETCH(QString, action);
    QFETCH(QString, reply);
    QFETCH(QString, shown);
    QFETCH(QString, status);
    QFETCH(bool, confirmed);
    QFETCH(int, closed);
    ActionsBoard f;
    for (const char* path :
         {"/api/res/mark-app-order-ready", "/api/res/reject-app-order", "/api/res/app-dine/confirm-payment"})
        f.server.on("POST", path, ScriptedServer::Reply{200, json::toStd(reply)});
    Json record = order(9004, "App Pickup #3", "App Pickup");
    record["status"] = "Pending";
    record["app_dine"] = Json{{"paid_amount", 400}, {"payment_confirmed", false}};
    // The action is handed the local record, while the results are read from the board's copy, so
    // the change has to reach the board.
    f.board->_specialOrders = Json::array({record});
    auto& a = *f.actions;
    if (action == QLatin1String("ready"))
        QCoro::waitFor(a._markOrderReady(record));
    else if (action == QLatin1String("reject"))
        QCoro::waitFor(a._rejectOrder(record));
    else
        QCoro::waitFor(a.confirmAppDinePayment(record));
    QCOMPARE(f.messages, QStringList{shown});
    const Json& now = f.board->_specialOrders[0];
    QCOMPARE(json::textOf(now["status"]), status);
    QCOMPARE(now["app_dine"]["payment_confirmed"] == Json(true), confirmed);
    QCOMPARE(f.closed, closed);
    QVERIFY(!f.board->_markingReady);
    // Not checked for the row that closes the dialog.
    if (!closed)
        QVERIFY(!f.board->_isLoading);
    const char* path = action == QLatin1String("ready") ? "/api/res/mark-app-order-ready"
        : action == QLatin1String("reject")             ? "/api/res/reject-app-order"
                                                        : "/api/res/app-dine/confirm-payment";
    const auto body = json::parse(f.server.last("POST", path).body);
    QVERIFY(body);
    // Looks at the first field's value without naming the field: the payment confirmation
    // identifies the order by its name, the other two by its number.
    QCOMPARE(json::textOf(body->begin().value()), action == QLatin1String("confirm") ? "App Pickup #3" : "9004");
}

// KOT & BILL prints on the saved default, else the first printer, then bills
// the marked record; a checkout that stops at a guard leaves the board usable.
void BoardOrderActionsTest::kotAndBill()
{
    ActionsBoard f;
    FakePrinter first, second;
    f.usePrinters(
        Json::array({orderActionsPrinterAt("Bar", first.port()), orderActionsPrinterAt("Kitchen", second.port())}));
    // This printer is not in the list set above, so the saved default cannot be used and the job
    // must go to "Bar".
    QCoro::waitFor(KotDefaultPrinter::set(orderActionsPrinterAt("Gone", 9)));
    const Json record = table("T-4", Json::array({line(1, 2)}));
    f.board->_dineInTables = Json::array({record});
    QCoro::waitFor(f.actions->_kotAndCheckout(record, 150.0));
    QVERIFY(first.waitForJobs(1));
    QCOMPARE(second.jobs().size(), 0);
    QCOMPARE(f.messages, QStringList{green("KOT Sent Successfully")});
    QCOMPARE(f.billed.size(), 1);
    // The record went in with nothing marked as sent; the checkout gets it with 2 of 2 sent, so it
    // is billed in its state after the KOT.
    QCOMPARE(f.billed[0]["record"]["cart"], Json::array({line(1, 2, 2)}));
    QCOMPARE(f.billed[0]["paid"], Json(150.0));
    // The flag is up while the checkout starts and down afterwards, although this checkout does
    // not lower it: _kotAndCheckout has to.
    QCOMPARE(f.billed[0]["loading"], Json(true));
    QVERIFY(!f.board->_isLoading);
}

// When the printer refuses the connection, no checkout starts and the record stays as it was, so
// its lines still count as not sent.
void BoardOrderActionsTest::kotAndBillPrintFails()
{
    ActionsBoard f;
    RefusingPort refusing;
    f.usePrinters(Json::array({orderActionsPrinterAt("Bar", refusing.port())}));
    const Json record = table("T-4", Json::array({line(1, 2)}));
    f.board->_dineInTables = Json::array({record});
    QCoro::waitFor(f.actions->_kotAndCheckout(record, std::nullopt));
    QCOMPARE(f.failures, QStringList{QStringLiteral("KOT Failed: ") + printerrors::kRefused()});
    QCOMPARE(f.billed.size(), 0);
    QVERIFY(!f.board->_isLoading);
    QCOMPARE(f.board->_dineInTables[0], record);
}

void BoardOrderActionsTest::markCompletedUsesTheOrdersOwnValues_data()
{
    QTest::addColumn<Json>("total");
    QTest::addColumn<Json>("paid");
    QTest::addColumn<QString>("method");
    QTest::newRow("cash order") << Json(420) << Json(420.0) << "CASH";
    // A total that cannot be read gives no paid amount at all, not 0.
    QTest::newRow("total not a number") << Json("abc") << Json() << "CASH";
    // A total held as text is read as a number: "99.5" is billed as 99.5.
    QTest::newRow("paid online") << Json("99.5") << Json(99.5) << "UPI";
}

void BoardOrderActionsTest::markCompletedUsesTheOrdersOwnValues()
{
    QFETCH(Json, total);
    QFETCH(Json, paid);
    QFETCH(QString, method);
    ActionsBoard f;
    // What the last bill dialog (another table) left behind.
    f.board->_paymentMethod = QStringLiteral("CARD");
    f.board->_discountPercent = 10;
    f.board->_selectedCustomer = Json{{"id", 77}, {"name", "Other table's guest"}};
    Json record = order(31, "Pickup #31", "Pickup");
    record["total"] = total;
    // Without a payment method on the record the order is expected to be billed as CASH; with this
    // online one, as UPI.
    if (method == QLatin1String("UPI"))
        record["payment_method"] = "Razorpay";
    QCoro::waitFor(f.actions->_completePickupOrder(record));
    QCOMPARE(f.billed.size(), 1);
    QCOMPARE(f.billed[0]["paid"], paid);
    QCOMPARE(f.billed[0]["completed"], Json(true));
    QCOMPARE(json::textOf(f.billed[0]["method"]), method);
    // The fallback of -1 makes a missing discount fail here instead of passing for 0.
    QCOMPARE(json::doubleOr(f.billed[0]["discount"], -1), 0.0);
    QCOMPARE(f.billed[0]["customer"], Json());
}
#endif

POS_TEST_CLASS(BoardOrderActionsTest)
#include "test_board_order_actions.moc"
