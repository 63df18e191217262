/*
 * Checks how an order's position turns into the address line shown on the table board. A lookup
 * test points the geocode URL at a scripted local server, asks the board state for the line, then
 * polls: the first call only starts the request, and the text lands later in the state's cache,
 * keyed by latitude and longitude as text. The clock is pinned and moved by hand, so the wait
 * between retries can be crossed without real waiting. Orders that need no lookup, or whose
 * position is refused, must send nothing.
 */
#include "core/deployment.h"
#include "platform/clock.h"
#include "restaurant/tables/model/board_address.h"
#include "restaurant/tables/model/res_table_management_state.h"
#include "server/request_frame.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QTest>

#ifndef Q_MOC_RUN
namespace {
// Takes Json so that a test can give the position as numbers or as text. The id is fixed at 7, so
// a test that wants a second order has to change it.
Json addressOrder(const Json& lat, const Json& lon)
{
    return Json{{"id", 7}, {"name", "Delivery #7"}, {"floor_name", "Delivery"}, {"latitude", lat}, {"longitude", lon}};
}
// The retry tests count from this moment: 20, 31 and 60 seconds are added to it.
const QDateTime kAddressNow(QDate(2026, 3, 7), QTime(19, 0));
}  // namespace
#endif

// Qt Test feeds each _data slot's rows to the slot of the same name, and runs cleanup() after
// every row as well as after every plain test.
class BoardAddressTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void queryOfAGoodPosition();
    void hostilePositionSendsNothing_data();
    void hostilePositionSendsNothing();
    void shortName_data();
    void shortName();
    void storedAddress_data();
    void storedAddress();
    void failureRetriesAfter30s();
    void samePositionOneRequest();
    void emptyDisplayNameIsFinal();
};

// The bodies stay out of moc's sight: it misreads some raw JSON strings.
#ifndef Q_MOC_RUN
void BoardAddressTest::cleanup()
{
    // The test's scripted server is gone by now. An override or a kept connection left behind
    // would lead the next test to a dead port.
    Deployment::clearOverrides();
    RequestFrame::dropConnections();
}

void BoardAddressTest::queryOfAGoodPosition()
{
    TempAppDir dir;
    Clock::set(kAddressNow);  // after the app folder, which resets the clock
    ScriptedServer geo;
    Deployment::overrideGeocodeUrl(geo.url());
    geo.on("GET", "/reverse",
           ScriptedServer::Reply{
               200, R"({"display_name":" 80 Feet Road , Koramangala,Bengaluru, Karnataka, 560034, India"})"});
    ResTableManagementScreenState board;
    // Numbers here, not text: the cache key and the query must still read 12.9352 and -77.6245,
    // with no digits added or lost.
    const Json order = addressOrder(12.9352, -77.6245);
    QCOMPARE(*board.addressLineOf(order), BoardAddress::kFetching);
    QVERIFY(geo.waitForRequests(1));
    // Of the six parts of the reply the first three are kept, each trimmed and joined with a comma
    // and one blank. The macro runs the event loop while it waits, which lets the reply come in.
    QTRY_COMPARE(board._addressCache.value(QStringLiteral("12.9352_-77.6245")),
                 QStringLiteral("80 Feet Road, Koramangala, Bengaluru"));
    const auto req = geo.last();
    QCOMPARE(QString::fromStdString(req.target),
             QStringLiteral("/reverse?format=json&lat=12.9352&lon=-77.6245&zoom=14"));
    QCOMPARE(QString::fromStdString(req.header("user-agent")), QStringLiteral("HeartholmApp/1.0"));
    // No sign-in data may go along to the geocoder.
    QVERIFY(!req.hasHeader("authorization"));
    QCOMPARE(*board.addressLineOf(order), QStringLiteral("80 Feet Road, Koramangala, Bengaluru"));
    // The line asked for just above came from the cache, so the count stays at one.
    QCOMPARE(geo.count("GET", "/reverse"), 1);
}

void BoardAddressTest::hostilePositionSendsNothing_data()
{
    QTest::addColumn<QString>("lat");
    QTest::addColumn<QString>("lon");
    // Pasted into the query unchecked, this text would add a second lat parameter.
    QTest::newRow("query injection") << "12.9&lat=0"
                                     << "77.6";
    QTest::newRow("path") << "../../admin"
                          << "77.6";
    // Latitude ends at 90 and longitude at 180 either way, so 91 and -180.5 lie just outside.
    QTest::newRow("out of range") << "91"
                                  << "77.6";
    QTest::newRow("lon out of range") << "12.9"
                                      << "-180.5";
    // QString's number parser accepts "nan" and "inf". A nan also compares false with both bounds,
    // so a test for "below or above" alone would let it through.
    QTest::newRow("not a number") << "nan"
                                  << "77.6";
    QTest::newRow("infinite") << "inf"
                              << "77.6";
    QTest::newRow("blanks") << " 12.9"
                            << "77.6";
    QTest::newRow("empty longitude") << "12.9"
                                     << "";
}

void BoardAddressTest::hostilePositionSendsNothing()
{
    QFETCH(QString, lat);
    QFETCH(QString, lon);
    TempAppDir dir;
    Clock::set(kAddressNow);  // after the app folder, which resets the clock
    ScriptedServer geo;
    Deployment::overrideGeocodeUrl(geo.url());
    geo.on("GET", "/reverse", ScriptedServer::Reply{200, R"({"display_name":"x"})"});
    // The URL builder must refuse by itself; the rest of the test takes the same position through
    // the board state.
    QVERIFY(!BoardAddress::reverseUrl(geo.url(), lat, lon));
    ResTableManagementScreenState board;
    board.addressLineOf(addressOrder(json::toStd(lat), json::toStd(lon)));
    const QString key = lat + QLatin1Char('_') + lon;
    // A refused position is cached as unavailable under its raw text, so the line does not stay at
    // the fetching placeholder.
    QTRY_COMPARE(board._addressCache.value(key), BoardAddress::kUnavailable);
    // Gives a stray request time to arrive; counting at once could pass too early.
    QTest::qWait(50);
    QCOMPARE(geo.requests().size(), size_t(0));
}

void BoardAddressTest::shortName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("six parts") << "a, b ,c, d, e, f"
                               << "a, b, c";
    QTest::newRow("three parts") << " a ,b, c "
                                 << "a, b, c";
    // With fewer than three parts the name comes back as it was, blanks included.
    QTest::newRow("two parts") << " a ,b"
                               << " a ,b";
}

void BoardAddressTest::shortName()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(BoardAddress::shortDisplayName(name), shown);
}

void BoardAddressTest::storedAddress_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("line");  // "-" for none
    QTest::newRow("trimmed") << R"({"delivery_address":"  221 Residency Road "})"
                             << "221 Residency Road";
    // The pickup marker is matched in any letter case and is not shown as an address; without a
    // position there is no line at all.
    QTest::newRow("store pickup, no position") << R"({"delivery_address":"Store PICKUP"})"
                                               << "-";
    QTest::newRow("empty latitude") << R"({"latitude":"","longitude":"77.6"})"
                                    << "-";
    QTest::newRow("no longitude") << R"({"latitude":"12.9"})"
                                  << "-";
}

void BoardAddressTest::storedAddress()
{
    QFETCH(QString, record);
    QFETCH(QString, line);
    TempAppDir dir;
    Clock::set(kAddressNow);  // after the app folder, which resets the clock
    ResTableManagementScreenState board;
    const auto got = board.addressLineOf(*json::parse(record));
    QCOMPARE(got.value_or(QStringLiteral("-")), line);
    // A stored address or a missing half of the position is settled without a lookup, so nothing
    // enters the cache.
    QVERIFY(board._addressCache.isEmpty());
}

void BoardAddressTest::failureRetriesAfter30s()
{
    TempAppDir dir;
    Clock::set(kAddressNow);  // after the app folder, which resets the clock
    ScriptedServer geo;
    Deployment::overrideGeocodeUrl(geo.url());
    // The body holds a usable name, yet the status 500 alone must make this a failure.
    geo.on("GET", "/reverse", ScriptedServer::Reply{500, R"({"display_name":"x"})"});
    ResTableManagementScreenState board;
    // "store pickup" counts as no stored address: the position is looked up.
    Json order = addressOrder("12.97", "77.59");
    order["delivery_address"] = "store pickup";
    board.addressLineOf(order);
    // The macro calls addressLineOf over and over, but the clock stands still, so these calls
    // cannot start a retry.
    QTRY_COMPARE(*board.addressLineOf(order), BoardAddress::kUnavailable);
    QCOMPARE(geo.count("GET", "/reverse"), 1);
    Clock::set(kAddressNow.addSecs(20));
    QCOMPARE(*board.addressLineOf(order), BoardAddress::kUnavailable);
    QTest::qWait(50);
    QCOMPARE(geo.count("GET", "/reverse"), 1);
    Clock::set(kAddressNow.addSecs(31));
    geo.on("GET", "/reverse", ScriptedServer::Reply{200, R"({"display_name":"Indiranagar, Bengaluru"})"});
    QCOMPARE(*board.addressLineOf(order), BoardAddress::kUnavailable);  // stays while the retry runs
    QVERIFY(geo.waitForRequests(2));
    QTRY_COMPARE(*board.addressLineOf(order), QStringLiteral("Indiranagar, Bengaluru"));
    QCOMPARE(geo.count("GET", "/reverse"), 2);
}

void BoardAddressTest::samePositionOneRequest()
{
    TempAppDir dir;
    Clock::set(kAddressNow);  // after the app folder, which resets the clock
    ScriptedServer geo;
    Deployment::overrideGeocodeUrl(geo.url());
    // The delay of 100 ms keeps the first request open while the second order asks for the same
    // place.
    geo.on("GET", "/reverse", ScriptedServer::Reply{200, R"({"display_name":"A, B, C"})", "application/json", 100});
    ResTableManagementScreenState board;
    Json other = addressOrder("12.97", "77.59");
    // Another order at the same position: the request is shared by place, not by order.
    other["id"] = 8;
    board.addressLineOf(addressOrder("12.97", "77.59"));
    board.addressLineOf(other);
    QTRY_COMPARE(*board.addressLineOf(other), QStringLiteral("A, B, C"));
    QCOMPARE(geo.count("GET", "/reverse"), 1);
}

void BoardAddressTest::emptyDisplayNameIsFinal()
{
    TempAppDir dir;
    Clock::set(kAddressNow);  // after the app folder, which resets the clock
    ScriptedServer geo;
    Deployment::overrideGeocodeUrl(geo.url());
    geo.on("GET", "/reverse", ScriptedServer::Reply{200, R"({"display_name":""})"});
    ResTableManagementScreenState board;
    const Json order = addressOrder("12.97", "77.59");
    board.addressLineOf(order);
    QTRY_COMPARE(*board.addressLineOf(order), QString());
    // Well past the 30 s after which a failure is retried: an empty name is an answer, not a
    // failure.
    Clock::set(kAddressNow.addSecs(60));
    board.addressLineOf(order);
    QTest::qWait(50);
    QCOMPARE(geo.count("GET", "/reverse"), 1);
}

#endif

POS_TEST_CLASS(BoardAddressTest)
#include "test_board_address.moc"
