/*
 * Drives the table editor dialog, its edit and rename forms and the create form through real
 * widgets, with a scripted HTTP server answering in place of the back office. Each test builds its
 * own fixture, opens a dialog or form on the navigator, types and clicks, then checks the widgets,
 * the JSON body sent and how often the change callback ran. Replies arrive through the event loop,
 * so checks that depend on one wait with the QTRY macros, while purely local outcomes are compared
 * at once.
 */
#include "core/deployment.h"
#include "look/navigator.h"
#include "restaurant/tables/table_floor_editor.h"
#include "server/request_frame.h"
#include "server/session_keys.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#ifndef Q_MOC_RUN
namespace {
// A navigator with the editor open over a page, against a scripted back office.
struct EditorFixture {
    TempAppDir dir;
    ScriptedServer server;
    Navigator nav;
    QWidget* page = new QWidget;
    int changes = 0;

    EditorFixture()
    {
        // The override must be in place before open() or a test builds an ApiService and sends
        // anything, or requests would not reach the scripted server.
        Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
        SessionKeys::writeToken(QStringLiteral("tok-1"));
        Navigator::setAnimationsEnabled(false);
        nav.resize(1024, 700);
        nav.push(page, QStringLiteral("board"));
        nav.show();
    }
    // Runs also when a failed QVERIFY or QCOMPARE returns early from a test, so the global
    // override never leaks into the next one. The body runs before the members are destroyed, so
    // connections are dropped while the server still exists.
    ~EditorFixture()
    {
        Deployment::clearOverrides();
        RequestFrame::dropConnections();
    }
    TableEditorDialog* open(const Json& records)
    {
        TableFloorEditor::show(
            page, ApiService(), [this] { ++changes; }, records);
        // Null if the top route is not the editor dialog.
        return qobject_cast<TableEditorDialog*>(nav.top());
    }
    // Null when the top route is of another type, so tests also use it to tell whether a form is
    // still open or has closed.
    template <class T> T* top() { return qobject_cast<T*>(nav.top()); }
};

Json editorTable(int id, const char* name, const char* floor)
{
    return Json{{"id", id}, {"name", name}, {"floor_name", floor}};
}
// T2 is busy: its cart is the text of a list with a line.
const Json kEditorTables =
    Json::array({editorTable(1, "T1", "Main Floor"), editorTable(2, "t10", "Main Floor"),
                 Json{{"id", 3},
                      {"name", "T2"},
                      {"floor_name", "Terrace"},
                      {"cart", json::dump(Json::array({Json{{"id", 5}, {"qty", 1}}}))}},
                 editorTable(4, "Bar", "Main Floor"), editorTable(5, "3", "Main Floor"), Json{{"name", "no id"}}});
}  // namespace
#endif

class TableFloorEditorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsFloorsInNaturalOrder();
    void duplicateNameSendsNothing();
    void busyTableMovesFloorOnly();
    void refusedSaveKeepsTheForm();
    void floorRename();
    void createTable();
};

// The bodies stay out of moc's sight: it misreads some raw JSON strings.
#ifndef Q_MOC_RUN
void TableFloorEditorTest::listsFloorsInNaturalOrder()
{
    EditorFixture f;
    auto* d = f.open(kEditorTables);
    QVERIFY(d);
    // Six records go in but five are counted: the one without an id is left out.
    QCOMPARE(d->findChild<QLabel*>(QStringLiteral("editorSubtitle"))->text(),
             QStringLiteral("5 tables · 2 floors — tap a table or floor to edit"));
    QCOMPARE(d->shown(), (QStringList{"MAIN FLOOR   4 tables", "3", "Bar", "T1", "t10", "TERRACE   1 table", "T2"}));
    // The filter matches floor names regardless of case. T2 does not contain "terr" itself but
    // stays because its floor does. The subtitle keeps counting the unfiltered tables.
    d->search()->setText(QStringLiteral("TERR"));
    QCOMPARE(d->shown(), (QStringList{"TERRACE   1 table", "T2"}));
    QCOMPARE(d->findChild<QLabel*>(QStringLiteral("editorSubtitle"))->text(),
             QStringLiteral("5 tables · 2 floors — tap a table or floor to edit"));
    d->search()->setText(QStringLiteral("zz"));
    QCOMPARE(d->shown(), (QStringList{"No match for \"zz\""}));
}

void TableFloorEditorTest::duplicateNameSendsNothing()
{
    EditorFixture f;
    auto* d = f.open(kEditorTables);
    // The argument indexes rows(), which keeps the order of the records, not shown(), where T1
    // sits at 3 behind a heading and two tables.
    d->_editTable(0);  // T1
    auto* form = f.top<TableEditForm>();
    QVERIFY(form);
    // A name of a table on another floor, in another case.
    form->nameField()->setText(QStringLiteral("t2"));
    form->saveButton()->click();
    QCOMPARE(form->message()->text(), QStringLiteral("A table named \"t2\" already exists."));
    QVERIFY(!form->message()->isHidden());
    // Unchanged texts close the form with nothing sent.
    form->nameField()->setText(QStringLiteral(" T1 "));
    // The name is trimmed before comparing, so " T1 " equals the stored T1, and a table does not
    // count as a duplicate of itself.
    form->saveButton()->click();
    QVERIFY(f.top<TableEditorDialog>());
    QCOMPARE(f.server.requests().size(), size_t(0));
    QCOMPARE(f.changes, 0);
}

void TableFloorEditorTest::busyTableMovesFloorOnly()
{
    EditorFixture f;
    f.server.on("POST", "/api/res/tables/update", ScriptedServer::Reply{200, R"({"status":true})"});
    auto* d = f.open(kEditorTables);
    d->_editTable(2);  // T2, busy
    auto* form = f.top<TableEditForm>();
    QVERIFY(form && form->_busy());
    QVERIFY(!form->nameField()->isEnabled());
    QVERIFY(form->findChild<QLabel*>(QStringLiteral("busyNote")));
    // A blank floor falls back to "Main Floor", as the body below shows. The locked name is still
    // sent along.
    form->floorField()->setText(QStringLiteral(" "));
    form->saveButton()->click();
    QTRY_VERIFY(f.top<TableEditorDialog>());
    const auto body = json::parse(f.server.last("POST", "/api/res/tables/update").body);
    QCOMPARE(*body, (Json{{"id", 3}, {"name", "T2"}, {"floor_name", "Main Floor"}}));
    QCOMPARE(d->rows()[2].floorName, QStringLiteral("Main Floor"));
    // Main Floor had four tables, and T2 makes five.
    QCOMPARE(d->shown().first(), QStringLiteral("MAIN FLOOR   5 tables"));
    QCOMPARE(f.changes, 1);
}

void TableFloorEditorTest::refusedSaveKeepsTheForm()
{
    EditorFixture f;
    // The HTTP status is 200, so the refusal lies only in the body's status flag. With no message
    // in the reply, the form shows its own fallback text.
    f.server.on("POST", "/api/res/tables/update", ScriptedServer::Reply{200, R"({"status":false})"});
    auto* d = f.open(kEditorTables);
    d->_editTable(0);
    auto* form = f.top<TableEditForm>();
    form->nameField()->setText(QStringLiteral("T-1"));
    form->saveButton()->click();
    QTRY_COMPARE(form->message()->text(), QStringLiteral("Could not save."));
    QVERIFY(form->saveButton()->isEnabled());
    // Rows change only after an accepted save.
    QCOMPARE(d->rows()[0].name, QStringLiteral("T1"));
    QCOMPARE(f.changes, 0);
}

void TableFloorEditorTest::floorRename()
{
    EditorFixture f;
    f.server.on("POST", "/api/res/floors/rename", ScriptedServer::Reply{200, R"({"status":true})"});
    auto* d = f.open(kEditorTables);
    d->_renameFloor(QStringLiteral("Terrace"));
    auto* form = f.top<FloorRenameForm>();
    QVERIFY(form);
    QCOMPARE(form->note()->text(),
             QStringLiteral("All 1 table on \"Terrace\" move to the new name. Open orders are not affected."));
    // Unlike the table form, where a blank floor gets a default, a rename refuses a blank name.
    form->field()->setText(QStringLiteral("  "));
    form->renameButton()->click();
    QCOMPARE(form->message()->text(), QStringLiteral("Floor name is required."));
    // Renaming onto an existing floor is allowed and merges the two: 4 + 1 = 5 tables.
    form->field()->setText(QStringLiteral("Main Floor"));
    form->renameButton()->click();
    QTRY_VERIFY(f.top<TableEditorDialog>());
    QCOMPARE(*json::parse(f.server.last().body), (Json{{"old_name", "Terrace"}, {"new_name", "Main Floor"}}));
    // The two floors now show as one group.
    QCOMPARE(d->shown().first(), QStringLiteral("MAIN FLOOR   5 tables"));
    QCOMPARE(f.changes, 1);
}

void TableFloorEditorTest::createTable()
{
    EditorFixture f;
    int created = 0;
    f.server.on("POST", "/api/res/tables/create",
                ScriptedServer::Reply{200, R"({"status":false,"message":"Limit reached"})"});
    auto* form = new CreateTableForm(ApiService(), [&] { ++created; });
    RouteOptions o = RouteOptions::dialog(Qt::transparent, false);
    f.nav.pushRoute(form, o);
    QCOMPARE(form->floorField()->text(), QStringLiteral("Main Floor"));
    form->nameField()->setText(QStringLiteral("   "));
    form->createButton()->click();
    // Gives a wrongly sent request time to arrive; without the wait the zero count could pass too
    // early.
    QTest::qWait(30);
    QCOMPARE(f.server.requests().size(), size_t(0));
    form->nameField()->setText(QStringLiteral(" T-12 "));
    form->floorField()->setText(QStringLiteral("  "));
    form->createButton()->click();
    QTRY_VERIFY(form->createButton()->isEnabled());
    QCOMPARE(f.top<CreateTableForm>(), form);  // refused: stays open with its texts
    QCOMPARE(form->nameField()->text(), QStringLiteral(" T-12 "));
    // The body carries the trimmed name while the field keeps its spaces. A blank floor goes out
    // as an empty string here, not as "Main Floor".
    QCOMPARE(*json::parse(f.server.last().body), (Json{{"name", "T-12"}, {"floor_name", ""}}));
    // Replaces the refusal for the same path, so a second click on the unchanged form succeeds.
    f.server.on("POST", "/api/res/tables/create", ScriptedServer::Reply{200, R"({"status":true})"});
    form->createButton()->click();
    QTRY_COMPARE(created, 1);
    QVERIFY(!f.top<CreateTableForm>());
}

#endif

// The class with Q_OBJECT lives in a .cpp, so its moc output has to be included here, after the
// declaration.
POS_TEST_CLASS(TableFloorEditorTest)
#include "test_table_floor_editor.moc"
