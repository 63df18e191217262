/*
 * Checks that damaged rows in the stored money lists are parted from good ones before recovery or
 * upload can use them. Each data row stores one damaged row beside a good one, runs recovery and
 * both uploads twice against a scripted server, then compares the request bodies, the journal and
 * what is left in the list. Other tests cover a value that is no list at all, a journal that
 * cannot be opened, and set-aside keys moved out of the settings file. The settings store, the
 * journal and the queues are shared by the whole process, so init() resets the offline state
 * before each run.
 */
#include "core/deployment.h"
#include "core/prefs_store.h"
#include "offline/database_helper.h"
#include "offline/money_journal.h"
#include "offline/money_lists.h"
#include "offline/offline_expense_sync.h"
#include "offline/offline_sales_sync.h"
#include "offline/offline_sync_service.h"
#include "offline/offline_vault.h"
#include "offline/outbox.h"
#include "offline/res_queue.h"
#include "platform/clock.h"
#include "server/request_frame.h"
#include "support/json_text.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QRegularExpression>
#include <QTest>

namespace {

// A row as the till writes it into `key`.
Json moneyListsGoodRow(const QString& key)
{
    // The kind of row is picked by a word in the key, so a queue and its in-flight list get the
    // same row. A key with neither word gets an account entry.
    if (key.contains(QLatin1String("sales")))
        return J(R"({"offline_id":"OFF-1","table_name":"T-1","cart":[{"id":1,"qty":2,"price":260.0}],
                     "total_amount":520.0,"paid_amount":520.0})");
    if (key.contains(QLatin1String("expenses")))
        return J(R"({"offline_id":"EXP-1-1","amount":500.0,"note":"gas"})");
    Json entry = J(R"({"customer_id":7,"type":"debit","amount":500.0,"method":"cash","offline_id":"LEDGER-1"})");
    // The time is read at each call, so two calls can give different entries. A test that compares
    // the row later must build it once and keep it.
    entry["at"] = Clock::nowMs();
    return entry;
}

// The offline ids of the rows in the bodies sent to `path`.
QStringList moneyListsSent(const ScriptedServer& server, const std::string& path, const char* member)
{
    // Ids are gathered request by request with repeats kept, so a row sent twice shows up twice
    // and fails a comparison with a list of one.
    QStringList ids;
    for (const auto& r : server.requests())
        if (r.path == path) {
            const Json body = J(r.body);
            for (const Json& row : json::member(body, member))
                ids << json::textOf(json::member(row, "offline_id"));
        }
    return ids;
}

// What was set aside from `key` (in the money journal, never in the settings file), row by row.
Json moneyListsSetAside(const QString& key)
{
    // A damaged key still in the settings file is reported as a text row of its own. A comparison
    // with the expected rows then fails, and the test of the unwritable journal looks for exactly
    // that text.
    Json rows = Json::array();
    for (const QString& k : PrefsStore::instance().keys())
        if (k.startsWith(key + QStringLiteral("_damaged_")))
            rows.push_back(Json("left in the settings file: " + k.toStdString()));
    // An entry's body is a list of rows, so two entries of one row and one entry of two rows give
    // the same result here.
    for (const MoneyJournal::Entry& e : MoneyJournal::entries(MoneyJournal::State::SetAside, key))
        for (const Json& r : e.body)
            rows.push_back(r);
    return rows;
}

ScriptedServer::Reply moneyListsAcceptAll(const ScriptedServer::Request& r, const char* member)
{
    // Confirms whatever ids the body holds, a damaged row's included. A damaged row that was sent
    // would therefore leave the list like a good one, which is why the test looks at the request
    // bodies and not just at what remains.
    Json ids = Json::array();
    const Json body = J(r.body);
    for (const Json& row : json::member(body, member))
        ids.push_back(json::member(row, "offline_id"));
    return {200, json::dump(Json{{"status", true}, {"synced_ids", ids}})};
}

}  // namespace

// Rows of the stored money lists that this till could not have written (a
// damaged or hand-edited file) are set aside once, with a log line, and are
// never sent, queued or resent; the rows beside them go as before.
class MoneyListRowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this before each data row as well as before each plain test, so a row starts
    // without the queues, journal or database state of the one before.
    void init()
    {
        OfflineSalesSync::resetForTest();
        expensequeue::resetForTest();
        OfflineVault::resetForTest();
        MoneyJournal::resetForTest();
        DatabaseHelper::resetForTest();
    }

    // Each row names the list and one damaged value for it. The keys come from the code under
    // test, so the rows follow a change of key.
    void damagedRowsAreSetAsideNeverSent_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Json>("damaged");
        const QString sales = ResQueue::oldKey(ResQueue::Sales);
        const QString salesFlying = QString::fromLatin1(OfflineSalesSync::kInFlightKey);
        const QString expenses = ResQueue::oldKey(ResQueue::Expenses);
        const QString expensesFlying = QString::fromLatin1(expensequeue::kInFlightKey);
        const QString entries = QString::fromLatin1(Outbox::kAccountEntriesInFlightKey);
        // 1e308 is still a finite double, so a check for infinity alone would let it pass.
        QTest::newRow("in flight: a total of 1e308, lines not a list")
            << salesFlying << J(R"({"offline_id":"X-1","total_amount":1e308,"cart":"x"})");
        QTest::newRow("in flight: a total of 1e308")
            << salesFlying << J(R"({"offline_id":"X-2","total_amount":1e308,"cart":[{"id":1}]})");
        QTest::newRow("in flight: not an object") << salesFlying << J(R"("OFF-9")");
        QTest::newRow("queued: an id and nothing else") << sales << J(R"({"offline_id":5})");
        QTest::newRow("queued: an array id, a total of NaN")
            << sales << J(R"({"offline_id":["a"],"total_amount":"NaN","cart":[{"id":1}]})");
        // A bare number or null is a valid list element in JSON but has no members, so the row
        // check has to cope with values that are not objects.
        QTest::newRow("queued: a number") << sales << J("7");
        QTest::newRow("queued: null") << sales << J("null");
        QTest::newRow("queued: no lines") << sales << J(R"({"offline_id":"OFF-3","cart":[],"total_amount":10})");
        QTest::newRow("queued: a negative total")
            << sales << J(R"({"offline_id":"OFF-4","cart":[{"id":1}],"total_amount":-10})");
        QTest::newRow("queued: a total as text")
            << sales << J(R"({"offline_id":"OFF-5","cart":[{"id":1}],"total_amount":"120"})");
        QTest::newRow("expense queued: amount NaN") << expenses << J(R"({"offline_id":"EXP-2","amount":"NaN"})");
        QTest::newRow("expense queued: an id that is a number") << expenses << J(R"({"offline_id":7,"amount":5})");
        QTest::newRow("expense queued: a text") << expenses << J(R"("x")");
        QTest::newRow("expense in flight: amount 1e308")
            << expensesFlying << J(R"({"offline_id":"EXP-3","amount":1e308})");
        // Here the id, the line and the total are sound, and paid_amount alone makes the row
        // damaged. The next two rows do the same with table_name and customer_id.
        QTest::newRow("queued: paid as a word")
            << sales << J(R"({"offline_id":"OFF-6","cart":[{"id":1,"qty":1,"price":10}],"total_amount":10,
                             "paid_amount":"lots"})");
        QTest::newRow("queued: a table that is a list")
            << sales << J(R"({"offline_id":"OFF-7","cart":[{"id":1,"qty":1,"price":10}],"total_amount":10,
                             "table_name":["T-9"]})");
        QTest::newRow("queued: a customer id that is an object")
            << sales << J(R"({"offline_id":"OFF-8","cart":[{"id":1,"qty":1,"price":10}],"total_amount":10,
                             "customer_id":{"x":1}})");
        // JSON has no NaN, and 1e999 is beyond a double, so both come as text. The total of 10 is
        // sound, so the line itself has to be looked at.
        QTest::newRow("queued: a line of NaN at 1e999")
            << sales << J(R"({"offline_id":"OFF-9","cart":[{"id":1,"qty":"NaN","price":"1e999"}],"total_amount":10})");
        QTest::newRow("queued: a line priced as a word")
            << sales << J(R"({"offline_id":"OFF-10","cart":[{"id":1,"qty":1,"price":"ten"}],"total_amount":10})");
        // The cart is a list and is not empty, so checking its type and size is not enough: its
        // element is text instead of an object.
        QTest::newRow("in flight: a line that is text")
            << salesFlying << J(R"({"offline_id":"OFF-11","cart":["Dal"],"total_amount":10})");
        QTest::newRow("in flight: a tax of infinity as text")
            << salesFlying << J(R"({"offline_id":"OFF-12","cart":[{"id":1,"qty":1,"price":10}],"total_amount":10,
                                   "cgst":"inf"})");
        QTest::newRow("expense queued: a note that is an object")
            << expenses << J(R"({"offline_id":"EXP-4","amount":5,"note":{"a":1}})");
        // The id, the amount and the time are plain here. 7.5 is a number too, so the check has to
        // ask for a whole one; cut down to 7 it would count for customer 7 below.
        QTest::newRow("account entry in flight: a customer id as a fraction")
            << entries << J(R"({"customer_id":7.5,"offline_id":"LEDGER-3","amount":5,"at":0})");
        QTest::newRow("account entry in flight: no id") << entries << J(R"({"customer_id":7,"amount":5,"at":0})");
        QTest::newRow("account entry in flight: an amount as text")
            << entries << J(R"({"customer_id":7,"offline_id":"LEDGER-2","amount":"5","at":0})");
    }
    void damagedRowsAreSetAsideNeverSent()
    {
        QFETCH(QString, key);
        QFETCH(Json, damaged);
        TempAppDir dir;
        ScriptedServer server;
        Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
        server.on("POST", "/api/res/sync-sales",
                  [](const ScriptedServer::Request& r) { return moneyListsAcceptAll(r, "sales"); });
        server.on("POST", "/api/res/sync-expenses",
                  [](const ScriptedServer::Request& r) { return moneyListsAcceptAll(r, "expenses"); });
        auto& store = PrefsStore::instance();
        const Json good = moneyListsGoodRow(key);
        // The damaged row stands first, so a reader that gave up at it would lose the good row and
        // fail the checks below.
        const Json list = Json::array({damaged, good});
        // The two queues are stored as JSON text, the in-flight lists as JSON values. The list has
        // to be written in the form its key uses.
        const bool queue = key == ResQueue::oldKey(ResQueue::Sales) || key == ResQueue::oldKey(ResQueue::Expenses);
        if (queue)
            store.setString(key, json::toQ(json::dump(list)));
        else
            store.setValue(key, list);
        const bool sales = key.contains(QLatin1String("sales"));
        const bool entries = key == QLatin1String(Outbox::kAccountEntriesInFlightKey);
        const QString goodId = json::textOf(good["offline_id"]);

        // QtTest fails the row if either warning does not come, so setting a row aside silently
        // counts as a failure.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not have written")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("kept aside under")));
        // What a start and two uploads do with the list.
        for (int round = 0; round < 2; ++round) {
            // Recovery comes before the uploads, so a good row left in flight is queued again in
            // time to be sent in the same round. The second round then shows that nothing is set
            // aside or sent twice.
            Outbox::recoverRestaurantInFlight();
            QCoro::waitFor(OfflineSalesSync::run(ApiService()));
            QCoro::waitFor(syncOfflinePosExpenses(ApiService()));
        }
        // One copy after two rounds: a row set aside again in the second round would make this
        // list two long.
        QCOMPARE(moneyListsSetAside(key), Json::array({damaged}));
        // Account entries are not sent by the two uploads above, so the good one has to stay in
        // its list. Some damaged entries name customer 7 as well; if one were counted, the size
        // would be 2.
        if (entries) {
            QCOMPARE(moneylists::read(store, key), Json::array({good}));
            QCOMPARE(Outbox::unconfirmedAccountEntries(7).size(), 1);
            return;
        }
        // The good row went once (an upload's body); the damaged one never.
        const QStringList sent = sales ? moneyListsSent(server, "/api/res/sync-sales", "sales")
                                       : moneyListsSent(server, "/api/res/sync-expenses", "expenses");
        // The list has exactly one id after two rounds, so the good row was neither skipped nor
        // repeated and nothing else went with it.
        QCOMPARE(sent, QStringList{goodId});
        // An emptied list may be stored as an empty list or have its key removed; both are
        // accepted.
        QVERIFY(!store.contains(key) || moneylists::read(store, key).empty());
        RequestFrame::dropConnections();
    }

    // A value that is not a list is kept whole, and the list starts afresh.
    void aValueThatIsNoListIsKeptWhole()
    {
        TempAppDir dir;
        auto& store = PrefsStore::instance();
        const QString key = ResQueue::oldKey(ResQueue::Sales);
        store.setString(key, QStringLiteral("{not json"));
        std::optional<QString> aside;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not a list")));
        // The third argument receives the name under which the old value was kept. The journal is
        // asked for the value by that same name, and the text comes back unparsed.
        QCOMPARE(moneylists::read(store, key, &aside), Json::array());
        QVERIFY(aside && aside->startsWith(key + QStringLiteral("_damaged_")));
        QCOMPARE(MoneyJournal::setAsideValue(*aside), Json("{not json"));
        QVERIFY(!store.contains(key));
        // The name belongs to the journal, so it must not appear as a key in the settings file
        // either.
        QVERIFY(!store.contains(*aside));
    }

    // A journal that cannot be opened (its file taken by a folder) loses
    // nothing: the damaged rows stay set aside in the settings file.
    void unwritableJournalKeepsTheRowsInTheSettingsFile()
    {
        TempAppDir dir;
        // A folder with the database's file name keeps SQLite from opening a file there, so the
        // journal has nowhere to write.
        QVERIFY(QDir().mkpath(dir.file(DatabaseHelper::fileName())));
        auto& store = PrefsStore::instance();
        const QString key = ResQueue::oldKey(ResQueue::Sales);
        const Json damaged = J(R"({"offline_id":"OFF-1","cart":"x"})");
        store.setString(key, json::toQ(json::dump(Json::array({damaged}))));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not have written")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("kept aside under")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("offline queue: opening")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("was not written")));
        // The list still reads as empty: the damaged row is kept out of use even though the
        // journal could not take it.
        QCOMPARE(moneylists::read(store, key), Json::array());
        QCOMPARE(moneyListsSetAside(key).size(), size_t(1));
        // rfind with position 0 matches at the start of the text or not at all, so this is a test
        // for the prefix that moneyListsSetAside gives a key left in the settings file.
        QCOMPARE(moneyListsSetAside(key)[0].get<std::string>().rfind("left in the settings file: ", 0), size_t(0));
        DatabaseHelper::resetForTest();
    }

    // What an earlier version set aside inside the settings file (a damaged
    // queue of any size) leaves that file once, kept whole in the journal; the
    // lists beside it stay.
    void setAsideKeysLeaveTheSettingsFileOnce()
    {
        TempAppDir dir;
        auto& store = PrefsStore::instance();
        const Json damaged = Json::array({J(R"({"offline_id":"OFF-1","cart":"x"})")});
        const Json queue = Json::array({moneyListsGoodRow(QStringLiteral("offline_sales"))});
        store.setValue(QStringLiteral("offline_sales_damaged_1700000000000"), damaged);
        store.setString(QStringLiteral("offline_sales"), json::toQ(json::dump(queue)));
        // The result is the number of keys moved. The ordinary queue beside the damaged key is not
        // counted.
        QCOMPARE(MoneyJournal::moveSetAsideKeys(store), 1);
        QVERIFY(!store.contains(QStringLiteral("offline_sales_damaged_1700000000000")));
        // Reopening reads the settings from disk again, which shows that the key is gone from the
        // file and not just from memory.
        QVERIFY(dir.reopenStore());
        QVERIFY(!PrefsStore::instance().contains(QStringLiteral("offline_sales_damaged_1700000000000")));
        // The journal keeps the value under its old key name, so it can still be found by that
        // name after the move.
        QCOMPARE(MoneyJournal::setAsideValue(QStringLiteral("offline_sales_damaged_1700000000000")), damaged);
        QCOMPARE(moneylists::read(PrefsStore::instance(), QStringLiteral("offline_sales")), queue);
        // The second call finds nothing to move, so it can run at each start without making
        // further copies.
        QCOMPARE(MoneyJournal::moveSetAsideKeys(PrefsStore::instance()), 0);
    }
};

POS_TEST_CLASS(MoneyListRowsTest)
#include "test_money_lists.moc"
