/*
 * Runs the table board against a back office process that is started once and shared by all the
 * tests here. Each test signs a shop in, loads a fresh board state from the live tables, and then
 * checks what a push or a bill leaves on the board or in the sales history. The carts live in that
 * shared process, so the tests that push lines to T-4 and T-3 clear those tables again as their
 * last step.
 */
#include "board_backoffice.h"
#include "core/deployment.h"
#include "core/prefs_store.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/ticket_kind.h"
#include "restaurant/tables/model/board_kitchen.h"
#include "restaurant/tables/model/board_swap.h"
#include "restaurant/tables/model/live_table.h"
#include "restaurant/tables/model/res_table_management_state.h"
#include "restaurant/tables/model/table_bill.h"
#include "restaurant/tables/model/table_checkout.h"
#include "server/api_service.h"
#include "support/test_runner.h"

#include <QCoro/QCoroTask>
#include <QTest>

// The stand-in back office's live tables: the sample shop's tables and
// special orders, from the same live carts that the order screen pushes.
class BoardBackofficeTest : public QObject {
    Q_OBJECT
    BackofficeProcess _backoffice;

private Q_SLOTS:
    void initTestCase() { BOARD_BACKOFFICE_START(_backoffice); }
    void cleanupTestCase() { _backoffice.stop(); }

    void sampleShopAndAPushedTicketOnTheBoard()
    {
        BoardBackofficeShop shop(_backoffice);
        QVERIFY(shop.signedIn);
        ApiService& api = shop.api;

        ResTableManagementScreenState board;
        QCoro::waitFor(board.loadTables());
        QVERIFY(board._isOnline);
        // The flags are gathered over all records, so the test depends neither on the order of the
        // sample data nor on which record has which trait.
        bool occupied = false, app = false, located = false, channel = false;
        for (const Json& t : board._dineInTables)
            occupied = occupied || json::textOf(t["status"]) == QLatin1String("occupied");
        for (const Json& o : board._specialOrders) {
            const QString floor = json::textOf(o["floor_name"]);
            app = app || floor == QLatin1String("App Order");
            // One delivery with a position is enough; others may lack it.
            located = located || (floor == QLatin1String("Delivery") && o.contains("latitude"));
            channel = channel || TicketKind::ofRecord(o).soundsNewOrderTone();
        }
        QVERIFY(occupied && app && located && channel);

        // A ticket pushed by an order screen (another instance) shows on this board at the next poll.
        const Json lines = Json::array({Json{{"id", 101}, {"name", "Paneer Tikka"}, {"price", 260.0}, {"qty", 2}}});
        // Pushed through the API and not through the board, so the board can learn of the lines
        // only from its next poll.
        QVERIFY(QCoro::waitFor(api.syncLiveResCart(Json{{"T-4", lines}})));
        QCoro::waitFor(board._silentPollTables());
        // Stays empty when T-4 is not found, which fails the comparison below.
        QString t4;
        for (const Json& t : board._dineInTables)
            if (LiveTable::nameOf(t) == QLatin1String("T-4"))
                t4 = cart::signature(LiveTable::_parseCartList(t["cart"]));
        QCOMPARE(t4, QStringLiteral("101|2"));
        // Sends an empty cart and also names the table as removed, so that no lines of T-4 are
        // left for the next test.
        QVERIFY(QCoro::waitFor(api.syncLiveResCart(Json{{"T-4", Json::array()}}, std::nullopt, QStringList{"T-4"})));
    }

    // The live tables carry the shop's rates, so a bill from the board has its GST.
    void boardBillsCarryTheShopsTax()
    {
        BoardBackofficeShop shop(_backoffice);
        QVERIFY(shop.signedIn);
        const Json lines = Json::array({Json{{"id", 7}, {"name", "Thali"}, {"price", 965.0}, {"qty", 1}}});
        QVERIFY(QCoro::waitFor(shop.api.syncLiveResCart(Json{{"T-3", lines}})));
        ResTableManagementScreenState board;
        QCoro::waitFor(board.loadTables());
        QVERIFY(board._taxRates.is_object());
        Json t3;
        for (const Json& t : board._dineInTables)
            if (LiveTable::nameOf(t) == QLatin1String("T-3"))
                t3 = t;
        const BillFigures bill = TableCheckout::figuresOf(t3, board._taxRates, 0);
        QVERIFY2(bill.cgst > 0 && bill.sgst > 0, qPrintable(QString::fromStdString(json::dump(board._taxRates))));
        // The price alone is 965, so a larger total shows that GST is added on top of it.
        QVERIFY(bill.total > 965.0);
        QVERIFY(
            QCoro::waitFor(shop.api.syncLiveResCart(Json{{"T-3", Json::array()}}, std::nullopt, QStringList{"T-3"})));
    }

    // A table with GST merged into an app order paid online and billed in
    // cash: the stand-in's books hold the total with the table's GST, the
    // online part under "online" and the cash as cash.
    void mergedPaidOnlineBillInTheBooks()
    {
        BoardBackofficeShop shop(_backoffice);
        QVERIFY(shop.signedIn);
        ResTableManagementScreenState board;
        QCoro::waitFor(board.loadTables());
        // Fixed rates replace the shop's own, so the amounts below can be worked out by hand.
        board._taxRates = Json{{"cgst", 2.5}, {"sgst", 2.5}};
        Json app{{"id", 915},
                 {"name", "App Order #915"},
                 {"floor_name", "App Order"},
                 {"status", "occupied"},
                 {"payment_status", "paid"},
                 {"total", 300.0},
                 {"cart", Json::array({Json{{"id", 2}, {"name", "Dosa"}, {"price", 150.0}, {"qty", 2}}})}};
        // This table and the app order are put into this board's lists by hand; they do not come
        // from the loaded reply.
        Json t9{{"id", "Patio 9"},
                {"name", "Patio 9"},
                {"floor_name", "Main Floor"},
                {"status", "occupied"},
                {"total", 180.0},
                {"cart", Json::array({Json{{"id", 7}, {"name", "Idli Vada"}, {"price", 90.0}, {"qty", 2}}})}};
        board._dineInTables.push_back(t9);
        board._specialOrders.push_back(app);
        BoardSwap swap(board);
        // Merging into a paid order asks for consent first; this handler says yes at once in place
        // of a dialog.
        swap.confirmPaidMerge = [](QString, QString, double) -> QCoro::Task<bool> { co_return true; };
        board._mutationBusy = false;
        QCoro::waitFor(swap.swapTo(t9, app));
        // The merged bill goes on under the target's name, so it is looked up as the app order and
        // not as Patio 9.
        const Json merged = *BoardKitchen::shownRecord(board, QStringLiteral("App Order #915"));
        TableBill bill(merged, board);
        bill.choosePayment(QStringLiteral("CASH"));
        // The sale has to reach the server now and not the offline queue, because the history read
        // below comes from there.
        board._isOnline = true;
        TableCheckout checkout(board);
        QCoro::waitFor(checkout._checkout({}, merged, bill.paidAmount()));
        const auto history = QCoro::waitFor(shop.api.fetchResSalesHistory());
        QVERIFY(history);
        Json booked;
        // The sales list is accepted under "data" or at the top level of the reply.
        const Json& data = json::member(*history, "data");
        for (const Json& sale : json::member(data.is_object() ? data : *history, "sales"))
            if (json::textOf(json::member(sale, "table_name")) == QLatin1String("App Order #915"))
                booked = sale;
        QVERIFY2(booked.is_object(), json::dump(*history).substr(0, 400).c_str());
        // The table gives 2 x 90 = 180, plus 4.50 CGST and 4.50 SGST = 189; with the 300 already
        // paid online that makes 489.
        QCOMPARE(json::doubleOr(booked["total_amount"], -1), 489.0);
        QCOMPARE(json::doubleOr(booked["paid_amount"], -1), 489.0);
        // 2.5% of the table's 180 only: the paid order's 300 is not taxed again.
        QCOMPARE(json::doubleOr(booked["cgst"], -1), 4.5);
        // The two parts add up to the 489 booked, and only the table's share counts as cash.
        QCOMPARE(json::textOf(booked["payment_method"]), QStringLiteral("split:cash=189.00|online=300.00"));
    }
};

POS_TEST_CLASS(BoardBackofficeTest)
#include "test_board_backoffice.moc"
