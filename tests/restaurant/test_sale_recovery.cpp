#include "offline/offline_sales_sync.h"
#include "offline/outbox.h"
#include "offline/res_queue.h"
#include "order_fixture.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/offline_upload.h"
#include "restaurant/model/pending_payments.h"
#include "restaurant/model/res_checkout.h"
#include "restaurant/model/sale_recovery.h"
#include "restaurant/model/ticket_sync.h"
#include "support/res_queue_rows.h"
#include "support/test_runner.h"
#include "support/test_session.h"
#include "support/widgets.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

namespace {
const std::string kRecoverySales = "/api/res/sales";
const std::string kRecoveryUpload = "/api/res/sync-sales";

Json recoveryLine(qint64 id, qint64 qty, double price = 100.0)
{
    return Json{{"id", id}, {"name", "Dish " + std::to_string(id)}, {"price", price}, {"qty", qty}, {"sent_qty", qty}};
}

// A sale of `lines` on `ticket` as checkout builds it.
Json recoverySale(const char* offlineId, const QString& ticket, const Json& lines, const char* method = "cash")
{
    double total = 0;
    for (const Json& l : lines)
        total += l["price"].get<double>() * double(l["qty"].get<qint64>());
    return Json{{"offline_id", offlineId},
                {"invoice_number", "INV-1700000000-101"},
                {"order_taken_by", "Asha"},
                {"billed_by", "Asha"},
                {"cart", lines},
                {"total_amount", total},
                {"paid_amount", total},
                {"discount", 0.0},
                {"payment_method", method},
                {"table_name", json::toStd(ticket)},
                {"customer_id", nullptr},
                {"cgst", 0.0},
                {"sgst", 0.0},
                {"igst", 0.0}};
}

Json recoveryStored(const char* key)
{
    if (auto rows = resQueueRowsOf(QString::fromLatin1(key)))
        return *rows;
    return OfflineSalesSync::_read(PrefsStore::instance(), QString::fromLatin1(key));
}

Json recoveryTickets()
{
    return json::parse(PrefsStore::instance().getString(QString::fromLatin1(MasterCarts::kKey)).value_or("{}"))
        .value_or(Json::object());
}

// Lines as this test wrote them: without the identities the till gives them.
Json recoveryWithoutIds(Json lines)
{
    if (lines.is_array())
        for (Json& l : lines)
            if (l.is_object())
                l.erase("line_id");
    return lines;
}

// The upload books every sale it is sent; each offline id once.
void recoveryBooksUploads(ScriptedServer& server, std::shared_ptr<QSet<QString>> booked)
{
    server.on("POST", kRecoveryUpload, [booked](const ScriptedServer::Request& r) {
        Json ids = Json::array();
        const Json body = J(r.body);
        for (const Json& s : json::member(body, "sales")) {
            booked->insert(json::textOf(s["offline_id"]));
            ids.push_back(s["offline_id"]);
        }
        return ScriptedServer::Reply{200, json::dump(Json{{"status", true}, {"synced_ids", ids}})};
    });
    server.on("POST", kRecoverySales, [booked](const ScriptedServer::Request& r) {
        booked->insert(json::textOf(J(r.body)["offline_id"]));
        return ScriptedServer::Reply{200, R"({"status":true,"invoice":"INV-S"})"};
    });
}
}  // namespace

// What a till killed with a restaurant sale on its way leaves is finished at
// the next shop session's start, before any screen: the sale queued with its
// id, its ticket without the billed lines (or its pending bill settled), so
// nothing is billed twice, whatever the screens do next.
class SaleRecoveryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recoveredSaleLeavesItsTicketBilled_data()
    {
        QTest::addColumn<QString>("ticket");
        QTest::addColumn<Json>("lines");  // the ticket as the killed till left it
        QTest::addColumn<Json>("billed");
        QTest::addColumn<bool>("queuedToo");  // queued before the kill (the answer never came back)
        QTest::addColumn<Json>("left");       // the ticket after the start; null: closed
        // Lines another terminal added to the ticket on the server after this till stopped.
        QTest::addColumn<Json>("elsewhere");
        const Json two = Json::array({recoveryLine(1, 2), recoveryLine(2, 1)});
        const Json none = Json::array();
        const Json guests = Json::array({recoveryLine(7, 2)});
        QTest::newRow("table billed whole") << "T1" << two << two << false << Json::array() << none;
        QTest::newRow("table, a line added while the bill was on its way")
            << "T1" << Json::array({recoveryLine(1, 3), recoveryLine(2, 1), recoveryLine(3, 1)}) << two << false
            << Json::array({recoveryLine(1, 1), recoveryLine(3, 1)}) << none;
        QTest::newRow("sale queued, the ticket not yet written") << "T1" << two << two << true << Json::array() << none;
        QTest::newRow("delivery ticket closes") << "Delivery #3" << two << two << false << Json() << none;
        QTest::newRow("new guests seated by another till stay")
            << "T1" << two << two << false << Json::array() << guests;
        QTest::newRow("another till's lines on a delivery ticket stay")
            << "Delivery #3" << two << two << false << Json() << guests;
    }
    void recoveredSaleLeavesItsTicketBilled()
    {
        QFETCH(QString, ticket);
        QFETCH(Json, lines);
        QFETCH(Json, billed);
        QFETCH(bool, queuedToo);
        QFETCH(Json, left);
        QFETCH(Json, elsewhere);
        OrderFixture f;
        f.okPush();
        // The server's copy: what this till pushed before it stopped, and what another till added since.
        Json onServer = lines;
        for (const Json& l : elsewhere)
            onServer.push_back(l);
        f.server.on("GET", "/api/res/pos-data",
                    ScriptedServer::Reply{
                        200,
                        json::dump(Json{{"status", true},
                                        {"data", Json{{"live_carts", Json{{json::toStd(ticket), onServer}}}}}})});
        auto booked = std::make_shared<QSet<QString>>();
        recoveryBooksUploads(f.server, booked);
        booked->insert(QStringLiteral("OFF-1"));  // the server booked it; its answer never came back
        // As the killed till left the store: the ticket full, the sale in flight.
        auto& store = PrefsStore::instance();
        const Json sale = recoverySale("OFF-1", ticket, billed);
        store.setString(
            QString::fromLatin1(MasterCarts::kKey),
            json::toQ(json::dump(Json{{json::toStd(ticket), lines}, {"T9", Json::array({recoveryLine(9, 1)})}})));
        store.setString(QString::fromLatin1(TicketSync::kCustomersKey),
                        json::toQ(json::dump(Json{{json::toStd(ticket), Json{{"name", "Asha"}, {"mobile", "98"}}}})));
        store.setValue(QString::fromLatin1(OfflineSalesSync::kInFlightKey), Json::array({sale}));
        if (queuedToo)
            QCoro::waitFor(ResQueue::enqueue(ResQueue::Sales, sale));

        TestSession session;
        QCOMPARE(salerecovery::recoverKilledSales(*session.tickets()), queuedToo ? 0 : 1);
        // Before any screen, on disk: the sale queued once, the ticket billed, its push waiting.
        const Json disk = storedOnDisk();
        QVERIFY(!disk.contains(OfflineSalesSync::kInFlightKey));
        QCOMPARE(recoveryStored("offline_sales"), Json::array({sale}));
        const Json tickets = recoveryTickets();
        QCOMPARE(recoveryWithoutIds(json::member(tickets, json::toStd(ticket).c_str())), left);
        QCOMPARE(recoveryWithoutIds(tickets["T9"]), Json::array({recoveryLine(9, 1)}));
        QCOMPARE(json::parse(store.getString(QString::fromLatin1(TicketSync::kCustomersKey)).value_or("{}"))
                     ->contains(json::toStd(ticket)),
                 !left.is_null());
        const Json unpushed = store.value(QString::fromLatin1(MasterCarts::kUnpushedKey));
        QVERIFY(json::toStringList(json::member(unpushed, "dirty")).contains(ticket));
        QVERIFY(json::toStringList(json::member(unpushed, "removed")).contains(ticket));
        // The push starts from the ticket as the till last had it from the server.
        QCOMPARE(recoveryWithoutIds(json::member(json::member(unpushed, "seen"), json::toStd(ticket).c_str())), lines);

        // The order screen opens, uploads the queue and pushes the billed ticket.
        ResPosScreenModel model(session.tickets());
        auto& s = model.state();
        s.mounted = true;
        model.setUp();
        QVERIFY(ui::waitUntil([&] { return recoveryStored("offline_sales").empty(); }, 5000));
        QVERIFY(ui::waitUntil([&] { return f.pushes() >= 1; }, 5000));
        // The push takes only the billed lines from the server's copy.
        const Json push = f.pushBody(0);
        Json pushed = left.is_null() ? Json::array() : left;
        for (const Json& l : elsewhere)
            pushed.push_back(l);
        // A ticket left without lines goes as a removal alone.
        QCOMPARE(recoveryWithoutIds(json::member(json::member(push, "carts"), json::toStd(ticket).c_str())),
                 pushed.empty() ? Json() : pushed);
        QCOMPARE(json::toStringList(json::member(push, "removals")).contains(ticket), pushed.empty());
        // Billing the ticket again finds nothing of the killed bill: no second booking.
        s.selectedTable.select(ticket);
        s.isOnline = true;
        model.checkout().markPaid(QStringLiteral("CASH"));
        QSignalSpy errors(&s, &ResPosScreenState::errorModal);
        if ((left.is_null() || left.empty()) && elsewhere.empty()) {
            QCoro::waitFor(model.checkout().checkout({}, std::nullopt));
            QCOMPARE(errors.size(), 1);
            QCOMPARE(f.server.count("POST", kRecoverySales), 0);
        }
        QCOMPARE(*booked, QSet<QString>{QStringLiteral("OFF-1")});
        s.mounted = false;
    }

    // A pending bill settled from the panel (cash, split, on account) and
    // killed before the answer: the start lets the bill go with its sale
    // queued, the ticket (a new order on the table) is left alone, and the
    // upload books it once, even when it runs before the order screen opens.
    void recoveredSettlementLeavesThePendingList_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<double>("paid");
        QTest::addColumn<Json>("customerId");
        QTest::newRow("cash") << "cash" << 500.0 << Json();
        QTest::newRow("split") << "split:cash=300.00|upi=200.00" << 500.0 << Json();
        QTest::newRow("on account") << "cash" << 200.0 << Json(8);
    }
    void recoveredSettlementLeavesThePendingList()
    {
        QFETCH(QString, method);
        QFETCH(double, paid);
        QFETCH(Json, customerId);
        OrderFixture f;
        f.okPush();
        auto booked = std::make_shared<QSet<QString>>();
        recoveryBooksUploads(f.server, booked);
        auto& store = PrefsStore::instance();
        const Json lines = Json::array({recoveryLine(1, 5)});
        Json sale = recoverySale("OFF-7", QStringLiteral("T1"), lines);
        const Json entry =
            RestaurantCheckout::pendingEntry(QStringLiteral("Walk-in Customer"), QStringLiteral("INV-1700000000-101"),
                                             lines, sale, QStringLiteral("T1"), 500, 500);
        sale["payment_method"] = json::toStd(method);
        sale["paid_amount"] = paid;
        sale["customer_id"] = customerId;
        QVERIFY(RestaurantCheckout::writePendingEntry(entry));
        // The table holds a new order of the same dish: the settlement must not touch it.
        const Json newOrder = Json::array({recoveryLine(1, 5)});
        store.setString(QString::fromLatin1(MasterCarts::kKey), json::toQ(json::dump(Json{{"T1", newOrder}})));
        store.setValue(QString::fromLatin1(OfflineSalesSync::kInFlightKey), Json::array({sale}));

        TestSession session;
        QCOMPARE(salerecovery::recoverKilledSales(*session.tickets()), 1);
        QVERIFY(PendingPayments::readStored(store).empty());
        QCOMPARE(recoveryStored("offline_sales"), Json::array({sale}));
        QCOMPARE(recoveryWithoutIds(recoveryTickets()["T1"]), newOrder);
        // The 30 s upload sends it before the order screen opens.
        QCoro::waitFor(OfflineSalesSync::run(ApiService()));
        QCOMPARE(*booked, QSet<QString>{QStringLiteral("OFF-7")});
        ResPosScreenModel model(session.tickets());
        model.checkout()._loadPendingPayments();
        QVERIFY(model.state().pendingPayments.empty());
    }

    // Each money road of the order screen against a slow server, a dropped
    // reply and a refusal page: the sale's in-flight record always ends with
    // the screen's own write (the ticket, the bill), never before nor after.
    void recordEndsWithTheScreensWrite_data()
    {
        QTest::addColumn<QString>("road");  // "ticket" or "pending"
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("secured");  // booked or queued
        for (const char* road : {"ticket", "pending"}) {
            QTest::addRow("%s, slow server", road) << road << "slow" << true;
            QTest::addRow("%s, dropped reply", road) << road << "drop" << true;
            QTest::addRow("%s, refusal page", road) << road << "refuse" << false;
        }
    }
    void recordEndsWithTheScreensWrite()
    {
        QFETCH(QString, road);
        QFETCH(QString, server);
        QFETCH(bool, secured);
        OrderFixture f;
        f.okPush();
        ScriptedServer::Reply reply{200, R"({"status":true,"invoice":"INV-S"})"};
        if (server == QLatin1String("slow"))
            reply.delayMs = 600;
        else if (server == QLatin1String("drop"))
            reply.drop = true;
        else
            reply = ScriptedServer::Reply{422, "<html><body>Unprocessable</body></html>", "text/html"};
        f.server.on("POST", kRecoverySales, reply);
        TestSession session;
        ResPosScreenModel model(session.tickets());
        auto& s = model.state();
        auto& store = PrefsStore::instance();
        const Json lines = Json::array({recoveryLine(1, 2)});
        bool done = false;
        if (road == QLatin1String("ticket")) {
            s.selectedTable.select(QStringLiteral("T1"));
            s.masterCarts.set(s.selectedTable.name(), lines);
            s.isOnline = true;
            model.checkout().markPaid(QStringLiteral("CASH"));
            QCoro::waitFor(model.checkout().checkout({}, std::nullopt));
            done = s.masterCarts.linesOf(QStringLiteral("T1")).empty();
        } else {
            model.pending()._addPendingPaymentReminder(QStringLiteral("Walk-in Customer"), QStringLiteral("INV-1"),
                                                       lines, recoverySale("OFF-2", QStringLiteral("T1"), lines),
                                                       QStringLiteral("T1"), 200, 200);
            done = QCoro::waitFor(model.pending()._resolvePendingPayment(s.pendingPayments[0], QStringLiteral("UPI")));
            QCOMPARE(PendingPayments::readStored(store).empty(), done);
        }
        QCOMPARE(done, secured);
        QVERIFY(!storedOnDisk().contains(OfflineSalesSync::kInFlightKey));
        QCOMPARE(recoveryStored("offline_sales").size(), size_t(server == QLatin1String("drop") ? 1 : 0));
    }
};

POS_TEST_CLASS(SaleRecoveryTest)
#include "test_sale_recovery.moc"
