/*
 * Drives a fixture board through its billed notices: one it broadcasts itself, some handed
 * straight to handleDatagram, and some sent through a real loopback socket. A scripted server
 * stands behind the board, so the tests compare three things after a notice: what the board shows,
 * what its ticket store holds and which requests the server got. The peer key decides the outcome.
 * With a key set, a fresh signed notice for the same order frees the table; without one, a notice
 * just leaves a mark that checkout asks about. f.live describes the server's tables, so it comes
 * before the load that brings them to the board.
 */
#include "board_fixture.h"
#include "restaurant/model/peer_link.h"
#include "restaurant/tables/model/board_kitchen.h"
#include "restaurant/tables/model/table_checkout.h"
#include "support/json_text.h"
#include "support/widgets.h"
#include "support/test_runner.h"

using namespace boardtest;

#include <QUdpSocket>
#include <algorithm>

// The billed notices between terminals, on 127.0.0.1 only.
class TableBoardNoticesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The overrides are static, so they would outlive the test that set them. Qt Test runs this
    // after every data row, which keeps a peer key set for one test from changing the unsigned
    // tests.
    void cleanup() { Deployment::clearOverrides(); }

    void billedIsSentThrice250msApart();

    void noticeClearsOnlyTheBilledOrder_data();
    void noticeClearsOnlyTheBilledOrder();

    void unsignedNoticeOnlyMarks_data();
    void unsignedNoticeOnlyMarks();

    void signedNoticesWithAPeerKey_data();
    void signedNoticesWithAPeerKey();

    void onlyBilledNoticesOverTheSocket();
};

// The bodies stay out of moc's sight: it misreads some raw JSON strings.
#ifndef Q_MOC_RUN
void TableBoardNoticesTest::billedIsSentThrice250msApart()
{
    BoardFixture f;
    UdpListener listener;
    // Points the board's broadcast at the listener's own port, so the test receives the notices
    // without a real network broadcast.
    Deployment::overridePeerBroadcast(listener.hostPort());
    auto& b = f.make();
    b._initUdpSocket(0);
    QVERIFY(b.udpSocket());
    b._currentUserName = QStringLiteral("Ravi");
    QElapsedTimer t;
    t.start();
    b._broadcastBilled(QStringLiteral("T-1"), J(R"([{"id":12,"qty":2},{"id":7}])"));
    QVERIFY(listener.waitForDatagrams(3, 3000));
    // Three sends have two gaps of 250 ms, so the last comes about 500 ms after the first. The
    // limit of 480 leaves 20 ms for timers that fire early.
    QVERIFY(t.elapsed() >= 480);
    const auto all = listener.datagrams();
    // The repeats are byte for byte the same notice, so a receiver that gets more than one copy
    // sees nothing new in the later ones.
    QCOMPARE(all[0], all[2]);
    // No peer key is set here, so the datagram is plain JSON. The signature lists id|qty per line
    // in cart order; the second line has no qty and counts as 1, which gives "12|2,7|1".
    QCOMPARE(QString::fromUtf8(all[0]),
             QString::fromStdString(json::dump(Json{{"__type", "billed"},
                                                    {"from", json::toStd(b._instanceId)},
                                                    {"table", "T-1"},
                                                    {"sig", "12|2,7|1"},
                                                    {"by", "Ravi"}})));
}

// A signed notice clears a table only while it holds the billed order; the removal is pushed only then.
void TableBoardNoticesTest::noticeClearsOnlyTheBilledOrder_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("sig");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<bool>("pushed");
    // The signature 3|2 is exactly the line T4 holds (id 3, qty 2). A freed table stays on the
    // board as free, while a billed special order in the next row disappears from the list.
    QTest::newRow("same order: freed") << "T4"
                                       << "3|2"
                                       << "peer-1" << QStringList{"T4=free", "Delivery #3=1|1"} << true;
    QTest::newRow("special order: removed") << "Delivery #3"
                                            << "1|1"
                                            << "peer-1" << QStringList{"T4=3|2"} << true;
    // The table matches but the signature says qty 1 where T4 holds 2, so the notice is about a
    // different order and must not touch this one.
    QTest::newRow("a new order on the table: kept") << "T4"
                                                    << "3|1"
                                                    << "peer-1" << QStringList{"T4=3|2", "Delivery #3=1|1"} << false;
    QTest::newRow("own notice") << "T4"
                                << "3|2"
                                << "self" << QStringList{"T4=3|2", "Delivery #3=1|1"} << false;
    // The signature alone would fit T4; without a table name it must not be matched to a table by
    // its lines.
    QTest::newRow("no table") << ""
                              << "3|2"
                              << "peer-1" << QStringList{"T4=3|2", "Delivery #3=1|1"} << false;
}

void TableBoardNoticesTest::noticeClearsOnlyTheBilledOrder()
{
    QFETCH(QString, table);
    QFETCH(QString, sig);
    QFETCH(QString, from);
    QFETCH(QStringList, shown);
    QFETCH(bool, pushed);
    BoardFixture f;
    Deployment::overridePeerKey(QStringLiteral("shop-key"));
    // The :: is needed because QFETCH declares a local QString named table, which hides the helper
    // function of the same name.
    f.live(Json::array({::table("T4", Json::array({line(3, 2)}))}), Json::array({order(3, "Delivery #3", "Delivery")}));
    auto& b = f.make();
    f.load();
    // Another till added a line to each ticket since this till saw it.
    const Json another = line(9, 1);
    f.serverCarts(Json::array({::table("T4", Json::array({line(3, 2), another}))}),
                  Json::array({order(3, "Delivery #3", "Delivery", Json::array({Json{{"id", 1}}, another}))}));
    // Forgets the requests made while loading, so the counts below cover just what the notice
    // caused.
    f.server.clearRequests();
    // The board's instance id is known only at run time, so the row says "self" and the real id is
    // put in here.
    const QString sender = from == QLatin1String("self") ? b._instanceId : from;
    b.handleDatagram(peer::encode(peer::billedMessage(sender, table, sig, QStringLiteral("Ravi")),
                                  QByteArray("shop-key"), Clock::nowMs()));
    QCOMPARE(f.shown(), shown);
    if (pushed) {
        // Only the billed lines leave the server's copy: the other till's line stays.
        QVERIFY(ui::waitUntil([&] { return f.server.count("POST", "/api/res/sync-live-cart") == 1; }));
        const Json body = *json::parse(f.server.last("POST", "/api/res/sync-live-cart").body);
        QCOMPARE(withoutLineIds(json::member(json::member(body, "carts"), json::toStd(table).c_str())),
                 Json::array({another}));
        // The table must not be listed as removed, because the other till's line still lives on
        // it. A body with no removals array passes as well.
        const Json& removals = json::member(body, "removals");
        QVERIFY(!removals.is_array() || std::find(removals.begin(), removals.end(), Json(json::toStd(table))) == removals.end());
        QVERIFY(f.session.tickets()->linesOf(table).empty());
    } else {
        // A push would come later through the event loop, so the test gives it 100 ms before it
        // concludes that none was sent.
        QTest::qWait(100);
        QCOMPARE(f.server.count("POST", "/api/res/sync-live-cart"), 0);
    }
}

// Without a peer key anyone on the network can send a notice: it never hides
// the order, empties the ticket store or pushes a removal; it marks the lines,
// and the board's checkout asks before billing them ("no" books nothing).
// The mark goes once the server shows the table with other lines.
void TableBoardNoticesTest::unsignedNoticeOnlyMarks_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("sig");
    QTest::addColumn<bool>("yes");
    QTest::newRow("table, billed here after all") << "T-12"
                                                  << "101|2" << true;
    QTest::newRow("table, not billed") << "T-12"
                                       << "101|2" << false;
    QTest::newRow("special order, not billed") << "Delivery #3"
                                               << "1|1" << false;
}

void TableBoardNoticesTest::unsignedNoticeOnlyMarks()
{
    QFETCH(QString, table);
    QFETCH(QString, sig);
    QFETCH(bool, yes);
    BoardFixture f;
    f.live(Json::array({::table("T-12", Json::array({line(101, 2)}))}),
           Json::array({order(3, "Delivery #3", "Delivery")}));
    f.server.on("POST", "/api/res/sales", ScriptedServer::Reply{200, R"({"status":true})"});
    auto& b = f.make();
    f.load();
    f.poll();
    const QStringList before{"T-12=101|2", "Delivery #3=1|1"};
    QCOMPARE(f.shown(), before);
    auto* store = f.session.tickets();
    const std::string stored = json::dump(store->linesOf(table));
    // Without this check an empty ticket store would make the later "unchanged" comparison pass
    // without proving anything.
    QVERIFY(stored != "[]");
    f.server.clearRequests();
    // The message goes in as bare JSON, with no signature around it, and this test sets no peer
    // key.
    b.handleDatagram(json::dumpBytes(peer::billedMessage(QStringLiteral("peer-1"), table, sig, {})));
    QCOMPARE(f.shown(), before);
    QCOMPARE(json::dump(store->linesOf(table)), stored);
    // Two separate records are kept: peerBilledSigs for notices that were accepted, and the
    // unconfirmed signatures for those that are merely marked. Mixing them would let an unsigned
    // notice act as a confirmed one.
    QVERIFY(!b.peerBilledSigs.contains(table));
    QCOMPARE(b.peerLink.unconfirmedBilledSigs().value(table), sig);
    QVERIFY(PrefsStore::instance().getString(key(PeerLink::kUnconfirmedKey)).value_or(QString()).contains(table));
    // The server still reports the same lines, so this poll must keep the mark; the question
    // counted further down depends on it.
    f.poll();
    QCOMPARE(f.shown(), before);
    QCOMPARE(f.server.count("POST", "/api/res/sync-live-cart"), 0);

    TableCheckout checkout(b);
    int asked = 0;
    // Takes the place of the question to the cashier and answers with the row's choice. Other
    // duplicate reasons are answered too but not counted, so asked shows that this very reason was
    // given.
    checkout._confirmDuplicateBill = [&asked, yes](RestaurantCheckout::Duplicate why) -> QCoro::Task<bool> {
        // The question says the notice is not confirmed.
        if (why == RestaurantCheckout::Duplicate::UnconfirmedNotice)
            ++asked;
        co_return yes;
    };
    Json record = *BoardKitchen::shownRecord(b, table);
    // The Delivery #3 row needs a customer, otherwise checkout stops to open the customer picker
    // before it reaches the question.
    record["customer_name"] = "Ravi";
    // Without a chosen payment the bill would be stored as pending, and the "yes" row would see no
    // POST.
    b._payChosen.insert(table);
    b._isOnline = true;
    QCoro::waitFor(checkout._checkout({}, record, std::nullopt));
    QCOMPARE(asked, 1);
    QCOMPARE(f.server.count("POST", "/api/res/sales"), yes ? 1 : 0);
    if (yes)
        return;
    // The server shows the table empty: the mark goes, a later order of the same dishes is billed unasked.
    f.live(Json::array({::table("T-12", Json::array(), "available")}));
    f.poll();
    // The mark is tied to the lines it was made for. If it outlived them, the next guests ordering
    // the same dishes would meet a question about someone else's bill.
    QVERIFY(b.peerLink.unconfirmedBilledSigs().isEmpty());
}

// With a peer key, unsigned and stale notices are dropped; a signed fresh one is taken.
void TableBoardNoticesTest::signedNoticesWithAPeerKey_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("taken");
    QTest::newRow("signed") << "signed" << true;
    QTest::newRow("unsigned") << "unsigned" << false;
    QTest::newRow("another key") << "other" << false;
    QTest::newRow("stale") << "stale" << false;
}

void TableBoardNoticesTest::signedNoticesWithAPeerKey()
{
    QFETCH(QString, kind);
    QFETCH(bool, taken);
    BoardFixture f;
    Deployment::overridePeerKey(QStringLiteral("shop-key"));
    f.live(Json::array({table("T4", Json::array({line(3, 2)}))}));
    auto& b = f.make();
    f.load();
    const Json m = peer::billedMessage(QStringLiteral("peer-1"), QStringLiteral("T4"), QStringLiteral("3|2"), {});
    const qint64 now = Clock::nowMs();
    // The refused variants differ from the accepted one in a single respect: no signature, another
    // key, or a time 60,000 ms (one minute) in the past with the right key.
    const QByteArray bytes = kind == QLatin1String("unsigned") ? json::dumpBytes(m)
        : kind == QLatin1String("other")                       ? peer::encode(m, QByteArray("not-the-key"), now)
        : kind == QLatin1String("stale")                       ? peer::encode(m, QByteArray("shop-key"), now - 60000)
                                                               : peer::encode(m, QByteArray("shop-key"), now);
    b.handleDatagram(bytes);
    QCOMPARE(f.shown(), QStringList{taken ? "T4=free" : "T4=3|2"});
    QCOMPARE(b.peerBilledSigs.contains(QStringLiteral("T4")), taken);
}

// Datagrams that are not billed notices are ignored; one over the socket reaches the board.
void TableBoardNoticesTest::onlyBilledNoticesOverTheSocket()
{
    BoardFixture f;
    Deployment::overridePeerKey(QStringLiteral("shop-key"));
    f.live(Json::array({table("T4", Json::array({line(3, 2)}))}));
    auto& b = f.make();
    f.load();
    // Port 0 lets the system pick a free port, so test runs side by side do not collide; the
    // sender reads the real number from localPort.
    b._initUdpSocket(0);
    QVERIFY(b.udpSocket());
    QUdpSocket peerSocket;
    const auto sendRaw = [&](const QByteArray& d) {
        peerSocket.writeDatagram(d, QHostAddress::LocalHost, b.udpSocket()->localPort());
    };
    const auto sign = [](const Json& m) { return peer::encode(m, QByteArray("shop-key"), Clock::nowMs()); };
    // This and the next message are properly signed, so it is their type that gets them ignored.
    // The cart message even names T4 with no lines, and obeying it would empty the table.
    sendRaw(sign(peer::cartMessage(QStringLiteral("peer-1"), Json{{"T4", Json::array()}})));
    sendRaw(sign(peer::customersMessage(QStringLiteral("peer-1"), Json::object())));
    sendRaw("not json");
    QTest::qWait(100);
    QCOMPARE(f.shown(), QStringList{"T4=3|2"});
    sendRaw(sign(peer::billedMessage(QStringLiteral("peer-1"), QStringLiteral("T4"), QStringLiteral("3|2"),
                                     QStringLiteral("Ravi"))));
    // The datagram arrives through the event loop, so the comparison is retried until it holds or
    // times out.
    QTRY_COMPARE(f.shown(), QStringList{"T4=free"});
    // The server's next reply with the billed lines keeps it free.
    f.poll();
    // f.live still lists T4 with 3|2, so the accepted signature has to outweigh the server's older
    // copy; otherwise the billed order would come back on the next poll.
    QCOMPARE(f.shown(), QStringList{"T4=free"});
}
#endif

POS_TEST_CLASS(TableBoardNoticesTest)
#include "test_table_board_notices.moc"
