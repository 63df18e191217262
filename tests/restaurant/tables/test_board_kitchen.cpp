/*
 * Follows a kitchen ticket (KOT) from the board to a printer or the kitchen display, and then the
 * marking of its lines as sent. KitchenBoard joins the board fixture to a BoardKitchen and records
 * its signals; printers are local sockets and the server is scripted, so printed bytes and pushed
 * carts can be compared exactly. Once a ticket is out, sent_qty rises to the ordered quantity on
 * the board's record, in the ticket store and in the push, while a failed print changes none of
 * them. A refused push leaves the table pending until a later load brings the server's record.
 */
#include "board_fixture.h"
#include "printing/kot_default_printer.h"
#include "printing/kot_settings.h"
#include "printing/print_errors.h"
#include "printing/printer_paper.h"
#include "restaurant/model/kitchen_output.h"
#include "restaurant/model/res_printer_settings.h"
#include "restaurant/tables/model/board_kitchen.h"
#include "support/fake_printer.h"
#include "support/test_runner.h"

#include <QTest>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace boardtest;

namespace {
// The lengths are given because a sequence may end in a zero byte, as kCut does, and a plain C
// string would stop before it.
const QByteArray kReset("\x1B\x40", 2);
const QByteArray kCut("\x1D\x56\x41\x00", 4);

// One line for each case: partly sent with a variant and a note (3 ordered, 1 sent, so 2 are due),
// marked (NK), too long for narrow paper, and fully sent so that nothing is due. The variant
// "base" is not printed.
Json kitchenLines()
{
    return J(R"j([
      {"id":1,"name":"Paneer Tikka","variant":"Half","sku":"PT","price":250,"qty":3,"sent_qty":1,"notes":"less spicy"},
      {"id":2,"name":"Water","sku":"W (NK)","price":20,"qty":1},
      {"id":3,"name":"Family Feast Combo Meal Deluxe Special","variant":"base","price":499,"qty":1},
      {"id":4,"name":"Tea","price":30,"qty":2,"sent_qty":2}])j");
}

// The port is stored as text, as the address is.
Json printerAt(quint16 port)
{
    return Json{{"name", "Kitchen"}, {"ip", "127.0.0.1"}, {"port", json::toStd(QString::number(port))}};
}

// A loopback port whose listen queue is full: a connection to it is never made.
class SilentPort {
public:
    SilentPort()
    {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // The port was left at zero in the bind, so the system picked a free one; getsockname
        // writes it into the same address, which the fillers then connect to.
        socklen_t len = sizeof a;
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&a), &len);
        _port = ntohs(a.sin_port);
        ::listen(_listener, 0);
        // Nobody accepts these connections, so they use up the queue and a later attempt gets no
        // answer instead of a refusal. They are non-blocking because a blocking connect to a full
        // queue would hang the test itself.
        for (int& fd : _fillers) {
            fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        // Gives the handshakes time to fill the queue before a test connects.
        QTest::qWait(100);
    }
    // The fillers have to stay open as long as the object lives; closing them earlier could free a
    // place in the queue.
    ~SilentPort()
    {
        for (int fd : _fillers)
            ::close(fd);
        ::close(_listener);
    }
    quint16 port() const { return _port; }

private:
    int _listener = -1;
    int _fillers[3] = {-1, -1, -1};
    quint16 _port = 0;
};

// A board whose kitchen reports into plain lists instead of dialogs. The lists keep the signals in
// the order they came, so a test can check both what was said and that nothing else was.
struct KitchenBoard : BoardFixture {
    std::unique_ptr<BoardKitchen> kitchen;
    QStringList failures;
    QList<QPair<QList<KotSentItem>, QString>> sent;
    QStringList messages;

    KitchenBoard()
    {
        // Ticket numbers start again at 1 after this, and the tests of the ticket bytes and of the
        // number handed back count on it.
        KotSettings::resetForTest();
        KotDefaultPrinter::resetForTest();
        KitchenOutput::setPushRetryForTest(20);
        // The printed ticket carries this date and time.
        Clock::set(QDateTime(QDate(2026, 3, 7), QTime(19, 5)));
        auto& b = make();
        kitchen = std::make_unique<BoardKitchen>(b);
        QObject::connect(kitchen.get(), &BoardKitchen::kotFailed, kitchen.get(),
                         [this](const QString& t) { failures << t; });
        QObject::connect(kitchen.get(), &BoardKitchen::kotSent, kitchen.get(),
                         [this](const QList<KotSentItem>& items, const QString& p) { sent << qMakePair(items, p); });
        QObject::connect(kitchen.get(), &BoardKitchen::message, kitchen.get(),
                         [this](const QString& t, quint32, int) { messages << t; });
        // The default answer; a test that needs another one registers the same path again.
        server.on("POST", "/api/delivery/mark-received", ScriptedServer::Reply{200, R"({"success":true})"});
    }
    ~KitchenBoard()
    {
        // Members are destroyed last to first, which would take the lists before the kitchen.
        // Resetting it here ends its connections while the lists and the board still exist.
        kitchen.reset();
        // Both overrides are static and would otherwise carry over into the next test.
        KitchenOutput::setPushRetryForTest(0);
        BoardKitchen::setConnectTimeoutForTest(0);
    }
    // The list goes to the board and to the stored settings, so the two agree whichever of them is
    // read.
    void usePrinter(const Json& p)
    {
        board->_printers = Json::array({p});
        PrefsStore::instance().setString(QString::fromLatin1(ResPrinterSettings::kKey),
                                         json::toQ(json::dump(board->_printers)));
    }
    // The cart of the last push for `name`.
    Json pushed(const char* name) const
    {
        // With no readable body this gives a null value, so the comparison with an expected cart
        // fails in the test instead of crashing. Line ids are taken out because the expected carts
        // have none.
        const auto body = json::parse(server.last("POST", "/api/res/sync-live-cart").body);
        return body ? withoutLineIds(json::member(json::member(*body, "carts"), name)) : Json();
    }
    // The board shows these tables, and the server holds their carts.
    void shows(const Json& dineIn)
    {
        board->_dineInTables = dineIn;
        serverCarts(dineIn);
    }
};

QByteArray rule(int w) { return QByteArray(w, '-'); }
}  // namespace

class BoardKitchenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ticketBytes_data();
    void ticketBytes();
    void onlyUnsentPrintedThenMarked();
    void printFailureHandsTheNumberBack_data();
    void printFailureHandsTheNumberBack();
    void textCartIsStoredAndPushedMarked_data();
    void textCartIsStoredAndPushedMarked();
    void markingKeepsLinesAddedMeanwhile();
    void refusedPushIsMarkedOnTheServersRecord_data();
    void refusedPushIsMarkedOnTheServersRecord();
    void appOrderReceivedMark_data();
    void appOrderReceivedMark();
    void noPrintersNoDefaultAsks();
};

#ifndef Q_MOC_RUN
void BoardKitchenTest::ticketBytes_data()
{
    QTest::addColumn<int>("mm");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("showSku");
    QTest::addColumn<QByteArrayList>("items");  // the item rows between the head rule and the last rule
    // The second sequence ends in a zero byte, so both are built with their length.
    const QByteArray b("\x1B!\x08", 3), n("\x1B!\x00", 3);
    // The quantity takes the last 4 columns and the name the rest: 44 of 48 here. The long name
    // has 38 characters and fits on one row.
    QTest::newRow("80 mm") << 80 << 48 << true
                           << QByteArrayList{b + "Paneer Tikka (Half) [PT]                       2\n" + n,
                                             "  * Note: less spicy\n",
                                             b + "Family Feast Combo Meal Deluxe Special         1\n" + n};
    // 32 columns leave 28 for the name, so "Family Feast Combo Meal Deluxe Special" breaks after
    // "Delu". The quantity stays on the first row and the remainder follows on the next. Without
    // the SKU, "[PT]" is gone too.
    QTest::newRow("58 mm, no SKU") << 58 << 32 << false
                                   << QByteArrayList{b + "Paneer Tikka (Half)            2\n" + n,
                                                     "  * Note: less spicy\n",
                                                     b + "Family Feast Combo Meal Delu   1\nxe Special\n" + n};
}

void BoardKitchenTest::ticketBytes()
{
    QFETCH(int, mm);
    QFETCH(int, width);
    QFETCH(bool, showSku);
    QFETCH(QByteArrayList, items);
    KitchenBoard f;
    QCoro::waitFor(KotSettings::setShowSku(showSku));
    FakePrinter printer;
    f.usePrinter(printerAt(printer.port()));
    // The paper width is stored for one printer, and its port is known only once the fake printer
    // listens.
    QCoro::waitFor(PrinterPaper::setForLan(printerAt(printer.port()), mm));
    Json record = table("T-5", kitchenLines());
    record["customer"] = Json{{"name", "Asha"}, {"mobile", "98450"}};
    f.shows(Json::array({record}));

    QCoro::waitFor(f.kitchen->printKotTo(record, 0));
    QVERIFY(printer.waitForJobs(1));
    // The literal contains zero bytes, so its 29 bytes are counted out. The heading row fills the
    // paper exactly: 4 for ITEM, width - 7 blanks and 3 for QTY, for example 4 + 41 + 3 = 48.
    const QByteArray head = QByteArray("\x1B\x61\x01\x1B!\x10*** KOT - 1 ***\n\n\x1B!\x00\x1B\x61\x00", 29) +
        rule(width) + "\nTable: T-5\nCust: Asha (98450)\nDate: 2026-03-07 19:05\n" + rule(width) + "\nITEM" +
        QByteArray(width - 7, ' ') + "QTY\n" + rule(width) + "\n";
    QCOMPARE(printer.jobs().value(0), kReset + head + items.join() + rule(width) + "\n\n\n\n\n" + kCut);
    QCOMPARE(f.failures, QStringList());
    QCOMPARE(f.sent.size(), 1);
    QCOMPARE(f.sent[0].second, QStringLiteral("Kitchen"));
}

// 3 ordered, 1 sent: 2 print; afterwards 3 are sent; the (NK) line is neither listed nor marked.
void BoardKitchenTest::onlyUnsentPrintedThenMarked()
{
    KitchenBoard f;
    FakePrinter printer;
    f.usePrinter(printerAt(printer.port()));
    const Json record = table("T-5", kitchenLines());
    f.shows(Json::array({record}));
    QCoro::waitFor(f.kitchen->printKotTo(record, 0));
    QCOMPARE(f.sent.size(), 1);
    QStringList listed;
    for (const KotSentItem& i : f.sent[0].first)
        listed << QString::number(i.qty) + QStringLiteral("x ") + i.name;
    QCOMPARE(listed, (QStringList{"2x Paneer Tikka (Half)", "1x Family Feast Combo Meal Deluxe Special"}));
    QVERIFY(!printer.jobs().value(0).contains("Water"));

    const Json cart = f.pushed("T-5");
    QCOMPARE(cart.size(), size_t(4));
    // Marked with the full quantity ordered, not with the 2 just printed: 1 sent before plus 2
    // now.
    QCOMPARE(json::intOr(cart[0]["sent_qty"], -1), 3);
    QVERIFY(!cart[1].contains("sent_qty"));
    QCOMPARE(json::intOr(cart[2]["sent_qty"], -1), 1);
    // The ticket store has to hold the same marks as the push, or a later push from it would bring
    // the lines back as unsent.
    QCOMPARE(withoutLineIds(f.board->masterCarts.linesOf(QStringLiteral("T-5"))), cart);
    QCOMPARE(json::textOf(f.board->_dineInTables[0]["status"]), QStringLiteral("Received"));
    // The push was accepted, so nothing waits for another try and the board is free for the next
    // change.
    QVERIFY(f.board->_pendingKotSync.isEmpty());
    QVERIFY(!f.board->_mutationBusy);
}

void BoardKitchenTest::printFailureHandsTheNumberBack_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("reason");
    // A closed port refuses at once, while the silent one ends only when the connect limit runs
    // out; the cashier is told which it was.
    QTest::newRow("closed port") << false << printerrors::kRefused();
    QTest::newRow("address that never answers") << true << printerrors::kTimedOut();
}

void BoardKitchenTest::printFailureHandsTheNumberBack()
{
    QFETCH(bool, silent);
    QFETCH(QString, reason);
    KitchenBoard f;
    // A short limit, so that the row with the silent port does not wait for the usual one.
    BoardKitchen::setConnectTimeoutForTest(300);
    RefusingPort refusing;
    SilentPort quiet;
    f.usePrinter(printerAt(silent ? quiet.port() : refusing.port()));
    const Json record = table("T-5", kitchenLines());
    f.shows(Json::array({record}));
    QCoro::waitFor(f.kitchen->printKotTo(record, 0));
    QCOMPARE(f.failures, QStringList{QStringLiteral("Kitchen failed: ") + reason});
    QCOMPARE(f.sent.size(), 0);
    // The lines never reached the kitchen, so they must stay unsent on the board and on the
    // server; marked, they would be left out of the next ticket.
    QCOMPARE(f.board->_dineInTables[0], record);
    QCOMPARE(f.server.count("POST", "/api/res/sync-live-cart"), 0);
    // The number went back: the next ticket of the day prints it again.
    QCOMPARE(QCoro::waitFor(KotSettings::takeSerial()), 1);
}

void BoardKitchenTest::textCartIsStoredAndPushedMarked_data()
{
    QTest::addColumn<QString>("cartText");
    QTest::addColumn<bool>("map");
    QTest::newRow("list text") << QStringLiteral(R"([{"id":1,"name":"Dal","qty":2}])") << false;
    QTest::newRow("map text") << QStringLiteral(R"({"items":[{"id":1,"name":"Dal","qty":2}],"sub_total":250})") << true;
}

// The cart held as JSON text is marked where it is kept: the record, the
// ticket store and the push carry the marked lines, so the next KOT sends nothing.
void BoardKitchenTest::textCartIsStoredAndPushedMarked()
{
    QFETCH(QString, cartText);
    QFETCH(bool, map);
    KitchenBoard f;
    // The cart becomes one JSON string holding the text, not a parsed list.
    const Json record = table("T-2", Json(json::toStd(cartText)));
    f.shows(Json::array({record}));
    QCoro::waitFor(f.kitchen->sendKotToDevice(record));
    const Json marked = J(R"([{"id":1,"name":"Dal","qty":2,"sent_qty":2}])");
    QCOMPARE(f.pushed("T-2"), marked);
    QCOMPARE(withoutLineIds(f.board->masterCarts.linesOf(QStringLiteral("T-2"))), marked);
    const Json& cart = f.board->_dineInTables[0]["cart"];
    QCOMPARE(BoardKitchen::linesOf(f.board->_dineInTables[0]), marked);
    // The cart keeps its shape: a map stays a map with its other fields, such as the sub_total of
    // 250, and a list does not turn into one.
    QCOMPARE(cart.is_object(), map);
    if (map)
        QCOMPARE(json::intOr(cart["sub_total"]), 250);
    // A second ticket right away would find nothing left to send.
    QCOMPARE(f.kitchen->_extractUnsentKotItems(f.board->_dineInTables[0]).size(), 0);
    QCOMPARE(f.messages, QStringList{QStringLiteral("KOT sent to Kitchen Display")});
    QVERIFY(f.board->_kotInFlight.isEmpty());
}

// The dialog's record is older than the board's: the line another terminal
// added meanwhile stays in the pushed cart, unsent.
void BoardKitchenTest::markingKeepsLinesAddedMeanwhile()
{
    KitchenBoard f;
    const Json opened = table("T-3", Json::array({line(1, 2)}));
    f.shows(Json::array({table("T-3", Json::array({line(1, 2), line(9, 1)}))}));
    QCoro::waitFor(f.kitchen->sendKotToDevice(opened));
    QCOMPARE(f.pushed("T-3"), Json::array({line(1, 2, 2), line(9, 1)}));
    QCOMPARE(withoutLineIds(f.board->masterCarts.linesOf(QStringLiteral("T-3"))), f.pushed("T-3"));
}

// Pushes refused: a KOT on T-4 stays to be pushed. Another terminal changes
// T-4 meanwhile; when pushes work again the marks go onto the server's record.
void BoardKitchenTest::refusedPushIsMarkedOnTheServersRecord_data()
{
    const Json paneer = J(R"({"id":1,"name":"Paneer Tikka","price":250,"qty":2,"sent_qty":0})");
    const Json papad = J(R"({"id":7,"name":"Masala Papad","price":60,"qty":1,"sent_qty":0})");
    Json paneerSent = paneer;
    paneerSent["sent_qty"] = 2;
    QTest::addColumn<Json>("server");
    QTest::addColumn<Json>("pushed");
    // The papad was never on the printed ticket, so it must keep sent_qty 0 and still be due.
    QTest::newRow("a line added there") << Json::array({table("T-4", Json::array({paneer, papad}))})
                                        << Json::array({paneerSent, papad});
    // The printed line now stands second. Marking by position would mark the papad and send the
    // paneer to the kitchen again.
    QTest::newRow("a line added before the printed one")
        << Json::array({table("T-4", Json::array({papad, paneer}))}) << Json::array({papad, paneerSent});
    // Nothing left to mark: no push brings the printed lines back.
    QTest::newRow("billed there") << Json::array({table("T-4", Json::array(), "available")}) << Json();
    // A null expectation stands for "no lines of T-4 may be pushed".
    QTest::newRow("gone") << Json::array() << Json();
}

void BoardKitchenTest::refusedPushIsMarkedOnTheServersRecord()
{
    QFETCH(Json, server);
    QFETCH(Json, pushed);
    KitchenBoard f;
    const Json paneer = J(R"({"id":1,"name":"Paneer Tikka","price":250,"qty":2,"sent_qty":0})");
    f.live(Json::array({table("T-4", Json::array({paneer}))}));
    f.load();
    // The ticket itself goes out; only the push of its marks fails, and the table's name is kept
    // for another try.
    f.server.on("POST", "/api/res/sync-live-cart", ScriptedServer::Reply{503, "{}"});
    QCoro::waitFor(f.kitchen->sendKotToDevice(f.board->_dineInTables[0]));
    QVERIFY(f.board->_pendingKotSync.contains(QStringLiteral("T-4")));

    // The server's tables change and pushes work again before the load. Clearing the requests
    // makes sure that the checks below see only what this load sent.
    f.live(server);
    f.okPush();
    f.server.clearRequests();
    f.load();
    QVERIFY(f.board->_pendingKotSync.isEmpty());
    if (pushed.is_null()) {
        // A push that follows carries no line of T-4.
        for (const auto& r : f.server.requests())
            if (r.path == "/api/res/sync-live-cart")
                QVERIFY(json::member(json::member(J(r.body), "carts"), "T-4").empty());
    } else {
        // The marks go again onto the server's record (the ticket store's own push may follow with the same).
        QVERIFY(f.server.count("POST", "/api/res/sync-live-cart") >= 1);
        QCOMPARE(f.pushed("T-4"), pushed);
    }
}

void BoardKitchenTest::appOrderReceivedMark_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("pending");
    QTest::newRow("success") << R"({"success":true})" << false;
    // Either flag being true counts as accepted, even beside a false one.
    QTest::newRow("status true, success false") << R"({"success":false,"status":true})" << false;
    QTest::newRow("refused") << R"({"success":false,"message":"no"})" << true;
}

void BoardKitchenTest::appOrderReceivedMark()
{
    QFETCH(QString, reply);
    QFETCH(bool, pending);
    KitchenBoard f;
    f.server.on("POST", "/api/delivery/mark-received", ScriptedServer::Reply{200, json::toStd(reply)});
    // The app order's cart comes as JSON text, yet the request below must carry it as a real list
    // with the marks in it.
    const Json record = order(9002, "App Order #12", "App Order", Json(R"([{"id":5,"qty":1}])"));
    f.board->_specialOrders = Json::array({record});
    QCoro::waitFor(f.kitchen->sendKotToDevice(record));
    const auto body = json::parse(f.server.last("POST", "/api/delivery/mark-received").body);
    QVERIFY(body);
    // The id is a number in the record and is compared as text, so the test accepts either form.
    QCOMPARE(json::textOf((*body)["order_id"]), QStringLiteral("9002"));
    QCOMPARE((*body)["cart_data"], J(R"([{"id":5,"qty":1,"sent_qty":1}])"));
    // Pending entries go by the order's name, not by its id. A refusal keeps the entry although
    // the server answered with status 200.
    QCOMPARE(f.board->_pendingKotSync.contains(QStringLiteral("App Order #12")), pending);
}

void BoardKitchenTest::noPrintersNoDefaultAsks()
{
    KitchenBoard f;
    int asked = 0;
    QObject::connect(f.kitchen.get(), &BoardKitchen::kotPrinterChoiceWanted, f.kitchen.get(),
                     [&asked](const Json&) { ++asked; });
    const Json record = table("T-1", Json::array({line(1, 1)}));
    // With no printer at all there is nothing to choose from, so the user gets a message and no
    // question.
    f.board->_printers = Json::array();
    QCoro::waitFor(f.kitchen->_showKOTPrinterSelectionModal(record));
    QCOMPARE(f.failures, QStringList{"No printers found! Please add a printer in settings."});
    // Now there is one printer but no default, since the fixture has reset it. Even a single
    // printer is offered as a choice and not taken silently.
    f.usePrinter(printerAt(9));
    QCoro::waitFor(f.kitchen->_showKOTPrinterSelectionModal(record));
    QCOMPARE(asked, 1);
}
#endif

POS_TEST_CLASS(BoardKitchenTest)
#include "test_board_kitchen.moc"
