/*
 * Parks an open ticket as a held cart, brings it back or moves it to another table, and checks
 * that the order is in one place afterwards. Holding empties the ticket as the held list gains a
 * card, restoring does the reverse, and a swap merges the lines into the target. A hold the server
 * has not taken is remembered as unsent, kept through polls and a restart, and posted again. The
 * tests put lines directly into masterCarts, then look at the local state, the stored preferences
 * and the requests.
 */
#include "order_fixture.h"
#include "restaurant/model/held_carts.h"
#include "restaurant/model/table_swap.h"
#include "restaurant/model/ticket_sync.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

namespace {
const QString HeldCartsT1 = QStringLiteral("T-1");
const QString T2 = QStringLiteral("T-2");

// qty is the whole quantity of the line and sent_qty the part of it already sent, so a line with 2
// and 1 still has one to go.
Json heldCartsLineOf(qint64 id, const char* variant, qint64 qty, qint64 sent, double price = 100.0)
{
    return Json{{"id", id}, {"name", "Item"}, {"price", price}, {"qty", qty}, {"sent_qty", sent}, {"variant", variant}};
}

// The single line has id 5, which no ticket in these tests uses for its own lines, so a restored
// line can be told from the others.
Json heldFor(const QString& table)
{
    return Json{{"cart", Json::array({heldCartsLineOf(5, "base", 1, 0)})}, {"table", json::toStd(table)}};
}

// Keeps the order of the list, because the place of a card in it is part of what is checked.
QStringList heldTables(const Json& held)
{
    QStringList out;
    for (const Json& h : held)
        out << json::textOf(h["table"]);
    return out;
}

// Later matches overwrite earlier ones, so the result is the newest hold. With no hold posted it
// stays null.
Json lastHoldBody(const ScriptedServer& server)
{
    Json body;
    for (const auto& r : server.requests())
        if (r.method == "POST" && r.path == "/api/res/hold-cart")
            body = J(r.body);
    return body;
}

int holdPosts(const ScriptedServer& server) { return server.count("POST", "/api/res/hold-cart"); }

// Sets what the poll finds as the server's held carts. A second call replaces the listing, which
// the offline test uses to play a server that has meanwhile taken the hold.
void liveTablesListing(ScriptedServer& server, const Json& holds)
{
    server.on("GET", "/api/res/live-tables",
              ScriptedServer::Reply{200, json::dump(Json{{"status", true}, {"data", {{"hold_carts", holds}}}})});
}
}  // namespace

class HeldCartsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sixthHoldIsRefused()
    {
        OrderFixture f;
        auto& m = f.make();
        auto& s = f.s();
        Json five = Json::array();
        // Fills the list to its limit with T-2 to T-6, leaving T-1 free for the ticket that would
        // be the sixth.
        for (int i = 0; i < HeldCarts::kMaxHeld; ++i)
            five.push_back(heldFor(QStringLiteral("T-%1").arg(i + 2)));
        m.held().takeServerList(five);
        s.selectedTable.select(HeldCartsT1);
        s.masterCarts.set(HeldCartsT1, Json::array({heldCartsLineOf(1, "base", 1, 0)}));
        QSignalSpy errors(&s, &ResPosScreenState::errorModal);
        QCoro::waitFor(m.held()._holdCart());
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("You can only hold up to 5 carts at a time."));
        // The refusal comes before anything moves: the list still has five cards, the ticket keeps
        // its line and nothing is posted.
        QCOMPARE(m.held().heldCarts().size(), size_t(5));
        QCOMPARE(s.masterCarts.linesOf(HeldCartsT1).size(), size_t(1));
        QCOMPARE(holdPosts(f.server), 0);
    }

    void emptyOrCustomerlessTicketsAreNotHeld()
    {
        OrderFixture f;
        auto& m = f.make();
        auto& s = f.s();
        QSignalSpy customer(&m.held(), &HeldCarts::customerSheetWanted);
        s.selectedTable.select(HeldCartsT1);
        QCoro::waitFor(m.held()._holdCart());  // empty: nothing at all
        // A delivery ticket with lines but no customer is not held; the customer sheet is asked
        // for instead. The count of 1 below covers both attempts, so it also shows that the empty
        // ticket did not ask.
        s.selectedTable.select(QStringLiteral("Delivery #1"));
        s.masterCarts.set(s.selectedTable.name(), Json::array({heldCartsLineOf(1, "base", 1, 0)}));
        QCoro::waitFor(m.held()._holdCart());
        QCOMPARE(customer.count(), 1);
        QVERIFY(m.held().heldCarts().empty());
        QCOMPARE(holdPosts(f.server), 0);
    }

    void holdParksTheTicketWithItsDiscount()
    {
        OrderFixture f;
        f.okPush();
        f.server.on("POST", "/api/res/hold-cart", ScriptedServer::Reply{200, R"({"status":true})"});
        auto& m = f.make();
        auto& s = f.s();
        s.selectedTable.select(HeldCartsT1);
        s.masterCarts.set(HeldCartsT1, Json::array({heldCartsLineOf(1, "Full", 2, 1)}));  // subtotal 200
        m.checkout()._toggleDiscountMode();
        // A flat 50 off the subtotal of 200 is 25 percent. The held cart carries the discount as
        // that percent, so the posted body says 25.0 and the total comes to 200 - 50 = 150.
        m.checkout()._applyDiscountInput(QStringLiteral("50"));
        s.bill.setPaymentMethod(QStringLiteral("UPI"));
        s.selectedCustomer = Json{{"id", 7}, {"name", "Asha"}, {"mobile", "9876"}, {"ledger_balance", 0}};
        // The customer is set both on the table and as the selection, since the hold has to clear
        // both. One left behind in either place would pass to the next order at T-1.
        s.tableCustomers["T-1"] = s.selectedCustomer;
        QCoro::waitFor(m.held()._holdCart());
        QCOMPARE(holdPosts(f.server), 1);
        const Json body = withoutLineIds(lastHoldBody(f.server));
        QCOMPARE(
            body,
            J(R"({"table_name":"T-1","cart":[{"id":1,"name":"Item","price":100.0,"qty":2,"sent_qty":1,"variant":"Full"}],
                            "customer_id":7,"customer_name":"Asha","customer_mobile":"9876","discount":25.0})"));
        QCOMPARE(m.held().heldCarts().size(), size_t(1));
        QCOMPARE(m.held().heldCarts()[0]["discount"], Json(25.0));
        QCOMPARE(m.held().heldCarts()[0]["total"], Json(150.0));
        QCOMPARE(m.held().heldCarts()[0]["customer"]["name"], Json("Asha"));
        QCOMPARE(HeldCarts::customerText(m.held().heldCarts()[0]), QStringLiteral("Asha (9876)"));
        // The ticket stays in the store as an empty list instead of being removed, and the bill
        // goes back to no percent, no flat amount and CASH.
        QVERIFY(s.masterCarts.contains(HeldCartsT1) && s.masterCarts.linesOf(HeldCartsT1).empty());
        QVERIFY(!s.tableCustomers.contains("T-1"));
        QVERIFY(s.selectedCustomer.is_null());
        QCOMPARE(s.bill.percentDiscount(), 0.0);
        QVERIFY(!s.bill.flatDiscount());
        QCOMPARE(s.bill.paymentMethod(), QStringLiteral("CASH"));
        QVERIFY(PrefsStore::instance().getString(QStringLiteral("pos_held_carts"))->contains(QStringLiteral("Asha")));
        QVERIFY(!m.held().hasUnsent());
        // Restoring it sets the percent and no flat amount.
        QCoro::waitFor(m.held()._restoreCart(0));
        QCOMPARE(s.bill.percentDiscount(), 25.0);
        QVERIFY(!s.bill.flatDiscount());
        QCOMPARE(s.masterCarts.linesOf(HeldCartsT1).size(), size_t(1));
        QVERIFY(m.held().heldCarts().empty());
    }

    // A kill right after a hold or a restore finds the order in one place on
    // disk: the ticket and the held list are written together.
    void holdAndRestoreWriteTogether_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("hold") << false;
        QTest::newRow("restore") << true;
    }
    void holdAndRestoreWriteTogether()
    {
        QFETCH(bool, restore);
        OrderFixture f;
        f.okPush();
        f.server.on("POST", "/api/res/hold-cart", ScriptedServer::Reply{200, R"({"status":true})"});
        auto& m = f.make();
        auto& s = f.s();
        s.selectedTable.select(HeldCartsT1);
        if (restore)
            m.held().takeServerList(Json::array({heldFor(T2)}));
        else
            s.masterCarts.set(HeldCartsT1, Json::array({heldCartsLineOf(1, "base", 2, 0)}));
        // The coroutine runs up to its first suspension as soon as it is called, and it is not
        // awaited yet. What is on disk at this point is therefore what a kill during the request
        // would leave behind.
        auto step = restore ? m.held()._restoreCart(0) : m.held()._holdCart();
        const Json disk = storedOnDisk();
        const Json carts = storedText(disk, MasterCarts::kKey);
        const Json held = storedText(disk, HeldCarts::kKey);
        if (restore) {
            QCOMPARE(json::member(carts, "T-2").size(), size_t(1));
            QVERIFY(held.is_array() && held.empty());
            // The server's copy is asked to go, now or after a restart.
            QCOMPARE(json::toStringList(json::member(json::member(disk, HeldCarts::kUnsentKey), "deletes")),
                     QStringList{T2});
        } else {
            QVERIFY(json::member(carts, "T-1").is_array() && json::member(carts, "T-1").empty());
            QCOMPARE(heldTables(held), QStringList{HeldCartsT1});
        }
        // Lets the rest of the coroutine finish before the fixture it works on is destroyed.
        QCoro::waitFor(std::move(step));
    }

    void holdMadeOfflineOutlivesThePoll()
    {
        OrderFixture f;
        f.okPush();
        f.server.on("POST", "/api/res/hold-cart", ScriptedServer::Reply{502, "<html>bad gateway</html>", "text/html"});
        f.server.on("GET", "/api/res/pos-data",
                    ScriptedServer::Reply{200, OrderFixture::posData({{"live_carts", Json::object()}})});
        liveTablesListing(f.server, Json::array({{{"table_name", "T-5"}, {"cart", "[]"}}}));
        auto& m = f.make();
        auto& s = f.s();
        s.selectedTable.select(HeldCartsT1);
        s.masterCarts.set(HeldCartsT1, Json::array({heldCartsLineOf(1, "base", 3, 0)}));
        QCoro::waitFor(m.held()._holdCart());
        QVERIFY(m.held().hasUnsent());
        // Lets a push or poll that the hold set off end first, so that it does not overlap with
        // the explicit poll and blur the count of posts below.
        QVERIFY(ui::waitUntil([&] { return !m.sync().isSyncingCart() && !m.sync().polling(); }, 4000));
        // The server answers the poll without the hold: it stays, first, and is sent again.
        QCoro::waitFor(m.sync()._pollLiveCarts());
        QCOMPARE(heldTables(m.held().heldCarts()), (QStringList{HeldCartsT1, QStringLiteral("T-5")}));
        QCOMPARE(m.held().heldCarts()[0]["cart"][0]["qty"], Json(3));
        // One post is the hold itself, which got the 502, and the second is set off by the poll.
        QVERIFY(ui::waitUntil([&] { return holdPosts(f.server) == 2; }));
        // It survives a restart of the screen too.
        f.model.reset();
        // The new model shares no memory with the old one, so the unsent hold it reports after
        // loading has to come from the stored preferences.
        auto& again = f.make();
        again.held()._loadHeldCarts();
        QVERIFY(again.held().hasUnsent());
        // Once the server takes it and lists it, the server's list is the one.
        f.server.on("POST", "/api/res/hold-cart", ScriptedServer::Reply{200, R"({"status":true})"});
        QCoro::waitFor(again.held().pushUnsent());
        QVERIFY(!again.held().hasUnsent());
        liveTablesListing(f.server, Json::array({{{"table_name", "T-1"}, {"cart", "[]"}}}));
        QCoro::waitFor(again.sync()._pollLiveCarts());
        QCOMPARE(heldTables(f.model->held().heldCarts()), QStringList{HeldCartsT1});
        // Once nothing is left to send, the key is gone from the store, so a later start finds no
        // hold to post again.
        QVERIFY(!PrefsStore::instance().contains(QStringLiteral("pos_unsent_holds")));
    }

    void restoreNeverOverwritesAndEmptiesTheParkedTicket()
    {
        OrderFixture f;
        f.okPush();
        f.server.on("POST", "/api/res/hold-cart", ScriptedServer::Reply{200, R"({"status":true})"});
        f.server.on("DELETE", "/api/res/hold-cart/T-2", ScriptedServer::Reply{200, R"({"status":true})"});
        auto& m = f.make();
        auto& s = f.s();
        m.held().takeServerList(Json::array({heldFor(T2)}));
        // The target holds lines: refused with a message, nothing changes.
        s.masterCarts.set(T2, Json::array({heldCartsLineOf(9, "base", 1, 0)}));
        s.selectedTable.select(T2);
        QSignalSpy errors(&s, &ResPosScreenState::errorModal);
        QCoro::waitFor(m.held()._restoreCart(0));
        QCOMPARE(errors.count(), 1);
        QVERIFY(errors.at(0).at(0).toString().startsWith(QStringLiteral("T-2 already has items")));
        QCOMPARE(s.masterCarts.linesOf(T2)[0]["id"], Json(9));
        QCOMPARE(m.held().heldCarts().size(), size_t(1));
        // The selected ticket with lines is parked in the card's place and leaves its ticket.
        s.masterCarts.set(T2, Json::array());
        s.selectedTable.select(HeldCartsT1);
        s.masterCarts.set(HeldCartsT1, Json::array({heldCartsLineOf(1, "base", 2, 0)}));
        QSignalSpy sheet(&m.held(), &HeldCarts::cartSheetWanted);
        // The cart goes back to the table it was held from, T-2, and not to the selected T-1, so
        // the selection moves. The result is an exchange: T-2 leaves the held list as T-1 enters
        // it.
        QCoro::waitFor(m.held()._restoreCart(0));
        QCOMPARE(s.selectedTable.name(), T2);
        QCOMPARE(s.masterCarts.linesOf(T2)[0]["id"], Json(5));
        QVERIFY(s.masterCarts.linesOf(HeldCartsT1).empty());
        QCOMPARE(heldTables(m.held().heldCarts()), QStringList{HeldCartsT1});
        QCOMPARE(sheet.count(), 1);
        // The hold for T-1 and the removal of T-2 may still be running when the restore returns.
        // Waiting for hasUnsent to clear as well lets the DELETE be counted below without a wait
        // of its own.
        QVERIFY(ui::waitUntil([&] { return holdPosts(f.server) == 1 && !m.held().hasUnsent(); }));
        QCOMPARE(lastHoldBody(f.server)["table_name"], Json("T-1"));
        QCOMPARE(f.server.count("DELETE", "/api/res/hold-cart/T-2"), 1);
        QVERIFY(ui::waitUntil([&] { return f.pushes() == 1; }));
        // One push carries both tickets, T-1 emptied and T-2 with its restored line, so the server
        // gets both halves of the exchange together.
        QCOMPARE(f.pushBody(0)["carts"],
                 J(R"({"T-1":[],"T-2":[{"id":5,"name":"Item","price":100.0,"qty":1,"sent_qty":0,"variant":"base"}]})"));
    }

    void swapTargetsInOrder()
    {
        QStringList names{QStringLiteral("Delivery #1"), QStringLiteral("B1"), QStringLiteral("T-10"),
                          QStringLiteral("T-2")};
        // The T- names are ordered by their number, which puts 2 before 10 where plain text order
        // would not. The other table follows them and the delivery ticket comes last.
        TableSwap::sortTargets(names);
        QCOMPARE(names,
                 (QStringList{QStringLiteral("T-2"), QStringLiteral("T-10"), QStringLiteral("B1"),
                              QStringLiteral("Delivery #1")}));
    }

    void swapMergesIntoTheTarget()
    {
        OrderFixture f;
        f.okPush();
        auto& m = f.make();
        auto& s = f.s();
        s.shopData.setTablesForTest(J(R"([{"name":"T-1"},{"name":"T-3"}])"));
        // T-3 has two variants of item 7 while T-1 has only Full, so one line must merge and the
        // other must not. The id alone is not enough for a match.
        s.masterCarts.set(QStringLiteral("T-3"),
                          Json::array({heldCartsLineOf(7, "Full", 2, 2), heldCartsLineOf(7, "Half", 1, 0)}));
        s.masterCarts.set(HeldCartsT1, Json::array({heldCartsLineOf(7, "Full", 1, 1)}));
        s.selectedTable.select(QStringLiteral("T-3"));
        s.tableCustomers["T-3"] = Json{{"id", 1}};
        // The selected table is left out of its own targets, so with T-3 selected only T-1 remains
        // of the two.
        QCOMPARE(m.swap().targets(), QStringList{HeldCartsT1});
        QSignalSpy messages(&s, &ResPosScreenState::message);
        m.swap().swapTo(HeldCartsT1);
        const Json& target = s.masterCarts.linesOf(HeldCartsT1);
        QCOMPARE(target.size(), size_t(2));
        // 1 + 2 = 3 for both numbers. If only qty were added, the line would show 3 with 1 sent,
        // and two items already sent would count as new.
        QCOMPARE(target[0]["qty"], Json(3));
        QCOMPARE(target[0]["sent_qty"], Json(3));
        QCOMPARE(target[1]["variant"], Json("Half"));  // another variant is appended
        QVERIFY(s.masterCarts.contains(QStringLiteral("T-3")) && s.masterCarts.linesOf(QStringLiteral("T-3")).empty());
        QCOMPARE(s.selectedTable.name(), HeldCartsT1);
        // The party's customer goes with its lines, and from the source.
        QVERIFY(!s.tableCustomers.contains("T-3"));
        QCOMPARE(s.tableCustomers["T-1"], (Json{{"id", 1}}));
        // Only T-3 had a customer, so finding it as the selection shows that it was taken along
        // when the selected table changed.
        QCOMPARE(s.selectedCustomer, (Json{{"id", 1}}));
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("Swapped to T-1"));
        QVERIFY(ui::waitUntil([&] { return f.pushes() == 1; }));
        const Json body = f.pushBody(0);
        // The emptied source goes as a removal alone, never beside lines of its own.
        QVERIFY(!body["carts"].contains("T-3"));
        QCOMPARE(body["carts"]["T-1"][0]["qty"], Json(3));
        QCOMPARE(body["removals"], J(R"(["T-3"])"));
        QCOMPARE(body["customers"]["T-1"]["id"], Json(1));
        QVERIFY(!body["customers"].contains("T-3"));
    }
};

POS_TEST_CLASS(HeldCartsTest)
#include "test_held_carts.moc"
