/*
 * Exercises the messages that tills on one shop network send each other about carts, customers and
 * billed tickets, in both directions. Outgoing ones are caught by a local UDP listener; incoming
 * ones mostly go straight into handleDatagram, and a few pass through a real socket to cover
 * delivery as well. A test prepares the peer key and the starting cart, delivers a datagram, then
 * reads the cart store, the billed marks, the saved preferences or the count of server requests.
 * The key decides most outcomes: without one a datagram changes no cart or customer itself, with
 * one its signature, stamp and order are checked first.
 */
#include "order_fixture.h"
#include "restaurant/model/peer_key_setting.h"
#include "restaurant/model/peer_messages.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/ticket_sync.h"
#include "support/test_runner.h"
#include "support/udp_listener.h"
#include "support/widgets.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <atomic>
#include <thread>

namespace {
const QString PeerBroadcastT1 = QStringLiteral("T-1");
const QByteArray PeerBroadcastKey("shop-key");

// Stamps the message with the current clock, so it is always fresh. Tests that need an old or a
// future stamp call peer::encode themselves. Leaving the key out gives an unsigned datagram.
QByteArray cartDatagram(const char* from, const Json& carts, const QByteArray& key = {})
{
    return peer::encode(peer::cartMessage(QString::fromLatin1(from), carts), key, Clock::nowMs());
}

// A shop of one menu item and two customers, with a delivery of two Paneer
// Tikka (₹546) for Asha, as this till and the server hold it.
struct PeerShopFixture {
    // Must stay declared before m: members are initialised in declaration order, and m is bound to
    // what f.make() returns.
    OrderFixture f;
    ResPosScreenModel& m;
    const QString ticket = QStringLiteral("Delivery #7");
    // Two at 273 make the 546 that the data rows expect for an untouched ticket. sent_qty starts
    // at 0 so that a count taken from a signed cart can be told from the one held here.
    const Json lines = J(R"([{"id":101,"name":"Paneer Tikka","price":273.0,"qty":2,"sent_qty":0}])");

    PeerShopFixture() : m(f.make())
    {
        // The selling price here is what a signed cart's lines end up with, whatever price the
        // datagram names.
        f.s().shopData.setProductsForTest(J(R"([{"id":101,"name":"Paneer Tikka","selling_price":273,
                               "price_large":400,"addons":["Cheese"],"addon_prices":{"Cheese":30}}])"));
        // Customer 501 starts on the ticket and 502 is the one a signed message may switch to. An
        // id outside this list stands for a customer the shop does not know.
        f.s().shopData.setCustomersForTest(J(R"([{"id":501,"name":"Asha","mobile":"9800000001"},
                                {"id":502,"name":"Vikram","mobile":"9800000002"}])"));
        // Lines, ticket customer, selection and selected customer are set together, so the ticket
        // is the open one on screen and a message about it touches both the stored and the
        // selected state.
        f.s().masterCarts.set(ticket, lines);
        f.s().tableCustomers[json::toStd(ticket)] = f.s().shopData.customers()[0];
        f.s().selectedTable.select(ticket);
        f.s().selectedCustomer = f.s().shopData.customers()[0];
        // The server's copy is this till's.
        f.server.on("GET", "/api/res/pos-data",
                    ScriptedServer::Reply{200, OrderFixture::posData(Json{{"live_carts", {{json::toStd(ticket), lines}}}})});
        f.server.on("GET", "/api/res/live-tables", ScriptedServer::Reply{200, R"({"status":true,"data":{}})"});
    }
    int serverReads() const { return f.server.count("GET", "/api/res/pos-data"); }
    // What a bill of the ticket would book: the sum of its lines.
    double billed() { return ResCartLine::sumOf(f.s().masterCarts.linesOf(ticket)); }
    // Gives 0 when the ticket has no customer entry, which is what the rows for a cleared or
    // billed ticket compare with.
    qint64 customerId()
    {
        const auto it = f.s().tableCustomers.find(json::toStd(ticket));
        return it == f.s().tableCustomers.end() ? 0 : json::intOr(json::member(*it, "id"));
    }
};
}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data supplies the rows for the slot
// of the same name without that ending, which then runs once per row with a new fixture.
class PeerBroadcastTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void billedIsSentThrice250msApart()
    {
        OrderFixture f;
        UdpListener listener;
        Deployment::overridePeerBroadcast(listener.hostPort());
        auto& m = f.make();
        // Port 0 lets the system pick a free port, so the test does not depend on a fixed one
        // being available.
        m.peers()._initUdpSocket(0);
        QVERIFY(m.peers().udpSocket());
        f.s().currentUserName = QStringLiteral("Ravi");
        QElapsedTimer t;
        t.start();
        m.peers()._broadcastBilled(PeerBroadcastT1, J(R"([{"id":12,"qty":2},{"id":7}])"));
        QVERIFY(listener.waitForDatagrams(3, 3000));
        // Three copies have two gaps of 250 ms, so the last is due at about 500 ms. The limit of
        // 480 leaves 20 ms for timer inaccuracy.
        QVERIFY(t.elapsed() >= 480);
        const auto all = listener.datagrams();
        // The repeats must be byte for byte the same, because a receiver recognises a repeated
        // datagram as one it has already seen.
        QCOMPARE(all[0], all[2]);
        const Json msg = *json::parse(all[0]);
        // Comparing the whole dump also fails on an extra field. The signature joins id|qty pairs
        // with commas in line order, and a line without a quantity counts as one: id 12 with qty 2
        // and id 7 with none give "12|2,7|1".
        QCOMPARE(json::dump(msg),
                 json::dump(Json{{"__type", "billed"},
                                 {"from", json::toStd(f.model->peers().deviceId())},
                                 {"table", "T-1"},
                                 {"sig", "12|2,7|1"},
                                 {"by", "Ravi"}}));
    }

    void tooLargeCartIsLoggedNotSent()
    {
        OrderFixture f;
        UdpListener listener;
        Deployment::overridePeerBroadcast(listener.hostPort());
        auto& m = f.make();
        m.peers()._initUdpSocket(0);
        Json lines = Json::array();
        // The names alone come to 200 x 44 = 8800 bytes, before ids, prices and JSON punctuation
        // are added.
        for (int i = 0; i < 200; ++i)
            lines.push_back(OrderFixture::line(i, 1, "A rather long dish name to fill the datagram"));
        f.s().masterCarts.set(PeerBroadcastT1, lines);
        // Has to come before the broadcast. It also makes the warning compulsory: Qt Test fails
        // the test if the expected message never appears.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("too large for one datagram")));
        m.peers()._broadcastLocalCart({PeerBroadcastT1});
        // The small cart proves that sending still works after the refusal, and gives the test a
        // datagram to wait for. Without it, silence could also mean a dead socket.
        f.s().masterCarts.set(PeerBroadcastT1, Json::array({OrderFixture::line(1, 1)}));
        m.peers()._broadcastLocalCart({PeerBroadcastT1});
        QVERIFY(listener.waitForDatagrams(1));
        // Leaves time for a stray second datagram to arrive, so that the count of one means the
        // large cart was really held back.
        QTest::qWait(100);
        QCOMPARE(listener.datagrams().size(), 1);
    }

    void peerCartWindowAfterBilling_data()
    {
        // The two rows lie on either side of the period during which a peer's cart is ignored
        // after billing. A peer that has not yet heard of the bill would otherwise bring the paid
        // lines back.
        QTest::addColumn<int>("secondsAgo");
        QTest::addColumn<bool>("taken");
        QTest::newRow("100 s after billing: ignored") << 100 << false;
        QTest::newRow("200 s after billing: taken") << 200 << true;
    }
    void peerCartWindowAfterBilling()
    {
        QFETCH(int, secondsAgo);
        QFETCH(bool, taken);
        OrderFixture f;
        Deployment::overridePeerKey(QString::fromLatin1(PeerBroadcastKey));
        auto& m = f.make();
        // Backdates the billing instead of waiting. The ticket starts without lines, so having
        // lines afterwards can only come from the datagram.
        f.s().billedAt.insert(PeerBroadcastT1, Clock::now().addSecs(-secondsAgo));
        m.peers().handleDatagram(
            cartDatagram("other", {{"T-1", Json::array({OrderFixture::line(3, 1)})}}, PeerBroadcastKey));
        QCOMPARE(f.s().masterCarts.hasLines(PeerBroadcastT1), taken);
        // Taking the cart also ends the billed period: the mark goes when new lines arrive and
        // stays while they are being ignored.
        QCOMPARE(f.s().billedAt.contains(PeerBroadcastT1), !taken);
    }

    void billedClearsOnlyTheBilledOrder_data()
    {
        // The notice sent in every row carries the signature "12|2". A local cart of 12|2 matches
        // and is cleared; one of 12|2,5|1 does not match and has to survive, since the added dish
        // was not on the peer's bill. A table stays in the store with an empty list, while a
        // pickup ticket disappears altogether.
        QTest::addColumn<QString>("ticket");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("after");  // "" : removed from the store
        QTest::newRow("table with the billed lines: emptied") << "T-1"
                                                              << R"([{"id":12,"qty":2}])"
                                                              << "[]";
        QTest::newRow("table with lines added since: kept") << "T-1"
                                                            << R"([{"id":12,"qty":2},{"id":5,"qty":1}])"
                                                            << R"([{"id":12,"qty":2},{"id":5,"qty":1}])";
        QTest::newRow("pickup with the billed lines: removed") << "Pickup #3"
                                                               << R"([{"id":12,"qty":2}])"
                                                               << "";
    }
    void billedClearsOnlyTheBilledOrder()
    {
        QFETCH(QString, ticket);
        QFETCH(QString, local);
        QFETCH(QString, after);
        OrderFixture f;
        Deployment::overridePeerKey(QStringLiteral("shop-key"));
        f.okPush();
        auto& m = f.make();
        f.s().masterCarts.set(ticket, *json::parse(local));
        f.s().tableCustomers[json::toStd(ticket)] = Json{{"id", 1}, {"name", "Asha"}};
        f.s().selectedTable.select(ticket);
        // A discount on the selected ticket shows whether the open bill is reset together with the
        // order.
        f.s().bill.setPercentDiscount(10);
        // Encoded once, so the loop below delivers identical copies, just as a billing till sends
        // its notice three times.
        const QByteArray billed = peer::encode(
            peer::billedMessage(QStringLiteral("other"), ticket, QStringLiteral("12|2"), QStringLiteral("Meena")),
            QByteArray("shop-key"), Clock::nowMs());
        // Three copies end as one.
        for (int i = 0; i < 3; ++i)
            m.peers().handleDatagram(billed);
        // The mark is recorded in all rows, also where the lines differ and are kept. It is
        // written to the preferences too, so it can outlast the running program.
        QCOMPARE(f.s().masterCarts.peerLink().peerBilledSigs().value(ticket), QStringLiteral("12|2"));
        QVERIFY(
            PrefsStore::instance().getString(QStringLiteral("peer_billed_tables"))->contains(QStringLiteral("12|2")));
        // A row whose expected lines equal its local ones is the kept case. The checks on
        // customer, billing time, discount and push all follow from this one flag.
        const bool cleared = after != local;
        if (after.isEmpty())
            QVERIFY(!f.s().masterCarts.contains(ticket));
        else
            QCOMPARE(json::dump(withoutLineIds(f.s().masterCarts.linesOf(ticket))), json::dump(*json::parse(after)));
        // A billed order's customer leaves with it, here and in the store: the next party is walk-in.
        QCOMPARE(f.s().tableCustomers.contains(json::toStd(ticket)), !cleared);
        if (cleared)
            QVERIFY(!PrefsStore::instance()
                         .getString(QStringLiteral("pos_table_customers"))
                         .value_or(QString())
                         .contains(QStringLiteral("Asha")));
        QCOMPARE(f.s().billedAt.contains(ticket), cleared);
        QCOMPARE(f.s().bill.percentDiscount(), cleared ? 0.0 : 10.0);
        // Clearing has to reach the server, but three copies may cause just one push. The 600 ms
        // after the first push give a second one time to show up before the count is checked
        // again.
        if (cleared) {
            QVERIFY(ui::waitUntil([&] { return f.pushes() == 1; }));
            QTest::qWait(600);
            QCOMPARE(f.pushes(), 1);
        }
    }

    // Without a peer key a billed notice may come from anyone: the ticket, its
    // customer and the server's copy stay; nothing is marked.
    void unsignedBilledNoticeLeavesTheTicket()
    {
        OrderFixture f;
        f.okPush();
        auto& m = f.make();
        const QString ticket = QStringLiteral("T-12");
        const Json lines = J(R"([{"id":101,"qty":2}])");
        f.s().masterCarts.set(ticket, lines);
        f.s().selectedTable.select(ticket);
        // Dumped as plain JSON, so it carries no signature. The notice names exactly the lines
        // held here, which means that only the missing key keeps the ticket from being cleared.
        m.peers().handleDatagram(json::dumpBytes(
            peer::billedMessage(QStringLiteral("other"), ticket, cart::signature(lines), QStringLiteral("x"))));
        QCOMPARE(json::dump(withoutLineIds(f.s().masterCarts.linesOf(ticket))), json::dump(lines));
        QVERIFY(f.s().masterCarts.peerLink().peerBilledSigs().isEmpty());
        // Only marked: the board's checkout asks before billing these lines.
        QCOMPARE(f.s().masterCarts.peerLink().unconfirmedBilledSigs().value(ticket), cart::signature(lines));
        QVERIFY(!f.s().billedAt.contains(ticket));
        // Nothing is waiting to be pushed.
        QVERIFY(f.s().masterCarts.dirtyTickets.isEmpty());
        QVERIFY(!m.sync().pushWaiting());
        QCOMPARE(f.pushes(), 0);
    }

    void badDatagramsChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("key");
        const Json lines = Json::array({OrderFixture::line(3, 1)});
        // Rows are built before the test body has made its fixture, so the stamps start from a
        // literal time rather than from the running clock.
        const qint64 now = QDateTime(QDate(2026, 3, 7), QTime(19, 0)).toMSecsSinceEpoch();
        const QByteArray key = "shop-secret";
        QTest::newRow("not json") << QByteArray("{T-1") << "";
        QTest::newRow("array") << QByteArray("[1,2]") << "";
        QTest::newRow("ticket not an array") << json::dumpBytes(Json{{"__from", "x"}, {"T-1", "drop table"}}) << "";
        QTest::newRow("line without id") << json::dumpBytes(Json{{"__from", "x"}, {"T-1", Json::array({{{"qty", 1}}})}})
                                         << "";
        QTest::newRow("unknown type") << json::dumpBytes(Json{{"__type", "wipe"}, {"__from", "x"}}) << "";
        // A placeholder: the device id of this till is known only once the model exists, so the
        // test body swaps in the real datagram.
        QTest::newRow("own datagram") << QByteArray("OWN") << "";
        // One byte over the limit, the smallest size that counts as too large.
        QTest::newRow("oversized") << QByteArray(peer::kMaxDatagram + 1, ' ') << "";
        QTest::newRow("unsigned with a key set")
            << peer::encode(peer::cartMessage("x", {{"T-1", lines}}), {}, now) << QString::fromLatin1(key);
        QTest::newRow("forged mac") << peer::encode(peer::cartMessage("x", {{"T-1", lines}}), "guess", now)
                                    << QString::fromLatin1(key);
        // 31000 ms is one second past the 30 s a signed message stays valid. The key is the right
        // one, so the age is what gets it refused.
        QTest::newRow("older than 30 s") << peer::encode(peer::cartMessage("x", {{"T-1", lines}}), key, now - 31000)
                                         << QString::fromLatin1(key);
        QTest::newRow("billed, forged") << peer::encode(peer::billedMessage("x", "T-2", "", ""), "guess", now)
                                        << QString::fromLatin1(key);
    }
    void badDatagramsChangeNothing()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, key);
        OrderFixture f;
        Deployment::overridePeerKey(key);
        auto& m = f.make();
        // Gives the store something to lose, so that an unwanted clear is noticed as well as an
        // unwanted addition.
        f.s().masterCarts.set(QStringLiteral("T-2"), Json::array({OrderFixture::line(8, 1)}));
        // Signed with the row's key and freshly stamped, so the sender id, equal to this till's
        // own, is the reason to ignore it.
        if (datagram == "OWN")
            datagram = peer::encode(
                peer::cartMessage(f.model->peers().deviceId(), {{"T-1", Json::array({OrderFixture::line(3, 1)})}}),
                key.toUtf8(), Clock::nowMs());
        const std::string before = json::dump(f.s().masterCarts.tickets());
        m.peers().handleDatagram(datagram);
        QCOMPARE(json::dump(f.s().masterCarts.tickets()), before);
        QVERIFY(f.s().masterCarts.peerLink().peerBilledSigs().isEmpty());
    }

    // A signed cart message in the plain shape (ticket -> lines, no sender key) is taken; a
    // value that is not a list and a malformed line are skipped, the rest is taken. Our own
    // socket's datagram is still ignored.
    void plainCartMessageIsTaken()
    {
        OrderFixture f;
        Deployment::overridePeerKey(QString::fromLatin1(PeerBroadcastKey));
        auto& m = f.make();
        m.peers()._initUdpSocket(0);
        QVERIFY(m.peers().udpSocket());
        const Json bad = Json::array({OrderFixture::line(4, 1), J(R"({"id":5,"name":"Neg","price":100.0,"qty":-2})"),
                                      J(R"({"id":6,"name":"Huge","price":1e308,"qty":1})"),
                                      J(R"({"id":7,"name":"Wrap","price":10.0,"qty":18446744073709551615})"),
                                      J(R"({"id":8,"name":"Cheap","price":-10.0,"qty":1})")});
        const Json carts{{"T-1", Json::array({OrderFixture::line(3, 2)})}, {"T-9", "drop"}, {"T-3", bad}};
        const QByteArray plain = peer::encode(carts, PeerBroadcastKey, Clock::nowMs());

        // From this terminal's own socket: ignored. (Stamped apart: the same datagram twice counts once.)
        QUdpSocket* own = m.peers().udpSocket();
        // The message names no sender, so it can be recognised as our own only by the socket it
        // came from. Sending from that socket to its own port produces this case.
        own->writeDatagram(peer::encode(carts, PeerBroadcastKey, Clock::nowMs() - 1), QHostAddress::LocalHost,
                           own->localPort());
        // Nothing is expected to happen, so there is no condition to wait for. The event loop
        // needs this time to deliver the datagram before its absence from the store means
        // anything.
        QTest::qWait(300);
        QVERIFY(!f.s().masterCarts.hasLines(PeerBroadcastT1));

        // A second socket has a port of its own, which makes the same content count as coming from
        // another till.
        QUdpSocket sender;
        sender.writeDatagram(plain, QHostAddress::LocalHost, own->localPort());
        QVERIFY(ui::waitUntil([&] { return f.s().masterCarts.hasLines(PeerBroadcastT1); }));
        QCOMPARE(withoutLineIds(f.s().masterCarts.linesOf(PeerBroadcastT1)), Json::array({OrderFixture::line(3, 2)}));
        QCOMPARE(withoutLineIds(f.s().masterCarts.linesOf(QStringLiteral("T-3"))), Json::array({OrderFixture::line(4, 1)}));
        QVERIFY(!f.s().masterCarts.contains(QStringLiteral("T-9")));
        Deployment::overridePeerKey(QString());
    }

    void signedDatagramOverTheSocketIsTaken()
    {
        OrderFixture f;
        Deployment::overridePeerKey(QStringLiteral("shop-secret"));
        auto& m = f.make();
        m.peers()._initUdpSocket(0);
        QVERIFY(m.peers().udpSocket());
        QUdpSocket sender;
        const QByteArray d = cartDatagram("other", {{"T-1", Json::array({OrderFixture::line(3, 2)})}}, "shop-secret");
        sender.writeDatagram(d, QHostAddress::LocalHost, m.peers().udpSocket()->localPort());
        QVERIFY(ui::waitUntil([&] { return f.s().masterCarts.hasLines(PeerBroadcastT1); }));
        // One datagram makes exactly one change to the cart, counted from a new fixture, and the
        // next check shows that the change was saved as well.
        QCOMPARE(f.s().cartVersion(), 1);
        QVERIFY(PrefsStore::instance().getString(QStringLiteral("pos_master_carts"))->contains(QStringLiteral("T-1")));
    }

    // With a peer key, a cart message older than what the ticket holds (a late
    // or replayed datagram still inside its 30 s) is not applied, and a
    // datagram already seen is dropped.
    void staleOrRepeatedCartMessagesAreDropped_data()
    {
        // Every late message is at most 20 s old, inside the 30 s limit, so age alone never
        // refuses it. Against a peer message stamped 10 s ago, one of 20 s ago is older and
        // dropped, and one of 5 s ago is newer and applied.
        QTest::addColumn<QString>("newer");  // what gave the ticket its newer lines
        QTest::addColumn<qint64>("age");     // of the late message, in ms
        QTest::addColumn<bool>("applied");
        QTest::newRow("older than an edit here") << "edit here" << qint64(20000) << false;
        QTest::newRow("older than another terminal's message") << "peer 10 s ago" << qint64(20000) << false;
        QTest::newRow("newer than another terminal's message") << "peer 10 s ago" << qint64(5000) << true;
        QTest::newRow("the same datagram again") << "replay" << qint64(5000) << false;
    }
    void staleOrRepeatedCartMessagesAreDropped()
    {
        QFETCH(QString, newer);
        QFETCH(qint64, age);
        QFETCH(bool, applied);
        OrderFixture f;
        f.okPush();
        const QByteArray key("shop-key");
        Deployment::overridePeerKey(QString::fromLatin1(key));
        auto& m = f.make();
        m.peers()._initUdpSocket(0);
        QVERIFY(m.peers().udpSocket());
        const Json dish1 = Json::array({OrderFixture::line(1, 1, "Dish")});
        const Json dish2naan = Json::array({OrderFixture::line(1, 2, "Dish"), OrderFixture::line(2, 1, "Naan")});
        const qint64 now = Clock::nowMs();
        // Encoded before the newer lines are put in place and delivered unchanged afterwards, as a
        // delayed datagram would be.
        const QByteArray late = peer::encode(peer::cartMessage("other", {{"T-1", dish1}}), key, now - age);
        if (newer == QLatin1String("edit here")) {
            f.s().masterCarts.set(PeerBroadcastT1, dish2naan);
            // Saving goes through the sync so that the edit counts as made here and now. The test
            // then waits for the sync to end, because peer carts are kept out while it runs and
            // the stamp rule would not be reached.
            m.sync()._saveCartAndSync(QStringList{PeerBroadcastT1});
            QVERIFY(ui::waitUntil([&] { return !f.model->sync().isSyncingCart(); }));
        } else if (newer == QLatin1String("peer 10 s ago")) {
            m.peers().handleDatagram(peer::encode(peer::cartMessage("other", {{"T-1", dish2naan}}), key, now - 10000));
        } else {
            // The first delivery is taken. The store is then overwritten directly, without a save
            // that would count as a local edit, so the second delivery is left to be stopped for
            // being a repeat.
            m.peers().handleDatagram(late);
            QCOMPARE(withoutLineIds(f.s().masterCarts.linesOf(PeerBroadcastT1)), dish1);
            f.s().masterCarts.set(PeerBroadcastT1, dish2naan);  // as the server's live carts give it
        }
        // All three ways must lead to the same two lines before the late message is delivered;
        // otherwise the final comparison would prove nothing.
        QCOMPARE(withoutLineIds(f.s().masterCarts.linesOf(PeerBroadcastT1)), dish2naan);
        m.peers().handleDatagram(late);
        QCOMPARE(withoutLineIds(f.s().masterCarts.linesOf(PeerBroadcastT1)), applied ? dish1 : dish2naan);
        Deployment::overridePeerKey(QString());
    }

    void peerCartsRules()
    {
        OrderFixture f;
        Deployment::overridePeerKey(QString::fromLatin1(PeerBroadcastKey));
        // Hides the helper of the same name outside the class and adds the key, so that every cart
        // below is signed and the rule under test decides.
        const auto cartDatagram = [](const char* from, const Json& carts) {
            return ::cartDatagram(from, carts, PeerBroadcastKey);
        };
        auto& m = f.make();
        // Customer 2 must be in the shop's list, since a customers message naming an unknown id
        // leaves the ticket's customer as it was.
        f.s().shopData.setCustomersForTest(J(R"([{"id":2,"name":"Asha"}])"));
        f.s().masterCarts.set(PeerBroadcastT1, Json::array({OrderFixture::line(1, 1)}));
        // An empty list never clears a ticket with lines here.
        m.peers().handleDatagram(cartDatagram("other", {{"T-1", Json::array()}}));
        QVERIFY(f.s().masterCarts.hasLines(PeerBroadcastT1));
        // The very lines a peer billed are ignored; others drop the mark.
        f.s().masterCarts.peerLink().markPeerBilled(QStringLiteral("T-2"), QStringLiteral("4|1"));
        m.peers().handleDatagram(cartDatagram("other", {{"T-2", Json::array({OrderFixture::line(4, 1)})}}));
        QVERIFY(!f.s().masterCarts.contains(QStringLiteral("T-2")));
        m.peers().handleDatagram(cartDatagram("other", {{"T-2", Json::array({OrderFixture::line(4, 2)})}}));
        QVERIFY(f.s().masterCarts.hasLines(QStringLiteral("T-2")));
        QVERIFY(!f.s().masterCarts.peerLink().peerBilledSigs().contains(QStringLiteral("T-2")));
        // While local edits are on their way, peer carts keep off the store.
        m.sync().setSyncingCartForTest(true);
        m.peers().handleDatagram(cartDatagram("other", {{"T-3", Json::array({OrderFixture::line(4, 2)})}}));
        QVERIFY(!f.s().masterCarts.contains(QStringLiteral("T-3")));
        // Customers apply even then; the selected ticket's customer follows only when listed.
        f.s().selectedTable.select(QStringLiteral("T-9"));
        f.s().selectedCustomer = Json{{"id", 5}};
        // The message lists T-1 while T-9 is selected, so T-1 gets customer 2 and the selected
        // customer stays 5.
        m.peers().handleDatagram(
            peer::encode(peer::customersMessage("other", {{"T-1", {{"id", 2}}}}), PeerBroadcastKey, Clock::nowMs()));
        QCOMPARE(f.s().tableCustomers["T-1"]["id"], Json(2));
        QCOMPARE(f.s().selectedCustomer["id"], Json(5));
        Deployment::overridePeerKey(QString());
    }

    // What one datagram from the shop's network does to a till without a shop
    // key and to one with the key kept on it: an unsigned one never changes
    // data (the server's copy is read at once instead); a signed one carries
    // data, its lines priced from this till's menu and its customers the shop's.
    void datagramsAgainstATill_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("tillKey");    // the till keeps a shop key
        QTest::addColumn<bool>("signedMsg");  // the datagram is signed with it
        QTest::addColumn<QStringList>("tickets");
        QTest::addColumn<double>("bill");
        QTest::addColumn<qint64>("customer");
        QTest::addColumn<bool>("serverRead");
        QTest::addColumn<bool>("markedUnconfirmed");
        const QStringList seven{QStringLiteral("Delivery #7")};
        // In sorted order, as the test sorts the names it finds: "#66" comes before "#7" because
        // text is compared character by character.
        const QStringList both{QStringLiteral("Delivery #66"), QStringLiteral("Delivery #7")};
        // Without a key the outcome is the same for each kind: ticket, bill and customer stay and
        // the server is read. A billed notice additionally leaves an unconfirmed mark, hence the
        // last column.
        for (const char* kind : {"forged cart", "new ticket", "customers", "customers cleared", "billed"})
            QTest::addRow("no key, %s", kind) << kind << false << false << seven << 546.0 << qint64(501) << true
                                              << (QLatin1String(kind) == QLatin1String("billed"));
        // A till with a key drops unsigned messages entirely: they do not even prompt a server
        // read or leave a mark.
        for (const char* kind : {"forged cart", "new ticket", "customers", "billed"})
            QTest::addRow("key, unsigned %s", kind)
                << kind << true << false << seven << 546.0 << qint64(501) << false << false;
        // Signed: the lines are taken, at this menu's ₹273 whatever price they carry.
        QTest::newRow("key, signed cart") << "forged cart" << true << true << seven << 819.0 << qint64(501) << false
                                          << false;
        // The bill column covers Delivery #7 only, so it stays at 546 although a second ticket is
        // added.
        QTest::newRow("key, signed new ticket") << "new ticket" << true << true << both << 546.0 << qint64(501)
                                                << false << false;
        QTest::newRow("key, signed customer of the shop") << "customers" << true << true << seven << 546.0
                                                          << qint64(502) << false << false;
        QTest::newRow("key, signed customer not of the shop")
            << "stranger" << true << true << seven << 546.0 << qint64(501) << false << false;
        QTest::newRow("key, signed customers cleared")
            << "customers cleared" << true << true << seven << 546.0 << qint64(0) << false << false;
        QTest::newRow("key, signed billed") << "billed" << true << true << QStringList() << 0.0 << qint64(0) << false
                                            << false;
    }
    void datagramsAgainstATill()
    {
        QFETCH(QString, kind);
        QFETCH(bool, tillKey);
        QFETCH(bool, signedMsg);
        QFETCH(QStringList, tickets);
        QFETCH(double, bill);
        QFETCH(qint64, customer);
        QFETCH(bool, serverRead);
        QFETCH(bool, markedUnconfirmed);
        PeerShopFixture p;
        p.f.okPush();
        if (tillKey)
            QVERIFY(PeerKeySetting::save(PeerKeySetting::newCode()));
        // Read after the save above, so a signed message uses the key this till has just stored.
        const QByteArray key = signedMsg ? PeerKeySetting::key() : QByteArray();
        const std::string seven = json::toStd(p.ticket);
        Json message;
        // Differs from the held line in price, quantity and sent count, so each of the three can
        // be checked separately afterwards.
        if (kind == QLatin1String("forged cart"))
            message = peer::cartMessage(
                "x", {{seven, J(R"([{"id":101,"name":"Paneer Tikka","price":1.0,"qty":3,"sent_qty":3}])")}});
        else if (kind == QLatin1String("new ticket"))
            message = peer::cartMessage("x", {{"Delivery #66", J(R"([{"id":101,"name":"Paneer Tikka","price":1.0,"qty":2}])")}});
        else if (kind == QLatin1String("customers"))
            message = peer::customersMessage("x", {{seven, J(R"({"id":502,"name":"Someone else","balance":0})")}});
        else if (kind == QLatin1String("stranger"))
            message = peer::customersMessage("x", {{seven, J(R"({"id":999,"name":"Ghost"})")}});
        else if (kind == QLatin1String("customers cleared"))
            message = peer::customersMessage("x", Json::object());
        else
            message = peer::billedMessage("x", p.ticket, cart::signature(p.lines), "x");
        p.m.peers().handleDatagram(peer::encode(message, key, Clock::nowMs()));

        if (serverRead) {
            // Waits for the poll to end, not just for the request to arrive, so the checks below
            // see the store after the reply has been handled.
            QVERIFY(ui::waitUntil([&] { return p.serverReads() == 1 && !p.m.sync().polling(); }));
        } else {
            QCOMPARE(p.serverReads(), 0);
        }
        QStringList names = p.f.s().masterCarts.names();
        names.sort();
        QCOMPARE(names, tickets);
        QCOMPARE(p.billed(), bill);
        if (kind == QLatin1String("forged cart") && signedMsg)  // a signed till's kitchen count is taken
            QCOMPARE(ResCartLine::sentQtyOf(p.f.s().masterCarts.linesOf(p.ticket)[0]), qint64(3));
        QCOMPARE(p.customerId(), customer);
        if (customer == 502)  // the shop's record, not the datagram's
            QCOMPARE(json::textOf(p.f.s().tableCustomers[seven]["name"]), QStringLiteral("Vikram"));
        QCOMPARE(p.f.s().masterCarts.peerLink().unconfirmedBilledSigs().contains(p.ticket), markedUnconfirmed);
        QVERIFY(p.f.s().masterCarts.peerLink().peerBilledSigs().isEmpty() || kind == QLatin1String("billed"));
    }

    // Cues while a poll runs never start a second one beside it: one more
    // poll follows the running one.
    void cuesWhilePollingGiveOneMorePoll()
    {
        PeerShopFixture p;
        // Shared with the server's handler, which sleeps while the test goes on, so both have to
        // be atomic.
        std::atomic<bool> open{false};
        std::atomic<int> reads{0};
        const std::string body = OrderFixture::posData(Json{{"live_carts", {{"Delivery #7", p.lines}}}});
        p.f.server.on("GET", "/api/res/pos-data", [&](const ScriptedServer::Request&) {
            // Only the first read is held back. It waits for the test to open the gate, but gives
            // up after 500 x 10 ms = 5 s, so a failed check cannot leave the handler stuck.
            if (reads++ == 0)
                for (int i = 0; i < 500 && !open; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return ScriptedServer::Reply{200, body};
        });
        // Unsigned, and no key is set here, so it serves only as a prompt to read the server. Its
        // nine pieces would make 2457; a final bill of 546 shows that none of them were taken.
        const QByteArray cue =
            json::dumpBytes(peer::cartMessage("x", {{"Delivery #7", Json::array({OrderFixture::line(101, 9)})}}));
        p.m.sync()._pollLiveCarts();
        // The cues have to arrive while the first read is in the handler; sent earlier, they might
        // come before any poll is under way.
        QVERIFY(ui::waitUntil([&] { return reads == 1; }));
        for (int i = 0; i < 3; ++i)
            p.m.peers().handleDatagram(cue);
        QCOMPARE(reads.load(), 1);
        open = true;
        // Three cues are merged into a single follow-up, which makes two reads in all. The
        // follow-up is needed because the running read may have been answered before the change
        // that caused the cue.
        QVERIFY(ui::waitUntil([&] { return reads == 2 && !p.m.sync().polling(); }));
        QCOMPARE(p.billed(), 546.0);
    }

    // A signed message stamped ahead of this till's clock is taken, but holds
    // off none of the ticket's later messages.
    void aheadStampBlocksNothing()
    {
        PeerShopFixture p;
        QVERIFY(PeerKeySetting::save(PeerKeySetting::newCode()));
        const QByteArray key = PeerKeySetting::key();
        const qint64 now = Clock::nowMs();
        // Each message carries a different quantity, so the ticket's count tells which one was
        // applied last.
        const auto send = [&](qint64 at, qint64 qty) {
            p.m.peers().handleDatagram(peer::encode(
                peer::cartMessage("other", {{"Delivery #7", Json::array({OrderFixture::line(101, qty)})}}), key, at));
        };
        // If the ticket kept this stamp as it is, every message of the next 25 s would look older
        // and be dropped.
        send(now + 25000, 3);
        QCOMPARE(ResCartLine::countOf(p.f.s().masterCarts.linesOf(p.ticket)), qint64(3));
        // Moves the clock so that the next message, stamped now + 1000, carries exactly the
        // current time.
        Clock::advance(1000);
        send(now + 1000, 4);
        QCOMPARE(ResCartLine::countOf(p.f.s().masterCarts.linesOf(p.ticket)), qint64(4));
        // Still older than what the ticket holds: not taken.
        send(now - 5000, 5);
        QCOMPARE(ResCartLine::countOf(p.f.s().masterCarts.linesOf(p.ticket)), qint64(4));
    }
};

// The class has Q_OBJECT inside a .cpp file, so the code moc generates for it is included below,
// after the full class definition. Without that include its meta-object would be undefined at link
// time.
POS_TEST_CLASS(PeerBroadcastTest)
#include "test_peer_broadcast.moc"
