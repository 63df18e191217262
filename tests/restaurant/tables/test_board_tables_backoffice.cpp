/*
 * Runs the board's state and layout code against one local back office process, started before the
 * test slot and stopped after it. The slot signs a shop in, loads the board, checks its floors,
 * headings and one address lookup, then edits tables and floors through the API and loads again.
 * The steps build on one another: the edits use an id read from the first load, and only the
 * second load shows what they changed.
 */
#include "board_backoffice.h"
#include "core/deployment.h"
#include "restaurant/tables/model/board_address.h"
#include "restaurant/tables/model/board_layout.h"
#include "restaurant/tables/model/live_table.h"
#include "restaurant/tables/model/res_table_management_state.h"
#include "server/api_service.h"
#include "support/test_runner.h"

#include <QCoro/QCoroTask>
#include <QTest>

// The stand-in back office's floors and tables, its table and floor edits,
// and its reverse address lookup for the sample delivery.
class BoardTablesBackofficeTest : public QObject {
    Q_OBJECT
    BackofficeProcess _backoffice;

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { _backoffice.stop(); }
    void sampleFloorsAndLookup();
};

#ifndef Q_MOC_RUN
void BoardTablesBackofficeTest::initTestCase() { BOARD_BACKOFFICE_START(_backoffice); }

void BoardTablesBackofficeTest::sampleFloorsAndLookup()
{
    BoardBackofficeShop shop(_backoffice);
    QVERIFY(shop.signedIn);
    ApiService& api = shop.api;
    // Address lookups go to the same local process as the API calls. The override has to be in
    // place before the first address line is asked for.
    Deployment::overrideGeocodeUrl(QStringLiteral("http://127.0.0.1:%1").arg(_backoffice.port()));

    ResTableManagementScreenState board;
    QCoro::waitFor(board.loadTables());
    QStringList names;
    for (const Json& t : board._dineInTables)
        names << LiveTable::nameOf(t);
    for (const char* n : {"T-5", "T-12", "B1", "B2", "Patio"})
        QVERIFY2(names.contains(QString::fromLatin1(n)), n);
    const auto rows = BoardLayout::editorRows(board._dineInTables);
    QCOMPARE(BoardLayout::editorFloors(rows), (QStringList{"Ground Floor", "Rooftop"}));
    QStringList headings;
    for (const auto& s : BoardLayout::_buildDineInSections(board._dineInTables))
        headings << s.heading;
    QVERIFY(headings.contains(QStringLiteral("DINE-IN · T")) && headings.contains(QStringLiteral("DINE-IN · PATIO")));

    // The sample delivery's position, looked up on the stand-in's /reverse.
    const Json* located = nullptr;
    // There is no break, so the last order that has a latitude but no stored address is used. One
    // with a stored address would need no lookup.
    for (const Json& o : board._specialOrders)
        if (o.contains("latitude") && ResTableManagementScreenState::_storedAddressOf(o) == std::nullopt)
            located = &o;
    QVERIFY(located);
    // Copied because located points into the board's own list, which loadTables() may fill anew.
    const Json order = *located;
    // The first call can only answer with the placeholder, as the reply needs the event loop.
    // QTRY_COMPARE runs that loop and asks again until the address has arrived.
    QCOMPARE(*board.addressLineOf(order), BoardAddress::kFetching);
    QTRY_COMPARE(*board.addressLineOf(order), QStringLiteral("80 Feet Road, Koramangala 4th Block, Koramangala"));

    // Edits: a new table, a move to another floor, a floor renamed; a duplicate name is refused.
    QCOMPARE(QCoro::waitFor(api.createResTable(QStringLiteral("T13"), QStringLiteral("Ground Floor")))["status"],
             Json(true));
    Json patioId;
    for (const auto& r : rows)
        if (r.name == QLatin1String("Patio"))
            patioId = r.id;
    QCOMPARE(
        QCoro::waitFor(api.updateResTable(patioId, QStringLiteral("Patio"), QStringLiteral("Ground Floor")))["status"],
        Json(true));
    // T-5 already belongs to another table, so this rename of Patio must fail and leave its
    // earlier move in place, which the check after the reload relies on.
    QCOMPARE(
        QCoro::waitFor(api.updateResTable(patioId, QStringLiteral("T-5"), QStringLiteral("Ground Floor")))["status"],
        Json(false));
    QCOMPARE(QCoro::waitFor(api.renameResFloor(QStringLiteral("Rooftop"), QStringLiteral("Terrace")))["status"],
             Json(true));
    QCoro::waitFor(board.loadTables());
    const auto after = BoardLayout::editorRows(board._dineInTables);
    QCOMPARE(BoardLayout::editorFloors(after), (QStringList{"Ground Floor", "Terrace"}));
    bool t13 = false;
    for (const auto& r : after) {
        t13 = t13 || r.name == QLatin1String("T13");
        if (r.name == QLatin1String("Patio"))
            QCOMPARE(r.floorName, QStringLiteral("Ground Floor"));
    }
    QVERIFY(t13);
    // The override is static state that would otherwise outlast this test.
    Deployment::clearOverrides();
}
#endif

POS_TEST_CLASS(BoardTablesBackofficeTest)
#include "test_board_tables_backoffice.moc"
