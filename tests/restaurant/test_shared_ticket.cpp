/*
 * Checks that tills sharing a ticket through one server lose neither their own changes nor those
 * of others. SharedStandIn plays the server and keeps the live tickets. The till under test comes
 * from OrderFixture, and OtherTill pushes to the same server from its own carts and settings file.
 * A typical test seeds a ticket, lets both tills take it in as their common base, changes it on
 * one or both sides, then pushes, polls and compares the copies. That order matters: a push sends
 * changes measured against the copy last taken in, so a till needs its base before it edits.
 */
#include "order_fixture.h"
#include "offline/offline_sales_sync.h"
#include "offline/res_queue.h"
#include "restaurant/model/offline_upload.h"
#include "restaurant/model/res_checkout.h"
#include "restaurant/model/sale_recovery.h"
#include "restaurant/model/table_swap.h"
#include "restaurant/model/ticket_merge.h"
#include "restaurant/model/ticket_sync.h"
#include "support/test_runner.h"
#include "support/test_session.h"
#include "support/widgets.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QDir>
#include <QTest>
#include <mutex>

namespace {

// A line of a shared ticket with its identity.
Json sharedDish(const char* lineId, qint64 id, qint64 qty, const char* name, qint64 sent = 0)
{
    // The caller picks line_id, so a test can state that two copies hold the same line, or that
    // two lines of one dish are different. The price is fixed because these tests compare names
    // and quantities.
    return Json{{"id", id},   {"name", name},      {"price", 100.0},
                {"qty", qty}, {"sent_qty", sent}, {"line_id", lineId}};
}

// Each line as "name×qty" (and "/sent" when any was sent), in order.
QStringList sharedShown(const Json& lines)
{
    // A value that is not an array gives an empty list, so a missing ticket and an empty one look
    // the same to the comparisons.
    QStringList out;
    if (lines.is_array())
        for (const Json& l : lines) {
            // Quantities are read through ResCartLine and not from "qty" directly, so a line that
            // carries "quantity":3 shows as ×3. Dal with qty 2 and sent_qty 2 becomes "Dal×2/2".
            QString t = json::textOf(json::member(l, "name")) + QStringLiteral("×") +
                QString::number(ResCartLine::qtyOf(l));
            if (ResCartLine::sentQtyOf(l) > 0)
                t += QLatin1Char('/') + QString::number(ResCartLine::sentQtyOf(l));
            out << t;
        }
    return out;
}

// The back office's live tickets as the stand-in keeps them: a push puts
// each ticket's lines in place (an empty one goes) and then takes the
// removals away; pos-data reads them back.
struct SharedStandIn {
    // Guards the three fields below. Each request handler and each accessor holds it for its whole
    // body, so a test never sees a half-applied push.
    std::mutex mutex;
    Json live = Json::object();
    bool down = false;       // every answer a 503
    bool replyLost = false;  // a push is taken, but its answer never arrives

    explicit SharedStandIn(ScriptedServer& server)
    {
        // The handlers capture this, so the object has to stay alive for as long as requests can
        // reach them.
        server.on("GET", "/api/res/pos-data", [this](const ScriptedServer::Request&) {
            std::lock_guard lock(mutex);
            if (down)
                return ScriptedServer::Reply{503, R"({"message":"down"})"};
            return ScriptedServer::Reply{200, OrderFixture::posData(Json{{"live_carts", live}})};
        });
        server.on("POST", "/api/res/sync-live-cart", [this](const ScriptedServer::Request& r) {
            std::lock_guard lock(mutex);
            // While down, the push is turned away before anything in live changes. This is the
            // difference from replyLost, which is looked at only after the push has been applied.
            if (down)
                return ScriptedServer::Reply{503, R"({"message":"down"})"};
            const Json body = json::parse(r.body).value_or(Json());
            const Json& carts = json::member(body, "carts");
            for (auto it = carts.begin(); it != carts.end(); ++it) {
                // An empty line list means the ticket is finished, so its key goes away instead of
                // staying with an empty array.
                if (it->empty())
                    live.erase(it.key());
                else
                    live[it.key()] = *it;
            }
            // Removals run after the lines are stored, so a ticket named in both parts of one push
            // ends up gone, new lines included. noPushLinesAndRemoval checks that no push is built
            // that way.
            for (const Json& name : json::member(body, "removals"))
                live.erase(json::textOf(name).toStdString());
            // The till gets a 503 here just as it does when the server is down, although live
            // already holds its changes. It cannot tell the two apart, so sending the same push
            // again must do no harm.
            if (replyLost)
                return ScriptedServer::Reply{503, R"({"message":"lost"})"};
            return ScriptedServer::Reply{200, R"({"status":true})"};
        });
    }
    Json ticket(const char* name)
    {
        std::lock_guard lock(mutex);
        // Returns a copy made under the lock; a ticket that is not there reads as an empty array.
        return live.contains(name) ? live[name] : Json::array();
    }
    void put(const char* name, const Json& lines)
    {
        std::lock_guard lock(mutex);
        live[name] = lines;
    }
    void setDown(bool on)
    {
        std::lock_guard lock(mutex);
        down = on;
    }
    void setReplyLost(bool on)
    {
        std::lock_guard lock(mutex);
        replyLost = on;
    }
};

// Another till of the shop: its own ticket store and settings file, pushing
// to the same stand-in as the till under test.
struct OtherTill {
    QString file;
    MasterCarts carts;

    // Its own data folder: its records never meet the offline database of the till under test.
    explicit OtherTill(const TempAppDir& dir) : file(dir.path() + QStringLiteral("/other-till/preferences.json"))
    {
        QDir().mkpath(dir.path() + QStringLiteral("/other-till"));
    }

    // Takes in the stand-in's copy of the ticket, as its poll does.
    void takes(SharedStandIn& server, const char* ticket)
    {
        // The copy taken in here is the base that the next push measures this till's changes
        // against.
        carts.takeServerCopy(QString::fromLatin1(ticket), server.ticket(ticket));
    }
    void adds(const char* ticket, const Json& line)
    {
        // Edits a copy of the lines and puts the whole list back. This touches only this till's
        // own carts; the server learns of the line when pushes() runs.
        Json lines = carts.linesOf(QString::fromLatin1(ticket));
        lines.push_back(line);
        carts.set(QString::fromLatin1(ticket), lines);
        carts.dirtyTickets.insert(QString::fromLatin1(ticket));
    }
    bool pushes(const char* ticket)
    {
        // PrefsStore is one instance for the whole process, so the other till borrows it: its own
        // file is opened for the push and the first file is opened again afterwards. The path has
        // to be read before the switch. Whatever uses the store while waitFor runs the event loop
        // works on the other till's file.
        auto& prefs = PrefsStore::instance();
        const QString home = prefs.path();
        prefs.open(file);
        const bool ok =
            QCoro::waitFor(TicketSync::pushTickets(&carts, QStringList{QString::fromLatin1(ticket)}, Json::object()));
        // Done before returning whether or not the push succeeded; otherwise the till under test
        // would go on with the other till's settings.
        prefs.open(home);
        return ok;
    }
};

// No push of the till names a ticket both with lines and as removed.
bool noPushLinesAndRemoval(const OrderFixture& f)
{
    // Looks at each push the fixture recorded, not just the last, since a bad one in the middle
    // could be covered up by a later one.
    for (int i = 0; i < f.pushes(); ++i) {
        const Json body = f.pushBody(size_t(i));
        for (const Json& name : json::member(body, "removals"))
            if (json::member(body, "carts").contains(json::textOf(name).toStdString()))
                return false;
    }
    return true;
}

}  // namespace

// Qt Test runs a slot once per row of the slot with the same name plus _data. The class has no
// fields, so the tests share nothing through it; those that need a till and server build a fresh
// fixture per run.
class SharedTicketTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // What a push makes of the server's copy: this till's changes since the
    // copy it last took in, applied to the server's copy now.
    void pushAppliesOnlyThisTillsChanges_data()
    {
        // The three copies travel as JSON text. A null base means the till never took a copy in,
        // while "[]" means it knows the ticket was empty; the two merge differently.
        QTest::addColumn<QString>("base");  // null: not known
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("result");
        // The id is 1 for each line built here, even for different dishes, so the merge has to
        // match them by line_id.
        const auto l = [](const char* lid, const char* name, qint64 qty, qint64 sent = 0) {
            return json::dump(sharedDish(lid, 1, qty, name, sent));
        };
        // Joins ready-made JSON texts into one array. The size is above 1 as soon as something
        // follows the opening bracket, which is when a comma is needed.
        const auto arr = [](std::initializer_list<std::string> lines) {
            std::string out = "[";
            for (const std::string& s : lines)
                out += (out.size() > 1 ? "," : "") + s;
            return QString::fromStdString(out + "]");
        };
        // The expected order is the server's lines first, then the ones added here.
        QTest::newRow("another till's line stays")
            << arr({l("a", "Dal", 1)}) << arr({l("a", "Dal", 1), l("n", "Naan", 1)})
            << arr({l("a", "Dal", 1), l("g", "Jamun", 1)}) << QStringList{"Dal×1", "Jamun×1", "Naan×1"};
        // The change made here is 3 - 2 = +1, and it goes on top of the server's 4, giving 5.
        // Taking either side's number alone would lose a dish.
        QTest::newRow("both quantity changes count")
            << arr({l("a", "Dal", 2)}) << arr({l("a", "Dal", 3)}) << arr({l("a", "Dal", 4)}) << QStringList{"Dal×5"};
        // Dal went from 2 to none here, so 2 comes off the server's 2 and the line disappears.
        // Pizza is not in the base, so it counts as another till's and stays.
        QTest::newRow("billed here, added elsewhere")
            << arr({l("a", "Dal", 2)}) << arr({}) << arr({l("a", "Dal", 2), l("p", "Pizza", 2)})
            << QStringList{"Pizza×2"};
        // The server no longer has the line, so only the extra one ordered here, 3 - 2 = 1, goes
        // back on.
        QTest::newRow("billed elsewhere, one more here")
            << arr({l("a", "Dal", 2)}) << arr({l("a", "Dal", 3)}) << arr({}) << QStringList{"Dal×1"};
        // A change of 0 must not bring back a line that was billed elsewhere.
        QTest::newRow("billed elsewhere, unchanged here")
            << arr({l("a", "Dal", 2)}) << arr({l("a", "Dal", 2)}) << arr({}) << QStringList{};
        // Sent quantity and quantity merge separately: sent goes from 0 to 2 here, while the
        // quantity stays at the server's 3.
        QTest::newRow("sent here, raised elsewhere")
            << arr({l("a", "Dal", 2)}) << arr({l("a", "Dal", 2, 2)}) << arr({l("a", "Dal", 3)})
            << QStringList{"Dal×3/2"};
        // Only the 2 this till knew about are taken off: 3 - 2 = 1. The one added elsewhere
        // survives.
        QTest::newRow("removed here, raised elsewhere")
            << arr({l("a", "Dal", 2)}) << arr({}) << arr({l("a", "Dal", 3)}) << QStringList{"Dal×1"};
        // Without a base there is no difference to work out. Dal takes this till's 3 instead of
        // adding up, and Jamun stays because its absence here does not prove it was removed.
        QTest::newRow("base not known: removes nothing, this till's quantity wins")
            << QString() << arr({l("a", "Dal", 3), l("n", "Naan", 1)}) << arr({l("a", "Dal", 1), l("g", "Jamun", 1)})
            << QStringList{"Dal×3", "Jamun×1", "Naan×1"};
        // An older till's lines carry no identity: both copies derive the same.
        QTest::newRow("older till's lines without identity")
            << R"([{"id":1,"name":"Dal","price":100,"qty":2}])" << R"([{"id":1,"name":"Dal","price":100,"qty":1}])"
            << R"([{"id":1,"name":"Dal","price":100,"qty":2},{"id":2,"name":"Roti","price":20,"quantity":3}])"
            << QStringList{"Dal×1", "Roti×3"};
    }
    void pushAppliesOnlyThisTillsChanges()
    {
        QFETCH(QString, base);
        QFETCH(QString, local);
        QFETCH(QString, current);
        QFETCH(QStringList, result);
        // A null base stays a null Json and gets no derived ids, which is how apply learns that
        // the base is unknown.
        Json b = base.isNull() ? Json() : J(base.toStdString());
        Json mine = J(local.toStdString());
        if (b.is_array())
            cart::giveDerivedLineIds(b);
        // The server's copy goes in without this step, so in the row with no identities apply
        // itself has to match its lines to the derived ids.
        cart::giveDerivedLineIds(mine);
        QCOMPARE(sharedShown(ticketmerge::apply(b, mine, J(current.toStdString()))), result);
    }

    // A note changed here goes with the server's quantity.
    void notesChangedHereAreKept()
    {
        // Base and local differ only in the note, and the server differs only in the quantity. The
        // quantity change here is 0, so the server's 2 stands.
        Json base = Json::array({sharedDish("a", 1, 1, "Dal")});
        Json local = base;
        local[0]["notes"] = "no onion";
        const Json out = ticketmerge::apply(base, local, Json::array({sharedDish("a", 1, 2, "Dal")}));
        QCOMPARE(out.size(), size_t(1));
        QCOMPARE(out[0]["notes"], Json("no onion"));
        QCOMPARE(ResCartLine::qtyOf(out[0]), qint64(2));
    }

    // A line keeps its identity through edits; lines from outside without one
    // get the same derived one at every till.
    void lineIdentityLastsAndIsShared()
    {
        OrderFixture f;
        MasterCarts a, b;
        // The same dish twice, with equal content: set() has to give the two lines different
        // identities, or later edits could not tell them apart.
        a.set(QStringLiteral("T-1"), Json::array({OrderFixture::line(1, 1), OrderFixture::line(1, 1)}));
        const QString first = cart::lineIdOf(a.linesOf(QStringLiteral("T-1"))[0]);
        const QString second = cart::lineIdOf(a.linesOf(QStringLiteral("T-1"))[1]);
        QVERIFY(!first.isEmpty() && !second.isEmpty() && first != second);
        // The edited copy still carries its line_id, and set() must keep that one instead of
        // handing out a new identity for changed content.
        Json edited = a.linesOf(QStringLiteral("T-1"));
        edited[0]["qty"] = 4;
        edited[0]["notes"] = "spicy";
        a.set(QStringLiteral("T-1"), edited);
        QCOMPARE(cart::lineIdOf(a.linesOf(QStringLiteral("T-1"))[0]), first);

        // Two equal lines without identity. The derived ids must match between tills, so they
        // cannot be random, and must differ within the ticket, so content alone is not enough.
        const Json older = J(R"([{"id":5,"name":"Lassi","qty":1},{"id":5,"name":"Lassi","qty":1}])");
        a.takeServerCopy(QStringLiteral("T-2"), older);
        b.takeServerCopy(QStringLiteral("T-2"), older);
        QCOMPARE(a.linesOf(QStringLiteral("T-2")), b.linesOf(QStringLiteral("T-2")));
        QVERIFY(cart::lineIdOf(a.linesOf(QStringLiteral("T-2"))[0]) !=
                cart::lineIdOf(a.linesOf(QStringLiteral("T-2"))[1]));
    }

    // Swapping or merging tables reads each quantity by the one rule.
    void swapMergeReadsTheOneQuantityRule_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("source");
        QTest::addColumn<qint64>("qty");
        QTest::addColumn<qint64>("sent");
        // 3 under "quantity" plus 2 under "qty" gives 5; the sent count is 0 + 1.
        QTest::newRow("quantity under its older name")
            << R"([{"id":1,"variant":"base","quantity":3}])" << R"([{"id":1,"variant":"base","qty":2,"sent_qty":1}])"
            << qint64(5) << qint64(1);
        // Numbers stored as text still count: "2" + 3 = 5, with "2" already sent.
        QTest::newRow("quantity as text") << R"([{"id":1,"variant":"base","qty":"2","sent_qty":"2"}])"
                                          << R"([{"id":1,"variant":"base","quantity":3}])" << qint64(5) << qint64(2);
        // A line with no quantity stands for one piece, so 1 + 1 = 2.
        QTest::newRow("quantity missing counts one")
            << R"([{"id":1,"variant":"base"}])" << R"([{"id":1,"variant":"base","qty":1}])" << qint64(2) << qint64(0);
    }
    void swapMergeReadsTheOneQuantityRule()
    {
        QFETCH(QString, target);
        QFETCH(QString, source);
        QFETCH(qint64, qty);
        QFETCH(qint64, sent);
        // Both sides hold the same id and variant, so they must join into a single line rather
        // than stand side by side.
        const Json merged = TableSwap::mergeLines(J(target.toStdString()), J(source.toStdString()));
        QCOMPARE(merged.size(), size_t(1));
        QCOMPARE(ResCartLine::qtyOf(merged[0]), qty);
        QCOMPARE(ResCartLine::sentQtyOf(merged[0]), sent);
        // Takes "qty" straight from the merged line, so the merge has to store its sum under that
        // name. With 5 pieces at 50 the amount is 250.
        QCOMPARE(ResCartLine::amountOf(Json{{"price", 50}, {"qty", merged[0]["qty"]}}), 50.0 * double(qty));
    }

    // Two waiters add to one table within a second, in either order: the
    // server and both tills end with both dishes.
    void twoWaitersAtOnce_data()
    {
        QTest::addColumn<bool>("otherFirst");
        QTest::newRow("this till first") << false;
        QTest::newRow("the other till first") << true;
    }
    void twoWaitersAtOnce()
    {
        QFETCH(bool, otherFirst);
        OrderFixture f;
        SharedStandIn server(f.server);
        // Both tills take in this Dal before either adds anything, so each addition is made
        // without knowing of the other.
        server.put("T-3", Json::array({sharedDish("d", 1, 1, "Dal")}));
        auto& m = f.make();
        OtherTill b(f.dir);
        b.takes(server, "T-3");
        QVERIFY(m.sync().mergeFirstLoad(Json{{"T-3", server.ticket("T-3")}}));

        const auto bAdds = [&] {
            b.adds("T-3", OrderFixture::line(3, 1, "Gulab Jamun"));
            QVERIFY(b.pushes("T-3"));
        };
        if (otherFirst)
            bAdds();
        // Works on a copy; the naan counts as part of the ticket only after set(), and is sent by
        // the push that follows.
        Json lines = f.s().masterCarts.linesOf(QStringLiteral("T-3"));
        lines.push_back(OrderFixture::line(2, 1, "Butter Naan"));
        f.s().masterCarts.set(QStringLiteral("T-3"), lines);
        m.sync()._saveCartAndSync(QStringList{QStringLiteral("T-3")});
        QCoro::waitFor(m.sync().pushNow());
        if (!otherFirst)
            bAdds();

        // The order of the lines depends on who pushed first, so the server's ticket is compared
        // as a set.
        const QStringList both{"Dal×1", "Butter Naan×1", "Gulab Jamun×1"};
        const QStringList server3 = sharedShown(server.ticket("T-3"));
        QCOMPARE(QSet<QString>(server3.begin(), server3.end()), QSet<QString>(both.begin(), both.end()));
        // The syncing flag is put to false by hand, so the poll does not depend on the state the
        // push left behind.
        m.sync().setSyncingCartForTest(false);
        QCoro::waitFor(m.sync()._pollLiveCarts());
        // Compared as ordered lists this time: once both have taken in the server's copy, the
        // tills must agree with it in order too.
        QCOMPARE(sharedShown(f.s().masterCarts.linesOf(QStringLiteral("T-3"))), server3);
        b.takes(server, "T-3");
        QCOMPARE(sharedShown(b.carts.linesOf(QStringLiteral("T-3"))), server3);
    }

    // A till offline marks T-3 sent to the kitchen; another adds naan
    // meanwhile. Back online, the first till's kitchen status goes on top.
    void offlineTillKeepsWhatOthersAdded()
    {
        OrderFixture f;
        SharedStandIn server(f.server);
        server.put("T-3", Json::array({sharedDish("d", 1, 2, "Dal")}));
        auto& m = f.make();
        QVERIFY(m.sync().mergeFirstLoad(Json{{"T-3", server.ticket("T-3")}}));
        OtherTill b(f.dir);
        b.takes(server, "T-3");

        server.setDown(true);
        // Marks both pieces of Dal as sent while the server answers 503, and notes the ticket as
        // having kitchen status still to deliver.
        Json sent = f.s().masterCarts.linesOf(QStringLiteral("T-3"));
        sent[0]["sent_qty"] = 2;
        f.s().masterCarts.set(QStringLiteral("T-3"), sent);
        f.s().pendingKotStatus.insert(QStringLiteral("T-3"));
        m.sync().flushSave();
        // This poll fails, and the pending mark must survive it; otherwise the kitchen status
        // would never reach the server.
        QCoro::waitFor(m.sync()._pollLiveCarts());
        QVERIFY(f.s().pendingKotStatus.contains(QStringLiteral("T-3")));
        server.setDown(false);

        b.adds("T-3", OrderFixture::line(2, 1, "Butter Naan"));
        QVERIFY(b.pushes("T-3"));
        // The server has the naan but still no sent count, because the first till's change has not
        // got through.
        QCOMPARE(sharedShown(server.ticket("T-3")), (QStringList{"Dal×2", "Butter Naan×1"}));

        m.sync().setSyncingCartForTest(false);
        // This one poll has to deliver the waiting status. The till's change is sent 0 to 2 with
        // the quantity unchanged, so the server ends with Dal×2/2 and keeps the naan.
        QCoro::waitFor(m.sync()._pollLiveCarts());
        QVERIFY(!f.s().pendingKotStatus.contains(QStringLiteral("T-3")));
        QCOMPARE(sharedShown(server.ticket("T-3")), (QStringList{"Dal×2/2", "Butter Naan×1"}));
        m.sync().setSyncingCartForTest(false);
        QCoro::waitFor(m.sync()._pollLiveCarts());
        // The local ticket is checked after a further poll, which shows that the other till's naan
        // arrives here without undoing the sent count.
        QCOMPARE(sharedShown(f.s().masterCarts.linesOf(QStringLiteral("T-3"))),
                 (QStringList{"Dal×2/2", "Butter Naan×1"}));
    }

    // T-1 billed by card with the server down (queued); the next party's
    // Rasmalai goes on T-1. When the server returns, the push carries the
    // Rasmalai and no removal, and the server keeps it.
    void orderAfterOfflineBill()
    {
        OrderFixture f;
        SharedStandIn server(f.server);
        server.put("T-1", Json::array({sharedDish("d", 1, 2, "Dal")}));
        auto& m = f.make();
        QVERIFY(m.sync().mergeFirstLoad(Json{{"T-1", server.ticket("T-1")}}));
        // SharedStandIn answers only for pos-data and live carts, so the sales route needs its own
        // 503. isOnline is cleared as well, and checkout puts the sale in the queue.
        server.setDown(true);
        f.server.on("POST", "/api/res/sales", ScriptedServer::Reply{503, R"({"message":"down"})"});
        f.s().isOnline = false;
        f.s().selectedTable.select(QStringLiteral("T-1"));
        m.checkout().markPaid(QStringLiteral("CARD"));
        QCoro::waitFor(m.checkout().checkout({}, std::nullopt));
        QCOMPARE(ResQueue::rows(ResQueue::Sales).size(), size_t(1));
        QVERIFY(!f.s().masterCarts.hasLines(QStringLiteral("T-1")));
        // This push meets a server that is down, so the news that T-1 was emptied is still waiting
        // when the next party orders.
        QCoro::waitFor(m.sync().pushNow());

        f.s().masterCarts.set(QStringLiteral("T-1"), Json::array({OrderFixture::line(9, 1, "Rasmalai")}));
        m.sync()._saveCartAndSync(QStringList{QStringLiteral("T-1")});
        server.setDown(false);
        QCoro::waitFor(m.sync().pushNow());

        // The Dal must go although no removal is sent: the till knew of 2 and now has none, so 2 -
        // 2 = 0. A leftover removal for T-1 would have taken the Rasmalai away too.
        QCOMPARE(sharedShown(server.ticket("T-1")), QStringList{"Rasmalai×1"});
        QVERIFY(noPushLinesAndRemoval(f));
        m.sync().setSyncingCartForTest(false);
        QCoro::waitFor(m.sync()._pollLiveCarts());
        QCOMPARE(sharedShown(f.s().masterCarts.linesOf(QStringLiteral("T-1"))), QStringList{"Rasmalai×1"});
    }

    // Till A bills T-4 in cash; till B seats new guests on T-4 and pushes
    // Margherita Pizza ×2; A stops at some instant and starts again. The sale
    // is booked once and the server's T-4 keeps the pizza.
    void restartAfterBill_data()
    {
        // The rows differ in what the server knows when the till stops: nothing of the bill, the
        // bill without the till having heard back, or the bill confirmed.
        QTest::addColumn<QString>("stop");
        QTest::newRow("stopped before its push") << "before";
        QTest::newRow("stopped before the push's answer") << "answer";
        QTest::newRow("quit after the push") << "after";
    }
    void restartAfterBill()
    {
        QFETCH(QString, stop);
        OrderFixture f;
        SharedStandIn server(f.server);
        // The sales route is not touched by setDown or setReplyLost, so the sale goes through in
        // each row and only the ticket push is disturbed.
        f.server.on("POST", "/api/res/sales", ScriptedServer::Reply{200, R"({"status":true,"invoice":"INV-9"})"});
        server.put("T-4", Json::array({sharedDish("d", 1, 2, "Dal"), sharedDish("r", 2, 4, "Roti")}));
        auto& m = f.make();
        QVERIFY(m.sync().mergeFirstLoad(Json{{"T-4", server.ticket("T-4")}}));
        OtherTill b(f.dir);
        b.takes(server, "T-4");

        server.setDown(stop == QLatin1String("before"));
        server.setReplyLost(stop == QLatin1String("answer"));
        f.s().selectedTable.select(QStringLiteral("T-4"));
        m.checkout().markPaid(QStringLiteral("CASH"));
        QCoro::waitFor(m.checkout().checkout({}, std::nullopt));
        QVERIFY(!f.s().masterCarts.hasLines(QStringLiteral("T-4")));
        QCoro::waitFor(m.sync().pushNow());
        // Puts the carts and what is still unsent on disk before the model goes, as the second
        // start has nothing else to work from.
        m.sync().flushSave();
        f.model.reset();  // stopped
        server.setDown(false);
        server.setReplyLost(false);

        // In the "before" row the server still shows Dal and Roti, so the other till keeps them
        // and adds the pizza to them. In the other rows it takes in an empty ticket first.
        if (stop != QLatin1String("before"))
            b.takes(server, "T-4");  // B's poll saw the bill
        b.adds("T-4", sharedDish("p", 7, 2, "Margherita Pizza"));
        QVERIFY(b.pushes("T-4"));

        // The store is opened again and the carts are loaded from it, so the new model starts from
        // saved data and not from what was left in memory.
        QVERIFY(f.dir.reopenStore());
        auto& again = f.make();
        again.sync()._loadLocalCarts();
        QCoro::waitFor(again.sync().pushNow());
        again.sync().setSyncingCartForTest(false);
        QCoro::waitFor(again.sync()._pollLiveCarts());

        // In the "before" row the restarted till takes off 2 Dal and 4 Roti and leaves the pizza.
        // In the "answer" row the same change finds those lines gone already and must not touch
        // the pizza.
        QCOMPARE(sharedShown(server.ticket("T-4")), QStringList{"Margherita Pizza×2"});
        QCOMPARE(sharedShown(f.s().masterCarts.linesOf(QStringLiteral("T-4"))), QStringList{"Margherita Pizza×2"});
        // The restart must not send the sale a second time.
        QCOMPARE(f.server.count("POST", "/api/res/sales"), 1);
        QVERIFY(noPushLinesAndRemoval(f));
    }
    // A sale the server refuses ("Kiran Blocked"), stopped with the sale in
    // flight or queued: at the next start and upload its lines are back on
    // T-1, here and on the server, and the cashier reads why.
    void refusedSaleLeavesItsLines_data()
    {
        QTest::addColumn<bool>("queued");
        QTest::newRow("stopped before the answer") << false;
        QTest::newRow("stopped with the sale queued") << true;
    }
    void refusedSaleLeavesItsLines()
    {
        QFETCH(bool, queued);
        OrderFixture f;
        SharedStandIn server(f.server);
        // Both sales routes refuse with the same message, so the outcome does not depend on which
        // one the upload uses.
        f.server.on("POST", "/api/res/sync-sales",
                    ScriptedServer::Reply{422, R"({"status":false,"message":"Kiran Blocked"})"});
        f.server.on("POST", "/api/res/sales",
                    ScriptedServer::Reply{422, R"({"status":false,"message":"Kiran Blocked"})"});
        const Json lines = Json::array({sharedDish("d", 1, 2, "Dal"), sharedDish("r", 2, 3, "Roti")});
        server.put("T-1", lines);
        // The sale carries its own lines and table name, which is what is needed to put them back
        // on T-1 after a refusal.
        const Json sale{{"offline_id", "OFF-1700000000000-7"}, {"invoice_number", "INV-1700000000-101"},
                        {"cart", lines},
                        {"total_amount", 500.0},
                        {"paid_amount", 500.0},
                        {"payment_method", "cash"},
                        {"table_name", "T-1"},
                        {"customer_id", nullptr}};
        auto& store = PrefsStore::instance();
        // Saved state for a stop before the answer: T-1 still has its lines. The queued case
        // overwrites this with an empty ticket.
        store.setString(QString::fromLatin1(MasterCarts::kKey), json::toQ(json::dump(Json{{"T-1", lines}})));
        if (queued) {
            store.setString(QString::fromLatin1(MasterCarts::kKey), QStringLiteral("{\"T-1\":[]}"));
            // Saved state after the bill was queued but before the ticket push: T-1 is changed and
            // removed, and "seen" holds the server's lines as the base for the next push.
            store.setValue(QString::fromLatin1(MasterCarts::kUnpushedKey),
                           Json{{"dirty", {"T-1"}},
                                {"removed", {"T-1"}},
                                {"seen", {{"T-1", lines}}},
                                {"returned", Json::array()}});
            QCoro::waitFor(ResQueue::enqueue(ResQueue::Sales, sale));
        } else {
            // Here the sale is found under the in-flight key instead of in the queue.
            store.setValue(QString::fromLatin1(OfflineSalesSync::kInFlightKey), Json::array({sale}));
        }
        QVERIFY(store.flush());

        TestSession session;
        // After this step T-1 is empty in both rows: lines of a sale whose outcome is open must
        // not stay on the table, where they could be billed again.
        salerecovery::recoverKilledSales(*session.tickets());
        QVERIFY(!session.tickets()->hasLines(QStringLiteral("T-1")));
        ResPosScreenModel model(session.tickets());
        auto& s = model.state();
        // Set up before the upload so that a message sent during it is caught.
        QSignalSpy notices(&s, &ResPosScreenState::message);
        s.mounted = true;
        QCoro::waitFor(offlineupload::syncOfflineData(s, model.sync()));
        QCOMPARE(sharedShown(s.masterCarts.linesOf(QStringLiteral("T-1"))), (QStringList{"Dal×2", "Roti×3"}));
        bool told = false;
        // One notice has to name both the server's reason and the table; two separate ones would
        // not do.
        for (const auto& n : notices)
            told = told || (n[0].toString().contains(QStringLiteral("Kiran Blocked")) &&
                            n[0].toString().contains(QStringLiteral("back on T-1")));
        QVERIFY(told);
        // The returned lines go to the server in the background, so the test waits up to 5 seconds
        // until nothing is dirty or on its way before reading the server's copy.
        QVERIFY(ui::waitUntil(
            [&] { return s.masterCarts.dirtyTickets.isEmpty() && !s.masterCarts.pushOnItsWay(); }, 5000));
        // The server never lost these lines, so the push must leave Dal at 2 and not add the
        // returned 2 on top.
        QCOMPARE(sharedShown(server.ticket("T-1")), (QStringList{"Dal×2", "Roti×3"}));
        // A later upload brings nothing back twice.
        QCoro::waitFor(offlineupload::syncOfflineData(s, model.sync()));
        QCOMPARE(sharedShown(s.masterCarts.linesOf(QStringLiteral("T-1"))), (QStringList{"Dal×2", "Roti×3"}));
        s.mounted = false;
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it.
POS_TEST_CLASS(SharedTicketTest)
#include "test_shared_ticket.moc"
