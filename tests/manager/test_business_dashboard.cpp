/*
 * Puts the business dashboard view in a real Navigator window against a ScriptedServer and checks
 * what it asks for as well as what it then shows. A test scripts a reply for the overview path,
 * opens the view, acts on it through its widgets or its own methods and waits until loading ends.
 * The query is read back from the server's request log, the outcome from the view's data, texts
 * and child widgets. Server, window, token and passcode are shared state that init() builds and
 * cleanup() tears down around each test, so a test may replace the default reply at will. The
 * chart tests also drive chart objects directly, with no server behind them.
 */
#include "core/deployment.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "manager/business_dashboard_view.h"
#include "manager/dashboard_bills.h"
#include "manager/dashboard_charts.h"
#include "manager/dashboard_range_picker.h"
#include "manager/manager_api.h"
#include "manager/mgr_components.h"
#include "platform/clock.h"
#include "server/request_frame.h"
#include "server/session_keys.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QAbstractButton>
#include <QAction>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

using namespace ui;

namespace {
const std::string kOverview = "/api/retail-manager/overview";

// A reply whose label names the request's period and page, so a test can see which reply is shown.
std::string reply(const std::string& preset, const std::string& label, const std::string& bills = "[]", int page = 1,
                  int last = 1)
{
    // The arguments are pasted in as they are, so bills must be a valid JSON array and the label
    // must need no escaping. The fixed figures carry the expected texts: sales 500 against 0,
    // orders 4 against 5, paid 400 against 400. animations() searches this body for the exact text
    // [100,500], so the trend amounts must keep that spelling.
    return R"({"range":{"preset":")" + preset + R"(","label":")" + label +
        R"(","days":1},"business":"Shah","updated_at":"10:30",
      "kpi":{"sales":500,"tax":10,"discount":0,"orders":4,"avg":125,"paid":400,"due":100},
      "prev":{"sales":0,"orders":5,"paid":400},"expense_total":0,"prev_expense":0,"voided":{"count":0,"amount":0},
      "customer_due_total":0,"customer_due_count":0,
      "trend":{"labels":["8 Dec","9 Dec"],"amount":[100,500],"orders":[1,4]},"trend_monthly":false,
      "pie":{"count":12,"labels":["Rice"],"amount":[500],"share":81.4},"hours":{"labels":["9 AM"],"amount":[500]},
      "order_types":[],"methods":{"Cash":400},"billed_by":[],"taken_by":[],"top_products":[],"unpaid_bills":[],
      "customer_dues":[],"expense_by_type":{},"expense_by_method":{},"expense_by_account":[],"recent_expenses":[],
      "bills":{"data":)" +
        bills + R"(,"page":)" + std::to_string(page) + R"(,"last_page":)" + std::to_string(last) + R"(,"total":2}})";
}

// The two rows take opposite branches of the bill list. The first has no invoice, a payment method
// and an open due; the second has an invoice, no method but a payment type, and a due of 300 on a
// voided bill. The suspicious flag comes once as a boolean and once as a string.
const char* kTwoBills =
    R"([{"invoice":null,"id":42,"is_suspicious":true,"date":"2026-12-14 10:00","customer":"Walk-in","type":"Counter",
  "billed_by":"Anita","payment_method":"UPI","payment_type":"cash","total":120.5,"status":"Completed","due":120.5},
  {"invoice":"RTL-7","id":7,"is_suspicious":"true","date":"2026-12-14 11:00","customer":"Sunil","type":"Delivery",
  "billed_by":"Rahul","payment_method":null,"payment_type":"credit","total":300,"status":"Voided","due":300}])";
}  // namespace

// The dashboard tab against a scripted back office: the query of each period
// and range, replies that overlap, the poll, search and paging, the bill
// dialog and the KPI pills.
class BusinessDashboardTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempAppDir> _dir;
    std::unique_ptr<ScriptedServer> _server;
    std::unique_ptr<Navigator> _nav;
    // Turns null by itself when the view is deleted, which refusedPasscodeLocksOut() waits for.
    QPointer<BusinessDashboardView> _view;

    // Returns once the first load has landed, so a test that calls this starts with data present
    // and nothing in flight. Tests whose first load is slow or fails build the view by hand
    // instead, because this wait would run past the loader or never be met.
    void open(int width = 1280)
    {
        // The width decides between the wide bill table and the narrow cards, so it is set before
        // the view is built.
        _nav->resize(width, 900);
        _view = new BusinessDashboardView(ManagerApi::Session::of(nullptr));
        _nav->replaceAll(_view, QStringLiteral("dashboard"));
        QVERIFY(waitUntil([this] { return _view && _view->data() && !_view->isLoading(); }));
    }
    // The query of the last overview request, decoded.
    std::map<std::string, std::string> lastQuery() const
    {
        const auto requests = _server->requests();
        // Walks the log backwards so that the newest match wins. The path is compared whole, so a
        // request for a single sale below the same path is passed over.
        for (auto r = requests.rbegin(); r != requests.rend(); ++r)
            if (r->path == kOverview)
                return r->params;
        // With no request yet the map is empty. Callers that wait use [] on the returned copy,
        // which gives an empty string for a missing key and lets the wait go on, where at() would
        // throw.
        return {};
    }
    // Tests read this before an action and compare afterwards, which proves that a load did or did
    // not happen.
    int overviews() const { return _server->count("GET", kOverview); }
    QWidget* top() const { return _nav->top(); }
    // One tick of the view's poll timer, as if its minute were up.
    void pollTick() { QVERIFY(QMetaObject::invokeMethod(_view->pollTimer(), "timeout")); }

private Q_SLOTS:
    void init()
    {
        _dir = std::make_unique<TempAppDir>();
        _server = std::make_unique<ScriptedServer>();
        // The server has to exist first, since its own address becomes the API base. This must
        // also come before a view is built, because the view starts loading by itself.
        Deployment::overrideApiBaseUrl(_server->url(QStringLiteral("/api")));
        QVERIFY(SessionKeys::writeToken(QStringLiteral("tok-1")));
        ManagerApi::passcode = QStringLiteral("2468");
        // Without motion, pages, chips and charts reach their end state at once. animations()
        // switches it back on for itself.
        Navigator::setAnimationsEnabled(false);
        _nav = std::make_unique<Navigator>();
        _nav->show();
        QVERIFY(QTest::qWaitForWindowExposed(_nav.get()));
        _server->on("GET", kOverview, [](const ScriptedServer::Request& r) {
            // The count() check comes first because at() throws on a missing key. The label
            // repeats the range asked for, so a request for 7d is answered with "Label 7d".
            const std::string range = r.params.count("range") ? r.params.at("range") : "";
            return ScriptedServer::Reply{200, reply(range, "Label " + range)};
        });
    }
    // The order matters: the window goes first and takes the view and its poll timer with it, then
    // the open connections are dropped, and only then does the server go. Passcode, animation
    // switch and clock are static and would leak into the next test, so they are put back even
    // where a test never touched them.
    void cleanup()
    {
        _nav.reset();
        RequestFrame::dropConnections();
        _server.reset();
        _dir.reset();
        ManagerApi::passcode.reset();
        Navigator::setAnimationsEnabled(true);
        Clock::reset();
    }

    void firstLoadShowsLoaderThenToday()
    {
        // The delay of 300 ms keeps the first load open long enough for the loader to be seen.
        _server->on("GET", kOverview, ScriptedServer::Reply{200, reply("today", "Today"), "application/json", 300});
        _nav->resize(1280, 900);
        _view = new BusinessDashboardView(ManagerApi::Session::of(nullptr));
        _nav->replaceAll(_view, QStringLiteral("dashboard"));
        QVERIFY(waitUntil([this] { return _view->findChild<MgrLoader*>() != nullptr; }));
        QVERIFY(waitUntil([this] { return _view->data().has_value(); }));
        QVERIFY(showsText(_view, QString::fromUtf8("Live today · updated 10:30")));
        // The whole map is compared, so a stray search or date parameter on the first load would
        // fail here as well.
        QCOMPARE(lastQuery(), (std::map<std::string, std::string>{{"range", "today"}, {"page", "1"}}));
        // The KPI pills: new sales against nothing, fewer orders than before.
        QVERIFY(showsText(_view, QStringLiteral("New")));
        // The number of days comes from range.days in the reply, which is 1.
        QVERIFY(showsText(_view, QStringLiteral("vs previous 1 day")));
        // Four orders against five before: (4 - 5) / 5 = -20.0%.
        QVERIFY(showsText(_view, QStringLiteral("-20.0%")));
        // The 12 and the 81.4 are pie.count and pie.share of the reply. The 8 is not counted from
        // the labels, since the reply lists just one.
        QVERIFY(showsText(_view, QString::fromUtf8("Top 8 of 12 products · 81.4% of product sales")));
        QVERIFY(showsText(_view, QString::fromUtf8("₹500.00")));
    }

    // Qt Test runs periodQueries() once for each row, with init() and cleanup() around every run,
    // so each chip starts from a fresh view on today.
    void periodQueries_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("range");
        QTest::newRow("yesterday") << "chip_yesterday"
                                   << "yesterday";
        QTest::newRow("last 7 days") << "chip_7d"
                                     << "7d";
        QTest::newRow("last 30 days") << "chip_30d"
                                      << "30d";
        QTest::newRow("this month") << "chip_month"
                                    << "month";
        QTest::newRow("last month") << "chip_last_month"
                                    << "last_month";
        // The view already stands on today, so this row shows that clicking the chip of the
        // current period still loads once more.
        QTest::newRow("today again") << "chip_today"
                                     << "today";
    }
    // A chip asks for page 1 of its period with the search kept.
    void periodQueries()
    {
        QFETCH(QString, chip);
        QFETCH(QString, range);
        open();
        // The blanks around the word are deliberate: the query must carry "rice" trimmed, while
        // the field keeps the text exactly as typed.
        _view->searchField()->setText(QStringLiteral("  rice "));
        QTest::keyClick(_view->searchField(), Qt::Key_Return);
        // Waiting for loading to end is enough here because a load sets the flag as soon as it
        // starts, before the event loop runs again.
        QVERIFY(waitUntil([this] { return !_view->isLoading(); }));
        // Moves off page 1, so that the chip's return to page 1 can be told from a page that never
        // changed.
        _view->_goPage(3);
        QVERIFY(waitUntil([this] { return !_view->isLoading(); }));
        QCOMPARE(lastQuery().at("page"), std::string("3"));
        auto* button = _view->findChild<QAbstractButton*>(chip);
        QVERIFY(button);
        // Read only after the page load has settled, so that the click alone accounts for the
        // difference.
        const int before = overviews();
        button->click();
        // The count proves that a request went out; the loading flag by itself would also be false
        // if the click did nothing.
        QVERIFY(waitUntil([this, before] { return overviews() == before + 1 && !_view->isLoading(); }));
        QCOMPARE(lastQuery(),
                 (std::map<std::string, std::string>{{"range", range.toStdString()}, {"q", "rice"}, {"page", "1"}}));
        QCOMPARE(_view->searchText(), QStringLiteral("  rice "));
        // The chip must still be found after the reload has rebuilt the page.
        QVERIFY(_view->findChild<QAbstractButton*>(chip));
    }

    void customRange()
    {
        // Fixed before the view opens, because the picker's starting range and its latest date are
        // both worked out from today.
        Clock::set(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
        open();
        _view->_pickCustom();
        QVERIFY(waitUntil([this] { return top() && top()->objectName() == QLatin1String("DateRangePicker"); }));
        auto* picker = static_cast<DateRangePicker*>(top());
        // With today at 14 December the picker starts on the last seven days, both ends included:
        // the 8th to the 14th.
        QCOMPARE(picker->range(), std::make_pair(QDate(2026, 12, 8), QDate(2026, 12, 14)));
        QCOMPARE(picker->fromCalendar()->minimumDate(), QDate(2020, 1, 1));
        QCOMPARE(picker->toCalendar()->maximumDate(), QDate(2026, 12, 14));
        picker->setRange(QDate(2026, 3, 3), QDate(2026, 3, 9));
        picker->confirm();
        QVERIFY(waitUntil([this] { return lastQuery()["range"] == "custom" && !_view->isLoading(); }));
        QCOMPARE(lastQuery(),
                 (std::map<std::string, std::string>{
                     {"range", "custom"}, {"from", "2026-03-03"}, {"to", "2026-03-09"}, {"page", "1"}}));
        // The scripted label for this request is "Label custom", so this text is made by the view
        // from the two dates and not taken from the reply.
        QVERIFY(showsText(_view, QString::fromUtf8("3 Mar – 9 Mar 2026")));

        _view->findChild<QAbstractButton*>(QStringLiteral("chip_today"))->click();
        QVERIFY(waitUntil([this] { return lastQuery()["range"] == "today" && !_view->isLoading(); }));
        // Leaving the custom range must drop its dates from the query and give the chip its plain
        // caption back, although the view still remembers them for the next time the picker opens.
        QCOMPARE(lastQuery().count("from"), size_t(0));
        QVERIFY(showsText(_view, QStringLiteral("Custom dates")));

        // Reopened, it starts at the remembered range; dismissed, nothing loads.
        const int before = overviews();
        _view->_pickCustom();
        QVERIFY(waitUntil([this] { return top() && top()->objectName() == QLatin1String("DateRangePicker"); }));
        QCOMPARE(static_cast<DateRangePicker*>(top())->range(), std::make_pair(QDate(2026, 3, 3), QDate(2026, 3, 9)));
        Navigator::popOnce(top());
        QVERIFY(waitUntil([this] { return top() == _view; }));
        // An unwanted request would need a moment to reach the server, so the count is compared
        // only after this pause.
        QTest::qWait(100);
        QCOMPARE(overviews(), before);
        QCOMPARE(_view->rangeKey(), QStringLiteral("today"));
    }

    void overlappingReplies_data()
    {
        QTest::addColumn<int>("firstDelay");
        QTest::addColumn<int>("secondDelay");
        // The 7d request leaves about 50 ms after the one for yesterday but is answered at once,
        // so the older reply arrives some 650 ms after the newer one and must be thrown away.
        QTest::newRow("older reply lands last") << 700 << 0;
        QTest::newRow("older reply lands first") << 0 << 500;
    }
    // Only the reply to the newest request is shown, and loading ends with it.
    void overlappingReplies()
    {
        QFETCH(int, firstDelay);
        QFETCH(int, secondDelay);
        open();
        // The delay hangs on the range asked for and not on the order of arrival, so each request
        // keeps its own timing. The two delays are captured by value because the handler stays
        // with the server after this statement.
        _server->on("GET", kOverview, [=](const ScriptedServer::Request& r) {
            const std::string range = r.params.at("range");
            return ScriptedServer::Reply{200, reply(range, "Label " + range), "application/json",
                                         range == "yesterday" ? firstDelay : secondDelay};
        });
        _view->_setRange(QStringLiteral("yesterday"));
        // Gives the first request time to leave before the second one replaces it.
        QTest::qWait(50);
        _view->_setRange(QStringLiteral("7d"));
        QVERIFY(waitUntil([this] { return !_view->isLoading(); }));
        QCOMPARE((*_view->data())["range"]["label"], Json("Label 7d"));
        // Waits past the slower reply, up to 700 + 200 = 900 ms, so the second look at the label
        // comes after both replies have landed.
        QTest::qWait(std::max(firstDelay, secondDelay) + 200);
        QCOMPARE((*_view->data())["range"]["label"], Json("Label 7d"));
        QVERIFY(!_view->isLoading());
    }

    // The poll reloads quietly only for today, never over a load in flight,
    // and also while the tab is hidden; a failed quiet reload keeps the figures.
    void pollRules()
    {
        open();
        QVERIFY(_view->pollTimer()->isActive());
        QCOMPARE(_view->pollTimer()->interval(), 60000);
        int before = overviews();
        // The interval is a full minute, so the tick is fired by hand.
        pollTick();
        QVERIFY(waitUntil([&] { return overviews() == before + 1 && !_view->isLoading(); }));

        // A load in flight: the tick does nothing.
        _server->on("GET", kOverview, ScriptedServer::Reply{200, reply("today", "Slow"), "application/json", 400});
        before = overviews();
        _view->_load();
        // The flag must be set already when _load() returns, since the tick on the next line
        // relies on it to stay out of the way.
        QVERIFY(_view->isLoading());
        pollTick();
        QVERIFY(waitUntil([this] { return !_view->isLoading(); }));
        QTest::qWait(100);
        // Just the explicit _load() was counted; a tick is dropped during a load and not queued
        // for later.
        QCOMPARE(overviews(), before + 1);

        // A failed quiet reload keeps the figures and shows no error.
        _server->on("GET", kOverview, ScriptedServer::Reply{500, R"({"message":"Down"})"});
        pollTick();
        QVERIFY(waitUntil([this] { return !_view->isLoading(); }));
        // "Slow" is the label from the step before, so the figures on screen outlived the 500.
        QCOMPARE((*_view->data())["range"]["label"], Json("Slow"));
        QVERIFY(!_view->error());

        // Behind another tab the timer keeps running and its ticks reload.
        _server->on("GET", kOverview, ScriptedServer::Reply{200, reply("today", "Hidden")});
        _view->hide();
        QVERIFY(_view->pollTimer()->isActive());
        // Real ticks are wanted here, to show that the timer itself goes on firing while hidden,
        // so the minute is cut to 50 ms. At least two loads are asked for because further ticks
        // may come before the wait looks.
        _view->pollTimer()->setInterval(50);
        before = overviews();
        QVERIFY(waitUntil([&] { return overviews() >= before + 2 && !_view->isLoading(); }));
        QCOMPARE((*_view->data())["range"]["label"], Json("Hidden"));
        // The normal interval has to be back before the next count is taken, or a 50 ms tick would
        // look like a catch-up load.
        _view->pollTimer()->setInterval(BusinessDashboardView::kPollMs);
        // Shown again: no extra catch-up load.
        before = overviews();
        _view->show();
        QTest::qWait(100);
        QCOMPARE(overviews(), before);
        QVERIFY(_view->pollTimer()->isActive());

        // Another period: no quiet reloads.
        _server->on("GET", kOverview, ScriptedServer::Reply{200, reply("yesterday", "Yesterday")});
        _view->_setRange(QStringLiteral("yesterday"));
        QVERIFY(waitUntil([this] { return !_view->isLoading(); }));
        before = overviews();
        // The timer may well run on in another period; what counts is that its tick loads nothing
        // unless today is shown.
        pollTick();
        QTest::qWait(100);
        QCOMPARE(overviews(), before);
    }

    void firstLoadFailsThenRetry()
    {
        _server->on("GET", kOverview, ScriptedServer::Reply{500, R"({"message":"Server is down"})"});
        _nav->resize(1280, 900);
        _view = new BusinessDashboardView(ManagerApi::Session::of(nullptr));
        _nav->replaceAll(_view, QStringLiteral("dashboard"));
        QVERIFY(waitUntil([this] { return _view->error().has_value() && !_view->isLoading(); }));
        QVERIFY(_view->findChild<MgrError*>());
        // Scripted before the click, because the retry sends its request straight away.
        _server->on("GET", kOverview, ScriptedServer::Reply{200, reply("today", "Today")});
        // Either caption will do. The second click is tried only if the first finds nothing to
        // press.
        QVERIFY(click(_view, QStringLiteral("Retry")) || click(_view, QStringLiteral("Try again")));
        QVERIFY(waitUntil([this] { return _view->data().has_value(); }));
        QVERIFY(!_view->error());
    }

    void billsSearchAndPages()
    {
        // The handler answers by query: a search gives no bills and a single page, anything else
        // gives the two bills and three pages. The page number is echoed, so the pager follows
        // what was asked.
        _server->on("GET", kOverview, [](const ScriptedServer::Request& r) {
            const bool searched = r.params.count("q");
            const int page = std::stoi(r.params.at("page"));
            return ScriptedServer::Reply{200,
                                         reply("today", "Today", searched ? "[]" : kTwoBills, page, searched ? 1 : 3)};
        });
        open(1280);
        auto* list = _view->findChild<DashboardBillsList*>();
        QVERIFY(list && list->wide());
        QCOMPARE(list->rowCount(), 2);
        // Without an invoice number the row falls back to the id behind a hash sign.
        QCOMPARE(list->rowTexts(0)[0], QStringLiteral("#42"));
        // The bill also has the payment type "cash"; a payment method, where there is one, goes
        // before it. The second bill has none, so its type is shown as "Credit".
        QCOMPARE(list->rowTexts(0)[5], QStringLiteral("UPI"));
        // The row rounds 120.5 to whole rupees, while the bill dialog shows the same due as
        // 120.50.
        QCOMPARE(list->rowTexts(0)[7], QString::fromUtf8("DUE ₹121"));
        QCOMPARE(list->rowTexts(1)[5], QStringLiteral("Credit"));
        // A voided bill shows its state and not the 300 it still lists as due.
        QCOMPARE(list->rowTexts(1)[7], QStringLiteral("VOIDED"));
        QVERIFY(showsText(_view, QStringLiteral("Page 1 of 3")));
        QVERIFY(!_view->findChild<QAbstractButton*>(QStringLiteral("billsPrev"))->isEnabled());
        _view->findChild<QAbstractButton*>(QStringLiteral("billsNext"))->click();
        QVERIFY(waitUntil([this] { return lastQuery()["page"] == "2" && !_view->isLoading(); }));

        QTest::keyClicks(_view->searchField(), QStringLiteral("abc"));
        QTest::qWait(50);
        QCOMPARE(lastQuery()["page"], std::string("2"));  // typing alone loads nothing
        QTest::keyClick(_view->searchField(), Qt::Key_Return);
        QVERIFY(waitUntil([this] { return lastQuery()["q"] == "abc" && !_view->isLoading(); }));
        // The view stood on page 2, so a new search has to start again at page 1.
        QCOMPARE(lastQuery()["page"], std::string("1"));
        QVERIFY(showsText(_view, QStringLiteral("No bills match \"abc\".")));
        // The clear button is an action that belongs to the field, hence the search below the
        // field and not below the view.
        auto* clear = _view->searchField()->findChild<QAction*>(QStringLiteral("billSearchClear"));
        QVERIFY(clear && clear->isVisible());
        clear->trigger();
        QVERIFY(waitUntil([this] { return !lastQuery().count("q") && !_view->isLoading(); }));
        QVERIFY(_view->searchField()->text().isEmpty());
        // The list is looked up again because a reload may have replaced the widget that the
        // earlier pointer names.
        QCOMPARE(_view->findChild<DashboardBillsList*>()->rowCount(), 2);

        // Narrow: card rows and the search under the head.
        _nav->resize(899 + 0, 900);
        // Polled, with a null check, because the layout may follow the resize a little later and
        // swap the list while doing so.
        QVERIFY(waitUntil([this] {
            auto* l = _view->findChild<DashboardBillsList*>();
            return l && !l->wide();
        }));
    }

    void billDialog()
    {
        _server->on("GET", kOverview, ScriptedServer::Reply{200, reply("today", "Today", kTwoBills)});
        // The fields are chosen for their edge cases: items is null, discount is zero, paid is
        // zero, and the payment method is a composite text that the dialog must show unchanged.
        _server->on(
            "GET", "/api/retail-manager/overview/sale/42",
            ScriptedServer::Reply{
                200, R"({"invoice":null,"id":42,"date":"2026-12-14 10:00","type":"Counter","order_taken_by":"Vikas",
                      "billed_by":"Anita","customer":"Walk-in","customer_phone":null,"due":120.5,"status":"Completed","items":null,
                      "payment_method":"split:cash=100|upi=50","items_total":120.5,"discount":0,"cgst":0,"sgst":0,"igst":null,
                      "total":120.5,"paid":0,"notes":"","is_suspicious":false,"reviewed_by":null})"});
        open(1280);
        auto* list = _view->findChild<DashboardBillsList*>();
        // The row must offer a "View" area, but the signal is then emitted directly, so the test
        // does not depend on where that area is drawn.
        QVERIFY(!list->viewRect(0).isEmpty());
        Q_EMIT list->viewBill(42);  // the row's "View"
        QVERIFY(waitUntil([this] { return top() && top()->objectName() == QLatin1String("SaleDialog"); }));
        // The dialog is on top before its own request is answered, so its contents need a wait of
        // their own.
        QVERIFY(waitUntil([this] { return showsText(top(), QStringLiteral("Bill #42")); }));
        QVERIFY(showsText(top(), QString::fromUtf8("PENDING ₹120.50")));
        QVERIFY(showsText(top(), QStringLiteral("No items recorded.")));
        QVERIFY(showsTextContaining(top(), QStringLiteral("split:cash=100|upi=50")));
        // A discount of zero leaves its row out altogether.
        QVERIFY(!showsText(top(), QStringLiteral("Discount")));
        QVERIFY(showsText(top(), QStringLiteral("Due")));
        Navigator::popOnce(top());
        QVERIFY(waitUntil([this] { return top() == _view; }));
    }

    void refusedPasscodeLocksOut()
    {
        _server->on("GET", kOverview, ScriptedServer::Reply{403, R"({"message":"Wrong manager passcode."})"});
        // A page below the dashboard gives the lockout something to return to, which is why the
        // view is pushed here and not put in place of everything.
        auto* home = new QWidget;
        _nav->replaceAll(home, QStringLiteral("home"));
        _view = new BusinessDashboardView(ManagerApi::Session::of(nullptr));
        _nav->push(_view, QStringLiteral("dashboard"));
        // The refusal must destroy the view and not merely hide it. The stored passcode goes too,
        // so the next entry has to ask again.
        QVERIFY(waitUntil([this] { return !_view; }));
        QVERIFY(!ManagerApi::passcode);
        QCOMPARE(top(), home);
    }

    void charts()
    {
        TrendChart trend(QStringList(30, QStringLiteral("d")), QList<double>(30, 100), QList<qint64>(30, 1));
        trend.resize(look::dpi(600), 290);
        // Thirty labels do not fit at this width, so every fifth is drawn, six in all, beginning
        // with the first.
        QCOMPARE(trend.shownLabels(), (QList<int>{0, 5, 10, 15, 20, 25}));
        QStringList hours;
        for (int h = 0; h < 24; ++h)
            hours << QString::number(h);
        HoursBarChart bars(hours, QList<double>(24, 10));
        // Twenty-four hours are thinned to every third, which leaves eight labels.
        QCOMPARE(bars.shownLabels(), (QList<int>{0, 3, 6, 9, 12, 15, 18, 21}));

        DoughnutChart ring({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, {100, 100, 200}, 0.55);
        ring.resize(300, 300);
        ring.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ring));
        // Hides A. The percentages then count visible slices only: B is 100 of 300, which is
        // 33.3%, where it would be 25% with A included.
        ring.toggle(0);
        QVERIFY(DoughnutChart::sliceColour(0) != DoughnutChart::sliceColour(1));  // neighbours stand apart
        ring.touchAt(QPointF(150, 30));  // the top of the ring: the first visible slice, B
        QVERIFY2(ring.touchedText().startsWith(QStringLiteral("B: ")), qPrintable(ring.touchedText()));
        QVERIFY(ring.touchedText().endsWith(QStringLiteral("(33.3%)")));
        // With B and C hidden as well no slice is left, so the next touch finds nothing and must
        // clear the text of the earlier one.
        ring.toggle(1);
        ring.toggle(2);
        ring.touchAt(QPointF(150, 31));
        QVERIFY(ring.touchedText().isEmpty());
    }

    // A reload moves each chart from the figures it showed to the new ones and
    // then stops; the same figures again move nothing; hidden, a chart jumps
    // to its end. The period chips change over 180 ms the same way.
    void animations()
    {
        // Opened while animations are still off, so the first figures stand at their end and the
        // next reload has a settled starting point.
        open();
        Navigator::setAnimationsEnabled(true);
        // Swaps the nine characters of [100,500] for other amounts. If reply() were spelled
        // differently, find() would return npos and replace() would throw.
        auto trendOf = [](const char* amounts) {
            std::string body = reply("today", "Today");
            body.replace(body.find("[100,500]"), 9, amounts);
            return body;
        };
        // Gives null unless exactly one trend chart exists, so a wait on it also covers the moment
        // when an old and a new chart could both be there.
        auto onlyTrend = [this]() -> TrendChart* {
            const auto all = _view->findChildren<TrendChart*>();
            return all.size() == 1 ? all.first() : nullptr;
        };
        _server->on("GET", kOverview, ScriptedServer::Reply{200, trendOf("[900,50]")});
        _view->_load();
        QVERIFY(waitUntil([&] { return !_view->isLoading() && onlyTrend(); }));
        ChartMotion* motion = onlyTrend()->motion();
        QVERIFY(motion->running());
        QCOMPARE(motion->target().a, (QList<double>{900, 50}));
        // The first amount climbs from 100 to 900, so shortly after the start it must still be
        // below 900.
        QVERIFY(motion->frame().a[0] < 900);
        QVERIFY(waitUntil([&] { return !motion->running(); }, TrendChart::kAnimationMs + 500));
        QCOMPARE(motion->frame(), motion->target());

        _view->_load();  // the same figures
        // A reload builds a new chart, so a different motion object is the sign that it has
        // happened. The old pointer is only compared here and never followed.
        QVERIFY(waitUntil([&] { return !_view->isLoading() && onlyTrend() && onlyTrend()->motion() != motion; }));
        QVERIFY(!onlyTrend()->motion()->running());

        _server->on("GET", kOverview, ScriptedServer::Reply{200, trendOf("[100,500]")});
        _view->_load();
        QVERIFY(waitUntil([&] { return !_view->isLoading() && onlyTrend() && onlyTrend()->motion()->running(); }));
        // Fetched again because the earlier pointer belonged to a chart that has since been
        // replaced.
        motion = onlyTrend()->motion();
        _view->hide();
        // Hiding ends the motion within the call itself, with the frame already at the final
        // amounts.
        QVERIFY(!motion->running());
        QCOMPARE(motion->frame().a, (QList<double>{100, 500}));
        _view->show();

        // Chips: the new one fills while the old one fades, both at once.
        _view->_setRange(QStringLiteral("yesterday"));
        // Checked with no wait in between, while the change has only just begun.
        QVERIFY(_view->chipsMoving());
        QVERIFY(_view->chipLevel(QStringLiteral("yesterday")) < 1);
        QVERIFY(waitUntil([this] { return !_view->chipsMoving() && !_view->isLoading(); }));
        QCOMPARE(_view->chipLevel(QStringLiteral("yesterday")), 1.0);
        QCOMPARE(_view->chipLevel(QStringLiteral("today")), 0.0);
        auto* chip = _view->findChild<QAbstractButton*>(QStringLiteral("chip_yesterday"));
        QVERIFY(chip);
        // The button carries the same level as a property, so this shows that the value reached
        // the widget and not just the view's own state.
        QCOMPARE(chip->property("level").toDouble(), 1.0);
        _view->_setRange(QStringLiteral("today"));
        QVERIFY(_view->chipsMoving());
        _view->hide();
        QVERIFY(!_view->chipsMoving());
        QCOMPARE(_view->chipLevel(QStringLiteral("today")), 1.0);
        _view->show();

        // The doughnut: a hidden slice shrinks away over 250 ms.
        DoughnutChart ring({QStringLiteral("A"), QStringLiteral("B")}, {100, 300}, 0.55);
        ring.resize(300, 300);
        ring.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ring));
        ring.toggle(0);
        QVERIFY(ring.motion()->running());
        QVERIFY(waitUntil([&] { return !ring.motion()->running(); }, DoughnutChart::kAnimationMs + 400));
        // The frame holds amounts and not shares: the hidden slice ends at 0 while the other stays
        // at 300.
        QCOMPARE(ring.motion()->frame().a, (QList<double>{0, 300}));
    }
};

// The class has Q_OBJECT inside a .cpp file, so the .moc include has to stay below it.
POS_TEST_CLASS(BusinessDashboardTest)
#include "test_business_dashboard.moc"
