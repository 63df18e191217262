#include "board_backoffice.h"
#include "core/deployment.h"
#include "printing/kot_settings.h"
#include "restaurant/model/kitchen_output.h"
#include "restaurant/model/ticket_kind.h"
#include "restaurant/tables/model/board_kitchen.h"
#include "restaurant/tables/model/board_order_actions.h"
#include "restaurant/tables/model/live_table.h"
#include "restaurant/tables/model/res_table_management_state.h"
#include "restaurant/tables/model/table_card.h"
#include "server/api_service.h"
#include "support/test_runner.h"

#include <QCoro/QCoroTask>
#include <QTest>

// The stand-in back office answers the board's app-order actions by changing
// the sample order, so the next poll shows what was done.
class AppOrderBackofficeTest : public QObject {
    Q_OBJECT
    BackofficeProcess _backoffice;

    // Gives the first match, or null. The pointer leads into the list itself, so it must be looked
    // up again after a poll, which may replace the records.
    static const Json* find(const Json& list, const char* name)
    {
        for (const Json& r : list)
            if (LiveTable::nameOf(r) == QLatin1String(name))
                return &r;
        return nullptr;
    }

private Q_SLOTS:
    // A skip here skips the test below too. The process serves the whole class, so changes to the
    // sample orders last until it stops.
    void initTestCase() { BOARD_BACKOFFICE_START(_backoffice); }
    void cleanupTestCase() { _backoffice.stop(); }

    void actionsShowAtTheNextPoll()
    {
        BoardBackofficeShop shop(_backoffice);
        QVERIFY(shop.signedIn);
        KotSettings::resetForTest();
        ResTableManagementScreenState board;
        BoardKitchen kitchen(board);
        BoardOrderActions actions(board, kitchen);
        // Answers the question asked before a rejection with yes, so that no operator is needed.
        actions.confirmReject = []() -> QCoro::Task<bool> { co_return true; };
        QCoro::waitFor(board.loadTables());
        // The sample's app pickup order: the one whose bill offers ORDER IS READY.
        const Json* pickup = find(board._specialOrders, "App Order #15");
        QVERIFY(pickup);
        QCOMPARE(TicketKind::ofRecord(*pickup).boardOrderType(), QStringLiteral("App Pickup"));
        QCoro::waitFor(actions._markOrderReady(*pickup));
        QCoro::waitFor(board._silentPollTables());
        QCOMPARE(json::textOf(find(board._specialOrders, "App Order #15")->at("status")), QStringLiteral("Ready"));
        const Json* app = find(board._specialOrders, "App Order #12");
        QVERIFY(app);

        // Sent to the kitchen display: the order is received with its lines marked.
        QCoro::waitFor(kitchen.sendKotToDevice(*app));
        // Nothing is left waiting to be sent again, so the server took the ticket.
        QVERIFY(board._pendingKotSync.isEmpty());
        QCoro::waitFor(board._silentPollTables());
        app = find(board._specialOrders, "App Order #12");
        QVERIFY(app);
        QCOMPARE(json::textOf((*app)["status"]), QStringLiteral("Received"));
        // The lines came back marked as sent; otherwise a second send would print them again.
        QCOMPARE(kitchen._extractUnsentKotItems(*app).size(), 0);

        QCoro::waitFor(actions._markOrderReady(*app));
        QCoro::waitFor(board._silentPollTables());
        app = find(board._specialOrders, "App Order #12");
        QVERIFY(app);
        QCOMPARE(json::textOf((*app)["status"]), QStringLiteral("Ready"));

        const Json* r1 = find(board._dineInTables, "R-1");
        QVERIFY(r1);
        QCoro::waitFor(actions.confirmAppDinePayment(*r1));
        QCoro::waitFor(board._silentPollTables());
        QCOMPARE(find(board._dineInTables, "R-1")->at("app_dine")["payment_confirmed"], Json(true));

        QCoro::waitFor(actions._rejectOrder(*find(board._specialOrders, "App Order #12")));
        QCoro::waitFor(board._silentPollTables());
        // A rejected order leaves the list altogether and does not stay with another status.
        QVERIFY(!find(board._specialOrders, "App Order #12"));
    }
};

POS_TEST_CLASS(AppOrderBackofficeTest)
#include "test_app_order_backoffice.moc"
