/*
 * Checks how one finished HTTP attempt is sorted into accepted, refused or not reached, without
 * any server: the tests fill an HttpOutcome by hand and pass it to readReply() with the name of
 * the flag to look for and, in some calls, a prefix for the message. The table drives the verdict,
 * the text and the status together for one flag name; the last test changes the flag name and
 * covers a time-out.
 */
#include "server/reply_reader.h"
#include "support/test_runner.h"

#include <QTest>

namespace {

// A body that is not JSON, so it holds neither a flag nor a message. With a failing status the
// expected text falls back to the number, as in "Server error: 404".
const QByteArray kPage = "<html><body><h1>Not Found</h1></body></html>";

HttpOutcome reached(int status, const QByteArray& body)
{
    HttpOutcome o;
    o.reached = true;
    o.sent = true;
    o.status = status;
    o.body = body;
    return o;
}

}  // namespace

// One rule for every caller: a 5xx (any body), a time-out or a failed
// connection is "not reached"; any other non-success status is a refusal,
// with the server's message when it sent one.
class ReplyReaderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void classifies_data()
    {
        QTest::addColumn<int>("status");  // 0: the request failed in transport
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");

        // Held as int because the "kind" column is declared as int; QTest needs the type streamed
        // into a row to match its column.
        const int accepted = ServerAnswer::Accepted, refused = ServerAnswer::Refused,
                  notReached = ServerAnswer::NotReached;
        QTest::newRow("200 yes") << 200 << QByteArray(R"({"success":true,"message":"Booked"})") << accepted << "Booked";
        QTest::newRow("200 no") << 200 << QByteArray(R"({"success":false,"message":"Stock is short"})") << refused
                                << "Stock is short";
        QTest::newRow("200 no, no message")
            << 200 << QByteArray(R"({"success":false})") << refused << "The server refused the request";
        QTest::newRow("404 page from a proxy") << 404 << kPage << refused << "Server error: 404";
        QTest::newRow("400 page") << 400 << kPage << refused << "Server error: 400";
        QTest::newRow("413 page") << 413 << kPage << refused << "Server error: 413";
        QTest::newRow("404 empty") << 404 << QByteArray() << refused << "Server error: 404";
        QTest::newRow("401 page") << 401 << kPage << refused << "Server error: 401";
        QTest::newRow("409 with the server's message")
            << 409 << QByteArray(R"({"success":false,"message":"Already booked"})") << refused << "Already booked";
        QTest::newRow("422 JSON") << 422 << QByteArray(R"({"message":"Customer is blocked"})") << refused
                                  << "Customer is blocked";
        QTest::newRow("307 redirect") << 307 << QByteArray() << refused << "Server error: 307";
        // 408 and 429 break the rule for other 4xx statuses: they count as not reached. As with a
        // 5xx, the body's own message is then ignored, so "slow down" must not appear in the next
        // row's text.
        QTest::newRow("408 is not reached") << 408 << kPage << notReached << "Server error: 408";
        QTest::newRow("429 is not reached")
            << 429 << QByteArray(R"({"message":"slow down"})") << notReached << "Server error: 429";
        QTest::newRow("502 page") << 502 << kPage << notReached << "Server error: 502";
        QTest::newRow("503 JSON") << 503 << QByteArray(R"({"success":false,"message":"down"})") << notReached
                                  << "Server error: 503";
        QTest::newRow("500 JSON saying yes")
            << 500 << QByteArray(R"({"success":true})") << notReached << "Server error: 500";
        // A 200 whose body does not parse, or parses to something other than an object, leaves the
        // outcome unknown. It must not become a refusal, and its text carries the caller's
        // "Failed: " prefix, which the "Server error" texts do not.
        QTest::newRow("200 page: the answer was lost")
            << 200 << kPage << notReached << "Failed: the server's reply could not be read";
        QTest::newRow("200 cut short") << 200 << QByteArray(R"({"success":tr)") << notReached
                                       << "Failed: the server's reply could not be read";
        QTest::newRow("200 list") << 200 << QByteArray("[1]") << notReached
                                  << "Failed: the server's reply could not be read";
        QTest::newRow("no connection") << 0 << QByteArray() << notReached << "Failed: Connection refused";
    }
    void classifies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(QString, message);
        HttpOutcome o = reached(status, body);
        // Status 0 marks a row without any reply, so the outcome built above is thrown away and
        // only the transport's error text is set. The same 0 is then expected back in a.status.
        if (status == 0) {
            o = HttpOutcome{};
            o.error = QStringLiteral("Connection refused");
        }
        const ServerAnswer a = readReply(o, "success", QStringLiteral("Failed: "));
        QCOMPARE(int(a.kind), kind);
        QCOMPARE(a.message, message);
        QCOMPARE(a.status, status);
    }

    // The restaurant's flag, and a time-out.
    void restaurantFlagAndTimeOut()
    {
        QCOMPARE(int(readReply(reached(201, R"({"status":true})"), "status").kind), int(ServerAnswer::Accepted));
        // The flag is looked up by the name the caller gives: "success" is true here, but "status"
        // is asked for and missing, so the 200 counts as a refusal.
        QCOMPARE(int(readReply(reached(200, R"({"success":true})"), "status").kind), int(ServerAnswer::Refused));
        HttpOutcome late;
        late.timedOut = true;
        late.sent = true;
        // The text goes through word for word behind the prefix, and `reached` keeps its default
        // although the request was sent.
        late.error = QStringLiteral("The request timed out after 8000 ms");
        const ServerAnswer a = readReply(late, "status", QStringLiteral("Network Error: "));
        QCOMPARE(int(a.kind), int(ServerAnswer::NotReached));
        QCOMPARE(a.message, QStringLiteral("Network Error: The request timed out after 8000 ms"));
    }
};

POS_TEST_CLASS(ReplyReaderTest)
#include "test_reply_reader.moc"
