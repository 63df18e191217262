/*
 * Runs the sales history state against a scripted HTTP server, with the clock fixed and a
 * temporary app folder, and checks what it lists, totals, announces and stores. A test scripts the
 * server and puts queued bills or caches into the preference store, builds the state through the
 * fixture, and then waits for fetchHistory. That order matters where a load has to find the stored
 * bills. The overlap tests use delayed replies, so that a second load or upload starts while the
 * first still runs.
 */
#include "core/deployment.h"
#include "core/prefs_store.h"
#include "offline/offline_expense_sync.h"
#include "offline/res_queue.h"
#include "platform/clock.h"
#include "restaurant/history/model/res_sales_history_state.h"
#include "restaurant/model/order_channels.h"
#include "server/request_frame.h"
#include "server/session_keys.h"
#include "support/json_text.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {
PrefsStore& store() { return PrefsStore::instance(); }
// Stores the value as JSON text, not as a nested object, so a reader has to parse the string it
// gets back.
void put(const char* key, const Json& v) { store().setString(QString::fromLatin1(key), json::toQ(json::dump(v))); }

// Day 7 in the helpers below means today and day 6 yesterday; the cache day a load is expected to
// store, 2026-03-07, comes from here too.
const QDateTime kNow(QDate(2026, 3, 7), QTime(19, 0));
// The id ends in the sale's local time in milliseconds. A queued bill here has no other date
// field, so this number is what can place it on a day.
QString offId(int day, int hour)
{
    return QStringLiteral("OFF-") + QString::number(QDateTime(QDate(2026, 3, day), QTime(hour, 0)).toMSecsSinceEpoch());
}
// One line of quantity 1 priced at the whole total and paid in full by cash, so the total can be
// expected unchanged in the cash figure.
Json queued(int day, int hour, double total)
{
    return Json{{"offline_id", json::toStd(offId(day, hour))},
                {"table_name", "T-1"},
                {"cart", Json::array({Json{{"id", 1}, {"qty", 1}, {"price", total}}})},
                {"total_amount", total},
                {"paid_amount", total},
                {"payment_method", "cash"},
                {"billed_by", "Ravi"}};
}
// The sales keep the order of the ids, which lets a test send them unsorted. They name neither a
// payment method nor an order type; the tests expect such bills to count as cash and as Dine-In,
// 100 each.
std::string historyReply(const std::vector<int>& ids)
{
    Json sales = Json::array();
    for (int id : ids)
        sales.push_back(Json{
            {"id", id}, {"invoice_number", "INV-" + std::to_string(id)}, {"total_amount", 100}, {"billed_by", "Ravi"}});
    return json::dump(Json{{"data", {{"sales", sales}, {"aggregates", {{"has_passcode", true}}}}}});
}

struct HistoryFixture {
    TempAppDir dir;
    ScriptedServer server;
    std::unique_ptr<ResSalesHistoryState> state;

    // The server address, token and clock are set for the whole process, and before make(), so the
    // state finds them from its first request on.
    HistoryFixture()
    {
        Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
        SessionKeys::writeToken(QStringLiteral("tok-1"));
        OrderChannels::resetForTest();
        Clock::set(kNow);
    }
    // The state goes first, while the server and the folder it works with still exist; members are
    // destroyed only after this body has run.
    ~HistoryFixture()
    {
        state.reset();
        RequestFrame::dropConnections();
    }
    // Admin is unlocked so that bills show whoever billed them; with it locked and no user name
    // stored, Ravi's bills would be hidden. A second call destroys the earlier state, and
    // references to it end there.
    ResSalesHistoryState& make(const QString& account = QStringLiteral("ravi@shop.in"))
    {
        state = std::make_unique<ResSalesHistoryState>(account);
        state->setAdminUnlocked(true);
        return *state;
    }
    // Fails in two ways at once: an error status and a body that is not JSON.
    void down()
    {
        server.on("GET", "/api/res/sales-history", ScriptedServer::Reply{503, "<html>down</html>", "text/html"});
    }
    // Reads through the filtered list, so it gives the bills in shown order after search and
    // filter. A queued bill appears under its offline id, having no invoice number yet.
    QString listed() const
    {
        QStringList out;
        for (int i = 0; i < state->_filteredSales.size(); ++i)
            out << state->sale(i).invoice;
        return out.join(QLatin1Char(','));
    }
    // An empty optional leaves the day key unwritten, which is a different case from a day that
    // does not match. The one cached bill is worth 70, so it stands apart from the queued ones of
    // 300.
    void writeCache(const QString& account, const std::optional<QString>& day)
    {
        put("cache_res_sales_history", J(R"([{"id":7,"invoice_number":"INV-7","total_amount":70}])"));
        put("cache_res_sales_aggregates", J(R"({"has_passcode":true})"));
        if (day)
            store().setString(QStringLiteral("cache_res_sales_day"), *day);
        store().setString(QStringLiteral("cache_res_sales_account"), account);
    }
};
}  // namespace

class SalesHistoryStateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The message depends on the queue and not on the list: a cache without a day still shows
    // INV-7, yet the message is the red one, as no bill of today is queued. A cache is left out
    // when its day or its account differs.
    void failedLoad_data()
    {
        QTest::addColumn<int>("queuedToday");
        QTest::addColumn<QString>("cacheAccount");  // "" = no cache
        QTest::addColumn<QString>("cacheDay");      // "none" = no day stored
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("message");
        const QString red = QStringLiteral("Error loading sales history or offline.");
        const QString orange = QStringLiteral("Offline — showing locally saved bills only.");
        QTest::newRow("nothing held") << 0 << ""
                                      << ""
                                      << "" << red;
        QTest::newRow("two queued today") << 2 << ""
                                          << "" << offId(7, 10) + "," + offId(7, 11) << orange;
        QTest::newRow("own cache of today") << 1 << "ravi@shop.in"
                                            << "2026-03-07" << offId(7, 10) + ",INV-7" << orange;
        QTest::newRow("cache without a day") << 0 << "ravi@shop.in"
                                             << "none"
                                             << "INV-7" << red;
        QTest::newRow("cache of yesterday") << 0 << "ravi@shop.in"
                                            << "2026-03-06"
                                            << "" << red;
        QTest::newRow("another account's cache") << 0 << "asha@shop.in"
                                                 << "2026-03-07"
                                                 << "" << red;
    }
    void failedLoad()
    {
        QFETCH(int, queuedToday);
        QFETCH(QString, cacheAccount);
        QFETCH(QString, cacheDay);
        QFETCH(QString, listed);
        QFETCH(QString, message);
        HistoryFixture f;
        f.down();
        Json queue = Json::array({queued(6, 22, 999)});  // yesterday's stays out of the day
        for (int i = 0; i < queuedToday; ++i)
            queue.push_back(queued(7, 10 + i, 300));
        // The queue has to be stored before the load, which merges it into the list.
        put("offline_sales", queue);
        if (!cacheAccount.isEmpty())
            f.writeCache(cacheAccount, cacheDay == QLatin1String("none") ? std::nullopt : std::optional(cacheDay));
        auto& s = f.make();
        // Connected before the fetch, since a spy misses signals sent earlier.
        QSignalSpy messages(&s, &ResSalesHistoryState::message);
        QCoro::waitFor(s.fetchHistory());
        QVERIFY(!s._isLoading);
        QCOMPARE(f.listed(), listed);
        // Yesterday's bill is kept apart, so its 999 must not reach the list or the cash total.
        QCOMPARE(s._olderOfflineSales.size(), 1);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0][0].toString(), message);
        // For "own cache of today" this is 300 * 1 + 70 = 370; for "two queued today" it is 300 *
        // 2 = 600.
        QCOMPARE(s._getDynamicTotals().cash, 300.0 * queuedToday + (listed.contains("INV-7") ? 70 : 0));

        QCoro::waitFor(s.fetchHistory(true));  // the silent refresh says nothing
        QCOMPARE(messages.size(), 1);
    }

    // Queued bills first, then the server's by id; the caches keep only the
    // server's, with the day and the account; a later failure keeps them.
    void loadAndFallBack()
    {
        HistoryFixture f;
        // The ids come unsorted, so the expected 15, 12, 9 shows that the state sorts them,
        // highest first.
        f.server.on("GET", "/api/res/sales-history", ScriptedServer::Reply{200, historyReply({12, 9, 15})});
        put("offline_sales", Json::array({queued(7, 12, 450)}));
        auto& s = f.make();
        QCoro::waitFor(s.fetchHistory());
        QCOMPARE(f.listed(), offId(7, 12) + ",INV-15,INV-12,INV-9");
        QVERIFY(s.hasPasscode());
        // The caches may be written after the fetch has returned, hence the wait. The account and
        // the history are read right after it, so they must be stored by the time the day appears.
        QVERIFY(ui::waitUntil([] { return store().contains(QStringLiteral("cache_res_sales_day")); }));
        QCOMPARE(store().getString(QStringLiteral("cache_res_sales_day")), std::optional(QStringLiteral("2026-03-07")));
        QCOMPARE(store().getString(QStringLiteral("cache_res_sales_account")),
                 std::optional(QStringLiteral("ravi@shop.in")));
        // Four bills are listed but three cached: the queued one stays in its own queue and would
        // show twice if it were cached as well.
        QCOMPARE(json::parse(*store().getString(QStringLiteral("cache_res_sales_history")))->size(), 3u);

        // With the stored history emptied, the bills listed after the failure can only be those
        // the state still holds in memory.
        store().setString(QStringLiteral("cache_res_sales_history"), QStringLiteral("[]"));
        f.down();
        QCoro::waitFor(s.fetchHistory(true));
        QCOMPARE(f.listed(), offId(7, 12) + ",INV-15,INV-12,INV-9");
    }

    // Two loads overlap and the older reply comes last: it is dropped.
    void olderReplyDropped()
    {
        HistoryFixture f;
        int asked = 0;
        f.server.on("GET", "/api/res/sales-history", [&asked](const ScriptedServer::Request&) {
            const bool first = asked++ == 0;
            // The first request gets bill 1 after 600 ms, the second gets bill 2 at once, so the
            // replies arrive in reverse order.
            ScriptedServer::Reply r{200, historyReply(first ? std::vector<int>{1} : std::vector<int>{2})};
            r.delayMs = first ? 600 : 0;
            return r;
        });
        auto& s = f.make();
        auto older = s.fetchHistory();
        // The second load may start only when the first request has arrived; otherwise the counter
        // could give the slow reply to the newer load.
        QVERIFY(f.server.waitForRequests(1));
        auto newer = s.fetchHistory();
        QCoro::waitFor(std::move(newer));
        QCOMPARE(f.listed(), QStringLiteral("INV-2"));
        // Waiting for the older load lets its late reply come in. If it were applied, the list
        // would turn back to INV-1.
        QCoro::waitFor(std::move(older));
        QCOMPARE(f.listed(), QStringLiteral("INV-2"));
        QCOMPARE(s.droppedReplies(), 1);
    }

    // The 5 s tick is skipped while a load runs; an unchanged day is not rebuilt.
    void silentRefresh()
    {
        HistoryFixture f;
        // The 300 ms delay keeps the first load running long enough for the skipped refresh below
        // to meet it.
        f.server.on("GET", "/api/res/sales-history",
                    ScriptedServer::Reply{200, historyReply({3, 4}), "application/json", 300});
        auto& s = f.make();
        s.initState();
        QCOMPARE(s._refreshTimer->interval(), 5000);
        QVERIFY(s._refreshTimer->isActive());
        // No fetch has been called yet, so this request comes from initState itself.
        QVERIFY(f.server.waitForRequests(1));
        // A task that is ready without being waited for never suspended, so it cannot have waited
        // for a reply; the request count of 1 below confirms it.
        QVERIFY(s.fetchHistory(true).isReady());  // skipped: a load is under way
        QVERIFY(ui::waitUntil([&] { return !s._isLoading; }));
        QCOMPARE(f.server.count("GET", "/api/res/sales-history"), 1);

        QSignalSpy changed(&s, &ResSalesHistoryState::changed);
        QCoro::waitFor(s.fetchHistory(true));
        // The second load is applied, as appliedLoads shows, but brings the same bills, so no
        // change is signalled and the view need not rebuild.
        QCOMPARE(changed.size(), 0);
        QCOMPARE(s.appliedLoads(), 2);

        put("offline_sales", Json::array({queued(7, 18, 80)}));  // a queued bill is not an unchanged day
        QCoro::waitFor(s.fetchHistory(true));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(f.listed(), offId(7, 18) + ",INV-4,INV-3");
    }

    // The day's figures are worked out once: a search keeps them, a bill voided
    // in place or another biller view works them out again.
    void dayFiguresFollowChanges()
    {
        HistoryFixture f;
        f.server.on("GET", "/api/res/sales-history", ScriptedServer::Reply{200, historyReply({3, 4, 5})});
        auto& s = f.make();
        QCoro::waitFor(s.fetchHistory());
        QCOMPARE(s._getCountForType(QStringLiteral("Dine-In")), 3);
        // The lookup ignores case and outer spaces: " ravi " finds the three bills of Ravi, 3 *
        // 100 = 300.
        QCOMPARE(s.salesmanCollections().of(QStringLiteral(" ravi ")).cash, 300.0);
        QCOMPARE(s._billerNames(), QStringList{QStringLiteral("Ravi")});

        s.setSearchText(QStringLiteral("INV-4"));
        QCOMPARE(f.listed(), QStringLiteral("INV-4"));
        QCOMPARE(s._getCountForType(QStringLiteral("Dine-In")), 3);  // counts ignore the search
        // Unlike the counts, the totals follow the search: one bill of 100 is left.
        QCOMPARE(s._getDynamicTotals().cash, 100.0);

        // Writing the flag directly tells the state nothing; the refilter on the next line is what
        // makes it work out the figures again, now 2 bills and 200.
        s.day.sales[0].voided = true;  // as a void does, then refilters
        s._applyFilter(s._selectedFilter);
        QCOMPARE(s._getCountForType(QStringLiteral("Dine-In")), 2);
        QCOMPARE(s.salesmanCollections().of(QStringLiteral("Ravi")).cash, 200.0);

        s.setAdminUnlocked(false);  // no user name stored: none of Ravi's bills are shown
        QCOMPARE(s._visibleSales().size(), 0);
        QCOMPARE(s._getCountForType(QStringLiteral("Dine-In")), 0);
    }

    // The history's upload and the 30 s upload never send at the same time;
    // what is sent carries each entry's offline id.
    void expenseUploadsNeverOverlap()
    {
        HistoryFixture f;
        f.server.on("GET", "/api/res/sales-history", ScriptedServer::Reply{200, historyReply({})});
        f.server.on("POST", "/api/res/sync-expenses", [](const ScriptedServer::Request& r) {
            Json ids = Json::array();
            const Json body = json::parse(r.body).value_or(Json());
            // The reply confirms just the ids it was sent. An unreadable body would confirm none,
            // and the entries would stay queued.
            for (const Json& e : json::member(body, "expenses"))
                ids.push_back(json::member(e, "offline_id"));
            ScriptedServer::Reply reply{200, json::dump(Json{{"status", true}, {"synced_ids", ids}})};
            // Keeps the upload running for 400 ms, the time in which the second caller has to be
            // turned away.
            reply.delayMs = 400;
            return reply;
        });
        put("offline_expenses", J(R"([{"offline_id":"EXP-1","amount":50},{"offline_id":"EXP-2","amount":20}])"));
        auto& s = f.make();
        QCoro::waitFor(s.fetchHistory());
        // Two requests, the history and the upload it starts. The fetch returns without waiting
        // for the upload, so the latter is still running at the next check.
        QVERIFY(f.server.waitForRequests(2));
        QVERIFY(isExpenseUploadRunning());
        QVERIFY(syncOfflinePosExpenses(ApiService()).isReady());  // the other caller sends nothing
        QVERIFY(ui::waitUntil([] { return !isExpenseUploadRunning(); }));
        QCOMPARE(f.server.count("POST", "/api/res/sync-expenses"), 1);
        const Json sent = json::parse(f.server.last("POST", "/api/res/sync-expenses").body).value_or(Json());
        QCOMPARE(sent["expenses"][0]["offline_id"], Json("EXP-1"));
        QCOMPARE(sent["expenses"][1]["offline_id"], Json("EXP-2"));
        QCOMPARE(ResQueue::count(ResQueue::Expenses), 0);
        // Once both ids are confirmed the stored key itself is gone, not left behind as an empty
        // list.
        QVERIFY(!store().contains(QStringLiteral("offline_expenses")));
    }
};

// The class with Q_OBJECT is declared in a source file, so the moc output has to be included here,
// after the class.
POS_TEST_CLASS(SalesHistoryStateTest)
#include "test_sales_history_state.moc"
