/*
 * Pins down the rules that BoardLayout applies to the dine-in board and the table editor, without
 * creating a widget. Tables go in as small Json records, and most results are flattened to text or
 * string lists so that one compare covers content and order together. Most tests are data-driven:
 * a slot ending in _data fills named columns, and its partner fetches them by the same names and
 * types. The tests share no state, so they can run in any order. The same natural ordering runs
 * through the sections, the board sequence and the comparator tests.
 */
#include "core/json.h"
#include "restaurant/tables/model/board_layout.h"
#include "restaurant/tables/model/live_table.h"
#include "support/test_runner.h"

#include <QTest>

#ifndef Q_MOC_RUN
namespace {
// The parse result is dereferenced unchecked, so pass only valid JSON.
Json boardJ(std::string_view t) { return *json::parse(t); }

// Keeps the list's own order, so comparing the result checks sequence as well as membership.
QStringList boardNames(const Json& list)
{
    QStringList out;
    for (const Json& r : list)
        out << LiveTable::nameOf(r);
    return out;
}

// Tables named as given, free, on the floor given after a "@" (none: no floor).
Json boardTables(const QStringList& specs)
{
    Json out = Json::array();
    for (const QString& s : specs) {
        // "T1@Main Floor" gives two parts, while "T1" gives one and leaves the floor_name key out
        // altogether rather than empty. Spaces are kept on purpose: the " Rooftop " row depends on
        // them reaching the layout code.
        const QStringList parts = s.split(QLatin1Char('@'));
        Json r{{"id", json::toStd(parts[0])}, {"name", json::toStd(parts[0])}, {"status", "available"}};
        if (parts.size() > 1)
            r["floor_name"] = json::toStd(parts[1]);
        out.push_back(r);
    }
    return out;
}
}  // namespace
#endif

// QtTest pairs a slot with its data slot by name, so rename both together. A QFETCH must also
// match its column in name and type, or the test aborts at run time.
class BoardLayoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sections_data();
    void sections();
    void boardOrderLeavesTheGivenListAlone();
    void series_data();
    void series();
    void columns_data();
    void columns();
    void busy_data();
    void busy();
    void heldItemCount_data();
    void heldItemCount();
    void naturalOrder();
    void naturalNeverOverflows_data();
    void naturalNeverOverflows();
    void editorGroupsAndTexts();
    void tableSave_data();
    void tableSave();
};

// The bodies stay out of moc's sight: it misreads some raw JSON strings.
#ifndef Q_MOC_RUN
void BoardLayoutTest::sections_data()
{
    QTest::addColumn<QStringList>("tables");
    // Each section: heading | floors pill | count | names in order.
    QTest::addColumn<QStringList>("expected");
    // Even with no tables one section comes back, with an empty pill and count, so the heading
    // still shows.
    QTest::newRow("none") << QStringList{} << QStringList{"DINE-IN TABLES|||"};
    // Sections follow the order in which their series first appear in the input: T10 comes before
    // B1, so T leads although B sorts earlier. Inside a section the names are in natural order, T2
    // before T10.
    QTest::newRow("two series in board order")
        << QStringList{"T10", "T2", "B1", "T1"} << QStringList{"DINE-IN · T||0/3|T1,T2,T10", "DINE-IN · B||0/1|B1"};
    QTest::newRow("patio and bar") << QStringList{"Patio", "Bar"}
                                   << QStringList{"DINE-IN · PATIO||0/1|Patio", "DINE-IN · BAR||0/1|Bar"};
    // Bare numbers form one series, so there is a single section. It has no pill or count, and the
    // distinct floor names move into the heading instead.
    QTest::newRow("numbers only, named floors") << QStringList{"3@Main Floor", "1@Main Floor", "2@Terrace"}
                                                << QStringList{"DINE-IN TABLES · Main Floor · Terrace|||1,2,3"};
    QTest::newRow("one series, unnamed floors") << QStringList{"T2", "T1"} << QStringList{"DINE-IN TABLES|||T1,T2"};
    // " Rooftop " and "Rooftop" must count as one floor after trimming; otherwise the B pill would
    // list it twice.
    QTest::newRow("floors pill per series")
        << QStringList{"T1@Main Floor", "B1@ Rooftop ", "B2@Rooftop"}
        << QStringList{"DINE-IN · T|Main Floor|0/1|T1", "DINE-IN · B|Rooftop|0/2|B1,B2"};
}

void BoardLayoutTest::sections()
{
    QFETCH(QStringList, tables);
    QFETCH(QStringList, expected);
    QStringList got;
    // An empty field shows as two adjoining bars. Names and floors used in the rows must therefore
    // contain no bar, and names no comma.
    for (const auto& s : BoardLayout::_buildDineInSections(boardTables(tables)))
        got << s.heading + QLatin1Char('|') + s.floorsLabel + QLatin1Char('|') + s.count + QLatin1Char('|') +
                boardNames(s.tables).join(QLatin1Char(','));
    QCOMPARE(got, expected);
}

void BoardLayoutTest::boardOrderLeavesTheGivenListAlone()
{
    const Json given = boardTables({"Patio", "T10", "t2", "Bar", "T1"});
    // Copied before the call, so that any reordering of the input would show in the second
    // compare.
    const Json before = given;
    // Case is ignored and digits compare as numbers, which puts t2 between T1 and T10. The
    // numbered T tables come ahead of the plain names, although Bar sorts before T alphabetically.
    QCOMPARE(boardNames(BoardLayout::boardTablesInSequence(given)), (QStringList{"T1", "t2", "T10", "Bar", "Patio"}));
    QCOMPARE(given, before);
    // A busy table counts in its section; a cart text "[]" with no status does not.
    Json mixed = boardTables({"T1", "T2", "T3", "B1"});
    mixed[0]["cart"] = "[]";
    mixed[0].erase("status");
    mixed[1]["status"] = "Pending";
    const auto secs = BoardLayout::_buildDineInSections(mixed);
    // T1 has an empty cart and no status, T2 is pending and T3 is available, so one of three is
    // busy. The first figure counts busy tables, not free ones.
    QCOMPARE(secs[0].count, QStringLiteral("1/3"));
    QVERIFY(secs[0].anyBusy);
    QVERIFY(!secs[1].anyBusy);
}

void BoardLayoutTest::series_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("series");
    // A trailing number is dropped together with the space or dash before it, and the rest is
    // upper-cased, so "t 2" and "T-3" both land in series T.
    QTest::newRow("T1") << "T1"
                        << "T";
    QTest::newRow("t 2") << "t 2"
                         << "T";
    QTest::newRow("T-3") << "T-3"
                         << "T";
    QTest::newRow("Table 12") << "Table 12"
                              << "TABLE";
    // With the number removed nothing is left, so the name falls into the shared "#" series, as a
    // blank name does.
    QTest::newRow("12") << "12"
                        << "#";
    QTest::newRow("Patio") << "Patio"
                           << "PATIO";
    // "2A" ends in a letter, so there is no trailing number to drop and the whole name becomes its
    // own series.
    QTest::newRow("Garden 2A") << "Garden 2A"
                               << "GARDEN 2A";
    QTest::newRow("blank") << "  "
                           << "#";
}

void BoardLayoutTest::series()
{
    QFETCH(QString, name);
    QFETCH(QString, series);
    QCOMPARE(BoardLayout::_dineInSeriesOf(Json{{"name", json::toStd(name)}}), series);
}

void BoardLayoutTest::columns_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("special");
    QTest::addColumn<bool>("narrow");
    // The widths sit in pairs on either side of each step. Upper limits are inclusive: 600 is
    // still narrow and 601 is not.
    QTest::newRow("600") << 600 << 3 << true;
    QTest::newRow("601") << 601 << 5 << false;
    QTest::newRow("900") << 900 << 5 << false;
    QTest::newRow("901") << 901 << 6 << false;
    QTest::newRow("1200") << 1200 << 6 << false;
    QTest::newRow("1201") << 1201 << 8 << false;
}

void BoardLayoutTest::columns()
{
    QFETCH(int, width);
    QFETCH(int, special);
    QFETCH(bool, narrow);
    QCOMPARE(BoardLayout::specialColumns(width), special);
    QCOMPARE(BoardLayout::isNarrow(width), narrow);
    const int cols = BoardLayout::dineInColumns(width);
    // Narrow boards have a fixed four columns; wider ones are held to the tile width. At 601, four
    // columns would give (601 - 24) / 4 = 144.25, too wide, while five give (601 - 32) / 5 =
    // 113.8.
    if (narrow)
        QCOMPARE(cols, 4);
    else  // tiles at most 132 wide with 8 between them
        QVERIFY((width - 8.0 * (cols - 1)) / cols <= 132.0);
}

void BoardLayoutTest::busy_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<bool>("board");
    QTest::addColumn<bool>("editor");
    QTest::newRow("cart [] available") << R"({"cart":"[]","status":"available"})" << false << false;
    // The status alone makes a table busy, even when the cart is empty.
    QTest::newRow("cart [] pending") << R"({"cart":"[]","status":"Pending"})" << true << true;
    QTest::newRow("list") << R"({"cart":[{"id":1}]})" << true << true;
    QTest::newRow("map items") << R"({"cart":{"items":[{"id":1}]}})" << true << true;
    QTest::newRow("empty map") << R"({"cart":{"items":[]}})" << false << false;
    // The board counts any longer text; the editor decodes it.
    QTest::newRow("text of empty map") << R"({"cart":"{\"items\":[]}"})" << true << false;
    QTest::newRow("text of list") << R"({"cart":"[{\"id\":1}]"})" << true << true;
    // The word null is an exception to the board's text rule: though longer than "[]", it counts
    // as an empty cart.
    QTest::newRow("null text") << R"({"cart":"null"})" << false << false;
    QTest::newRow("received") << R"({"status":"Received"})" << true << true;
}

void BoardLayoutTest::busy()
{
    QFETCH(QString, record);
    QFETCH(bool, board);
    QFETCH(bool, editor);
    // The raw literals keep their backslashes, so the parser turns an escaped cart into a string
    // value rather than a nested list or map.
    const Json r = boardJ(record.toStdString());
    QCOMPARE(BoardLayout::isBusyTable(r), board);
    QCOMPARE(BoardLayout::editorIsBusy(r), editor);
}

void BoardLayoutTest::heldItemCount_data()
{
    QTest::addColumn<QString>("cart");
    QTest::addColumn<qint64>("count");
    // A line whose quantity can't be read counts as one item: 2 + 1 = 3. The qint64 casts matter,
    // because QtTest rejects a plain int in a qint64 column.
    QTest::newRow("2 and x") << R"([{"qty":2,"name":"Tea"},{"qty":"x","name":"Bun"}])" << qint64(3);
    // A missing quantity counts as one and numeric text is read as its number: 1 + 4 = 5.
    QTest::newRow("missing and text 4") << R"([{"name":"Tea"},{"qty":"4"}])" << qint64(5);
    QTest::newRow("fraction counts 1") << R"([{"qty":1.5}])" << qint64(1);
    // Only a list holds items, so the map gives zero despite its qty of 3.
    QTest::newRow("not a list") << R"({"qty":3})" << qint64(0);
}

void BoardLayoutTest::heldItemCount()
{
    QFETCH(QString, cart);
    QFETCH(qint64, count);
    QCOMPARE(BoardLayout::heldItemCount(boardJ(cart.toStdString())), count);
}

void BoardLayoutTest::naturalOrder()
{
    QStringList names{"T1", "t10", "T2", "Bar", "3"};
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return BoardLayout::_natural(a, b) < 0; });
    // Digits sort before letters, and t10 follows T2 because 10 is greater than 2 and case is
    // ignored.
    QCOMPARE(names, (QStringList{"3", "Bar", "T1", "T2", "t10"}));
    QCOMPARE(BoardLayout::_natural("t3", "T3"), 0);
    // A name that is a prefix of another sorts first.
    QVERIFY(BoardLayout::_natural("Table", "Table 1") < 0);
}

void BoardLayoutTest::naturalNeverOverflows_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("sign");
    // 20 and 25 digits: past 64 bits, compared by length and then text.
    QTest::newRow("longer run larger") << "T99999999999999999999"
                                       << "T1000000000000000000000000" << -1;
    // The left number is 2 to the power 64, one more than an unsigned 64-bit integer can hold.
    // Both runs have 20 digits, so the text decides, at the last digit.
    QTest::newRow("same length") << "T18446744073709551616"
                                 << "T18446744073709551617" << -1;
    QTest::newRow("equal long runs") << "T123456789012345678901"
                                     << "t123456789012345678901" << 0;
    // Leading zeros must go before lengths are compared, or 007 would count as longer than 7.
    QTest::newRow("leading zeros") << "T007"
                                   << "T7" << 0;
    QTest::newRow("long vs short") << "T2"
                                   << "T000000000000000000000001" << 1;
}

void BoardLayoutTest::naturalNeverOverflows()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, sign);
    // The result must be exactly -1, 0 or 1, not just any number of the right sign.
    QCOMPARE(BoardLayout::_natural(a, b), sign);
    // Swapping the arguments must flip the sign; std::sort relies on such consistency.
    QCOMPARE(BoardLayout::_natural(b, a), -sign);
}

void BoardLayoutTest::editorGroupsAndTexts()
{
    const Json records = boardJ(R"([{"id":1,"name":"T1","floor_name":"Main Floor"},
        {"id":2,"name":"Bal 1","floor_name":" "},
        {"name":"no id"},
        {"id":3,"name":"T2","floor_name":"Balcony","cart":"[]","status":"Pending"},
        {"id":4,"name":"t10","floor_name":"Main Floor"}])");
    const auto rows = BoardLayout::editorRows(records);
    // Five records give four rows: the one without an id is left out. The others keep their order,
    // which the indexes below depend on.
    QCOMPARE(int(rows.size()), 4);
    // Bal 1 has a blank floor, which is read as Main Floor.
    QCOMPARE(rows[1].floorName, QStringLiteral("Main Floor"));
    QVERIFY(rows[2].busy);
    QCOMPARE(BoardLayout::editorFloors(rows), (QStringList{"Main Floor", "Balcony"}));
    // "bal" matches a name on one floor and a floor name on the other, in any case.
    const auto groups = BoardLayout::editorGroups(rows, QStringLiteral(" BAL "));
    QCOMPARE(int(groups.size()), 2);
    QCOMPARE(BoardLayout::floorHeaderCount(int(groups[0].rows.size())), QStringLiteral("1 table"));
    // Groups hold indexes into rows, not copies, so they are valid only with the same, unreordered
    // rows.
    QCOMPARE(rows[size_t(groups[0].rows[0])].name, QStringLiteral("Bal 1"));
    // Floors without a match are dropped, not returned as empty groups.
    QCOMPARE(BoardLayout::editorGroups(rows, QStringLiteral("zzz")).size(), size_t(0));
    QCOMPARE(BoardLayout::editorSubtitle(4, 2), QStringLiteral("4 tables · 2 floors — tap a table or floor to edit"));
    QCOMPARE(BoardLayout::floorNote(QStringLiteral("Balcony"), 1),
             QStringLiteral("All 1 table on \"Balcony\" move to the new name. Open orders are not affected."));
    QCOMPARE(BoardLayout::floorNote(QStringLiteral("Main Floor"), 2),
             QStringLiteral("All 2 tables on \"Main Floor\" move to the new name. Open orders are not affected."));
    QCOMPARE(BoardLayout::chipTooltip(rows[2]),
             QStringLiteral("T2 has an open order — you can change its floor; rename after billing"));
    QCOMPARE(BoardLayout::chipTooltip(rows[0]), QStringLiteral("Edit T1"));
}

void BoardLayoutTest::tableSave_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("floor");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("expected");  // name|floor or the message
    QTest::newRow("duplicate on another floor")
        << " t1 "
        << "Main Floor" << int(BoardLayout::TableSave::Refused) << "A table named \"t1\" already exists.";
    QTest::newRow("empty name") << "  "
                                << "Terrace" << int(BoardLayout::TableSave::Refused) << "Table name is required.";
    // Name and floor are both trimmed before the comparison, so stray spaces alone don't count as
    // a change.
    QTest::newRow("unchanged") << "T2 "
                               << " Terrace" << int(BoardLayout::TableSave::Unchanged) << "";
    // A blank floor becomes Main Floor; the row is on Terrace, so that is a change and is sent.
    QTest::newRow("empty floor") << "T2"
                                 << " " << int(BoardLayout::TableSave::Send) << "T2|Main Floor";
    QTest::newRow("new floor") << "T2"
                               << "Balcony" << int(BoardLayout::TableSave::Send) << "T2|Balcony";
}

void BoardLayoutTest::tableSave()
{
    QFETCH(QString, name);
    QFETCH(QString, floor);
    QFETCH(int, outcome);
    QFETCH(QString, expected);
    // The row being edited is T2 on Terrace. The list passed below holds other tables' names in
    // lower case and leaves out T2, so keeping its own name isn't refused as a duplicate.
    const BoardLayout::EditorRow row{Json(2), QStringLiteral("T2"), QStringLiteral("Terrace"), false};
    const auto s = BoardLayout::checkTableSave(row, name, floor, QStringList{"t1", "bar"});
    QCOMPARE(int(s.outcome), outcome);
    if (outcome == int(BoardLayout::TableSave::Send))
        QCOMPARE(s.name + QLatin1Char('|') + s.floor, expected);
    else
        QCOMPARE(s.message, expected);
}

#endif

POS_TEST_CLASS(BoardLayoutTest)
#include "test_board_layout.moc"
