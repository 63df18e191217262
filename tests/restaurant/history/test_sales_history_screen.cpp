#include "core/deployment.h"
#include "core/prefs_store.h"
#include "look/lazy_rows.h"
#include "platform/clock.h"
#include "restaurant/history/history_dialogs.h"
#include "restaurant/history/model/res_sales_history_state.h"
#include "restaurant/history/res_sales_history_screen.h"
#include "restaurant/model/order_channels.h"
#include "server/request_frame.h"
#include "server/session_keys.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {
// A day of two billers: a split bill, a bill on account with a deposit, a
// voided delivery, expenses and till cash.
const char* kDay = R"({"data":{
  "sales":[
    {"id":3,"invoice_number":"INV-3","table_name":"Delivery #1","order_type":"Delivery","total_amount":200,
     "billed_by":"Meena","is_voided":true},
    {"id":2,"invoice_number":"INV-2","table_name":"T-2","total_amount":500,"paid_amount":200,"billed_by":"Ravi",
     "customer_id":7,"customer_name":"Anil","customer_mobile":"9876543210"},
    {"id":1,"invoice_number":"INV-1","table_name":"T-1","total_amount":500,"paid_amount":500,
     "payment_method":"split:cash=300|upi=150","billed_by":"Ravi"}],
  "aggregates":{"has_passcode":true,
    "salesman_collections":[{"salesman_name":"Ravi"},{"salesman_name":"Meena"}],
    "deposits":[{"ref_invoice":"INV-2","amount":150,"method":"UPI","received_by":"Ravi"}],
    "expenses":[{"id":1,"amount":300,"created_by_name":"Ravi"},
                {"id":2,"amount":500,"transaction_type":"cash_in","created_by_name":"Ravi"}]}}})";

struct ScreenFixture {
    TempAppDir dir;
    ScriptedServer server;
    std::unique_ptr<ResSalesHistoryScreen> screen;
    ScreenFixture()
    {
        Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
        SessionKeys::writeToken(QStringLiteral("tok-1"));
        PrefsStore::instance().setString(QStringLiteral("user_name"), QStringLiteral("Ravi"));
        OrderChannels::resetForTest();
        Clock::set(QDateTime(QDate(2026, 3, 7), QTime(19, 0)));
    }
    ~ScreenFixture()
    {
        screen.reset();
        RequestFrame::dropConnections();
    }
    ResSalesHistoryScreen& open()
    {
        screen = std::make_unique<ResSalesHistoryScreen>(QStringLiteral("ravi@shop.in"));
        screen->resize(1000, 900);
        screen->show();
        return *screen;
    }
};
}  // namespace

class SalesHistoryScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The user's own day: figures per method, the due, till cash and the drawer,
    // the salesman card and the chips; a search that finds nothing empties the list.
    void ownDay()
    {
        ScreenFixture f;
        f.server.on("GET", "/api/res/sales-history", ScriptedServer::Reply{200, kDay});
        auto& w = f.open();
        QVERIFY(ui::waitUntil([&] { return !w.state()._isLoading; }));
        QTest::qWait(20);
        const QStringList texts = ui::texts(&w);
        for (const char* t :
             {"MY TOTALS TODAY • Ravi (2 bills)", "CASH", "₹550", "UPI", "₹300", "DUE", "₹150", "TILL CASH", "+₹200",
              "In drawer = Cash ₹550 + Till-cash ₹200 = ₹750", "SALESMAN COLLECTION", "All (2)", "Delivery (0)"})
            QVERIFY2(texts.contains(QString::fromUtf8(t)), t);
        QVERIFY(!texts.contains(QStringLiteral("Meena")));  // the locked view shows only the user's own card
        QCOMPARE(w.rows()->count(), 2);
        QVERIFY(ui::showsTextContaining(&w, QStringLiteral("INV-1 • ")));

        QTest::keyClicks(w.searchField(), QStringLiteral("zzz"));
        QCOMPARE(w.rows()->count(), 0);
        QVERIFY(ui::showsText(&w, QStringLiteral("Not sale today")));
    }

    // Rows out of sight after a keystroke are filled a moment later; a row
    // scrolled into sight before that shows its own bill at once.
    void rowsOutOfSight()
    {
        ScreenFixture f;
        Json sales = Json::array();
        for (int id = 1; id <= 30; ++id)
            sales.push_back(Json{{"id", id},
                                 {"invoice_number", "INV-" + std::to_string(id)},
                                 {"table_name", "T-1"},
                                 {"total_amount", 100},
                                 {"billed_by", "Ravi"}});
        f.server.on("GET", "/api/res/sales-history",
                    ScriptedServer::Reply{200, json::dump(Json{{"data", {{"sales", sales}}}})});
        auto& w = f.open();
        w.resize(1000, 1100);  // a few rows in sight below the header
        QVERIFY(ui::waitUntil([&] { return !w.state()._isLoading; }));
        QTest::qWait(20);
        QScrollArea* area = nullptr;
        for (QScrollArea* a : w.findChildren<QScrollArea*>())
            if (a->widget() && a->widget()->isAncestorOf(w.rows()))
                area = a;
        QVERIFY(area);
        // Each row in sight (or every row) shows the bill of its place in the list.
        auto rowsRight = [&](bool inSightOnly) {
            int seen = 0;
            for (QWidget* row : w.rows()->rows()) {
                auto* t = qobject_cast<SaleTile*>(row);
                if (!t || (inSightOnly && t->visibleRegion().isEmpty()))
                    continue;
                if (t->row() >= w.state()._filteredSales.size() ||
                    !ui::showsTextContaining(t, w.state().sale(t->row()).invoice + QStringLiteral(" • ")))
                    return false;
                ++seen;
            }
            return seen > 0;
        };
        QTest::keyClicks(w.searchField(), QStringLiteral("INV-2"));
        QCOMPARE(w.rows()->count(), 11);
        QVERIFY(rowsRight(true));
        QVERIFY(!rowsRight(false));  // not yet: the rows out of sight wait
        for (int pass = 0; pass < 4; ++pass)
            QCoreApplication::sendPostedEvents();  // laid out for the shorter list (the page, then its scroll range)
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        QVERIFY(rowsRight(true));
        QVERIFY(ui::waitUntil([&] { return rowsRight(false); }));
        w.searchField()->clear();
        area->verticalScrollBar()->setValue(0);
        QVERIFY(rowsRight(true));
        QVERIFY(ui::waitUntil([&] { return rowsRight(false); }));
    }

    void serverDown()
    {
        ScreenFixture f;
        f.server.on("GET", "/api/res/sales-history", ScriptedServer::Reply{500, "oops"});
        auto& w = f.open();
        QVERIFY(ui::waitUntil([&] { return !w.state()._isLoading; }));
        QVERIFY(ui::showsText(&w, QStringLiteral("Not sale today")));
        QCOMPARE(w.rows()->count(), 0);
    }
};

POS_TEST_CLASS(SalesHistoryScreenTest)
#include "test_sales_history_screen.moc"
