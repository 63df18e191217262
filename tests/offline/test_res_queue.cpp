#include "core/prefs_store.h"
#include "offline/database_helper.h"
#include "offline/money_journal.h"
#include "offline/res_queue.h"
#include "support/json_text.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QRegularExpression>
#include <QTest>

namespace {

Json resQueueSale(const char* id, double total = 100.0)
{
    return Json{{"offline_id", id},
                {"table_name", "T-1"},
                {"cart", Json::array({Json{{"id", 1}, {"qty", 1}, {"price", total}}})},
                {"total_amount", total}};
}

QStringList resQueueIds(const Json& rows)
{
    QStringList ids;
    for (const Json& r : rows)
        ids << json::textOf(json::member(r, "offline_id"));
    return ids;
}

std::optional<MoneyJournal::State> resQueueStateOf(const char* kind, const char* id)
{
    const auto e = MoneyJournal::find(QString::fromLatin1(kind), QString::fromLatin1(id));
    return e ? std::optional(e->state) : std::nullopt;
}

}  // namespace

// The restaurant's queues in the offline database: one row per client id, in
// queue order; the old preference keys move in once (and again whenever they
// show up), never bringing back what the journal holds in another state.
class ResQueueTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        ResQueue::resetForTest();
        MoneyJournal::resetForTest();
        DatabaseHelper::resetForTest();
    }

    // An old store's queue key met by the queue's first read.
    void oldKeyMovesIn_data()
    {
        QTest::addColumn<QString>("before");  // what the journal holds first: "", "queued", "refused", "set aside"
        QTest::addColumn<QString>("oldKey");  // the old key's text; "absent" for none
        QTest::addColumn<QStringList>("queued");
        QTest::addColumn<int>("setAside");  // damaged rows kept aside from the old key
        const QString ab = json::toQ(json::dump(Json::array({resQueueSale("A"), resQueueSale("B")})));
        QTest::newRow("good rows") << "" << ab << QStringList{"A", "B"} << 0;
        QTest::newRow("damaged rows set aside")
            << "" << json::toQ(json::dump(Json::array({resQueueSale("A"), J(R"({"offline_id":"X","cart":"x"})"), 5})))
            << QStringList{"A"} << 2;
        QTest::newRow("queued before: one row, in its place") << "queued" << ab << QStringList{"C", "A", "B"} << 0;
        QTest::newRow("refused before: stays refused") << "refused" << ab << QStringList{"B"} << 0;
        QTest::newRow("set aside before: stays aside") << "set aside" << ab << QStringList{"B"} << 0;
        QTest::newRow("not a list") << ""
                                    << "{not json" << QStringList{} << 1;
        QTest::newRow("absent key") << "queued"
                                    << "absent" << QStringList{"C", "A"} << 0;
    }
    void oldKeyMovesIn()
    {
        QFETCH(QString, before);
        QFETCH(QString, oldKey);
        QFETCH(QStringList, queued);
        QFETCH(int, setAside);
        TempAppDir dir;
        auto& store = PrefsStore::instance();
        const QString kind = QStringLiteral("res_sale");
        if (before == QLatin1String("queued")) {
            QVERIFY(QCoro::waitFor(ResQueue::enqueue(ResQueue::Sales, resQueueSale("C"))));
            QVERIFY(QCoro::waitFor(ResQueue::enqueue(ResQueue::Sales, resQueueSale("A", 7))));
        } else if (before == QLatin1String("refused")) {
            QVERIFY(MoneyJournal::put(kind, QStringLiteral("A"), MoneyJournal::State::Refused, resQueueSale("A"),
                                      QStringLiteral("Table closed")));
        } else if (before == QLatin1String("set aside")) {
            QVERIFY(MoneyJournal::put(kind, QStringLiteral("A"), MoneyJournal::State::SetAside, resQueueSale("A"),
                                      QStringLiteral("damaged")));
        }
        ResQueue::resetForTest();  // as at a new start
        if (oldKey != QLatin1String("absent"))
            QVERIFY(store.setString(QStringLiteral("offline_sales"), oldKey));
        if (oldKey.startsWith(QLatin1String("{not"))) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not a list; kept whole")));
        } else if (setAside) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not have written")));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not have written")));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("kept aside under")));
        }
        const quint64 writes = store.revisionOf(QStringLiteral("offline_sales"));
        QCOMPARE(resQueueIds(ResQueue::rows(ResQueue::Sales)), queued);
        QVERIFY(!store.contains(QStringLiteral("offline_sales")));
        // Nothing written to the settings file when there was nothing to move.
        QCOMPARE(store.revisionOf(QStringLiteral("offline_sales")) == writes, oldKey == QLatin1String("absent"));
        QCOMPARE(int(MoneyJournal::entries(MoneyJournal::State::SetAside, QStringLiteral("offline_sales")).size()),
                 setAside ? 1 : 0);
        if (before == QLatin1String("refused"))
            QCOMPARE(resQueueStateOf("res_sale", "A"), std::optional(MoneyJournal::State::Refused));
        if (before == QLatin1String("set aside"))
            QCOMPARE(resQueueStateOf("res_sale", "A"), std::optional(MoneyJournal::State::SetAside));
        if (before == QLatin1String("queued"))
            QCOMPARE(ResQueue::rows(ResQueue::Sales)[1]["total_amount"], Json(7));  // the row queued first stays
        // Read back from the file: the same queue.
        ResQueue::resetForTest();
        QCOMPARE(resQueueIds(ResQueue::rows(ResQueue::Sales)), queued);
    }

    // Queuing an id again stays one row in its place; a row in another state
    // is never queued again; what the server booked leaves.
    void oneRowPerClientId()
    {
        TempAppDir dir;
        QVERIFY(QCoro::waitFor(ResQueue::enqueue(ResQueue::Expenses, J(R"({"offline_id":"E1","amount":10})"))));
        QVERIFY(QCoro::waitFor(ResQueue::enqueue(ResQueue::Expenses, J(R"({"offline_id":"E2","amount":20})"))));
        QVERIFY(QCoro::waitFor(ResQueue::enqueue(ResQueue::Expenses, J(R"({"offline_id":"E1","amount":11})"))));
        QCOMPARE(resQueueIds(ResQueue::rows(ResQueue::Expenses)), (QStringList{"E1", "E2"}));
        QCOMPARE(ResQueue::rows(ResQueue::Expenses)[0]["amount"], Json(11));
        // What a stopped till left in flight: only ids the journal does not hold are new.
        QCOMPARE(
            ResQueue::enqueueNew(ResQueue::Expenses,
                                 {J(R"({"offline_id":"E2","amount":99})"), J(R"({"offline_id":"E3","amount":30})")}),
            std::optional(1));
        QCOMPARE(ResQueue::rows(ResQueue::Expenses)[1]["amount"], Json(20));

        QVERIFY(QCoro::waitFor(
            ResQueue::refuse(ResQueue::Expenses, J(R"({"offline_id":"E1","amount":11})"), QStringLiteral("No"))));
        QCOMPARE(MoneyJournal::takeRefusalsToShow(QStringLiteral("res_expense")), QStringList{"No"});
        QVERIFY(QCoro::waitFor(ResQueue::enqueue(ResQueue::Expenses, J(R"({"offline_id":"E1","amount":11})"))));
        QCOMPARE(ResQueue::enqueueNew(ResQueue::Expenses, {J(R"({"offline_id":"E1","amount":11})")}), std::optional(0));
        QCOMPARE(resQueueStateOf("res_expense", "E1"), std::optional(MoneyJournal::State::Refused));
        QVERIFY(QCoro::waitFor(ResQueue::remove(ResQueue::Expenses, {QStringLiteral("E2")})));
        QCOMPARE(resQueueIds(ResQueue::rows(ResQueue::Expenses)), QStringList{"E3"});
        QCOMPARE(ResQueue::count(ResQueue::Sales), 0);  // the kinds are apart

        ResQueue::resetForTest();
        QCOMPARE(resQueueIds(ResQueue::rows(ResQueue::Expenses)), QStringList{"E3"});
    }

    // A queued row that fails the typed check (written by hand, an old file)
    // is set aside with a log line and never listed.
    void damagedRowIsSetAside()
    {
        TempAppDir dir;
        QVERIFY(QCoro::waitFor(ResQueue::enqueue(ResQueue::Sales, resQueueSale("A"))));
        const Json damaged = J(R"({"offline_id":"B","cart":[{"id":1,"qty":"NaN"}],"total_amount":10})");
        QVERIFY(
            MoneyJournal::put(QStringLiteral("res_sale"), QStringLiteral("B"), MoneyJournal::State::Queued, damaged));
        const Json otherId = resQueueSale("D");
        QVERIFY(
            MoneyJournal::put(QStringLiteral("res_sale"), QStringLiteral("C"), MoneyJournal::State::Queued, otherId));
        ResQueue::resetForTest();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("B.*could not have written")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("C.*could not have written")));
        QCOMPARE(resQueueIds(ResQueue::rows(ResQueue::Sales)), QStringList{"A"});
        QCOMPARE(resQueueStateOf("res_sale", "B"), std::optional(MoneyJournal::State::SetAside));
        QCOMPARE(resQueueStateOf("res_sale", "C"), std::optional(MoneyJournal::State::SetAside));
        ResQueue::resetForTest();
        QCOMPARE(resQueueIds(ResQueue::rows(ResQueue::Sales)), QStringList{"A"});  // no second log line
    }

    // Parked rows wait for their account, then come back in their place.
    void parkedRowsWaitForTheirAccount()
    {
        TempAppDir dir;
        QVERIFY(QCoro::waitFor(ResQueue::enqueue(ResQueue::Sales, resQueueSale("A"))));
        QVERIFY(QCoro::waitFor(ResQueue::enqueue(ResQueue::Expenses, J(R"({"offline_id":"E1","amount":10})"))));
        QCOMPARE(ResQueue::park(QStringLiteral("email:ravi@shop.in")), 2);
        QCOMPARE(ResQueue::count(ResQueue::Sales), 0);
        QCOMPARE(ResQueue::parkedCount(), 2);
        QVERIFY(QCoro::waitFor(ResQueue::enqueue(ResQueue::Sales, resQueueSale("B"))));  // the next account's sale
        QCOMPARE(ResQueue::unpark(QStringLiteral("email:asha@shop.in")), 0);
        QCOMPARE(resQueueIds(ResQueue::rows(ResQueue::Sales)), QStringList{"B"});
        QCOMPARE(ResQueue::park(QStringLiteral("email:asha@shop.in")), 1);
        QCOMPARE(ResQueue::unpark(QStringLiteral("email:ravi@shop.in")), 2);
        QCOMPARE(resQueueIds(ResQueue::rows(ResQueue::Sales)), QStringList{"A"});
        QCOMPARE(resQueueIds(ResQueue::rows(ResQueue::Expenses)), QStringList{"E1"});
        QCOMPARE(ResQueue::parkedCount(), 1);
        QCOMPARE(ResQueue::park(QString()), 0);  // no account: nothing parked
        QCOMPARE(ResQueue::count(ResQueue::Sales), 1);
    }

    // A database that cannot be opened: queuing says so, and the old key keeps its rows.
    void unwritableDatabaseLosesNothing()
    {
        TempAppDir dir;
        QVERIFY(QDir().mkpath(dir.file(DatabaseHelper::fileName())));
        auto& store = PrefsStore::instance();
        const QString old = json::toQ(json::dump(Json::array({resQueueSale("A")})));
        QVERIFY(store.setString(QStringLiteral("offline_sales"), old));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("offline queue: opening")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not written")));
        QVERIFY(!QCoro::waitFor(ResQueue::enqueue(ResQueue::Sales, resQueueSale("B"))));
        QCOMPARE(store.getString(QStringLiteral("offline_sales")), std::optional(old));
        QCOMPARE(ResQueue::count(ResQueue::Sales), 0);
    }
};
POS_TEST_CLASS(ResQueueTest)

#include "test_res_queue.moc"
