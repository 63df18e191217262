/*
 * Drives the products-sold sheet and the expense screen with simulated typing, clicks and drags,
 * then checks what they show and what they send. Each test builds its own fixture, which points
 * the API at a local scripted server and puts a home page on a visible navigator. The products
 * test fills its state by hand, while the expense tests let the screen load from the server. They
 * wait for that first load to end before counting requests, so later counts are compared with a
 * baseline or, for posts, with zero.
 */
#include "core/deployment.h"
#include "core/prefs_store.h"
#include "look/lazy_rows.h"
#include "look/navigator.h"
#include "restaurant/history/model/res_expense_state.h"
#include "restaurant/history/model/res_sales_history_state.h"
#include "restaurant/history/report_sheets.h"
#include "restaurant/history/res_expense_screen.h"
#include "server/request_frame.h"
#include "server/session_keys.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// The parse result is dereferenced unchecked, so the text must be valid JSON.
Json viewsJ(std::string_view text) { return *json::parse(text); }

struct ViewsFixture {
    TempAppDir dir;
    ScriptedServer server;
    Navigator nav;
    QWidget* home = new QWidget;

    // The API address is set before a screen exists, so the first load already goes to the
    // scripted server. The default reply holds no expenses; a test that needs entries registers
    // another reply for the same path.
    ViewsFixture()
    {
        Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
        Navigator::setAnimationsEnabled(false);
        nav.push(home);
        nav.resize(1000, 800);
        nav.show();
        server.on("GET", "/api/res/sales-history", ScriptedServer::Reply{200, R"({"status":true,"data":{}})"});
    }
    // The destructor body runs before the members are destroyed, so connections are dropped while
    // the server object still exists.
    ~ViewsFixture() { RequestFrame::dropConnections(); }
};

}  // namespace

// The sheets and the expense screen as the operator meets them.
class ReportViewsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void productsWindowSearchesAndOpensTheDetail()
    {
        ViewsFixture f;
        ResSalesHistoryState s(QStringLiteral("ravi@shop.in"));
        // Tea is on both bills, with a sku on only one, yet counts as one product: 2 + 1 = 3 Tea
        // and 1 Coffee give two products and quantity 4.
        for (const char* bill : {R"({"billed_by":"Ravi","items":[{"name":"Tea","qty":2,"price":20,"sku":"T1"},
                                                              {"name":"Coffee","qty":1,"price":50}]})",
                                 R"({"billed_by":"Ravi","items":[{"name":"Tea","qty":1,"price":20}]})"})
            s.day.sales.push_back(history::ResSaleRecord::fromJson(viewsJ(bill)));
        // These are positions in day.sales, so both bills are in the filter.
        s._filteredSales = {0, 1};
        QWidget* card = historysheets::showProductsSold(f.home, s);
        QVERIFY(card);
        auto* sheet = card->findChild<ProductsSoldSheet*>();
        QVERIFY(sheet);
        QCOMPARE(sheet->totals()->text(), QStringLiteral("2 PRODUCTS • QTY 4"));
        QCOMPARE(sheet->list()->count(), 2);
        // The spaces and the capital must not matter: the query finds Tea by its sku, and the
        // amount becomes 3 × 20 = 60.
        QTest::keyClicks(sheet->searchField(), QStringLiteral(" T1 "));
        QCOMPARE(sheet->list()->count(), 1);
        QCOMPARE(sheet->amount()->text(), QStringLiteral("₹60"));
        // The keys are added to the text already there, so the field holds " T1 zz"; the message
        // quotes it trimmed and in lower case.
        QTest::keyClicks(sheet->searchField(), QStringLiteral("zz"));
        QVERIFY(sheet->emptyLine()->isVisibleTo(card));
        QCOMPARE(sheet->emptyLine()->text(), QStringLiteral("No product matches \"t1 zz\""));
        // Clearing the search brings the full list back, and its first row is Tea, as the detail's
        // 3 sold for ₹60 confirms.
        sheet->searchField()->clear();
        QWidget* row = sheet->list()->rows().value(0);
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton);
        QCOMPARE(f.nav.topName(), QStringLiteral("product-stock"));
        QVERIFY(ui::showsText(f.nav.top(), QStringLiteral("Sold 3 today • ₹60")));
        QVERIFY(ui::click(f.nav.top(), QStringLiteral("BACK")));
        QCOMPARE(f.nav.topName(), QStringLiteral("products-sold"));
    }

    void amountFieldKeepsDigitsAndAPoint()
    {
        ViewsFixture f;
        auto* screen = new ResExpenseScreen;
        f.nav.push(screen, QStringLiteral("add-expense"));
        QVERIFY(ui::waitUntil([&] { return !screen->state()._isLoading; }));
        // The letters and the comma are dropped and the point stays, which leaves 12.5.
        ui::typeAsAPerson(screen->amountField(), QStringLiteral("1a2,.5x"));
        QCOMPARE(screen->amountField()->text(), QStringLiteral("12.5"));
        QVERIFY(ui::showsText(screen, QStringLiteral("No expenses yet today")));
        QVERIFY(ui::showsText(screen, QStringLiteral("DEDUCT FROM CASH")));
        screen->cashSegment()->click();
        QVERIFY(ui::showsText(screen, QStringLiteral("ADD TO CASH")));
        // Without a PIN profile of its own the user is sent to set one first; nothing is posted.
        QTest::keyClicks(screen->remarkField(), QStringLiteral("float"));
        screen->saveButton()->click();
        // Depth 3 is the home page, the expense screen and the page pushed on top of it by the
        // save.
        QVERIFY(ui::waitUntil([&] { return f.nav.depth() == 3; }));
        QCOMPARE(f.server.count("POST", "/api/res/expense"), 0);
        // The detour must not cost the user the amount already typed.
        QCOMPARE(screen->amountField()->text(), QStringLiteral("12.5"));
    }

    // The refresh button and F5 reload the list through the state, one load at
    // a time: while one runs the button is disabled and F5 sends nothing more.
    void expenseRefreshButtonAndF5()
    {
        ViewsFixture f;
        auto* screen = new ResExpenseScreen;
        f.nav.push(screen, QStringLiteral("add-expense"));
        QVERIFY(ui::waitUntil([&] { return !screen->state()._isLoading; }));
        QVERIFY(screen->refreshButton()->isEnabled());
        // Opening the screen has already loaded the list, so the checks below count from here.
        const int loads = f.server.count("GET", "/api/res/sales-history");
        ScriptedServer::Reply slow{200, R"({"status":true,"data":{"aggregates":{"expenses":[
            {"amount":40,"note":"gas cylinder","transaction_type":"expense"}]}}})"};
        // The delay keeps the first refresh running while the F5 and the second click below
        // arrive.
        slow.delayMs = 400;
        f.server.on("GET", "/api/res/sales-history", slow);
        f.nav.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.nav));
        // Focus sits in a text field to show that F5 works while the user is typing.
        screen->remarkField()->setFocus();

        screen->refreshButton()->click();
        QVERIFY(!screen->refreshButton()->isEnabled());
        QTest::keyClick(screen->remarkField(), Qt::Key_F5);
        screen->refreshButton()->click();
        QVERIFY(ui::waitUntil([&] { return screen->refreshButton()->isEnabled(); }));
        // Three triggers, one request: the F5 and the second click fell within the running load
        // and were not queued for later either.
        QCOMPARE(f.server.count("GET", "/api/res/sales-history"), loads + 1);
        QVERIFY(ui::showsText(screen, QStringLiteral("gas cylinder")));

        // With the load finished, F5 alone starts the next one and disables the button just as a
        // click does.
        QTest::keyClick(screen->remarkField(), Qt::Key_F5);
        QVERIFY(!screen->refreshButton()->isEnabled());
        QVERIFY(ui::waitUntil([&] { return screen->refreshButton()->isEnabled(); }));
        QCOMPARE(f.server.count("GET", "/api/res/sales-history"), loads + 2);
    }

    // A drag down over the entries runs a refresh; over the empty view (no
    // entries) or the totals above the list it does not.
    void expensePullDown_data()
    {
        QTest::addColumn<bool>("entries");
        QTest::addColumn<QString>("on");
        QTest::addColumn<bool>("refreshes");
        QTest::newRow("the entries") << true << "list" << true;
        QTest::newRow("the totals above them") << true << "totals" << false;
        QTest::newRow("the empty view") << false << "empty" << false;
    }
    void expensePullDown()
    {
        QFETCH(bool, entries);
        QFETCH(QString, on);
        QFETCH(bool, refreshes);
        ViewsFixture f;
        if (entries)
            f.server.on("GET", "/api/res/sales-history", ScriptedServer::Reply{200, R"({"status":true,"data":{
                "aggregates":{"expenses":[{"amount":40,"note":"gas cylinder","transaction_type":"expense"}]}}})"});
        auto* screen = new ResExpenseScreen;
        f.nav.push(screen, QStringLiteral("add-expense"));
        // Both flags must be clear, or the end of the first load could reach the spy below and
        // pass for a refresh started by the drag.
        QVERIFY(ui::waitUntil([&] { return !screen->state()._isLoading && !screen->state().refreshing(); }));
        QCOMPARE(screen->state().entries.size(), entries ? 1 : 0);
        // The empty view is found by its text, which is shown only when there are no entries.
        QWidget* target = on == QLatin1String("list") ? static_cast<QWidget*>(screen->list())
            : on == QLatin1String("totals")           ? screen->totalsLeft()
                                                      : ui::findByText(screen, QStringLiteral("No expenses yet today"));
        QVERIFY(target && target->isVisible());
        const int loads = f.server.count("GET", "/api/res/sales-history");
        QSignalSpy started(&screen->state(), &ResExpenseState::refreshingChanged);
        // The drag starts 2 px below the target's top edge and goes down in five steps of 30 px,
        // 150 px in all, so the widget sees a gradual pull and not one jump.
        const QPoint from(target->width() / 2, 2);
        QTest::mousePress(target, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 5; ++i)
            QTest::mouseMove(target, from + QPoint(0, 30 * i));
        QTest::mouseRelease(target, Qt::LeftButton, {}, from + QPoint(0, 150));
        // A refresh says so before its request leaves.
        QCOMPARE(!started.isEmpty(), refreshes);
        if (refreshes)
            QVERIFY(ui::waitUntil([&] { return f.server.count("GET", "/api/res/sales-history") == loads + 1; }));
        // A started refresh is left to finish before the screen and server go away; where none
        // started, this holds at once.
        QVERIFY(ui::waitUntil([&] { return !screen->state().refreshing(); }));
    }
};

POS_TEST_CLASS(ReportViewsTest)

#include "test_report_views.moc"
