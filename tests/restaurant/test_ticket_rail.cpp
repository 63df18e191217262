/*
 * Checks the ticket rail: the order of tables, the picker's sections, item counts, the choice of
 * the next table or ticket, and starting and removing tickets. The choosing rules run as data
 * tables, some directly on lists and others on a model whose tables, carts and selection are set
 * first. The removal tests follow one request to its end: an empty ticket goes at once, one with
 * lines goes after a correct passcode, and the message, the push and the DELETE are then checked.
 * Work that reaches the server finishes later, so those checks wait on a condition.
 */
#include "order_fixture.h"
#include "restaurant/model/passcode_guard.h"
#include "restaurant/model/selected_ticket.h"
#include "restaurant/model/ticket_rail.h"
#include "restaurant/model/ticket_sync.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

namespace {
// Starts from an explicit array, so no names give [] and not null. The order is kept, which
// matters where "first table" means the first one listed.
Json tablesNamed(const QStringList& names)
{
    Json out = Json::array();
    for (const QString& n : names)
        out.push_back(Json{{"name", json::toStd(n)}});
    return out;
}

QStringList ticketRailNamesOf(const Json& tables)
{
    QStringList out;
    for (const Json& t : tables)
        out << json::textOf(t["name"]);
    return out;
}

// Reads the first argument of each recorded signal, the text; the second, the colour, is checked
// separately where it matters.
QStringList messagesOf(const QSignalSpy& spy)
{
    QStringList out;
    for (const auto& args : spy)
        out << args.at(0).toString();
    return out;
}
}  // namespace

class TicketRailTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tableOrder_data()
    {
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<QStringList>("ordered");
        // The hyphen and the case are ignored, so "T-1", "t2" and "T-10" are one series sorted by
        // number, not as text. Series T comes before B even though B1 is listed first. "12", "Bar
        // 3" and "VIP" belong to no series and follow by name.
        QTest::newRow("series, numbers, others by name")
            << QStringList{"B1", "T-10", "12", "t2", "Bar 3", "VIP", "T-1"}
            << QStringList{"T-1", "t2", "T-10", "B1", "12", "Bar 3", "VIP"};
        // Both are number 1 of series T, so the name decides, and "-" sorts before "1". Without
        // this rule the order would depend on the input.
        QTest::newRow("same series and number by name") << QStringList{"T1", "T-1"} << QStringList{"T-1", "T1"};
        // "T" still belongs to the series; lacking a number, it goes behind those that have one.
        QTest::newRow("no number last in its series") << QStringList{"T", "T-2"} << QStringList{"T-2", "T"};
    }
    void tableOrder()
    {
        QFETCH(QStringList, tables);
        QFETCH(QStringList, ordered);
        QCOMPARE(ticketRailNamesOf(TicketRail::_tablesInSequence(tablesNamed(tables))), ordered);
    }

    // Each expected text is a section's title, a colon and its names joined by commas, so the
    // order of the sections and of the names within them is checked as well.
    void pickerSections_data()
    {
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<QStringList>("tickets");
        QTest::addColumn<QStringList>("sections");  // "title: names"
        // Tables of one series share a plain title. The walk-in ticket is neither a table nor an
        // open order, so it gets no section.
        QTest::newRow("one series") << QStringList{"T-2", "T-1"} << QStringList{"Walk-in 1"}
                                    << QStringList{"DINE-IN TABLES: T-1,T-2"};
        // As soon as there are two groups each gets its own title, and tables outside a series are
        // collected under OTHER.
        QTest::newRow("two series") << QStringList{"12", "T-1"} << QStringList{}
                                    << QStringList{"DINE-IN · T: T-1", "DINE-IN · OTHER: 12"};
        // Open orders are sorted by name, not by when they were added. "T-1" has a ticket too, but
        // is listed once, among the tables.
        QTest::newRow("open orders first")
            << QStringList{"T-1"} << QStringList{"Zomato #2", "Delivery #1", "T-1", "Pickup #1"}
            << QStringList{"OPEN ORDERS: Delivery #1,Pickup #1,Zomato #2", "DINE-IN TABLES: T-1"};
        // A group without names makes no section, so the result is an empty list and not a bare
        // title.
        QTest::newRow("nothing") << QStringList{} << QStringList{"Walk-in 1"} << QStringList{};
    }
    void pickerSections()
    {
        QFETCH(QStringList, tables);
        QFETCH(QStringList, tickets);
        QFETCH(QStringList, sections);
        OrderFixture f;
        auto& m = f.make();
        f.s().shopData.setTablesForTest(tablesNamed(tables));
        // An empty cart is enough to make the ticket exist; the picker does not ask for lines.
        for (const QString& t : tickets)
            f.s().masterCarts.set(t, Json::array());
        QStringList got;
        for (const auto& sec : m.rail().pickerSections())
            got << sec.title + QStringLiteral(": ") + sec.names.join(QLatin1Char(','));
        QCOMPARE(got, sections);
    }

    void itemCount_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<qint64>("count");
        // 2 from the first line plus 1 for the line without a qty makes 3.
        QTest::newRow("missing qty counts 1") << R"([{"qty":2},{"id":1}])" << qint64(3);
        // 2.5 is not a whole number and counts as 1, while the text "4" is read as 4, which makes
        // 5.
        QTest::newRow("not whole counts 1") << R"([{"qty":2.5},{"qty":"4"}])" << qint64(5);
        QTest::newRow("empty") << "[]" << qint64(0);
    }
    void itemCount()
    {
        QFETCH(QString, lines);
        QFETCH(qint64, count);
        // The parse result is dereferenced unchecked, so each row has to hold valid JSON.
        QCOMPARE(TicketRail::itemCount(*json::parse(lines)), count);
    }

    void nextFreeTable_data()
    {
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<QStringList>("busy");
        QTest::addColumn<QString>("next");
        // T-2 has the lowest number but is busy, so T-10 is next. "Bar" has no number and does not
        // come before it.
        QTest::newRow("by first number") << QStringList{"T-10", "T-2", "Bar"} << QStringList{"T-2"} << "T-10";
        // Only the number is compared here: B2 wins over T-3, although the table order above would
        // put the T series first.
        QTest::newRow("series ignored") << QStringList{"T-3", "B2"} << QStringList{} << "B2";
        // With nothing free the table named T-1 is taken although it is busy and T-2 is listed
        // before it.
        QTest::newRow("all busy, T-1 named") << QStringList{"T-2", "T-1"} << QStringList{"T-1", "T-2"} << "T-1";
        // There is no T-1 to fall back on, so the first table as listed is taken, not the one with
        // the lowest number.
        QTest::newRow("all busy, first listed") << QStringList{"T-5", "T-4"} << QStringList{"T-4", "T-5"} << "T-5";
        QTest::newRow("no tables keeps the selection") << QStringList{} << QStringList{} << "Delivery #1";
    }
    void nextFreeTable()
    {
        QFETCH(QStringList, tables);
        QFETCH(QStringList, busy);
        QFETCH(QString, next);
        OrderFixture f;
        auto& m = f.make();
        f.s().shopData.setTablesForTest(tablesNamed(tables));
        // A delivery ticket is selected beforehand so that the row without tables can tell a kept
        // selection from an empty result.
        f.s().selectedTable.select(QStringLiteral("Delivery #1"));
        // The carts get a line because these tables are meant to be busy.
        for (const QString& b : busy)
            f.s().masterCarts.set(b, Json::array({OrderFixture::line(1, 1)}));
        QCOMPARE(m.rail()._findNextFreeTable(), next);
    }

    void newSpecialTicketTakesTheSmallestFreeNumber()
    {
        OrderFixture f;
        f.okPush();
        auto& m = f.make();
        auto& s = f.s();
        // Numbers 1 and 3 are in use, which leaves a gap: the next delivery must become #2 and not
        // #4.
        s.masterCarts.set(QStringLiteral("Delivery #1"), Json::array());
        s.masterCarts.set(QStringLiteral("Delivery #3"), Json::array());
        // A discount and a customer are left over from the ticket before; a new ticket must start
        // without either, or they would end up on the wrong bill.
        s.bill.setPercentDiscount(10);
        s.selectedCustomer = Json{{"id", 4}};
        m.rail()._startNewSpecialTicket(QStringLiteral("Delivery"));
        QCOMPARE(s.selectedTable.name(), QStringLiteral("Delivery #2"));
        QVERIFY(s.masterCarts.contains(QStringLiteral("Delivery #2")));
        QCOMPARE(s.bill.percentDiscount(), 0.0);
        QVERIFY(s.selectedCustomer.is_null());
        // A name that still has a customer entry is taken too.
        s.tableCustomers["Delivery #4"] = Json{{"id", 1}};
        // By now 1, 2 and 3 have carts and 4 has a customer entry, so the first free number is 5.
        // Reusing 4 would give the new ticket someone else's customer.
        m.rail()._startNewSpecialTicket(QStringLiteral("Delivery"));
        QCOMPARE(s.selectedTable.name(), QStringLiteral("Delivery #5"));
        m.rail()._startNewSpecialTicket(QStringLiteral("Swiggy"));
        // Each kind of ticket counts for itself, so the first Swiggy ticket is #1 whatever numbers
        // the deliveries use.
        QCOMPARE(s.selectedTable.name(), QStringLiteral("Swiggy #1"));
        // The three starts follow each other without a wait and are expected to share one push.
        QVERIFY(ui::waitUntil([&] { return f.pushes() == 1; }));
        // The push holds the three tickets started here and not Delivery #1 and #3, which the test
        // put into the carts directly.
        QCOMPARE(f.pushBody(0)["carts"], J(R"({"Delivery #2":[],"Delivery #5":[],"Swiggy #1":[]})"));
    }

    // When none is selected or the selected ticket goes away: the first open
    // ticket, else the first table, else none; a selection kept only when asked.
    void selectedTicketFallsBack_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("open");
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<bool>("onlyIfNone");
        QTest::addColumn<QString>("after");
        // The open list is taken in its given order, and an open ticket comes before a table even
        // when tables exist.
        QTest::newRow("gone: first open ticket")
            << "Delivery #1" << QStringList{"Pickup #2", "T-3"} << QStringList{"T-1"} << false << "Pickup #2";
        // First means first as listed: T-4 is chosen over T-1, with no sorting.
        QTest::newRow("gone: first table")
            << "Delivery #1" << QStringList{} << QStringList{"T-4", "T-1"} << false << "T-4";
        QTest::newRow("gone: none left") << "Delivery #1" << QStringList{} << QStringList{} << false << "";
        QTest::newRow("none: first open ticket") << "" << QStringList{"T-2"} << QStringList{"T-1"} << true << "T-2";
        QTest::newRow("none: first table") << "" << QStringList{} << QStringList{"T-1"} << true << "T-1";
        QTest::newRow("none: stays none") << "" << QStringList{} << QStringList{} << true << "";
        // T-9 is in neither list and is still kept, since the call asks whether something is
        // selected, not whether it still exists.
        QTest::newRow("selected: stays") << "T-9" << QStringList{"T-2"} << QStringList{"T-1"} << true << "T-9";
    }
    void selectedTicketFallsBack()
    {
        QFETCH(QString, before);
        QFETCH(QStringList, open);
        QFETCH(QStringList, tables);
        QFETCH(bool, onlyIfNone);
        QFETCH(QString, after);
        SelectedTicket selected;
        selected.select(before);
        // fallBack replaces the selection whatever it is, so it suits a ticket that has gone;
        // fallBackIfNone leaves an existing selection alone.
        if (onlyIfNone)
            selected.fallBackIfNone(open, tablesNamed(tables));
        else
            selected.fallBack(open, tablesNamed(tables));
        QCOMPARE(selected.name(), after);
    }

    void ensureTableSelected_data()
    {
        QTest::addColumn<QStringList>("tickets");
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<QString>("selected");
        QTest::newRow("first ticket") << QStringList{"Pickup #1", "T-2"} << QStringList{"T-1"} << "Pickup #1";
        QTest::newRow("first table") << QStringList{} << QStringList{"T-4", "T-1"} << "T-4";
        // Unlike the bare fallback, which may end with none, the rail always ends with a ticket
        // here: without tickets and tables it opens "Walk-in 1".
        QTest::newRow("walk-in") << QStringList{} << QStringList{} << "Walk-in 1";
    }
    void ensureTableSelected()
    {
        QFETCH(QStringList, tickets);
        QFETCH(QStringList, tables);
        QFETCH(QString, selected);
        OrderFixture f;
        auto& m = f.make();
        for (const QString& t : tickets)
            f.s().masterCarts.set(t, Json::array());
        f.s().shopData.setTablesForTest(tablesNamed(tables));
        m.rail()._ensureTableSelected();
        QCOMPARE(f.s().selectedTable.name(), selected);
        // Selecting is not enough; the ticket must also have a cart, which for a table or the
        // walk-in is made by this call.
        QVERIFY(f.s().masterCarts.contains(selected));
        // A ticket already selected stays.
        f.s().selectedTable.select(QStringLiteral("Zomato #9"));
        m.rail()._ensureTableSelected();
        QCOMPARE(f.s().selectedTable.name(), QStringLiteral("Zomato #9"));
    }

    void removalOnlineTellsTheServer()
    {
        OrderFixture f;
        f.okPush();
        // The reply is registered under the readable path, with blank and "#"; the encoded form is
        // checked further down.
        f.server.on("DELETE", "/api/res/hold-cart/Delivery #3", ScriptedServer::Reply{200, R"({"status":true})"});
        auto& m = f.make();
        auto& s = f.s();
        s.shopData.setTablesForTest(tablesNamed({QStringLiteral("T-1")}));
        s.masterCarts.set(QStringLiteral("Delivery #3"), Json::array());
        // The customer is there to show that removing the ticket also keeps its customer out of
        // the push.
        s.tableCustomers["Delivery #3"] = Json{{"id", 2}, {"name", "Asha"}, {"mobile", "98"}};
        s.selectedTable.select(QStringLiteral("Delivery #3"));
        QSignalSpy messages(&s, &ResPosScreenState::message);
        QSignalSpy asked(&m.guard(), &PasscodeGuard::passcodeRequested);
        m.rail().requestRemoval(QStringLiteral("Delivery #3"));  // empty: no passcode
        QCOMPARE(asked.count(), 0);
        // The cart is gone as soon as the call returns; the screen does not wait for the server.
        QVERIFY(!s.masterCarts.contains(QStringLiteral("Delivery #3")));
        // The removed ticket was the selected one and no other is open, so the selection falls to
        // the first table.
        QCOMPARE(s.selectedTable.name(), QStringLiteral("T-1"));
        QVERIFY(s.billedAt.contains(QStringLiteral("Delivery #3")));
        // The message comes later than the removal, so the test lets the event loop run until it
        // is there.
        QVERIFY(ui::waitUntil([&] { return messages.count() == 1; }));
        QCOMPARE(messagesOf(messages), QStringList{QStringLiteral("Cleared Delivery #3")});
        QCOMPARE(messages.at(0).at(1).toUInt(), ResPosScreenState::kRed);
        const Json body = f.pushBody(0);
        QVERIFY(!body["carts"].contains("Delivery #3"));  // a removal goes alone
        // The server learns of the removal by this list. A cart that is merely absent would not
        // tell it which ticket went away.
        QCOMPARE(body["removals"], J(R"(["Delivery #3"])"));
        QVERIFY(!body["customers"].contains("Delivery #3"));
        // An unencoded "#" would start the fragment and cut the address to "Delivery ", naming
        // another ticket. So the raw target must hold %20 for the blank and %23 for the sign.
        bool encoded = false;
        for (const auto& r : f.server.requests())
            encoded = encoded || (r.method == "DELETE" && r.target == "/api/res/hold-cart/Delivery%20%233");
        QVERIFY(encoded);
        // Once the server has been told, both marks must be cleared, or the next push would report
        // the same removal again.
        QVERIFY(ui::waitUntil(
            [&] { return s.masterCarts.removedTickets.isEmpty() && s.masterCarts.dirtyTickets.isEmpty(); }));
    }

    void removalWithLinesWaitsForThePasscode()
    {
        OrderFixture f;
        f.okPush();
        // Accepts one passcode and answers 401 to others, so a refusal and a success can be played
        // through on the same request.
        f.server.on("POST", "/api/res/verify-passcode", [](const ScriptedServer::Request& r) {
            return J(r.body)["passcode"] == Json("1234") ? ScriptedServer::Reply{200, R"({"success":true})"}
                                                         : ScriptedServer::Reply{401, R"({"success":false})"};
        });
        auto& m = f.make();
        auto& s = f.s();
        const QString ticket = QStringLiteral("Pickup #1");
        // One line is what separates this case from the one above: with it the removal has to ask
        // first.
        s.masterCarts.set(ticket, Json::array({OrderFixture::line(1, 2)}));
        QSignalSpy asked(&m.guard(), &PasscodeGuard::passcodeRequested);
        QSignalSpy messages(&s, &ResPosScreenState::message);
        m.rail().requestRemoval(ticket);
        QCOMPARE(asked.count(), 1);
        // The request object travels in the signal's argument; the test answers it in place of the
        // dialog.
        auto* request = asked.at(0).at(0).value<PasscodeRequest*>();
        QCOMPARE(
            request->message(),
            QStringLiteral("This ticket still has items in its cart. A secure passcode is required to remove it."));
        QCOMPARE(request->confirmLabel(), QStringLiteral("VERIFY & REMOVE"));
        // A wrong passcode must change nothing but the message. The same request stays usable, so
        // the next try does not start a new one.
        QVERIFY(!QCoro::waitFor(request->confirm(QStringLiteral("9999"))));
        QVERIFY(s.masterCarts.contains(ticket));
        QCOMPARE(messagesOf(messages), QStringList{QStringLiteral("Invalid Passcode")});
        QVERIFY(QCoro::waitFor(request->confirm(QStringLiteral("1234"))));
        QVERIFY(!s.masterCarts.contains(ticket));
        // The first message was the refusal, so the count has to reach 2 before the text at index
        // 1 may be read.
        QVERIFY(ui::waitUntil([&] { return messages.count() == 2; }));
        QCOMPARE(messages.at(1).at(0).toString(), QStringLiteral("Cleared Pickup #1"));
    }
};

POS_TEST_CLASS(TicketRailTest)
#include "test_ticket_rail.moc"
