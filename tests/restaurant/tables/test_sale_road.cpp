#include "restaurant/kill_at_write.h"
#include "board_backoffice.h"
#include "core/deployment.h"
#include "core/files.h"
#include "core/prefs_store.h"
#include "offline/database_helper.h"
#include "offline/offline_expense_sync.h"
#include "offline/offline_sales_sync.h"
#include "offline/outbox.h"
#include "offline/res_queue.h"
#include "platform/app_paths.h"
#include "platform/clock.h"
#include "platform/secret_box.h"
#include "restaurant/history/model/res_expense_state.h"
#include "restaurant/model/customer_ledger.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/offline_upload.h"
#include "restaurant/model/peer_broadcast.h"
#include "restaurant/model/pending_payments.h"
#include "restaurant/model/res_checkout.h"
#include "restaurant/model/res_pos_screen_model.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/sale_recovery.h"
#include "restaurant/model/ticket_sync.h"
#include "restaurant/tables/model/res_table_management_state.h"
#include "restaurant/tables/model/table_checkout.h"
#include "server/customer_transaction.h"
#include "server/request_frame.h"
#include "server/res_sale_post.h"
#include "support/res_queue_rows.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/test_session.h"
#include "support/widgets.h"

#include <QCoro/QCoroTask>
#include <QProcess>
#include <QTest>
#include <atomic>
#include <memory>
#include <unistd.h>

namespace {
const char* const kRoadTable = "T-4";

Json roadLines() { return Json::array({Json{{"id", 101}, {"name", "Paneer Tikka"}, {"price", 260.0}, {"qty", 2}}}); }

Json roadRecord()
{
    return Json{{"id", kRoadTable},     {"name", kRoadTable},  {"floor_name", "Main Floor"},
                {"status", "occupied"}, {"cart", roadLines()}, {"total", 520.0}};
}

// An unpaid bill of T-4 as the board leaves it for the order screen to settle.
Json roadPendingEntry(const std::string& offlineId = "OFF-1700000000001",
                      const std::string& invoice = "INV-1700000000-101")
{
    const Json sale{{"offline_id", offlineId},
                    {"invoice_number", invoice},
                    {"order_taken_by", "Asha"},
                    {"billed_by", "Asha"},
                    {"cart", roadLines()},
                    {"total_amount", 520.0},
                    {"paid_amount", 520.0},
                    {"discount", 0.0},
                    {"payment_method", "cash"},
                    {"table_name", kRoadTable},
                    {"customer_id", nullptr},
                    {"cgst", 0.0},
                    {"sgst", 0.0},
                    {"igst", 0.0}};
    return Json{{"invoice", invoice},
                {"table", kRoadTable},
                {"total", 520.0},
                {"paid", 520.0},
                {"customer", "Walk-in Customer"},
                {"items", roadLines()},
                {"time", "2026-03-07T19:00:00.000"},
                {"payload", sale}};
}

// The child's till: the app folder `args[0]` (signed in by the parent), the back office `args[1]`.
void openRoadTill(const QStringList& args)
{
    AppPaths::setSupportDirOverride(args.value(0));
    SecretBox::setKeyDirOverride(args.value(0));
    PrefsStore::instance().open(PrefsStore::defaultPath());
    // The till loaded the shop's rates before (a shop without GST).
    PrefsStore::instance().setString(QStringLiteral("cache_tax"), QStringLiteral("{}"));
    Deployment::overrideApiBaseUrl(args.value(1));
    Deployment::overridePeerBroadcast(testPeerAddress());
    PeerBroadcast::setBindAnyPortForTest(true);
    ResTableManagementScreenState::setBindAnyPortForTest(true);
}

QList<Json> roadStored(const char* key)
{
    QList<Json> out;
    const auto queued = resQueueRowsOf(QString::fromLatin1(key));
    for (const Json& e : queued ? *queued : OfflineSalesSync::_read(PrefsStore::instance(), QString::fromLatin1(key)))
        out << e;
    return out;
}
}  // namespace

// Money killed on its way: a restaurant sale from the board, a pending bill
// settled on the order screen and an expense, each posted while the server
// does not answer and the till killed before the request reached the stand-in.
// The next shop session queues it with its client id before any screen
// opens; the board, opened first, shows the table as billed and asks before
// billing it again; the upload books it exactly once.
class SaleRoadTest : public QObject {
    Q_OBJECT
    BackofficeProcess _backoffice;

    int bookedSales(const QString& offlineIdOrTable, bool byTable)
    {
        const auto data = QCoro::waitFor(ApiService().fetchResSalesHistory());
        int n = 0;
        if (data)
            for (const Json& s : json::member(json::member(*data, "data"), "sales"))
                if (byTable ? json::textOf(json::member(s, "table_name")) == offlineIdOrTable
                            : json::textOf(json::member(s, "invoice_number")) == offlineIdOrTable)
                    ++n;
        return n;
    }
    // The expenses booked under this id (every one when empty).
    int bookedExpenses(const QString& offlineId)
    {
        const auto data = QCoro::waitFor(ApiService().fetchResSalesHistory());
        int n = 0;
        if (data)
            for (const Json& e : json::member(json::member(json::member(*data, "data"), "aggregates"), "expenses"))
                if (offlineId.isEmpty() || json::textOf(json::member(e, "reference_no")) == offlineId)
                    ++n;
        return n;
    }

    // The customer's balance on the stand-in (-1 when not found).
    double balanceOf(qint64 id)
    {
        const auto data = QCoro::waitFor(ApiService().fetchResPosData());
        if (data)
            for (const Json& c : json::member(*data, "customers"))
                if (json::textOf(json::member(c, "id")) == QString::number(id))
                    return json::toDouble(json::textOf(json::member(c, "ledger_balance"))).value_or(-1);
        return -1;
    }

private Q_SLOTS:
    void initTestCase() { BOARD_BACKOFFICE_START(_backoffice); }
    void cleanupTestCase() { _backoffice.stop(); }

    void killedOnItsWayIsBookedOnce_data()
    {
        QTest::addColumn<QString>("child");
        QTest::addColumn<QString>("path");
        QTest::newRow("board sale") << "sale_road_board"
                                    << "/api/res/sales";
        QTest::newRow("pending settlement") << "sale_road_pending"
                                            << "/api/res/sales";
        QTest::newRow("expense") << "sale_road_expense"
                                 << "/api/res/expense";
    }
    void killedOnItsWayIsBookedOnce()
    {
        QFETCH(QString, child);
        QFETCH(QString, path);
        const bool expense = path.endsWith(QLatin1String("expense"));
        const QString table = QString::fromLatin1(kRoadTable);
        BoardBackofficeShop shop(_backoffice);
        QVERIFY(shop.signedIn);
        QVERIFY(QCoro::waitFor(shop.api.syncLiveResCart(Json{{kRoadTable, roadLines()}})));
        const int bookedBefore = bookedSales(table, true);
        if (child == QLatin1String("sale_road_pending"))
            QVERIFY(PendingPayments::update(PrefsStore::instance(),
                                            [](Json& list) { list.insert(list.begin(), roadPendingEntry()); }));

        // The money request hangs at a server that never answers; the till is killed then.
        ScriptedServer hang;
        ScriptedServer::Reply never;
        never.never = true;
        hang.on("POST", path.toStdString(), never);
        QProcess till;
        till.start(testsupport::selfPath(),
                   {QStringLiteral("--child"), child, shop.dir.file(QString()), hang.url(QStringLiteral("/api"))});
        QVERIFY(till.waitForStarted());
        QVERIFY(ui::waitUntil([&] { return hang.count("POST", path.toStdString()) == 1; }, 15000));
        till.kill();
        till.waitForFinished();
        QVERIFY(shop.dir.reopenStore());
        const char* inFlightKey = expense ? expensequeue::kInFlightKey : OfflineSalesSync::kInFlightKey;
        const QList<Json> left = roadStored(inFlightKey);
        QCOMPARE(left.size(), 1);
        const QString clientId = json::textOf(json::member(left[0], "offline_id"));

        // The next start: the shop session recovers before any screen opens.
        TestSession session;
        QCOMPARE(Outbox::recoverRestaurantInFlight(), 1);
        QVERIFY(roadStored(inFlightKey).isEmpty());

        if (!expense) {
            // The board opens first: the table's sale waits, so the table shows as billed.
            ResTableManagementScreenState board(session.tickets());
            QCoro::waitFor(board.loadTables());
            QVERIFY(board._pendingOfflineTables.contains(table));
            // Billing the same lines again asks first; "no" sends nothing.
            TableCheckout checkout(board);
            int asked = 0;
            checkout._confirmDuplicateBill = [&asked](RestaurantCheckout::Duplicate) -> QCoro::Task<bool> {
                ++asked;
                co_return false;
            };
            board._payChosen.insert(table);
            QCoro::waitFor(checkout._checkout({}, roadRecord(), std::nullopt));
            QCOMPARE(asked, 1);
            QCOMPARE(bookedSales(table, true), bookedBefore);

            // The order screen opens: it shows the ticket's sale as waiting and uploads it.
            ResPosScreenModel model(session.tickets());
            model.checkout()._loadPendingOfflineTables();
            QVERIFY(model.state().offlineQueuedTickets.contains(table));
            model.checkout()._loadPendingPayments();
            QCOMPARE(int(PendingPayments::readStored(PrefsStore::instance()).size()), 0);
            QCoro::waitFor(model.checkout().syncOfflineData());
            QVERIFY(roadStored("offline_sales").isEmpty());
            QCOMPARE(bookedSales(table, true), bookedBefore + 1);
            // The same sale sent again (a lost reply) is still one booking.
            // (its row left the queue when booked, so it can be queued again)
            QVERIFY(QCoro::waitFor(ResQueue::enqueue(ResQueue::Sales, left[0])));
            QCoro::waitFor(model.checkout().syncOfflineData());
            QCOMPARE(bookedSales(table, true), bookedBefore + 1);
        } else {
            QCOMPARE(roadStored("offline_expenses").size(), 1);
            QCoro::waitFor(syncOfflinePosExpenses(ApiService()));
            QVERIFY(roadStored("offline_expenses").isEmpty());
            QCOMPARE(bookedExpenses(clientId), 1);
            QVERIFY(QCoro::waitFor(ResQueue::enqueue(ResQueue::Expenses, left[0])));
            QCoro::waitFor(syncOfflinePosExpenses(ApiService()));
            QCOMPARE(bookedExpenses(clientId), 1);
        }
        QVERIFY(QCoro::waitFor(
            shop.api.syncLiveResCart(Json{{kRoadTable, Json::array()}}, std::nullopt, QStringList{table})));
        ResTableManagementScreenState::setBindAnyPortForTest(false);
    }

    // An order-screen sale killed after the server booked it (its answer never
    // came back): the next start queues it and bills its ticket, so whatever
    // screen opens first, the upload books it once and the ticket has nothing
    // left to bill under a new id.
    void orderScreenSaleKilledAfterBookingIsBookedOnce_data()
    {
        QTest::addColumn<bool>("boardFirst");
        QTest::newRow("order screen first") << false;
        QTest::newRow("board first") << true;
    }
    void orderScreenSaleKilledAfterBookingIsBookedOnce()
    {
        QFETCH(bool, boardFirst);
        const QString table = QString::fromLatin1(kRoadTable);
        BoardBackofficeShop shop(_backoffice);
        QVERIFY(shop.signedIn);
        QVERIFY(QCoro::waitFor(shop.api.syncLiveResCart(Json{{kRoadTable, roadLines()}})));
        const int bookedBefore = bookedSales(table, true);

        ScriptedServer hang;
        ScriptedServer::Reply never;
        never.never = true;
        hang.on("POST", "/api/res/sales", never);
        QProcess till;
        till.start(testsupport::selfPath(),
                   {QStringLiteral("--child"), QStringLiteral("sale_road_order"), shop.dir.file(QString()),
                    hang.url(QStringLiteral("/api"))});
        QVERIFY(till.waitForStarted());
        QVERIFY(ui::waitUntil([&] { return hang.count("POST", "/api/res/sales") == 1; }, 15000));
        till.kill();
        till.waitForFinished();
        QVERIFY(shop.dir.reopenStore());
        const QList<Json> left = roadStored(OfflineSalesSync::kInFlightKey);
        QCOMPARE(left.size(), 1);
        // The killed request had reached the server after all.
        QVERIFY(QCoro::waitFor(postResSale(left[0])).accepted());
        QCOMPARE(bookedSales(table, true), bookedBefore + 1);

        TestSession session;
        QCOMPARE(salerecovery::recoverKilledSales(*session.tickets()), 1);
        if (boardFirst) {
            ResTableManagementScreenState board(session.tickets());
            board.mounted = true;
            QCoro::waitFor(board.loadTables());
            QCoro::waitFor(board.syncOfflineData());
            board.mounted = false;
        }
        ResPosScreenModel model(session.tickets());
        auto& s = model.state();
        model.sync()._loadLocalCarts();
        model.checkout()._loadPendingOfflineTables();
        QCoro::waitFor(model.checkout().syncOfflineData());
        QVERIFY(roadStored("offline_sales").isEmpty());
        QCOMPARE(bookedSales(table, true), bookedBefore + 1);
        // The ticket holds nothing of the booked bill: billing it again books nothing.
        s.selectedTable.select(table);
        s.isOnline = true;
        model.checkout().markPaid(QStringLiteral("CASH"));
        QCoro::waitFor(model.checkout().checkout({}, std::nullopt));
        QCOMPARE(bookedSales(table, true), bookedBefore + 1);
        QVERIFY(s.masterCarts.linesOf(table).empty());
        QVERIFY(QCoro::waitFor(
            shop.api.syncLiveResCart(Json{{kRoadTable, Json::array()}}, std::nullopt, QStringList{table})));
        ResTableManagementScreenState::setBindAnyPortForTest(false);
    }

    // Each money step against the stand-in, the till killed just before each
    // write of the step in turn (the settings file's and the offline
    // database's), then started again (the shop session's recovery) and its
    // queues uploaded. With a power cut the settings file is as at its last
    // sync, before the step; the database keeps what it committed. The till
    // reads states: nothing is left in flight, and the stand-in's books hold
    // the step once or not at all, with the till's side to match.
    // - a sale (the order screen's, the board's): booked once and its ticket
    //   billed without a bill id, or booked nowhere and the ticket kept;
    // - the board's unpaid bill: the table with its lines and no pending
    //   bill, or the table billed and its pending bill, never both;
    // - a pending bill settled in cash: pending and booked nowhere, or gone and booked once;
    // - an expense (the server down: queued): booked at most once;
    // - an account entry: the customer's balance holds it at most once;
    // - an unpaid bill put on account: pending with nothing on the account,
    //   or gone with its debit booked once.
    void moneyStepKilledAtEveryWrite_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("serverDown");
        QTest::addColumn<bool>("powerCut");
        for (bool powerCut : {false, true}) {
            const QString cut = powerCut ? QStringLiteral(", power cut") : QString();
            QTest::newRow(qPrintable(QStringLiteral("order screen sale") + cut)) << "order" << false << powerCut;
            QTest::newRow(qPrintable(QStringLiteral("board bill") + cut)) << "board" << false << powerCut;
            QTest::newRow(qPrintable(QStringLiteral("board bill, server down: queued") + cut))
                << "board" << true << powerCut;
            QTest::newRow(qPrintable(QStringLiteral("board unpaid bill") + cut)) << "board_pending" << false << powerCut;
            QTest::newRow(qPrintable(QStringLiteral("pending bill settled") + cut)) << "settle" << false << powerCut;
            QTest::newRow(qPrintable(QStringLiteral("expense, server down: queued") + cut))
                << "expense" << true << powerCut;
            QTest::newRow(qPrintable(QStringLiteral("account entry") + cut)) << "ledger" << false << powerCut;
            QTest::newRow(qPrintable(QStringLiteral("unpaid bill put on account") + cut))
                << "on_account" << false << powerCut;
        }
    }
    void moneyStepKilledAtEveryWrite()
    {
        QFETCH(QString, step);
        QFETCH(bool, serverDown);
        QFETCH(bool, powerCut);
        const QString table = QString::fromLatin1(kRoadTable);
        const bool sale = step == QLatin1String("order") || step == QLatin1String("board");
        ScriptedServer down;
        down.on("POST", "/api/res/sales", ScriptedServer::Reply{503, R"({"message":"down"})"});
        down.on("POST", "/api/res/expense", ScriptedServer::Reply{503, R"({"message":"down"})"});
        down.on("POST", "/api/res/sync-live-cart", ScriptedServer::Reply{503, R"({"message":"down"})"});
        bool finished = false;
        for (int at = 1; at <= 24 && !finished; ++at) {
            BoardBackofficeShop shop(_backoffice);
            QVERIFY(shop.signedIn);
            const int salesBefore = bookedSales(table, true);
            const int expensesBefore = bookedExpenses(QString());
            qint64 customer = 0;
            if (step == QLatin1String("ledger") || step == QLatin1String("on_account")) {
                const Json made = QCoro::waitFor(
                    shop.api.createCustomer("Road Ledger", QStringLiteral("95555%1")
                                                       .arg(at + (powerCut ? 500 : 0) +
                                                                (step == QLatin1String("ledger") ? 0 : 200),
                                                            5, 10, QLatin1Char('0'))));
                QCOMPARE(made["success"], Json(true));
                customer = made["customer"]["id"].get<qint64>();
            }
            QProcess till;
            till.start(testsupport::selfPath(),
                       {QStringLiteral("--child"), QStringLiteral("sale_road_step_killed_at_write"),
                        shop.dir.file(QString()), serverDown ? down.url(QStringLiteral("/api")) : _backoffice.apiUrl(),
                        QString::number(at), step, QString::number(customer)});
            QVERIFY(till.waitForStarted());
            QVERIFY(till.waitForFinished(60000));
            finished = till.exitCode() == 0;
            if (!finished)
                QCOMPARE(till.exitCode(), 9);
            if (powerCut) {
                const QString file = PrefsStore::defaultPath();
                QVERIFY(files::copyReplacing(file + QStringLiteral(".synced"), file));
            }
            QVERIFY(shop.dir.reopenStore());
            // The next start, and its upload to the stand-in.
            {
                TestSession session;
                salerecovery::recoverKilledSales(*session.tickets());
                QVERIFY(QCoro::waitFor(offlineupload::uploadQueued(ApiService(), {})));
                QCoro::waitFor(syncOfflinePosExpenses(ApiService()));
            }
            MasterCarts carts;
            carts.load();
            const int booked = bookedSales(table, true) - salesBefore;
            const size_t lines = carts.linesOf(table).size();
            const size_t pending = PendingPayments::readStored(PrefsStore::instance()).size();
            const QString where = QStringLiteral("killed at write %1: booked %2, %3 line(s), %4 pending")
                                      .arg(at)
                                      .arg(booked)
                                      .arg(lines)
                                      .arg(pending);
            QVERIFY2(roadStored(OfflineSalesSync::kInFlightKey).isEmpty(), qPrintable(where));
            QVERIFY2(roadStored(expensequeue::kInFlightKey).isEmpty(), qPrintable(where));
            QVERIFY2(roadStored("offline_sales").isEmpty() && roadStored("offline_expenses").isEmpty(),
                     qPrintable(where));
            if (sale) {
                QVERIFY2(booked == 1 ? lines == 0 : booked == 0 && lines == roadLines().size(), qPrintable(where));
                QVERIFY2(pending == 0, qPrintable(where));
                // A billed ticket keeps no bill id: its next bill gets a new one.
                if (lines == 0)
                    QVERIFY2(carts.billIdOf(table).isEmpty(), qPrintable(where));
                if (finished)
                    QCOMPARE(booked, 1);
            } else if (step == QLatin1String("board_pending")) {
                QVERIFY2(booked == 0, qPrintable(where));
                QVERIFY2((lines == roadLines().size() && pending == 0) || (lines == 0 && pending == 1),
                         qPrintable(where));
                if (lines == 0)
                    QVERIFY2(carts.billIdOf(table).isEmpty(), qPrintable(where));
                if (finished)
                    QCOMPARE(int(pending), 1);
            } else if (step == QLatin1String("settle")) {
                QVERIFY2(pending == 1 ? booked == 0 : pending == 0 && booked == 1, qPrintable(where));
                if (finished)
                    QCOMPARE(booked, 1);
            } else if (step == QLatin1String("expense")) {
                const int expenses = bookedExpenses(QString()) - expensesBefore;
                QVERIFY2(expenses <= 1, qPrintable(where + QStringLiteral(", %1 expense(s)").arg(expenses)));
                if (finished)
                    QCOMPARE(expenses, 1);
            } else if (step == QLatin1String("on_account")) {
                // The bill pending and nothing on the account, or the bill gone and its debit booked once.
                const double balance = balanceOf(customer);
                const QString at = where + QStringLiteral(", balance %1").arg(balance);
                QVERIFY2(pending == 1 ? balance == 0.0 : pending == 0 && balance == 520.0, qPrintable(at));
                QVERIFY2(Outbox::unconfirmedAccountEntries(customer).isEmpty(), qPrintable(at));
                if (finished)
                    QCOMPARE(balance, 520.0);
            } else {
                const double balance = balanceOf(customer);
                QVERIFY2(balance == 0.0 || balance == 500.0,
                         qPrintable(where + QStringLiteral(", balance %1").arg(balance)));
                QVERIFY2(Outbox::unconfirmedAccountEntries(customer).isEmpty(), qPrintable(where));
                if (finished)
                    QCOMPARE(balance, 500.0);
            }
            QVERIFY(QCoro::waitFor(
                shop.api.syncLiveResCart(Json{{kRoadTable, Json::array()}}, std::nullopt, QStringList{table})));
            ResQueue::resetForTest();
        }
        QVERIFY(finished);
        ResTableManagementScreenState::setBindAnyPortForTest(false);
    }

    // An account entry has no queue: a kill leaves it unconfirmed (the server
    // may hold it), the order screen says so, and the same entry entered again
    // goes with the first id, so it is booked once.
    void accountEntryKilledOnItsWayIsBookedOnce()
    {
        BoardBackofficeShop shop(_backoffice);
        QVERIFY(shop.signedIn);
        const Json made = QCoro::waitFor(shop.api.createCustomer("Road Ledger", "9555500042"));
        QCOMPARE(made["success"], Json(true));
        const qint64 id = made["customer"]["id"].get<qint64>();
        const auto balanceOnServer = [&]() -> double {
            const auto data = QCoro::waitFor(shop.api.fetchResPosData());
            if (data)
                for (const Json& c : json::member(*data, "customers"))
                    if (json::textOf(json::member(c, "id")) == QString::number(id))
                        return json::toDouble(json::textOf(json::member(c, "ledger_balance"))).value_or(-1);
            return -1;
        };
        QCOMPARE(balanceOnServer(), 0.0);

        const std::string path = "/api/res/customer-transaction";
        ScriptedServer hang;
        ScriptedServer::Reply never;
        never.never = true;
        hang.on("POST", path, never);
        QProcess till;
        till.start(testsupport::selfPath(),
                   {QStringLiteral("--child"), QStringLiteral("sale_road_ledger"), shop.dir.file(QString()),
                    hang.url(QStringLiteral("/api")), QString::number(id)});
        QVERIFY(till.waitForStarted());
        QVERIFY(ui::waitUntil([&] { return hang.count("POST", path) == 1; }, 15000));
        till.kill();
        till.waitForFinished();
        QVERIFY(shop.dir.reopenStore());
        const QList<Json> left = roadStored(Outbox::kAccountEntriesInFlightKey);
        QCOMPARE(left.size(), 1);
        const QString clientId = json::textOf(json::member(left[0], "offline_id"));
        QVERIFY(clientId.startsWith(QLatin1String("LEDGER-")));

        TestSession session;
        QCOMPARE(Outbox::recoverRestaurantInFlight(), 0);  // nothing queued: it stays unconfirmed
        QCOMPARE(Outbox::unconfirmedAccountEntries(id).size(), 1);
        // The killed request had reached the server after all.
        QVERIFY(QCoro::waitFor(postCustomerTransactionOnce(id, std::nullopt, QStringLiteral("debit"), 500,
                                                           QStringLiteral("cash"), clientId))
                    .accepted());

        ResPosScreenModel model(session.tickets());
        const Json customer{{"id", id}, {"name", "Road Ledger"}, {"mobile", "9555500042"}};
        CustomerLedgerEntry again(model.state(), customer, 500);
        QVERIFY2(again.checkLine().contains(QLatin1String("not confirmed")), qPrintable(again.checkLine()));
        QVERIFY(QCoro::waitFor(again.book()));
        QCOMPARE(again.clientId(), clientId);
        QCOMPARE(balanceOnServer(), 500.0);
        QVERIFY(Outbox::unconfirmedAccountEntries(id).isEmpty());
        QVERIFY(roadStored(Outbox::kAccountEntriesInFlightKey).isEmpty());

        // Confirmed, the same entry once more is a new one.
        CustomerLedgerEntry another(model.state(), customer, 500);
        QVERIFY(another.checkLine().isEmpty());
        QVERIFY(QCoro::waitFor(another.book()));
        QVERIFY(another.clientId() != clientId);
        QCOMPARE(balanceOnServer(), 1000.0);
    }
};

// Bills T-4 from the board and waits for ever.
static int saleRoadBoard(const QStringList& args)
{
    openRoadTill(args);
    auto* board = new ResTableManagementScreenState;
    board->_isOnline = true;
    board->_taxRates = Json::object();  // a shop without GST, loaded before
    board->_payChosen.insert(QString::fromLatin1(kRoadTable));
    auto* checkout = new TableCheckout(*board);
    QCoro::waitFor(checkout->_checkout({}, roadRecord(), std::nullopt));
    return 0;
}
POS_TEST_CHILD(sale_road_board, saleRoadBoard)

// Bills T-4 in cash on the order screen and waits for ever.
static int saleRoadOrder(const QStringList& args)
{
    openRoadTill(args);
    auto* model = new ResPosScreenModel;
    auto& s = model->state();
    s.selectedTable.select(QString::fromLatin1(kRoadTable));
    s.isOnline = true;
    // The lines as this till read them from the server.
    s.masterCarts.takeServerCopy(s.selectedTable.name(), roadLines());
    s.masterCarts.save();
    model->checkout().markPaid(QStringLiteral("CASH"));
    QCoro::waitFor(model->checkout().checkout({}, std::nullopt));
    return 0;
}
POS_TEST_CHILD(sale_road_order, saleRoadOrder)

// One money step (`args[3]`: order, board, board_pending, settle, expense,
// ledger or on_account on the customer `args[4]`) after its setting up (the settings file
// then copied to ".synced", as at its last sync); dies (exit code 9) just
// before write number `args[2]` of the preference store or the offline
// database; exits 0 when the step finished first.
static int saleRoadStepKilledAtWrite(const QStringList& args)
{
    openRoadTill(args);
    const QString step = args.value(3);
    const QString table = QString::fromLatin1(kRoadTable);
    std::function<QCoro::Task<>()> run;
    if (step == QLatin1String("order")) {
        auto* model = new ResPosScreenModel;
        auto& s = model->state();
        s.selectedTable.select(table);
        s.isOnline = true;
        // The lines as this till read them from the server.
        s.masterCarts.takeServerCopy(table, roadLines());
        s.masterCarts.save();
        model->checkout().markPaid(QStringLiteral("CASH"));
        run = [model]() -> QCoro::Task<> { co_await model->checkout().checkout({}, std::nullopt); };
    } else if (step == QLatin1String("board") || step == QLatin1String("board_pending")) {
        auto* board = new ResTableManagementScreenState;
        board->_isOnline = true;
        board->_taxRates = Json::object();  // a shop without GST, loaded before
        board->masterCarts.takeServerCopy(table, roadLines());
        board->masterCarts.save();
        if (step == QLatin1String("board"))
            board->_payChosen.insert(table);
        auto* checkout = new TableCheckout(*board);
        run = [checkout]() -> QCoro::Task<> { co_await checkout->_checkout({}, roadRecord(), std::nullopt); };
    } else if (step == QLatin1String("settle")) {
        // Ids of their own: the stand-in books an id once, whichever run sent it.
        const std::string ms = std::to_string(Clock::nowMs());
        PendingPayments::update(PrefsStore::instance(), [&ms](Json& list) {
            list.insert(list.begin(), roadPendingEntry("OFF-" + ms, "INV-" + ms + "-101"));
        });
        auto* model = new ResPosScreenModel;
        model->checkout()._loadPendingPayments();
        const Json stored = PendingPayments::readStored(PrefsStore::instance());
        run = [model, entry = stored.at(0)]() -> QCoro::Task<> {
            co_await model->pending()._resolvePendingPayment(entry, QStringLiteral("CASH"));
        };
    } else if (step == QLatin1String("expense")) {
        auto* expense = new ResExpenseState;
        expense->_createdBy = QStringLiteral("Ravi");
        run = [expense]() -> QCoro::Task<> { co_await expense->_saveExpense(QStringLiteral("Gas"), 500); };
    } else if (step == QLatin1String("on_account")) {
        // An unpaid bill without a sale (an earlier version's), put on the customer's account.
        const std::string ms = std::to_string(Clock::nowMs());
        Json entry = roadPendingEntry("OFF-" + ms, "INV-" + ms + "-102");
        entry.erase("payload");
        entry["paid"] = 0.0;
        PendingPayments::update(PrefsStore::instance(), [&entry](Json& list) { list.insert(list.begin(), entry); });
        auto* model = new ResPosScreenModel;
        model->checkout()._loadPendingPayments();
        const Json customer{{"id", args.value(4).toLongLong()}, {"name", "Road Ledger"}};
        run = [model, entry, customer]() -> QCoro::Task<> {
            co_await model->pending()._resolvePendingOnAccount(entry, customer, QStringLiteral("CASH"), 0);
        };
    } else {
        auto* model = new ResPosScreenModel;
        const Json customer{{"id", args.value(4).toLongLong()}, {"name", "Road Ledger"}};
        auto* entry = new CustomerLedgerEntry(model->state(), customer, 500);
        run = [entry]() -> QCoro::Task<> { co_await entry->book(); };
    }
    PrefsStore::instance().flush();
    DatabaseHelper::settle();
    const QString file = PrefsStore::defaultPath();
    if (!files::copyReplacing(file, file + QStringLiteral(".synced")))
        return 2;
    killAtWrite(args.value(2).toInt());
    QCoro::waitFor(run());
    PrefsStore::instance().flush();
    DatabaseHelper::settle();
    ::_exit(0);
}
POS_TEST_CHILD(sale_road_step_killed_at_write, saleRoadStepKilledAtWrite)

// Settles T-4's pending bill in cash on the order screen and waits for ever.
static int saleRoadPending(const QStringList& args)
{
    openRoadTill(args);
    auto* model = new ResPosScreenModel;
    model->checkout()._loadPendingPayments();
    const Json stored = PendingPayments::readStored(PrefsStore::instance());
    QCoro::waitFor(model->pending()._resolvePendingPayment(stored.at(0), QStringLiteral("CASH")));
    return 0;
}
POS_TEST_CHILD(sale_road_pending, saleRoadPending)

// Saves an expense and waits for ever.
static int saleRoadExpense(const QStringList& args)
{
    openRoadTill(args);
    auto* expense = new ResExpenseState;
    expense->_createdBy = QStringLiteral("Ravi");
    QCoro::waitFor(expense->_saveExpense(QStringLiteral("Gas"), 500));
    return 0;
}
POS_TEST_CHILD(sale_road_expense, saleRoadExpense)

// Books a debit of 500 on the customer `args[2]`'s account and waits for ever.
static int saleRoadLedger(const QStringList& args)
{
    openRoadTill(args);
    auto* model = new ResPosScreenModel;
    const Json customer{{"id", args.value(2).toLongLong()}, {"name", "Road Ledger"}};
    auto* entry = new CustomerLedgerEntry(model->state(), customer, 500);
    QCoro::waitFor(entry->book());
    return 0;
}
POS_TEST_CHILD(sale_road_ledger, saleRoadLedger)

POS_TEST_CLASS(SaleRoadTest)
#include "test_sale_road.moc"
