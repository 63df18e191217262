/*
 * Checks how a board record's cart, time text, order key and kitchen label are read, and how
 * first-seen times are saved and loaded again. The parsing and label slots are data-driven: a
 * _data function fills a table of rows and the slot of the same name runs once for each row. The
 * clock is pinned before each run, so "today" and "first seen now" have fixed answers. The slots
 * that build a board state also make a temporary app directory first, because that state works
 * with saved settings.
 */
#include "core/prefs_store.h"
#include "platform/clock.h"
#include "restaurant/tables/model/live_table.h"
#include "restaurant/tables/model/res_table_management_state.h"
#include "support/json_text.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QTest>

namespace {
// No zone is given, so this is local time. The expected 6:00 PM labels and the dates meant by
// "today" follow from it and must change with it.
const QDateTime kNow(QDate(2026, 3, 7), QTime(18, 0));
// The JSON text of a JSON string holding `text`.
QString asText(const char* text) { return QString::fromStdString(json::dump(Json(std::string(text)))); }
// A record of T-1 whose cart is the JSON `cart`.
QString withCart(const QString& cart) { return QStringLiteral(R"({"id":1,"name":"T-1","cart":%1})").arg(cart); }
}  // namespace

class LiveTableTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt calls this before each data row too, so a clock moved on by one run is back at 18:00 for
    // the next.
    void init() { Clock::set(kNow); }
    void cleanup() { Clock::reset(); }

    void parseCartList_data();
    void parseCartList();

    void parseTimeOfDayToday_data();
    void parseTimeOfDayToday();

    void orderKeyAndClockText();

    void kotLabel_data();
    void kotLabel();

    void firstSeenTimes();
};

// The bodies stay out of moc's sight: it misreads some raw JSON strings.
#ifndef Q_MOC_RUN
void LiveTableTest::parseCartList_data()
{
    QTest::addColumn<QString>("cart");  // JSON of the `cart` value
    QTest::addColumn<int>("lines");
    QTest::newRow("list") << R"([{"id":1},{"id":2}])" << 2;
    QTest::newRow("map with items") << R"({"items":[{"id":1}],"sub_total":250})" << 1;
    QTest::newRow("map without items") << R"({"sub_total":250})" << 0;
    // The cart is a JSON string here, so the map inside it is reached only by a second parse; its
    // items then give the one line.
    QTest::newRow("text of a map") << asText(R"({"items":[{"id":1}],"sub_total":250})") << 1;
    QTest::newRow("text of a list") << asText(R"([{"id":1}])") << 1;
    QTest::newRow("text []") << R"("[]")" << 0;
    QTest::newRow("text null") << R"("null")" << 0;
    QTest::newRow("empty text") << R"("")" << 0;
    // The outer JSON string is valid and only the text inside fails to parse. That gives an empty
    // list, not an error.
    QTest::newRow("broken text") << R"("[1,]")" << 0;
    QTest::newRow("number") << "42" << 0;
    QTest::newRow("null") << "null" << 0;
    QTest::newRow("boolean") << "true" << 0;
}

void LiveTableTest::parseCartList()
{
    QFETCH(QString, cart);
    QFETCH(int, lines);
    const Json out = LiveTable::_parseCartList(J(cart.toStdString()));
    // Size alone would not do: a null also has size 0, and callers are promised an array for any
    // input in the table.
    QVERIFY(out.is_array());
    QCOMPARE(int(out.size()), lines);
}

void LiveTableTest::parseTimeOfDayToday_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");  // invalid: no time
    const QDate today = kNow.date();
    QTest::newRow("7:05 PM") << "7:05 PM" << QDateTime(today, QTime(19, 5));
    // With AM the hour 12 counts as 0, while with PM, two rows down, it stays 12.
    QTest::newRow("12:30 AM") << "12:30 AM" << QDateTime(today, QTime(0, 30));
    QTest::newRow("12:10 PM") << "12:10 PM" << QDateTime(today, QTime(12, 10));
    QTest::newRow("lower-case pm") << "7:05 pm" << QDateTime(today, QTime(19, 5));
    QTest::newRow("blanks around") << "  7:05 PM " << QDateTime(today, QTime(19, 5));
    // A second word is required, but one other than AM or PM leaves the hour as written.
    QTest::newRow("another word keeps the hour") << "19:05 hrs" << QDateTime(today, QTime(19, 5));
    // Hours are not range-checked once a second word is there: 25 hours after midnight is 01:00
    // tomorrow.
    QTest::newRow("25:00 AM carries to the next day") << "25:00 AM" << QDateTime(today.addDays(1), QTime(1, 0));
    QTest::newRow("minutes carry into the hour") << "7:75 PM" << QDateTime(today, QTime(20, 15));
    // 11 PM is 23:00, and 90 minutes more pass midnight to 00:30.
    QTest::newRow("11:30 PM plus an hour of minutes") << "11:90 PM" << QDateTime(today.addDays(1), QTime(0, 30));
    QTest::newRow("7 PM") << "7 PM" << QDateTime();
    QTest::newRow("19:05 alone") << "19:05" << QDateTime();
    QTest::newRow("25:00 alone") << "25:00" << QDateTime();
    QTest::newRow("two blanks before PM") << "7:05  PM" << QDateTime();
    QTest::newRow("minute not a number") << "7:xx PM" << QDateTime();
    QTest::newRow("empty") << "" << QDateTime();
    // The expected value is converted from UTC, so the row holds in whatever zone the test machine
    // uses.
    QTest::newRow("zoned ISO") << "2024-05-01T10:00:00Z"
                               << QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC).toLocalTime();
    QTest::newRow("ISO with a blank") << "2024-05-01 10:00:00" << QDateTime(QDate(2024, 5, 1), QTime(10, 0));
    QTest::newRow("ISO date") << "2024-05-01" << QDateTime(QDate(2024, 5, 1), QTime(0, 0));
}

void LiveTableTest::parseTimeOfDayToday()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const auto got = LiveTable::_parseTimeOfDayToday(text);
    // An invalid expected time stands for "no value". Instants are compared only when a time came
    // back.
    QCOMPARE(got.has_value(), expected.isValid());
    if (got)
        QCOMPARE(got->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
}

void LiveTableTest::orderKeyAndClockText()
{
    // Without an id the name makes the key. The flag picks the prefix, D_ for false and S_ for
    // true, and an id given as text counts like a number.
    QCOMPARE(LiveTable::orderKey(J(R"({"name":"T-12"})"), false), QStringLiteral("D_T-12"));
    QCOMPARE(LiveTable::orderKey(J(R"({"id":481,"name":"Delivery 3"})"), true), QStringLiteral("S_481"));
    QCOMPARE(LiveTable::orderKey(J(R"({"id":"7","name":"T-7"})"), false), QStringLiteral("D_7"));
    QCOMPARE(LiveTable::_formatClockTime(QDateTime(kNow.date(), QTime(0, 5))), QStringLiteral("12:05 AM"));
    QCOMPARE(LiveTable::_formatClockTime(QDateTime(kNow.date(), QTime(12, 0))), QStringLiteral("12:00 PM"));
    QCOMPARE(LiveTable::_formatClockTime(QDateTime(kNow.date(), QTime(19, 5))), QStringLiteral("7:05 PM"));
}

// The kitchen pill's text, from the record's own time or the first-seen time.
void LiveTableTest::kotLabel_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("label");
    // One of three sent is enough for the label; the line need not be sent in full.
    QTest::newRow("kot_sent_at 7:05 PM")
        << R"({"id":1,"name":"T-1","cart":[{"id":5,"qty":3,"sent_qty":1}],"kot_sent_at":"7:05 PM"})"
        << "KOT SENT • 7:05 PM";
    // "7 PM" has no minutes and so is no time; the label falls back to the pinned 18:00.
    QTest::newRow("malformed time: first seen now")
        << R"({"id":1,"name":"T-1","cart":[{"id":5,"qty":1,"sent_qty":1}],"kot_sent_at":"7 PM"})"
        << "KOT SENT • 6:00 PM";
    QTest::newRow("25:00 alone is no time: first seen now")
        << R"({"id":1,"name":"T-1","cart":[{"id":5,"qty":1,"sent_qty":1}],"kot_sent_at":"25:00"})"
        << "KOT SENT • 6:00 PM";
    // A valid kot_sent_at gives no label by itself: some line must carry a sent quantity.
    QTest::newRow("nothing sent") << R"({"id":1,"name":"T-1","cart":[{"id":5,"qty":1}],"kot_sent_at":"7:05 PM"})"
                                  << "";
    // The sku is put in afterwards because its closing bracket and quote would end the raw string
    // early.
    QTest::newRow("only a no-kitchen line sent") << withCart(R"([{"id":5,"qty":1,"sent_qty":1,"sku":"W-NK"}])")
                                                        .replace(QStringLiteral("W-NK"), QStringLiteral("W(NK)"))
                                                 << "";
    QTest::newRow("cart as JSON text") << withCart(asText(R"([{"id":5,"sent_qty":2}])")) << "KOT SENT • 6:00 PM";
}

void LiveTableTest::kotLabel()
{
    QFETCH(QString, record);
    QFETCH(QString, label);
    TempAppDir dir;
    Clock::set(kNow);
    // The rows share id 1, so each gets a new state that remembers no time from an earlier row.
    ResTableManagementScreenState s;
    QCOMPARE(s.kotLabel(J(record.toStdString()), false), label);
}

// First-seen times are kept under the order key and survive a restart; bad stored values are skipped.
void LiveTableTest::firstSeenTimes()
{
    TempAppDir dir;
    Clock::set(kNow);
    {
        ResTableManagementScreenState s;
        const auto booked = s.bookedTimeOf(J(R"({"name":"T-12","status":"occupied"})"), false);
        QVERIFY(booked);
        QCOMPARE(*booked, kNow);
        // A minute later the table must still report 18:00, while the order first seen after this
        // gets 18:01.
        Clock::advance(60000);
        QCOMPARE(*s.bookedTimeOf(J(R"({"name":"T-12","status":"occupied"})"), false), kNow);
        QVERIFY(s.bookedTimeOf(J(R"({"id":481,"name":"Delivery 3","created_at":"bad"})"), true));
        QVERIFY(s._bookedFallback.contains(QStringLiteral("D_T-12")));
        QVERIFY(s._bookedFallback.contains(QStringLiteral("S_481")));
        // Free again: its entry goes.
        QVERIFY(!s.bookedTimeOf(J(R"({"name":"T-12","status":"available"})"), false));
        QVERIFY(!s._bookedFallback.contains(QStringLiteral("D_T-12")));
    }
    // Read after the state is gone, so this is what a restart would find: S_481 at 18:01 in
    // milliseconds, and no entry for the freed T-12.
    const Json stored = *json::parse(
        *PrefsStore::instance().getString(QString::fromLatin1(ResTableManagementScreenState::kBookedFallbackKey)));
    QCOMPARE(json::dump(stored), json::dump(Json{{"S_481", kNow.addSecs(60).toMSecsSinceEpoch()}}));

    // Text and a fraction are skipped one by one; the whole number between them still loads.
    PrefsStore::instance().setString(QString::fromLatin1(ResTableManagementScreenState::kReceivedFallbackKey),
                                     QStringLiteral(R"({"D_T-1":"abc","D_T-2":1700000000000,"D_T-3":1.5})"));
    ResTableManagementScreenState s;
    s._loadFallbackTimes();
    QCOMPARE(s._bookedFallback.value(QStringLiteral("S_481")), kNow.addSecs(60));
    QCOMPARE(s._receivedFallback.size(), 1);
    QCOMPARE(s._receivedFallback.value(QStringLiteral("D_T-2")).toMSecsSinceEpoch(), 1700000000000);
}
#endif

POS_TEST_CLASS(LiveTableTest)
#include "test_live_table.moc"
