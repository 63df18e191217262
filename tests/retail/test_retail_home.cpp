/*
 * Drives the retail home screen from end to end: the day's list, deleting a sale, the tabs and
 * drawer with the queue drainer and sign-out, and the manager PIN prompt. HomeFixture sets up a
 * scripted server, a local sale queue, a connectivity switch and a navigator; a test scripts
 * replies and queues sales first, then opens the home and acts on its widgets. Results are read
 * from the rows, the floating messages and the requests the server received. Much of the work runs
 * in coroutines, so checks wait for a state before comparing it.
 */
#include "core/deployment.h"
#include "core/prefs_store.h"
#include "look/floating_messages.h"
#include "look/navigator.h"
#include "look/placeholder_screen.h"
#include "look/retail_manager_pin.h"
#include "look/retail_marquee.h"
#include "look/retail_pull_refresh.h"
#include "look/theme.h"
#include "offline/database_helper.h"
#include "offline/offline_sync.h"
#include "offline/retail_journal.h"
#include "platform/clock.h"
#include "platform/connectivity.h"
#include "printing_views/retail_printer_settings.h"
#include "retail/direct_pay/add_payment_screen.h"
#include "retail/home/dashboard_screen.h"
#include "retail/home/retail_delete_sale_dialog.h"
#include "retail/home/retail_home_bars.h"
#include "retail/home/retail_home_drawer.h"
#include "retail/home/retail_past_sale.h"
#include "retail/home/retail_sale_list.h"
#include "retail/home/retail_sale_row.h"
#include "retail/sale/pos_screen.h"
#include "server/session_keys.h"
#include "session/pin_auth.h"
#include "support/json_text.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/test_session.h"
#include "support/widgets.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTest>
#include <ctime>
#include <memory>

namespace {

const std::string kHistory = "/api/pos/sales-history";
const std::string kPasscode = "/api/res/verify-passcode";
// Has to equal the passcode accepted by the handler that HomeFixture installs, or every test that
// confirms an action would stop at the prompt.
const QString kManagerPin = QStringLiteral("4321");

// Builds the reply body of the sales history request. The summary is an empty object unless given,
// so the figures then come from the sales themselves.
std::string historyReply(const Json& sales, const Json& summary = Json::object())
{
    return json::dump(Json{{"success", true}, {"summary", summary}, {"sales", sales}});
}

// A home in a navigator, a scripted back office, an empty queue and no
// network (so the drainer keeps queued rows where the test put them).
struct HomeFixture {
    // Declared first and therefore destroyed last, after the members below that may still use
    // files in it.
    TempAppDir dir;
    ScriptedServer server;
    // Kept as a shared pointer so a test can switch the network on later with setKinds, which is
    // what sets the drainer sending.
    std::shared_ptr<ManualConnectivity> net = std::make_shared<ManualConnectivity>(QStringList{QStringLiteral("none")});
    TestSession session;
    std::unique_ptr<Navigator> nav;

    HomeFixture()
    {
        // The database, connectivity and PIN grace are reached through static calls and outlive a
        // fixture, so each one is put in a known state before a window exists.
        DatabaseHelper::resetForTest();
        Connectivity::install(net);
        Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
        // A grace left over from an earlier test would let a confirmation pass without showing the
        // prompt.
        RetailManagerPin::endGrace();
        // Sign-out moves to this route by name; a placeholder is enough, since the tests look only
        // at the route's name.
        Navigator::registerRoute(QStringLiteral("login"), [](const QVariantMap&) {
            return new PlaceholderScreen(QStringLiteral("LoginScreen"));
        });
        // A wrong PIN is answered with status 200 and success false, so the till must read the
        // body to see the refusal; the status alone says nothing.
        server.on("POST", kPasscode, [](const ScriptedServer::Request& r) -> ScriptedServer::Reply {
            const bool ok = json::member(json::parse(r.body).value_or(Json()), "passcode") == Json("4321");
            return {200, ok ? R"({"success":true})" : R"({"success":false,"message":"Invalid"})"};
        });
        // A default empty day, so a test that opens the home without scripting the history still
        // gets a valid reply.
        serve(Json::array());
        nav = std::make_unique<Navigator>();
        // The window height decides how many rows are in view, which the bounds in
        // longDayMakesOnlyRowsInReach rely on.
        nav->resize(1280, 900);
        nav->show();
    }
    ~HomeFixture()
    {
        // The screens were built on the session and read the database, so the navigator goes
        // first, before either of them is taken away.
        nav.reset();
        session.end();
        Connectivity::resetForTest();
        DatabaseHelper::resetForTest();
        RetailManagerPin::endGrace();
    }
    // Can be called again in the middle of a test: the newest reply for a path is the one given,
    // which is how a changed day or a recovery after an error is scripted.
    void serve(const Json& sales, const Json& summary = Json::object())
    {
        server.on("GET", kHistory, {200, historyReply(sales, summary)});
    }
    // Replaces the whole stack, so a home opened earlier in the same test is gone and only the new
    // one answers to changes. It returns at once, with the first load still running.
    DashboardScreen* open(int tab)
    {
        auto* home = new DashboardScreen(*session, tab);
        nav->replaceAll(home, QStringLiteral("retail_home"));
        return home;
    }
    DashboardScreen* openLoaded()
    {
        DashboardScreen* home = open(0);
        settle(home);
        return home;
    }
    // Loaded means two things here: no fetch in progress and an insights panel built. Checking
    // only isLoading could succeed while there is no panel yet to read.
    static void settle(DashboardScreen* home)
    {
        // Generous: a long day's reply takes a while to compress and decode on a busy machine.
        QVERIFY(ui::waitUntil([&] { return !home->isLoading() && home->insights(); }, 30000));
        // Lets events already posted, such as layout and repaint requests, be handled before a
        // test looks at geometry or texts.
        QCoreApplication::processEvents();
    }
    // Writes straight to the database and waits until the row is stored. It does not go through
    // the drainer, unlike queueSale in drainerRunsWhileTheHomeIsOpen, so call it before opening
    // the home.
    void queue(const QString& id, const Json& sale) { QCoro::waitFor(DatabaseHelper::saveSaleLocally(id, sale)); }
    // Gives null both when no route is open and when the top one holds another type, so the same
    // call proves that a dialog is open or that it has gone.
    template <typename T> T* top() const
    {
        Route* r = nav->topRoute();
        return r ? qobject_cast<T*>(r->content()) : nullptr;
    }
    // Messages are shown one at a time and the rest wait their turn. Listing both means a check
    // does not depend on which message is on screen just then.
    QStringList messages() const
    {
        FloatingMessages* m = FloatingMessages::of(nav.get());
        if (!m)
            return {};
        QStringList all;
        if (m->isShowing())
            all << m->currentText();
        return all + m->waitingTexts();
    }
};

// Lists only the rows that exist as widgets, in order. For a long day that is the part near the
// view, not the whole list.
QStringList rowKeys(const DashboardScreen* home)
{
    QStringList keys;
    for (auto* r : home->rows())
        keys << r->key();
    return keys;
}

// Types a PIN into the manager PIN prompt on top and presses UNLOCK.
void enterManagerPin(HomeFixture& f, const QString& pin)
{
    // The prompt must be open already; this does not wait for it. QVERIFY here leaves only this
    // helper, so the calling test goes on and checks the outcome itself.
    auto* prompt = f.top<RetailManagerPinDialog>();
    QVERIFY(prompt);
    prompt->field()->clear();
    QTest::keyClicks(prompt->field(), pin);
    QVERIFY(ui::click(prompt, QStringLiteral("UNLOCK")));
}

// Two sales chosen to differ: the first is unpaid, has no payment method, a customer and two
// lines; the second has amounts as text, a time that cannot be parsed, no customer and no lines.
const char* kServerSales = R"([
  {"id": 11, "invoice_number": "RTL-11", "created_at": "2024-05-01T14:05:00", "total_amount": 250.0,
   "paid_amount": 0, "payment_method": null,
   "customer": {"id": 5, "name": "Asha", "mobile": "98450", "address": "Kora"},
   "items": [{"product_id": 1, "quantity": 1, "subtotal": 100}, {"product_id": 2, "quantity": 3, "subtotal": 150}]},
  {"id": 12, "invoice_number": "RTL-12", "created_at": "2024-05-01 09:30 xx", "total_amount": "99.5",
   "paid_amount": "99.5", "payment_method": "upi", "items": []}
])";

}  // namespace

// Tab 0: the day's list with its pending rows, and its texts.
class RetailHomeListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyDay()
    {
        HomeFixture f;
        DashboardScreen* home = f.openLoaded();
        QVERIFY(ui::showsText(home, QStringLiteral("RECENT SALES (SWIPE TO DELETE)")));
        QVERIFY(ui::showsText(home, QStringLiteral("No sales recorded today.")));
        QVERIFY(ui::showsText(home, QStringLiteral("Top selling today")));
        QVERIFY(home->rows().isEmpty());
        // The glass background shows through the scrolling content (no plain fill over it).
        auto* content = home->body()->findChild<QWidget*>(QStringLiteral("retailHomeContent"));
        QVERIFY(content);
        QVERIFY(!content->autoFillBackground());
    }

    // A past sale's keys are read once, into the record the rows and the
    // delete read; a damaged or odd value reads as nothing, never throws.
    void pastSaleRecord_data()
    {
        QTest::addColumn<QString>("sale");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("offlineId");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<int>("items");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("method");  // "-" for none
        QTest::addColumn<bool>("customer");
        QTest::newRow("server sale") << R"({"id":12,"invoice_number":"INV-12","items":[{},{}],"total_amount":99.5,)"
                                        R"("payment_method":"upi","customer":{"name":"Asha"}})"
                                     << "12"
                                     << "12" << false << 2 << "99.5"
                                     << "upi" << true;
        // The shown id carries the OFFLINE- prefix, while offlineId gives the bare key the queue
        // knows. The total keeps its written form, 250.0.
        QTest::newRow("queued sale") << R"({"id":"OFFLINE-q1","is_offline":true,"items":[{}],"total_amount":250.0,)"
                                        R"("payment_method":"cash"})"
                                     << "OFFLINE-q1"
                                     << "q1" << true << 1 << "250.0"
                                     << "cash" << false;
        // Nothing is guessed from a wrong type: items given as the text "3" count as 0 lines, a
        // customer given as text is no customer, and is_offline given as the text "true" does not
        // make the sale pending.
        QTest::newRow("credit, no lines, damaged customer")
            << R"({"id":7,"items":"3","payment_method":null,"customer":"Asha","is_offline":"true"})"
            << "7"
            << "7" << false << 0 << ""
            << "-" << false;
        QTest::newRow("not an object") << "[1,2]"
                                       << ""
                                       << "" << false << 0 << ""
                                       << "-" << false;
    }
    void pastSaleRecord()
    {
        QFETCH(QString, sale);
        QFETCH(QString, id);
        QFETCH(QString, offlineId);
        QFETCH(bool, pending);
        QFETCH(int, items);
        QFETCH(QString, total);
        QFETCH(QString, method);
        QFETCH(bool, customer);
        const RetailPastSale r = RetailPastSale::fromJson(J(sale.toStdString()));
        QCOMPARE(r.id, id);
        QCOMPARE(r.offlineId(), offlineId);
        QCOMPARE(r.pending, pending);
        QCOMPARE(int(r.itemCount), items);
        QCOMPARE(r.totalText, total);
        // A credit sale has no method at all, which differs from an empty one; "-" stands for that
        // in the table.
        QCOMPARE(r.paymentMethod.value_or(QStringLiteral("-")), method);
        QCOMPARE(r.hasCustomer(), customer);
    }

    void pendingRowsComeFirstWithTheirTexts()
    {
        HomeFixture f;
        f.serve(J(kServerSales));
        // Queued with a cart of one line and quantity 2, so the row's "1 items" shows that lines
        // are counted and not pieces.
        f.queue(QStringLiteral("q1"), J(R"({"total_amount": 250.0, "payment_method": "cash",
                                            "cart": [{"id": 3, "name": "Rice", "quantity": 2}]})"));
        DashboardScreen* home = f.openLoaded();
        // The queued row comes from the local database and the others from the server, so the full
        // list is waited for even after the home has loaded.
        QVERIFY(ui::waitUntil([&] { return home->rows().size() == 3; }));
        QCOMPARE(rowKeys(home), (QStringList{"OFFLINE-q1", "11", "12"}));

        const auto rows = home->rows();
        QVERIFY(rows[0]->isPending());
        QVERIFY(ui::showsText(rows[0], QStringLiteral("PENDING SYNC")));
        QCOMPARE(rows[0]->timeLine(), QStringLiteral("Waiting to Sync  ·  1 items"));
        // The amount is shown as it stands in the JSON, without regrouping or dropping the
        // decimal. The panel's money texts follow another rule.
        QCOMPARE(rows[0]->amountText(), QStringLiteral("₹250.0"));
        QCOMPARE(rows[0]->badgeText(), QStringLiteral("CASH"));

        QVERIFY(!rows[1]->isPending());
        // The payment method is null here, and that is how a sale on credit is recognised.
        QCOMPARE(rows[1]->badgeText(), QStringLiteral("CREDIT"));
        // 14:05 is shown as 02:05 PM, with two digits for the hour. The sale has four pieces on
        // two lines, and the lines are counted.
        QCOMPARE(rows[1]->timeLine(), QStringLiteral("02:05 PM  ·  2 items"));
        QCOMPARE(rows[1]->findChild<RetailMarquee*>()->text(), QStringLiteral("Asha  ·  98450  ·  Kora"));

        QCOMPARE(rows[2]->badgeText(), QStringLiteral("UPI"));
        QCOMPARE(rows[2]->amountText(), QStringLiteral("₹99.5"));
        // The stored time ends in "xx" and cannot be parsed, so the five characters after the date
        // are shown as they are, without AM or PM.
        QCOMPARE(rows[2]->timeLine(), QStringLiteral("09:30  ·  0 items"));
        QVERIFY(!rows[2]->findChild<RetailMarquee*>());  // no customer, no third line

        // The panel counts the pending sale without adding it up.
        QCOMPARE(home->insights()->stats().pendingCount, 1);
        QCOMPARE(home->insights()->stats().billCount, 2);
    }

    // A queued sale the server refused is listed first with the server's
    // reason, apart from the sales waiting to sync; deleting it removes it.
    void refusedQueuedSaleIsShownWithItsReason()
    {
        HomeFixture f;
        f.serve(J(kServerSales));
        f.queue(QStringLiteral("q1"),
                J(R"({"total_amount": 40, "paid_amount": 40, "cart": [{"id": 1, "price": 40, "quantity": 1}]})"));
        f.queue(QStringLiteral("q2"),
                J(R"({"total_amount": 50, "paid_amount": 50, "cart": [{"id": 1, "price": 50, "quantity": 1}]})"));
        // Puts the older of the two queued sales into the refused state directly, as if the server
        // had answered so; no request is needed.
        QVERIFY(QCoro::waitFor(RetailJournal::setState(QStringLiteral("q1"), MoneyState::Refused,
                                                       QStringLiteral("Account of Kiran is on hold"))));
        DashboardScreen* home = f.openLoaded();
        QVERIFY(ui::waitUntil([&] { return home->rows().size() == 4; }));
        QCOMPARE(rowKeys(home), (QStringList{"REFUSED-q1", "OFFLINE-q2", "11", "12"}));
        QVERIFY(ui::showsText(home->rows()[0], QStringLiteral("REFUSED: Account of Kiran is on hold")));
        // The refused sale waits for nothing; the queued one waits to sync.
        QCOMPARE(home->rows()[0]->timeLine(), QStringLiteral("Refused, not sent again  ·  1 items"));
        QCOMPARE(home->rows()[1]->timeLine(), QStringLiteral("Waiting to Sync  ·  1 items"));
        // Two sales are in the local queue, but only the one still waiting is counted as pending.
        QCOMPARE(home->insights()->stats().pendingCount, 1);
    }

    // A failed fetch must not empty a list that is already shown: the rows and the summary figures
    // stay as they were.
    void failedReloadKeepsTheDay()
    {
        HomeFixture f;
        f.serve(J(kServerSales), J(R"({"total_sales_amount": 349.5})"));
        DashboardScreen* home = f.openLoaded();
        QCOMPARE(rowKeys(home), (QStringList{"11", "12"}));
        f.server.on("GET", kHistory, {503, R"({"message":"down"})"});
        // Waits for the whole fetch, so the checks below see the state after the failure and not
        // the one before it.
        QCoro::waitFor(home->_fetchDashboardData());
        QVERIFY(!home->isLoading());
        QCOMPARE(rowKeys(home), (QStringList{"11", "12"}));
        QCOMPARE(home->insights()->stats().totalSales, 349.5);

        // A newly opened home with the server down shows only its pending rows.
        f.queue(QStringLiteral("q9"),
                J(R"({"total_amount": 10, "paid_amount": 10, "cart": [{"id": 1, "price": 10, "quantity": 1}]})"));
        // The new home does not take over the rows that the earlier one was showing. With no reply
        // from the server, the local queue is all it has.
        DashboardScreen* again = f.open(0);
        QVERIFY(ui::waitUntil([&] { return !again->isLoading() && again->rows().size() == 1; }));
        QCOMPARE(rowKeys(again), QStringList{"OFFLINE-q9"});
    }

    // A day of thousands of bills: only the rows in and near view exist, they
    // follow the scrolling, and a reload with the same day redoes nothing.
    void longDayMakesOnlyRowsInReach()
    {
        HomeFixture f;
        Json sales = Json::array();
        // Every odd sale has a customer and so a third line, every even one has none, which makes
        // rows of two heights. Ids run from 1000 to 3999.
        for (int i = 0; i < 3000; ++i)
            sales.push_back({{"id", 1000 + i},
                             {"invoice_number", "RTL-" + std::to_string(i)},
                             {"created_at", "2024-05-01T14:05:00"},
                             {"total_amount", 10.0},
                             {"payment_method", "cash"},
                             {"customer", i % 2 ? Json{{"id", i}, {"name", "Asha"}} : Json(nullptr)},
                             {"items", Json::array()}});
        f.serve(sales);
        DashboardScreen* home = f.openLoaded();
        RetailSaleList* list = home->saleList();
        QVERIFY(list);
        QCOMPARE(list->count(), 3000);
        const int made = int(home->rows().size());
        // 3000 sales but fewer than 80 widgets: the rest exist only as calculated positions.
        QVERIFY2(made > 0 && made < 80, qPrintable(QString::number(made)));
        QCOMPARE(home->rows().first()->key(), QStringLiteral("1000"));
        // Rows of both shapes sit edge to edge.
        QCOMPARE(list->rowRect(1).top(), list->rowRect(0).bottom() + 1);
        QVERIFY(list->rowRect(1).height() != list->rowRect(2).height());
        QCOMPARE(list->height(), list->rowRect(2999).bottom() + 1);

        auto* scroll = qobject_cast<RetailPullRefresh*>(home->body());  // the day's view is the scroll area
        QVERIFY(scroll);
        // Jumping straight to the end skips the rows between, so the positions of rows that were
        // never made must be right for the last one to land properly.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QVERIFY(ui::waitUntil([&] { return home->rows().last()->key() == QStringLiteral("3999"); }));
        // Rows left far behind are given up again; otherwise the count would grow with every
        // scroll.
        QVERIFY(home->rows().size() < 100);
        QCOMPARE(home->rows().last()->geometry(), list->rowRect(2999));
        QVERIFY(ui::showsText(home->rows().last(), QStringLiteral("RTL-2999")));

        // The same day again: the rows that exist stay the same widgets.
        const QPointer<RetailSaleRow> last = home->rows().last();
        // Both lists are passed as fresh copies, so setSales can only find them equal by their
        // content. It answers false when there was nothing to do.
        QVERIFY(!list->setSales(std::make_shared<const Json>(home->offlineSales()),
                                std::make_shared<const Json>(home->sales()), theme::isDark()));
        home->_onPendingChanged();
        QVERIFY(last);
    }

    void formatTime_data()
    {
        QTest::addColumn<QString>("createdAt");  // JSON
        QTest::addColumn<QString>("shown");
        QTest::newRow("null") << "null"
                              << "";
        QTest::newRow("afternoon") << R"("2024-05-01T14:05:00")"
                                   << "02:05 PM";
        QTest::newRow("morning with fraction") << R"("2024-05-01T09:07:30.123456")"
                                               << "09:07 AM";
        // 08:35 UTC plus 5:30 is 14:05 in India, so the same text appears as for the local time
        // above.
        QTest::newRow("UTC instant") << R"("2024-05-01T08:35:00Z")"
                                     << "02:05 PM";
        // Text that does not parse still shows its clock part: the five characters after the date
        // and the space.
        QTest::newRow("unparsable") << R"("2024-05-01 14:05 xx")"
                                    << "14:05";
        // Too short to hold a date, so the text is shown unchanged.
        QTest::newRow("short unparsable") << R"("14:05")"
                                          << "14:05";
        QTest::newRow("empty") << R"("")"
                               << "";
        // A value that is not text is shown as its digits; it is not taken for a count of seconds.
        QTest::newRow("a number") << "1714552500"
                                  << "1714552500";
    }
    void formatTime()
    {
        QFETCH(QString, createdAt);
        QFETCH(QString, shown);
        const QByteArray oldTz = qgetenv("TZ");
        qputenv("TZ", "Asia/Kolkata");
        tzset();
        // Only the call itself runs in Indian time. The result is compared after the zone is put
        // back, so a failed comparison cannot leave the other zone in force.
        const QString got = DashboardScreen::_formatTime(J(qPrintable(createdAt)));
        qputenv("TZ", oldTz);
        tzset();
        QCOMPARE(got, shown);
    }

    void pendingRowShape()
    {
        // The queued sale has no time of its own, so the row is stamped from Clock; fixing it
        // gives the exact created_at expected below.
        Clock::set(QDateTime(QDate(2025, 3, 1), QTime(10, 15)));
        const auto row = DashboardScreen::pendingSaleRow(
            {QStringLiteral("abc"),
             QStringLiteral(R"({"offline_id":"abc","total_amount":120.0,"payment_method":null,"cart":[{"id":1}]})")});
        Clock::reset();
        QVERIFY(row);
        // The whole object is compared, so an extra or missing key fails as well. The queue's
        // "cart" becomes "items", and a null payment method is kept as null.
        QVERIFY(*row == J(R"({"id":"OFFLINE-abc","invoice_number":"PENDING SYNC","total_amount":120.0,
                            "payment_method":null,"created_at":"2025-03-01T10:15:00.000","is_offline":true,
                            "items":[{"id":1}]})"));
        // A queue row whose text is not a JSON object gives no row at all, so one damaged entry
        // does not stop the others from being listed.
        QVERIFY(!DashboardScreen::pendingSaleRow({QStringLiteral("x"), QStringLiteral("[1,2]")}));
        QVERIFY(!DashboardScreen::pendingSaleRow({QStringLiteral("x"), QStringLiteral("{broken")}));
    }
};

// Deleting a sale: the swipe, the confirmation, the manager PIN, the request.
class RetailHomeDeleteTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void serverSaleNeedsTheManagerPin_data()
    {
        QTest::addColumn<int>("deleteStatus");
        QTest::addColumn<QString>("message");
        QTest::newRow("deleted") << 200 << "Sale Deleted Successfully";
        QTest::newRow("refused") << 404 << "Failed to delete sale.";
    }
    // Follows one delete all the way: swipe, confirmation, a wrong PIN, the right PIN, the request
    // and its message. The refused case differs only in the server's status and in the text shown.
    void serverSaleNeedsTheManagerPin()
    {
        QFETCH(int, deleteStatus);
        QFETCH(QString, message);
        HomeFixture f;
        f.serve(J(kServerSales));
        f.server.on("DELETE", "/api/pos/sale/11", {deleteStatus, R"({"success":true})"});
        DashboardScreen* home = f.openLoaded();
        RetailSaleRow* row = home->rows().at(0);

        // A swipe from the end side past 40 % of the width.
        const int y = row->height() / 2;
        // The finger goes from 10 pixels inside the right edge to a third of the width. For a row
        // 600 wide that is from 590 to 200, or 390 pixels, 65 % of the width.
        QTest::mousePress(row, Qt::LeftButton, {}, QPoint(row->width() - 10, y));
        QTest::mouseMove(row, QPoint(row->width() / 2, y));
        QTest::mouseMove(row, QPoint(row->width() / 3, y));
        QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(row->width() / 3, y));
        auto* confirm = f.top<RetailDeleteSaleDialog>();
        QVERIFY(confirm);
        QVERIFY(ui::showsText(confirm, QStringLiteral("DELETE SALE?")));
        QVERIFY(ui::showsText(confirm, QStringLiteral("Invoice: RTL-11")));
        QVERIFY(ui::showsText(confirm, QStringLiteral("Amount: ₹250.0")));

        // A wrong PIN leaves both dialogs open and sends nothing.
        QVERIFY(ui::click(confirm, QStringLiteral("DELETE")));
        auto* prompt = f.top<RetailManagerPinDialog>();
        QVERIFY(prompt);
        QVERIFY(ui::showsText(prompt, RetailDeleteSaleDialog::pinReason(QStringLiteral("RTL-11"))));
        // The prompt must stay open after this, since the right PIN is typed into the same one
        // further down.
        enterManagerPin(f, QStringLiteral("1111"));
        QVERIFY(ui::waitUntil([&] { return !prompt->error().isEmpty(); }));
        QCOMPARE(prompt->error(), RetailManagerPinDialog::invalidMessage());
        // Checked before the right PIN is entered, so a request sent too early cannot be mistaken
        // for the later, proper one.
        QCOMPARE(f.server.count("DELETE", "/api/pos/sale/11"), 0);

        enterManagerPin(f, kManagerPin);
        QVERIFY(ui::waitUntil([&] { return f.server.count("DELETE", "/api/pos/sale/11") == 1; }));
        QVERIFY(!f.top<RetailDeleteSaleDialog>() && !f.top<RetailManagerPinDialog>());
        QVERIFY(ui::waitUntil([&] { return f.messages().contains(message); }));
        // The delete asked without grace and started none.
        QVERIFY(!RetailManagerPin::graceUntil());
        // The list reloads after the message.
        QVERIFY(ui::waitUntil([&] { return f.server.count("GET", kHistory) >= 2 && !home->isLoading(); }));
    }

    void cancelAndTapOutsideKeepTheSale_data()
    {
        QTest::addColumn<bool>("tapOutside");
        QTest::newRow("CANCEL") << false;
        QTest::newRow("tap outside") << true;
    }
    void cancelAndTapOutsideKeepTheSale()
    {
        QFETCH(bool, tapOutside);
        HomeFixture f;
        f.serve(J(kServerSales));
        DashboardScreen* home = f.openLoaded();
        RetailSaleRow* row = home->rows().at(0);
        // Opens the same confirmation as the swipe does, without the mouse events.
        row->requestDismiss();
        auto* confirm = f.top<RetailDeleteSaleDialog>();
        QVERIFY(confirm);
        // A cancelled PIN leaves the confirmation open.
        QVERIFY(ui::click(confirm, QStringLiteral("DELETE")));
        QVERIFY(ui::click(f.top<RetailManagerPinDialog>(), QStringLiteral("CANCEL")));
        // Compared with the earlier pointer, so a confirmation that was closed and opened anew
        // would not pass.
        QVERIFY(ui::waitUntil([&] { return f.top<RetailDeleteSaleDialog>() == confirm; }));
        // The point 3,3 is in the corner of the route, well away from the dialog in the middle, so
        // the click lands outside it.
        if (tapOutside)
            QTest::mouseClick(f.nav->topRoute(), Qt::LeftButton, {}, QPoint(3, 3));
        else
            QVERIFY(ui::click(confirm, QStringLiteral("CANCEL")));
        QVERIFY(ui::waitUntil([&] { return !f.top<RetailDeleteSaleDialog>(); }));
        // The row slides back to its place, which may take a moment, hence the wait. An offset
        // left over would keep the row partly out of view.
        QVERIFY(ui::waitUntil([&] { return row->dragOffset() == 0.0; }));
        QVERIFY(row->isVisible());
        QCOMPARE(f.server.count("DELETE", "/api/pos/sale/11"), 0);
    }

    void pendingSaleLeavesTheQueue()
    {
        HomeFixture f;
        f.queue(QStringLiteral("q1"),
                J(R"({"total_amount": 40, "paid_amount": 40, "cart": [{"id": 1, "price": 40, "quantity": 1}]})"));
        f.queue(QStringLiteral("q2"),
                J(R"({"total_amount": 50, "paid_amount": 50, "cart": [{"id": 1, "price": 50, "quantity": 1}]})"));
        DashboardScreen* home = f.openLoaded();
        QVERIFY(ui::waitUntil([&] { return home->rows().size() == 2; }));
        // Takes the second row, so the check below can tell whether the chosen sale was removed or
        // simply the first in the queue.
        home->rows().at(1)->requestDismiss();
        QVERIFY(ui::click(f.top<RetailDeleteSaleDialog>(), QStringLiteral("DELETE")));
        enterManagerPin(f, kManagerPin);
        QVERIFY(ui::waitUntil([&] { return f.messages().contains(QStringLiteral("Offline Sale Deleted")); }));
        // Read from the database and not from the screen, to prove that the row is really gone
        // from the queue.
        QList<OfflineQueueRow> left = QCoro::waitFor(DatabaseHelper::getPendingSales());
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.at(0).offline_id, QStringLiteral("q1"));
        QVERIFY(ui::waitUntil([&] { return !home->isLoading() && rowKeys(home) == QStringList{"OFFLINE-q1"}; }));
        // The server has never seen this sale, so nothing may be sent to it about deleting one.
        for (const auto& r : f.server.requests())
            QVERIFY(r.method != "DELETE");
    }

    // A queued sale the server refused is dealt with by deleting it here: it
    // leaves the till, the sales still waiting stay.
    void refusedSaleLeavesWhenDeleted()
    {
        HomeFixture f;
        f.queue(QStringLiteral("q1"),
                J(R"({"total_amount": 40, "paid_amount": 40, "cart": [{"id": 1, "price": 40, "quantity": 1}]})"));
        f.queue(QStringLiteral("q2"),
                J(R"({"total_amount": 50, "paid_amount": 50, "cart": [{"id": 1, "price": 50, "quantity": 1}]})"));
        QVERIFY(QCoro::waitFor(
            RetailJournal::setState(QStringLiteral("q2"), MoneyState::Refused, QStringLiteral("Stock is short"))));
        DashboardScreen* home = f.openLoaded();
        // The refused sale is listed first although it was queued second, so row 0 below is q2.
        QVERIFY(ui::waitUntil([&] { return rowKeys(home) == QStringList({"REFUSED-q2", "OFFLINE-q1"}); }));
        home->rows().at(0)->requestDismiss();
        QVERIFY(ui::click(f.top<RetailDeleteSaleDialog>(), QStringLiteral("DELETE")));
        enterManagerPin(f, kManagerPin);
        QVERIFY(ui::waitUntil([&] { return f.messages().contains(QStringLiteral("Offline Sale Deleted")); }));
        // No state is left in the journal either; an entry remaining there would bring the refused
        // row back at the next load.
        QCOMPARE(RetailJournal::stateOf(QStringLiteral("q2")), std::nullopt);
        QVERIFY(ui::waitUntil([&] { return !home->isLoading() && rowKeys(home) == QStringList{"OFFLINE-q1"}; }));
        for (const auto& r : f.server.requests())
            QVERIFY(r.method != "DELETE");
    }

    void confirmedWhileTheListReloaded_data()
    {
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("duringSlideOut");
        QTest::newRow("server sale, list reloaded") << false << false;
        QTest::newRow("pending sale sent meanwhile") << true << false;
        QTest::newRow("server sale, reloaded while sliding out") << false << true;
    }
    // A confirmed delete must belong to the sale and not to its row widget, because a reload can
    // drop the widget at any moment between the swipe and the request.
    void confirmedWhileTheListReloaded()
    {
        // The list is rebuilt while the confirmation is open (or while the row
        // slides out); the confirmed delete still runs, once.
        QFETCH(bool, pending);
        QFETCH(bool, duringSlideOut);
        // This case needs slow animations and its own order of steps, so it runs by itself and
        // returns.
        if (duringSlideOut) {
            HomeFixture f;
            f.serve(J(kServerSales));
            f.server.on("DELETE", "/api/pos/sale/11", {200, R"({"success":true})"});
            DashboardScreen* home = f.openLoaded();
            QPointer<RetailSaleRow> row = home->rows().at(0);
            row->requestDismiss();
            QVERIFY(ui::click(f.top<RetailDeleteSaleDialog>(), QStringLiteral("DELETE")));
            // With animations off the slide would end at once and leave no moment in which to
            // reload. The guard on the next line turns them off again, also when a check fails.
            Navigator::setAnimationsEnabled(true);
            const auto off = qScopeGuard([] { Navigator::setAnimationsEnabled(false); });
            enterManagerPin(f, kManagerPin);
            QVERIFY(ui::waitUntil([&] { return row && row->dragOffset() < 0; }));
            // The request goes out only after the slide, so at this point it must not have been
            // sent.
            QCOMPARE(f.server.count("DELETE", "/api/pos/sale/11"), 0);
            // Not waited for on purpose: the coroutine runs up to its first suspension, and by
            // then the old row is already gone, as the next check shows.
            home->_fetchDashboardData();  // the row is dropped mid-slide
            QVERIFY(!row);
            QVERIFY(ui::waitUntil([&] { return f.server.count("DELETE", "/api/pos/sale/11") == 1; }));
            // Leaves time for a second trigger, such as the end of the interrupted slide, so a
            // delete sent twice would be counted.
            QTest::qWait(600);
            QCOMPARE(f.server.count("DELETE", "/api/pos/sale/11"), 1);
            return;
        }
        HomeFixture f;
        f.serve(J(kServerSales));
        f.server.on("DELETE", "/api/pos/sale/11", {200, R"({"success":true})"});
        // Needed by the pending case, where the drainer posts the queued sale once the network is
        // on.
        f.server.on("POST", "/api/pos/sale", {200, R"({"success":true})"});
        if (pending)
            f.queue(QStringLiteral("q1"),
                    J(R"({"total_amount": 40, "paid_amount": 40, "cart": [{"id": 1, "price": 40, "quantity": 1}]})"));
        DashboardScreen* home = f.openLoaded();
        QVERIFY(ui::waitUntil([&] { return home->rows().size() == (pending ? 3 : 2); }));
        // Row 0 is the queued sale in the pending case, as pending rows come first, and server
        // sale 11 otherwise.
        home->rows().at(0)->requestDismiss();
        QVERIFY(ui::click(f.top<RetailDeleteSaleDialog>(), QStringLiteral("DELETE")));
        QVERIFY(f.top<RetailManagerPinDialog>());
        if (pending) {
            // The drainer sends the queued sale while the PIN is asked.
            f.net->setKinds({QStringLiteral("wifi")});
            // A count of 0 means the sale has been sent and has left the queue, so the delete
            // confirmed below will find nothing.
            QVERIFY(ui::waitUntil([&] { return SignedInShop::current()->drainer().pendingCount.value() == 0; }));
        } else {
            home->_fetchDashboardData();
        }
        QVERIFY(ui::waitUntil([&] { return !home->isLoading() && home->insights(); }));
        enterManagerPin(f, kManagerPin);
        if (pending) {
            // Nothing was left to delete: not reported as deleted.
            QVERIFY(ui::waitUntil([&] { return f.messages().contains(QStringLiteral("Failed to delete sale.")); }));
            QVERIFY(!f.messages().contains(QStringLiteral("Offline Sale Deleted")));
            // The failed local delete must not turn into a request to the server for some other
            // sale.
            QCOMPARE(f.server.count("DELETE", "/api/pos/sale/11"), 0);
        } else {
            QVERIFY(ui::waitUntil([&] { return f.server.count("DELETE", "/api/pos/sale/11") == 1; }));
            QVERIFY(ui::waitUntil([&] { return f.messages().contains(QStringLiteral("Sale Deleted Successfully")); }));
        }
    }

    void pendingSaleBeingSentIsNotReportedDeleted()
    {
        // The drainer has sent the sale and waits for the answer: the server
        // keeps it whatever happens here, so it is not reported as deleted.
        HomeFixture f;
        f.queue(QStringLiteral("q1"),
                J(R"({"total_amount": 40, "paid_amount": 40, "cart": [{"id": 1, "price": 40, "quantity": 1}]})"));
        // The answer is held back, so there is a stretch of time in which the sale has been sent
        // but is still in the queue. The delete has to fall in it.
        f.server.on("POST", "/api/pos/sale", {200, R"({"success":true})", "application/json", 2500});
        DashboardScreen* home = f.openLoaded();
        QVERIFY(ui::waitUntil([&] { return home->rows().size() == 1; }));
        home->rows().at(0)->requestDismiss();
        QVERIFY(ui::click(f.top<RetailDeleteSaleDialog>(), QStringLiteral("DELETE")));
        // Switched on only after the confirmation is open. Earlier, the sale might be sent and the
        // row gone before the test could act on it.
        f.net->setKinds({QStringLiteral("wifi")});
        // The request has arrived and its answer is outstanding: exactly the state in which
        // removing the row would hide a sale the server has.
        QVERIFY(ui::waitUntil([&] { return f.server.count("POST", "/api/pos/sale") == 1; }));
        enterManagerPin(f, kManagerPin);
        QVERIFY(ui::waitUntil([&] { return f.messages().contains(QStringLiteral("Failed to delete sale.")); }));
        QVERIFY(!f.messages().contains(QStringLiteral("Offline Sale Deleted")));
        // Lets the delayed answer come in before the fixture is torn down; the limit is longer
        // than the usual one for that reason.
        QVERIFY(ui::waitUntil([&] { return SignedInShop::current()->drainer().pendingCount.value() == 0; }, 5000));
    }

    void pendingSaleTheQueueKeepsIsNotReportedDeleted()
    {
        HomeFixture f;
        f.queue(QStringLiteral("q1"),
                J(R"({"total_amount": 40, "paid_amount": 40, "cart": [{"id": 1, "price": 40, "quantity": 1}]})"));
        DashboardScreen* home = f.openLoaded();
        QVERIFY(ui::waitUntil([&] { return home->rows().size() == 1; }));
        // The queue refuses the delete (reads still work).
        QSqlQuery q(DatabaseHelper::database());
        // In SQLite, RAISE(ABORT) in a BEFORE DELETE trigger makes the DELETE statement fail and
        // leaves the row in place, which stands in for a storage error.
        QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON sale_queue "
                                      "BEGIN SELECT RAISE(ABORT, 'kept'); END")));
        home->rows().at(0)->requestDismiss();
        QVERIFY(ui::click(f.top<RetailDeleteSaleDialog>(), QStringLiteral("DELETE")));
        enterManagerPin(f, kManagerPin);
        QVERIFY(ui::waitUntil([&] { return f.messages().contains(QStringLiteral("Failed to delete sale.")); }));
        QVERIFY(!f.messages().contains(QStringLiteral("Offline Sale Deleted")));
        QCOMPARE(QCoro::waitFor(DatabaseHelper::getPendingSales()).size(), 1);
        // The row was dismissed on screen, but the sale is still queued, so the reload has to
        // bring it back.
        QVERIFY(ui::waitUntil([&] { return !home->isLoading() && rowKeys(home) == QStringList{"OFFLINE-q1"}; }));
    }

    // The same day's reply again (a reload, the home opened again) is not
    // read again: every home shows the one list already read. A changed
    // reply or a failed one is read as before.
    void sameDayIsNotReadAgain()
    {
        HomeFixture f;
        f.serve(J(kServerSales), J(R"({"total_sales_amount": 349.5})"));
        DashboardScreen* home = f.openLoaded();
        // Keeps the address of the list, not a copy. Equal addresses later mean the very same
        // object is in use, which comparing contents could not show.
        const Json* day = &home->sales();
        QCoro::waitFor(home->_fetchDashboardData());
        QCOMPARE(&home->sales(), day);

        DashboardScreen* again = f.openLoaded();
        // The first home has been replaced by now, so the list that was read cannot have belonged
        // to it alone.
        QCOMPARE(&again->sales(), day);
        QCOMPARE(rowKeys(again), (QStringList{"11", "12"}));
        QCOMPARE(again->insights()->stats().totalSales, 349.5);

        // An error reply must neither replace the list nor count as a new day.
        f.server.on("GET", kHistory, {503, R"({"message":"down"})"});
        QCoro::waitFor(again->_fetchDashboardData());
        QCOMPARE(rowKeys(again), (QStringList{"11", "12"}));

        Json more = J(kServerSales);
        // One more sale makes the reply differ from the one already read, so it has to be parsed
        // and shown even though the first two sales are the same.
        more.push_back({{"id", 13}, {"invoice_number", "RTL-13"}, {"total_amount", 5.0}, {"items", Json::array()}});
        f.serve(more);
        QCoro::waitFor(again->_fetchDashboardData());
        QCOMPARE(rowKeys(again), (QStringList{"11", "12", "13"}));
        QCOMPARE(again->sales().size(), size_t(3));
    }

    void pullReloadsTheDay()
    {
        HomeFixture f;
        f.serve(J(kServerSales));
        DashboardScreen* home = f.openLoaded();
        // Taken as a base for the check below, so that it counts only what the pull causes.
        const int gets = f.server.count("GET", kHistory);
        auto* pull = qobject_cast<RetailPullRefresh*>(home->body());
        QVERIFY(pull);
        QWidget* area = pull->viewport();
        const int x = area->width() / 2;
        QTest::mousePress(area, Qt::LeftButton, {}, QPoint(x, 10));
        // Eleven moves of 30 pixels take the pointer from 10 down to 330. Several small steps are
        // sent because a drag is followed through its move events.
        for (int y = 30; y <= 330; y += 30)
            QTest::mouseMove(area, QPoint(x, y));
        QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(x, 330));
        // Exactly one more request: one pull must not start several reloads.
        QVERIFY(ui::waitUntil([&] { return f.server.count("GET", kHistory) == gets + 1; }));
        HomeFixture::settle(home);
        QCOMPARE(rowKeys(home), (QStringList{"11", "12"}));
    }
};

// The shell: tabs, app bar, drawer, the queue drainer, sign-out.
class RetailHomeShellTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tabsAndReloads()
    {
        HomeFixture f;
        DashboardScreen* home = f.open(1);
        // The sale tab has no app bar of the home's; it appears only when another tab is chosen,
        // as the next step shows.
        QVERIFY(!home->appBar()->isVisible());
        QVERIFY(qobject_cast<PosScreen*>(home->body()));
        // The day is fetched on opening even though the home starts on another tab than the list.
        QVERIFY(ui::waitUntil([&] { return f.server.count("GET", kHistory) == 1; }));

        home->bottomBar()->item(0)->click();
        QVERIFY(home->appBar()->isVisible());
        QCOMPARE(home->_getAppBarTitle(), QStringLiteral("DASHBOARD"));
        QVERIFY(ui::waitUntil([&] { return f.server.count("GET", kHistory) == 2; }));
        // Waits for the load to end, so that the next click meets an idle home and its request can
        // be counted apart from this one.
        HomeFixture::settle(home);
        // "Home" again reloads again.
        home->bottomBar()->item(0)->click();
        QVERIFY(ui::waitUntil([&] { return f.server.count("GET", kHistory) == 3; }));

        home->bottomBar()->item(2)->click();
        QCOMPARE(home->_getAppBarTitle(), QStringLiteral("DIRECT PAY"));
        QVERIFY(ui::showsText(home, QStringLiteral("Direct Pay")));
        home->bottomBar()->item(3)->click();
        QCOMPARE(home->_getAppBarTitle(), QStringLiteral("CASH OUT"));
    }

    void themeChangeKeepsTheTabAndItsForm()
    {
        HomeFixture f;
        // The tab gets its content by route name, so the real payment screen is registered for
        // this test.
        Navigator::registerRoute(QStringLiteral("retail_direct_pay"),
                                 [](const QVariantMap&) { return new AddPaymentScreen(); });
        // Routes are registered for the whole process. Without this, later tests that open the tab
        // would get the real screen instead of none.
        const auto unregister = qScopeGuard([] {
            Navigator::registerRoute(QStringLiteral("retail_direct_pay"), [](const QVariantMap&) { return nullptr; });
        });
        DashboardScreen* home = f.open(2);
        // Becomes null if a theme change rebuilds the tab, which would also lose what had been
        // typed.
        QPointer<AddPaymentScreen> pay = home->findChild<AddPaymentScreen*>();
        QVERIFY(pay);
        QVERIFY(ui::waitUntil([&] { return pay->amountField()->isVisible(); }));
        QTest::keyClicks(pay->amountField(), QStringLiteral("125"));
        const bool dark = theme::isDark();
        // Switched over and back, with the events handled in between, so that the screen is really
        // restyled once and the theme ends as it began.
        theme::darkValue().set(!dark);
        QCoreApplication::processEvents();
        theme::darkValue().set(dark);
        QVERIFY(pay);  // the same screen, restyled
        QCOMPARE(pay->amountField()->text(), QStringLiteral("125"));
    }

    void drawer_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no name stored") << ""
                                        << "Salesman";
        QTest::newRow("a name") << "Ravi Kumar"
                                << "Ravi Kumar";
    }
    void drawer()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        HomeFixture f;
        // With no stored name the key is left unset, and the drawer has to fall back to its
        // general word.
        if (!stored.isEmpty())
            PrefsStore::instance().setString(QString::fromLatin1(SessionKeys::kUserName), stored);
        DashboardScreen* home = f.open(0);
        home->openDrawer();
        RetailHomeDrawer* drawer = home->drawer();
        QVERIFY(drawer->isOpen());
        QCOMPARE(drawer->userName(), shown);
        for (const char* t : {"Dashboard", "Point of Sale (POS)", "Direct Pay", "Cash Out", "Printer Settings",
                              "Set / Change Login PIN", "Logout", "Sales Department"})
            QVERIFY2(ui::showsText(drawer, QString::fromUtf8(t)), t);
        // A tab entry closes the drawer, then switches.
        QVERIFY(ui::click(drawer, QStringLiteral("Cash Out")));
        QVERIFY(!drawer->isOpen());
        QCOMPARE(home->selectedIndex(), 3);
    }

    void drawerOpensPrinterSettings()
    {
        HomeFixture f;
        // A stored printer, so that the screen has something to list and the check below proves
        // that it read the preferences.
        PrefsStore::instance().setString(QStringLiteral("printers_list"),
                                         QStringLiteral(R"([{"name":"Counter","ip":"127.0.0.1","port":"9100"}])"));
        DashboardScreen* home = f.open(0);
        home->openDrawer();
        QVERIFY(ui::click(home->drawer(), QStringLiteral("Printer Settings")));
        QVERIFY(!home->drawer()->isOpen());
        RetailPrinterSettings* settings = nullptr;
        // The screen may open a little after the click, so the search is repeated until it finds
        // one and keeps the pointer for the checks.
        QVERIFY(ui::waitUntil([&] { return (settings = f.nav->findChild<RetailPrinterSettings*>()) != nullptr; }));
        QVERIFY(ui::showsText(settings, QStringLiteral("Printer Settings")));
        QVERIFY(ui::showsText(settings, QStringLiteral("127.0.0.1:9100")));
    }

    void openDrawerFollowsTheTheme()
    {
        // The drawer's own theme tile changes the theme while the drawer is open.
        HomeFixture f;
        const bool before = theme::isDark();
        // The theme is shared by the whole process; this puts it back also when a check fails in
        // the loop.
        const auto restore = qScopeGuard([before] { theme::darkValue().set(before); });
        DashboardScreen* home = f.open(0);
        home->openDrawer();
        RetailHomeDrawer* drawer = home->drawer();
        const auto background = [drawer] { return drawer->panel()->palette().color(QPalette::Window).rgba(); };
        // Switches to the other theme and back again, so both directions are tested whichever
        // theme was set at the start.
        for (const bool dark : {!before, before}) {
            theme::darkValue().set(dark);
            const QRgb expected = dark ? 0xFF070B0A : 0xFFF3F8F6;
            QVERIFY(ui::waitUntil([&] { return background() == expected; }));
            QVERIFY(drawer->isOpen());
            // The panel is 304 wide, or as wide as the drawer itself if that is narrower.
            QCOMPARE(drawer->panel()->width(), drawer->width() < 304 ? drawer->width() : 304);
            QCOMPARE(drawer->userName(), QStringLiteral("Salesman"));
        }
    }

    void messagesLeaveTheBottomBarReachable()
    {
        HomeFixture f;
        DashboardScreen* home = f.open(0);
        // Positions are settled only once the window is shown, and the checks below compare
        // positions.
        QVERIFY(QTest::qWaitForWindowExposed(f.nav.get()));
        FloatingMessage m = FloatingMessage::error(QStringLiteral("Failed to delete sale."));
        // Keeps the message from going away by itself while the tabs are being tested.
        m.persist = true;
        FloatingMessages::show(home, m);
        auto* messages = FloatingMessages::of(home);
        QVERIFY(messages && messages->currentBar());
        QWidget* bar = home->bottomBar();
        // The bar's own geometry is relative to its parent. Mapping it to the navigator puts both
        // rectangles in one coordinate system, without which intersects would mean nothing.
        const QRect barRect(bar->mapTo(f.nav.get(), QPoint(0, 0)), bar->size());
        QTest::qWait(300);  // the message has slid in
        QVERIFY(!messages->currentBar()->geometry().intersects(barRect));
        // A tap on a tab reaches the bar, not the message.
        for (int i = 0; i < 4; ++i) {
            QWidget* item = home->bottomBar()->item(i);
            const QPoint centre = item->mapTo(f.nav.get(), item->rect().center());
            // childAt finds the innermost widget at that point, so the item itself and any child
            // of it count as a hit. Null means nothing is there.
            QWidget* hit = f.nav->childAt(centre);
            QVERIFY2(hit && (hit == item || item->isAncestorOf(hit)), qPrintable(QString::number(i)));
        }
        messages->clear();
    }

    void pinEntry_data()
    {
        QTest::addColumn<bool>("hasPin");
        QTest::addColumn<bool>("saved");
        QTest::newRow("first PIN, saved") << false << true;
        QTest::newRow("change, closed without saving") << true << false;
    }
    void pinEntry()
    {
        QFETCH(bool, hasPin);
        QFETCH(bool, saved);
        HomeFixture f;
        PrefsStore::instance().setString(QString::fromLatin1(SessionKeys::kUserName), QStringLiteral("Ravi"));
        PrefsStore::instance().setString(QString::fromLatin1(SessionKeys::kAuthToken), QStringLiteral("tok"));
        // A PIN set beforehand is what makes the drawer ask for a change and not for a first PIN;
        // the isChange argument must show the difference.
        if (hasPin)
            QVERIFY(QCoro::waitFor(PinAuth::setPinForCurrentUser(QStringLiteral("2468"))));
        // The dialog stands in: it records what it was asked and answers `saved`.
        auto asked = std::make_shared<QVariantMap>();
        Navigator::registerDialog(QStringLiteral("set_pin"),
                                  [asked, saved](QWidget*, const QVariantMap& args) -> QCoro::Task<QVariant> {
                                      *asked = args;
                                      co_return QVariant(saved);
                                  });
        const QVariantMap& seen = *asked;
        DashboardScreen* home = f.open(0);
        home->openDrawer();
        QVERIFY(ui::click(home->drawer()->panel(), QStringLiteral("Set / Change Login PIN")));
        // The key appears only when the dialog has been called, so this also waits for the call
        // itself.
        QVERIFY(ui::waitUntil([&] { return seen.contains(QStringLiteral("isChange")); }));
        QVERIFY(!home->drawer()->isOpen());
        QCOMPARE(seen.value(QStringLiteral("isChange")).toBool(), hasPin);
        const QString text = QStringLiteral("Login PIN saved — use it next time you sign in.");
        if (saved)
            QVERIFY(ui::waitUntil([&] { return f.messages().contains(text); }));
        // Needed for the case without saving: it gives a wrong message time to turn up before its
        // absence is checked.
        QTest::qWait(30);
        QCOMPARE(f.messages().contains(text), saved);
    }

    void drainerRunsWhileTheHomeIsOpen()
    {
        HomeFixture f;
        DashboardScreen* home = f.openLoaded();
        // The drainer belongs to the signed-in session and not to the screen, so the reference
        // stays usable after the home is closed below.
        auto& sync = SignedInShop::current()->drainer();
        QVERIFY(sync.isStarted());
        const int gets = f.server.count("GET", kHistory);

        // A sale queued elsewhere shows up through the pending count.
        QCoro::waitFor(sync.queueSale(
            QStringLiteral("n1"),
            J(R"({"total_amount": 30, "paid_amount": 30, "cart": [{"id": 1, "price": 30, "quantity": 1}]})")));
        QVERIFY(ui::waitUntil([&] { return rowKeys(home) == QStringList{"OFFLINE-n1"}; }));

        // Rows sent by the drainer reload the day from the server.
        f.server.on("POST", "/api/pos/sale", {200, R"({"success":true})"});
        f.net->setKinds({QStringLiteral("wifi")});
        // Both are needed: the queue is empty, and the home has asked the server for the day
        // again, where the sent sale will now be listed.
        QVERIFY(
            ui::waitUntil([&] { return f.server.count("GET", kHistory) > gets && sync.pendingCount.value() == 0; }));
        QVERIFY(ui::waitUntil([&] { return !home->isLoading() && home->rows().isEmpty(); }));

        // Replacing the home with a plain widget closes it, and its closing is what stops the
        // drainer.
        f.nav->replaceAll(new QWidget, QStringLiteral("other"));
        QVERIFY(ui::waitUntil([&] { return !sync.isStarted(); }));

        // Opened again, the home starts the drainer again, which drains at once.
        const int posts = f.server.count("POST", "/api/pos/sale");
        // The network is on, but the drainer is stopped, so the sale is meant to stay queued until
        // the home opens again.
        QCoro::waitFor(sync.queueSale(
            QStringLiteral("n2"),
            J(R"({"total_amount": 20, "paid_amount": 20, "cart": [{"id": 1, "price": 20, "quantity": 1}]})")));
        // Opened on the sale tab this time: starting the drainer does not depend on which tab is
        // shown.
        f.open(1);
        QVERIFY(sync.isStarted());
        QVERIFY(ui::waitUntil(
            [&] { return f.server.count("POST", "/api/pos/sale") == posts + 1 && sync.pendingCount.value() == 0; }));
    }

    // With a server that takes the requests and never answers (the queue's
    // sale and the sign-out), sign-out ends within its budget, says what it
    // waits for, and the sale stays queued for the next sign-in.
    void logoutWithADrainEndsInTimeWhileTheServerHoldsItsReplies()
    {
        HomeFixture f;
        ScriptedServer::Reply held;
        // The request is taken and never answered, which is harder on sign-out than a refused
        // connection, since no error ever comes back to end the wait.
        held.never = true;
        f.server.on("POST", "/api/logout", held);
        f.server.on("POST", "/api/pos/sale", held);
        // Stores a signed-in user, so that the removal of the token can be checked at the end.
        SessionKeys::writeAll({QStringLiteral("tok"), QStringLiteral("Ravi"), QStringLiteral("2025-01-01T09:00:00.000"),
                               QStringLiteral("r@shop.in"), QStringLiteral("salesman"), 0});
        f.queue(QStringLiteral("q1"),
                J(R"({"total_amount": 40, "paid_amount": 40, "cart": [{"id": 1, "price": 40, "quantity": 1}]})"));
        f.queue(QStringLiteral("q2"),
                J(R"({"total_amount": 50, "paid_amount": 50, "cart": [{"id": 1, "price": 50, "quantity": 1}]})"));
        f.net->setKinds({QStringLiteral("wifi")});
        DashboardScreen* home = f.open(0);
        // One request for two queued sales: the drainer sends them one after the other, and q2
        // waits for the answer to q1.
        QVERIFY(ui::waitUntil([&] { return f.server.count("POST", "/api/pos/sale") == 1; }));
        QVERIFY(OfflineSync::isDraining());

        QElapsedTimer took;
        took.start();
        home->openDrawer();
        QVERIFY(ui::click(home->drawer(), QStringLiteral("Logout")));
        // Has to show while sign-out is still waiting, so it gets a shorter limit than the whole
        // sign-out has below.
        QVERIFY(ui::waitUntil(
            [&] {
                return ui::showsText(f.nav.get(),
                                     QStringLiteral("Signing out: waiting for the queued sales being sent…"));
            },
            3000));
        QVERIFY(ui::waitUntil([&] { return f.nav->topName() == QStringLiteral("login"); }, 10000));
        qInfo("sign-out took %lld ms", took.elapsed());
        // The local session ends even though the server never confirmed the sign-out.
        QVERIFY(!PrefsStore::instance().getString(QStringLiteral("auth_token")));
        // The sale on its way stays queued until the server answers it; the other was never sent.
        QCOMPARE(f.server.count("POST", "/api/pos/sale"), 1);
        QStringList queued;
        for (const OfflineQueueRow& row : QCoro::waitFor(DatabaseHelper::getPendingSales()))
            queued << row.offline_id;
        // Both are still queued. Dropping q1 could lose a sale, as the till cannot know whether
        // the server has taken it.
        QCOMPARE(queued, (QStringList{"q1", "q2"}));
    }

    void logoutReplacesTheStackWithSignIn()
    {
        HomeFixture f;
        f.server.on("POST", "/api/logout", {200, R"({"success":true})"});
        SessionKeys::writeAll({QStringLiteral("tok"), QStringLiteral("Ravi"), QStringLiteral("2025-01-01T09:00:00.000"),
                               QStringLiteral("r@shop.in"), QStringLiteral("salesman"), 0});
        DashboardScreen* home = f.open(0);
        // The drainer may be deleted along with the session. The guarded pointer lets the last
        // check accept either outcome, deleted or only stopped.
        QPointer<OfflineSync> drainer = &f.session.drainer();
        home->openDrawer();
        QVERIFY(ui::click(home->drawer(), QStringLiteral("Logout")));
        QVERIFY(ui::waitUntil([&] { return f.nav->topName() == QStringLiteral("login"); }));
        // Sign-in is the only route left, so there is no way back into the home of the user who
        // signed out.
        QCOMPARE(f.nav->depth(), 1);
        QVERIFY(!PrefsStore::instance().getString(QStringLiteral("auth_token")));
        QVERIFY(ui::waitUntil([&] { return !drainer || !drainer->isStarted(); }));
    }
};

// The manager PIN prompt and its grace.
class RetailManagerPinTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One accepted PIN covers further confirmations for twenty seconds, measured by Clock, so the
    // test moves the time forward instead of waiting.
    void graceAllowsTwentySeconds()
    {
        HomeFixture f;
        auto* host = f.open(1);
        Clock::set(QDateTime(QDate(2025, 3, 1), QTime(11, 0)));
        // The task is kept and not waited for yet. It ends only when the prompt is answered, so
        // waiting here would block the test before it could type.
        auto first = RetailManagerPin::confirm(host, QStringLiteral("Enter the manager PIN to clear the whole cart."));
        enterManagerPin(f, kManagerPin);
        // A QCoro task can be moved but not copied, so it is handed over with std::move.
        QVERIFY(QCoro::waitFor(std::move(first)));

        Clock::advance(10'000);
        // Ten seconds after the first PIN, well within the twenty, so this ends by itself with
        // yes.
        QVERIFY(QCoro::waitFor(RetailManagerPin::confirm(host, QStringLiteral("again"))));  // no prompt
        QVERIFY(!f.top<RetailManagerPinDialog>());

        // A delete always asks and leaves the grace as it was.
        const auto grace = RetailManagerPin::graceUntil();
        // The last argument turns the grace off for this call: the prompt appears although the
        // grace is still running, and the accepted PIN does not extend it.
        auto del = RetailManagerPin::confirm(host, QStringLiteral("delete"), false);
        QVERIFY(f.top<RetailManagerPinDialog>());
        enterManagerPin(f, kManagerPin);
        QVERIFY(QCoro::waitFor(std::move(del)));
        QCOMPARE(RetailManagerPin::graceUntil(), grace);

        // 10 s and 15 s make 25 s, past the twenty. Had the delete's PIN at 10 s renewed the
        // grace, it would still be running and no prompt would come.
        Clock::advance(15'000);  // 25 s after the first PIN
        auto late = RetailManagerPin::confirm(host, QStringLiteral("late"));
        QVERIFY(f.top<RetailManagerPinDialog>());
        QVERIFY(ui::click(f.top<RetailManagerPinDialog>(), QStringLiteral("CANCEL")));
        // Cancelling ends the task with false, so the caller never hangs on a prompt that has been
        // closed.
        QVERIFY(!QCoro::waitFor(std::move(late)));
        Clock::reset();
    }

    void failuresKeepThePromptOpen_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("error");
        QTest::newRow("wrong PIN") << true << RetailManagerPinDialog::invalidMessage();
        QTest::newRow("offline, never checked") << false << RetailManagerPinDialog::offlineMessage();
    }
    // Whatever goes wrong, the prompt stays open with its reason, an empty field and its button
    // ready again, so the PIN can be typed anew. Only CANCEL ends it.
    void failuresKeepThePromptOpen()
    {
        QFETCH(bool, reachable);
        QFETCH(QString, error);
        HomeFixture f;
        auto* host = f.open(1);
        // Points the till away from the scripted server, so the check fails for want of an answer
        // and not because of a wrong PIN. The two must be told apart in the text.
        if (!reachable)
            Deployment::overrideApiBaseUrl(QStringLiteral("http://127.0.0.1:9/api"));
        auto answer = RetailManagerPin::confirm(host, QStringLiteral("why"));
        auto* prompt = f.top<RetailManagerPinDialog>();
        enterManagerPin(f, QStringLiteral("9999"));
        QVERIFY(ui::waitUntil([&] { return !prompt->error().isEmpty(); }));
        QCOMPARE(prompt->error(), error);
        QVERIFY(prompt->field()->text().isEmpty());
        // A prompt still marked busy would give no way to try again.
        QVERIFY(!prompt->isBusy());
        // A tap on the barrier does not close it.
        QTest::mouseClick(f.nav->topRoute(), Qt::LeftButton, {}, QPoint(3, 3));
        // The confirmation of a delete does close on such a tap, but a PIN prompt has to be
        // answered or cancelled.
        QCOMPARE(f.top<RetailManagerPinDialog>(), prompt);
        QVERIFY(ui::click(prompt, QStringLiteral("CANCEL")));
        QVERIFY(!QCoro::waitFor(std::move(answer)));
    }

    void emptyFieldShowsItsHint()
    {
        HomeFixture f;
        auto* host = f.open(1);
        auto answer = RetailManagerPin::confirm(host, QStringLiteral("why"));
        auto* prompt = f.top<RetailManagerPinDialog>();
        QLineEdit* field = prompt->field();
        // Focus is part of the point here: the hint has to be visible in a field that is already
        // waiting for input.
        QVERIFY(ui::waitUntil([&] { return field->isVisible() && field->hasFocus(); }));
        QTest::qWait(400);
        QCOMPARE(field->placeholderText(), QStringLiteral("••••"));
        // The hint is drawn: the empty field looks different without it.
        const QImage withHint = field->grab().toImage();
        field->setPlaceholderText(QString());
        const QImage without = field->grab().toImage();
        field->setPlaceholderText(QStringLiteral("••••"));
        QVERIFY(withHint != without);
        QVERIFY(ui::click(prompt, QStringLiteral("CANCEL")));
        QVERIFY(!QCoro::waitFor(std::move(answer)));
    }

    void fieldTakesUpToEightDigits()
    {
        HomeFixture f;
        auto* host = f.open(1);
        auto answer = RetailManagerPin::confirm(host, QStringLiteral("why"));
        auto* prompt = f.top<RetailManagerPinDialog>();
        // Leaving out the letters gives 12345678901, eleven digits, of which the first eight are
        // kept.
        QTest::keyClicks(prompt->field(), QStringLiteral("12ab345678901"));
        QCOMPARE(prompt->field()->text(), QStringLiteral("12345678"));
        // Nothing is sent for an empty field.
        prompt->field()->clear();
        // Both ways of submitting are tried, the button and the Return key, as each could miss the
        // check for an empty field.
        QVERIFY(ui::click(prompt, QStringLiteral("UNLOCK")));
        QTest::keyClick(prompt->field(), Qt::Key_Return);
        // Gives a request sent by mistake time to reach the server before the count is read.
        QTest::qWait(50);
        QCOMPARE(f.server.count("POST", kPasscode), 0);
        // The prompt is still open after the two empty attempts, so it must be cancelled for the
        // waiting task to end.
        QVERIFY(ui::click(prompt, QStringLiteral("CANCEL")));
        QVERIFY(!QCoro::waitFor(std::move(answer)));
    }
};

POS_TEST_CLASS(RetailHomeListTest)
POS_TEST_CLASS(RetailHomeDeleteTest)
POS_TEST_CLASS(RetailHomeShellTest)
POS_TEST_CLASS(RetailManagerPinTest)
#include "test_retail_home.moc"
