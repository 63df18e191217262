/*
 * Moves an online-paid app order onto a table or merges it with one, bills the result and reads
 * the booked sale back from a running backoffice process. Each data row picks the way of moving,
 * the place of billing and the expected figures. State passes between tills only through the
 * server: a swap on the order screen is pushed, and a new session or board then loads it. After
 * that, the same table is billed for a second party to show that nothing stayed behind. Coroutines
 * are run to their end with waitFor, so the steps happen strictly in the order written.
 */
#include "board_backoffice.h"
#include "core/prefs_store.h"
#include "restaurant/model/held_carts.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/master_data_loader.h"
#include "restaurant/model/online_part.h"
#include "restaurant/model/pending_payments.h"
#include "restaurant/model/res_checkout.h"
#include "restaurant/model/res_pos_screen_model.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/table_swap.h"
#include "restaurant/model/ticket_rail.h"
#include "restaurant/model/ticket_sync.h"
#include "restaurant/tables/model/board_kitchen.h"
#include "restaurant/tables/model/board_swap.h"
#include "restaurant/tables/model/live_table.h"
#include "restaurant/tables/model/res_table_management_state.h"
#include "restaurant/tables/model/table_bill.h"
#include "restaurant/tables/model/table_checkout.h"
#include "support/test_runner.h"
#include "support/test_session.h"

#include <QCoro/QCoroTask>
#include <QTest>
#include <algorithm>
#include <httplib.h>

// An app order paid online (₹260, its prices holding 5 % GST) moved onto the
// board's tables and billed: what the stand-in's books hold, and that the
// table's next party (Dal Makhani ₹240) is billed with nothing carried over.
class OnlinePartBackofficeTest : public QObject {
    Q_OBJECT
    BackofficeProcess _backoffice;

    // Two Dosas at 130 make up the total of 260. The cart of this record is also what newAppOrder
    // sends to the server, so both ways of making the order hold the same lines.
    static Json appOrder(const QString& name)
    {
        return Json{{"id", json::toStd(name)},
                    {"name", json::toStd(name)},
                    {"floor_name", "App Order"},
                    {"status", "Pending"},
                    {"payment_method", "online"},
                    {"payment_status", "paid"},
                    {"customer", Json{{"name", "Walk-in online"}, {"mobile", ""}}},
                    {"total", 260.0},
                    {"cart", Json::array({Json{{"id", 2}, {"name", "Dosa"}, {"price", 130.0}, {"qty", 2}}})}};
    }
    // The price is before tax: 3 at 240 are 720 and bear 36 of GST, giving 756; 1 at 240 gives
    // 252.
    static Json dishes(double price, qint64 qty)
    {
        return Json::array({Json{{"id", 107}, {"name", "Dal Makhani"}, {"price", price}, {"qty", qty}}});
    }
    // The pointer leads into the board's own lists, so it is good only until they are reloaded or
    // changed. Null when neither list has the name.
    static const Json* shown(const ResTableManagementScreenState& board, const QString& name)
    {
        for (const Json* list : {&board._dineInTables, &board._specialOrders})
            for (const Json& r : *list)
                if (LiveTable::nameOf(r) == name)
                    return &r;
        return nullptr;
    }
    // Bills the board's record of `table`: a pay button (empty: none) and what is typed as paid (empty: as shown).
    static void billOnBoard(ResTableManagementScreenState& board, const QString& table, const QString& button,
                            const QString& typed)
    {
        const Json* r = shown(board, table);
        QVERIFY(r);
        // Copied, since billing works on the board whose list the pointer leads into.
        const Json record = *r;
        TableBill bill(record, board);
        if (!button.isEmpty())
            bill.choosePayment(button);
        // The typed amount leaves out the online part: 500 typed is booked as 760 paid, 500 + 260.
        if (!typed.isEmpty())
            bill.typePaid(typed);
        // Set by hand, so that the checkout does not hang on an earlier connection check.
        board._isOnline = true;
        TableCheckout checkout(board);
        QCoro::waitFor(checkout._checkout({}, record, bill.paidAmount()));
    }
    // A new app order on the server, paid online, its ticket holding two Dosas
    // (₹260): its name, empty when the stand-in did not make it.
    QString newAppOrder(ApiService& api)
    {
        httplib::Client c("127.0.0.1", _backoffice.port());
        const auto r = c.Post("/admin/new-order", R"({"kind":"app"})", "application/json");
        // False only when no response came at all. An error status still passes here and is caught
        // below by the empty name.
        if (!r)
            return QString();
        const Json created = json::parse(std::string_view(r->body)).value_or(Json());
        const QString name = json::textOf(json::member(json::member(created, "order"), "name"));
        const Json lines = appOrder(name)["cart"];
        if (name.isEmpty() || !QCoro::waitFor(api.syncLiveResCart(Json{{json::toStd(name), lines}})))
            return QString();
        return name;
    }
    // On the order screen of a till that reads them from the server: the app
    // order `app` (with its customer) swapped onto `table`, and pushed.
    static void swapOnOrderScreen(const QString& app, const QString& table)
    {
        TestSession session;
        ResPosScreenModel model(session.tickets());
        auto& s = model.state();
        QCoro::waitFor(model.data().loadData());
        // A new session holds no lines of the app order; this poll fetches them, and selecting the
        // ticket before it would find nothing.
        QCoro::waitFor(model.sync()._pollLiveCarts());
        model.rail().selectTicket(app);
        QVERIFY(s.masterCarts.hasLines(app));
        QCOMPARE(json::textOf(json::member(s.selectedCustomer, "name")), QStringLiteral("Walk-in online"));
        model.swap().swapTo(table);
        // The paid part is read from the table's cart lines, so it travels with them to the server
        // and on to other tills.
        QCOMPARE(onlinepart::paidOf(s.masterCarts.linesOf(table)), 260.0);
        QCOMPARE(json::textOf(json::member(s.selectedCustomer, "name")), QStringLiteral("Walk-in online"));
        // The session ends with this function, so the swap must reach the server now. An empty
        // dirty list shows that no ticket is still waiting to be sent.
        QCoro::waitFor(model.sync().pushNow());
        QVERIFY(s.masterCarts.dirtyTickets.isEmpty());
    }
    // Bills `table` on the order screen of a till that reads it from the
    // server: "order screen" at once, "held" after a hold and its restore,
    // "pending" left unpaid (no pay button) and then settled from the pending list.
    static void billOnOrderScreen(const QString& table, const QString& biller, const QString& button,
                                  const QString& typed)
    {
        // A session of its own: what it knows of the swap or merge comes from the server, not from
        // the screen that made it.
        TestSession session;
        ResPosScreenModel model(session.tickets());
        auto& s = model.state();
        QCoro::waitFor(model.data().loadData());
        QCoro::waitFor(model.sync()._pollLiveCarts());
        model.rail().selectTicket(table);
        QVERIFY(s.masterCarts.hasLines(table));
        if (biller == QLatin1String("held")) {
            QCoro::waitFor(model.held()._holdCart());
            // Holding must empty the table and drop its customer; both have to come back from the
            // held cart alone.
            QVERIFY(!s.masterCarts.hasLines(table));
            QVERIFY(!s.selectedCustomer.is_object());
            // A poll between hold and restore must not lose the held cart or its customer.
            QCoro::waitFor(model.sync()._pollLiveCarts());
            const Json& held = model.held().heldCarts();
            const auto it = std::find_if(held.begin(), held.end(), [&](const Json& h) {
                return json::textOf(json::member(h, "table")) == table;
            });
            QVERIFY(it != held.end());
            QCOMPARE(json::textOf(json::member(json::member(*it, "customer"), "name")),
                     QStringLiteral("Walk-in online"));
            // Restoring goes by position in the held list, so the index is worked out while the
            // iterator is still valid.
            QCoro::waitFor(model.held()._restoreCart(int(it - held.begin())));
            QCOMPARE(s.selectedTable.name(), table);
        }
        s.isOnline = true;
        auto& checkout = model.checkout();
        if (biller == QLatin1String("pending")) {
            // With no pay button and no amount, the bill goes to the pending list instead of being
            // settled.
            QCoro::waitFor(checkout.checkout({}, std::nullopt));
            const Json stored = PendingPayments::readStored(PrefsStore::instance());
            QCOMPARE(int(stored.size()), 1);
            // The 260 stays recorded as already paid, so settling with the button covers only the
            // other 756.
            QCOMPARE(PendingPayments::paidOnlineOf(stored[0]), 260.0);
            QVERIFY(QCoro::waitFor(model.pending()._resolvePendingPayment(stored[0], button)));
        } else {
            // The amount is typed last, after the button and the footer fields, so that
            // typedPaidAmount reads what was typed. With nothing typed it reads the amount as
            // shown.
            checkout.markPaid(button);
            checkout.syncFooterFields();
            if (!typed.isEmpty())
                checkout.typePaid(typed);
            QCoro::waitFor(checkout.checkout({}, checkout.typedPaidAmount()));
        }
        QVERIFY(!s.masterCarts.hasLines(table));
        // Billed here, the table's next party starts as walk-in.
        QVERIFY(!s.selectedCustomer.is_object());
        QVERIFY(!json::member(s.tableCustomers, json::toStd(table).c_str()).is_object());
        // The next party's lines are written to the same table on the server, so this till's
        // emptied ticket has to get there first.
        QCoro::waitFor(model.sync().pushNow());
    }
    // The day's sales booked for `table`, oldest first.
    static Json booked(ApiService& api, const QString& table)
    {
        const auto history = QCoro::waitFor(api.fetchResSalesHistory());
        Json out = Json::array();
        // A failed fetch gives an empty list, which the caller's count check reports before any
        // sale is indexed.
        if (!history)
            return out;
        // The sales may sit under "data" or at the top level of the reply; either shape is read.
        const Json& data = json::member(*history, "data");
        for (const Json& sale : json::member(data.is_object() ? data : *history, "sales"))
            if (json::textOf(json::member(sale, "table_name")) == table)
                out.push_back(sale);
        // The caller takes the first sale as the app order's and the second as the next party's,
        // so the order must not depend on the reply.
        std::sort(out.begin(), out.end(), [](const Json& a, const Json& b) {
            return json::intOr(json::member(a, "id"), 0) < json::intOr(json::member(b, "id"), 0);
        });
        return out;
    }

private Q_SLOTS:
    // One process serves all the rows. Each row bills a table name of its own, so booked() does
    // not pick up another row's sales.
    void initTestCase() { BOARD_BACKOFFICE_START(_backoffice); }
    void cleanupTestCase() { _backoffice.stop(); }

    void onlinePartInTheBooks_data()
    {
        // The wording steers the test: a leading "screen" swaps on the order screen, and a
        // trailing "into free" leaves the table without dishes. "other way" and "second till" are
        // matched whole.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("table");  // where the app order's lines end
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("paid");
        // A single way of paying is booked by its name; several are booked as "split:" with the
        // amount of each.
        QTest::addColumn<QString>("method");
        QTest::addColumn<double>("cgst");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("biller");  // board, or an order screen's way of billing
        // 260 online holds 260 / 1.05 × 2.5 % = 6.19 of CGST; 720 of dishes bear 18 on top.
        QTest::newRow("swapped into a free table") << "into free" << "T-5" << "CASH" << "" << 260.0 << 260.0
                                                   << "online" << 6.19 << "Walk-in online" << "board";
        // 720 of dishes + 36 GST + 260 online = 1016, of which 756 is left for cash. CGST is 18 +
        // 6.19 = 24.19.
        QTest::newRow("merged into a table with dishes")
            << "into dishes" << "T-6" << "CASH" << "" << 1016.0 << 1016.0 << "split:cash=756.00|online=260.00"
            << 24.19 << "Walk-in online" << "board";
        // The app order keeps its kind: its prices hold the tax, the table's lines bear it.
        QTest::newRow("merged the other way")
            << "other way" << "App Order #971" << "UPI" << "" << 1016.0 << 1016.0 << "split:upi=756.00|online=260.00"
            << 18.0 << "Walk-in online" << "board";
        QTest::newRow("billed on the second till")
            << "second till" << "T-7" << "CARD" << "" << 1016.0 << 1016.0 << "split:card=756.00|online=260.00"
            << 24.19 << "Walk-in online" << "board";
        // 500 typed + 260 online = 760 paid, with 256 still owed. The tax stays that of the whole
        // bill.
        QTest::newRow("partly paid") << "into dishes" << "T-8" << "CASH" << "500" << 1016.0 << 760.0
                                     << "split:cash=500.00|online=260.00" << 24.19 << "Walk-in online" << "board";
        // Moved on the order screen but billed on the board, so the online part has to pass from
        // one kind of screen to the other.
        QTest::newRow("swapped on the order screen into a free table")
            << "screen into free" << "T-10" << "CASH" << "" << 260.0 << 260.0 << "online" << 6.19 << "Walk-in online"
            << "board";
        QTest::newRow("merged on the order screen into a table with dishes")
            << "screen into dishes" << "T-11" << "CARD" << "" << 1016.0 << 1016.0 << "split:card=756.00|online=260.00"
            << 24.19 << "Walk-in online" << "order screen";
        QTest::newRow("billed on the order screen")
            << "into dishes" << "T-12" << "CASH" << "" << 1016.0 << 1016.0 << "split:cash=756.00|online=260.00"
            << 24.19 << "Walk-in online" << "order screen";
        QTest::newRow("partly paid on the order screen")
            << "into dishes" << "R-2" << "UPI" << "500" << 1016.0 << 760.0 << "split:upi=500.00|online=260.00"
            << 24.19 << "Walk-in online" << "order screen";
        QTest::newRow("held and restored") << "into free" << "B1" << "CASH" << "" << 260.0 << 260.0 << "online"
                                           << 6.19 << "Walk-in online" << "held";
        QTest::newRow("pending then settled")
            << "into dishes" << "B2" << "CASH" << "" << 1016.0 << 1016.0 << "split:cash=756.00|online=260.00"
            << 24.19 << "Walk-in online" << "pending";
    }

    void onlinePartInTheBooks()
    {
        QFETCH(QString, how);
        QFETCH(QString, table);
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(double, total);
        QFETCH(double, paid);
        QFETCH(QString, method);
        QFETCH(double, cgst);
        QFETCH(QString, customer);
        QFETCH(QString, biller);
        BoardBackofficeShop shop(_backoffice);
        QVERIFY(shop.signedIn);
        // For T-5 this gives App Order #95. In the "other way" row the lines end in the app order
        // itself, so that is the table billed and T-9 supplies the dishes. The "screen" rows use
        // the name given by the server instead.
        const QString app = how == QLatin1String("other way") ? table : QStringLiteral("App Order #9") + table.right(1);
        const QString dineIn = how == QLatin1String("other way") ? QStringLiteral("T-9") : table;
        // The dishes go to the server before any board or order screen loads, so that the merge
        // finds them on the table.
        if (!how.endsWith(QLatin1String("into free")))
            QVERIFY(QCoro::waitFor(shop.api.syncLiveResCart(Json{{json::toStd(dineIn), dishes(240, 3)}})));
        if (how.startsWith(QLatin1String("screen"))) {
            const QString made = newAppOrder(shop.api);
            QVERIFY(!made.isEmpty());
            swapOnOrderScreen(made, table);
            // A failed check inside a helper returns only from that helper, so the test has to
            // stop itself here.
            if (QTest::currentTestFailed())
                return;
            if (biller == QLatin1String("board")) {
                ResTableManagementScreenState board;
                QCoro::waitFor(board.loadTables());
                billOnBoard(board, table, button, typed);
            }
        } else {
            ResTableManagementScreenState board;
            QCoro::waitFor(board.loadTables());
            // Added after the load and to this board only; the server is not asked to make this
            // order.
            board._specialOrders.push_back(appOrder(app));
            // Looked up after the load and the push, since either can move the records it points
            // into.
            const Json* t = shown(board, dineIn);
            QVERIFY(t);
            BoardSwap swap(board);
            // Answers the question about merging a paid order with yes at once, as there is nobody
            // to ask.
            swap.confirmPaidMerge = [](QString, QString, double) -> QCoro::Task<bool> { co_return true; };
            board._mutationBusy = false;
            // The first argument is the source and the second the target, whose name the sale is
            // later looked up by.
            if (how == QLatin1String("other way"))
                QCoro::waitFor(swap.swapTo(*t, appOrder(app)));
            else
                QCoro::waitFor(swap.swapTo(appOrder(app), *t));
            if (how != QLatin1String("second till") && biller == QLatin1String("board")) {
                // Reloaded so that the bill is made from the server's copy after the swap, not
                // from what this board still holds.
                QCoro::waitFor(board.loadTables());
                billOnBoard(board, table, button, typed);
            }
        }
        if (biller != QLatin1String("board")) {
            billOnOrderScreen(table, biller, button, typed);
            if (QTest::currentTestFailed())
                return;
        }
        if (how == QLatin1String("second till")) {
            // Nothing of it is kept in this till's settings: the other till reads the server's copy.
            QVERIFY(!PrefsStore::instance().contains(QStringLiteral("table_paid_online_parts")));
            // The first board is already gone, so this one can know of the online part only
            // through the server.
            ResTableManagementScreenState tillB;
            QCoro::waitFor(tillB.loadTables());
            billOnBoard(tillB, table, button, typed);
        }

        Json sales = booked(shop.api, table);
        // Exactly one sale: a second would mean the online part was booked apart from the bill.
        // This also guards the indexing below.
        QCOMPARE(sales.size(), size_t(1));
        const Json& sale = sales[0];
        // The fallback of -1 matches no expected figure, so a missing field fails instead of
        // passing as zero.
        QCOMPARE(json::doubleOr(sale["total_amount"], -1), total);
        QCOMPARE(json::doubleOr(sale["paid_amount"], -1), paid);
        QCOMPARE(json::textOf(sale["payment_method"]), method);
        // Rounded to two places because 260 / 1.05 × 2.5 % is 6.190476…, while the table gives
        // 6.19. SGST is the equal other half of the tax.
        QCOMPARE(std::round(json::doubleOr(sale["cgst"], -1) * 100) / 100, cgst);
        QCOMPARE(std::round(json::doubleOr(sale["sgst"], -1) * 100) / 100, cgst);
        QCOMPARE(json::doubleOr(sale["igst"], -1), 0.0);
        QCOMPARE(json::textOf(sale["customer_name"]), customer);

        if (how == QLatin1String("other way"))
            return;  // the app order closed with its bill
        // The next party at the table: its own dishes, its own GST, no online part, walk-in.
        QVERIFY(QCoro::waitFor(shop.api.syncLiveResCart(Json{{json::toStd(table), dishes(240, 1)}})));
        // A new board, so that anything carried over could only have come from the server or the
        // saved settings.
        ResTableManagementScreenState board;
        QCoro::waitFor(board.loadTables());
        billOnBoard(board, table, QStringLiteral("CASH"), QString());
        // This replaces the array that `sale` refers into, so `sale` must not be used from here
        // on.
        sales = booked(shop.api, table);
        QCOMPARE(sales.size(), size_t(2));
        const Json& next = sales[1];
        // 240 + 5 % = 252, with 6 each of CGST and SGST. A leftover online part would change the
        // total or turn the method into a split.
        QCOMPARE(json::doubleOr(next["total_amount"], -1), 252.0);
        QCOMPARE(json::doubleOr(next["paid_amount"], -1), 252.0);
        QCOMPARE(json::textOf(next["payment_method"]), QStringLiteral("cash"));
        QCOMPARE(json::doubleOr(next["cgst"], -1), 6.0);
        // Walk-in is booked as null, so the first party's name must not appear here.
        QVERIFY(json::member(next, "customer_name").is_null());
    }
};

POS_TEST_CLASS(OnlinePartBackofficeTest)
#include "test_online_part_backoffice.moc"
