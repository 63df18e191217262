#include "core/deployment.h"
#include "core/prefs_store.h"
#include "offline/database_helper.h"
#include "offline/money_journal.h"
#include "offline/offline_expense_sync.h"
#include "offline/res_queue.h"
#include "platform/clock.h"
#include "platform/connectivity.h"
#include "restaurant/history/model/res_expense_state.h"
#include "restaurant/model/history_settings.h"
#include "server/request_frame.h"
#include "server/session_keys.h"
#include "session/pin_auth.h"
#include "session/pin_lock.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/test_session.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QSqlQuery>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <memory>

namespace {

const QString kExpenseQueue = QStringLiteral("offline_expenses");

// A fresh app folder, a signed-in restaurant user "Ravi" and a scripted back office.
struct ExpenseFixture {
    TempAppDir dir;
    ScriptedServer server;
    std::shared_ptr<ManualConnectivity> net = std::make_shared<ManualConnectivity>();
    TestSession session;

    ExpenseFixture()
    {
        Connectivity::install(net);
        Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
        RequestFrame::setTimeoutScaleForTest(0.05);  // 6 s -> 300 ms
        expensequeue::resetForTest();
        SessionKeys::writeAll({QStringLiteral("tok-1"), QStringLiteral("Ravi"),
                               QStringLiteral("2026-03-07T09:00:00.000"), QStringLiteral("ravi@shop.in"),
                               QStringLiteral("staff"), 1});
        Clock::set(QDateTime(QDate(2026, 3, 7), QTime(13, 7, 5)));
        server.on("GET", "/api/res/sales-history", ScriptedServer::Reply{200, R"({"status":true,"data":{}})"});
    }
    ~ExpenseFixture()
    {
        RequestFrame::setTimeoutScaleForTest(1.0);
        expensequeue::resetForTest();
        session.end();
        Connectivity::resetForTest();
        RequestFrame::dropConnections();
    }
    static Json queue() { return ResQueue::rows(ResQueue::Expenses); }
    // The offline_id of each request to `path`, in order.
    QStringList postedIds(const std::string& path) const
    {
        QStringList ids;
        for (const auto& r : server.requests()) {
            if (r.path != path)
                continue;
            const Json body = json::parse(r.body).value_or(Json());
            if (body.contains("expenses")) {
                for (const Json& e : body["expenses"])
                    ids << json::textOf(json::member(e, "offline_id"));
            } else {
                ids << json::textOf(json::member(body, "offline_id"));
            }
        }
        return ids;
    }
};

// The server's reply to a path: "ok", "503", "html404", "422", "drop", "slow" (past the time-out).
ScriptedServer::Reply expenseReply(const QString& mode)
{
    if (mode == QLatin1String("ok"))
        return {200, R"({"status":true,"message":"Expense saved"})"};
    if (mode == QLatin1String("503"))
        return {503, "<html>Service Unavailable</html>", "text/html"};
    if (mode == QLatin1String("html404"))
        return {404, "<html>Not Found</html>", "text/html"};
    if (mode == QLatin1String("422"))
        return {422, R"({"status":false,"message":"The amount must be above zero."})"};
    ScriptedServer::Reply r;
    if (mode == QLatin1String("drop"))
        r.drop = true;
    else
        r.delayMs = 1500;  // "slow"
    return r;
}

}  // namespace

class ResExpenseStateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void entryAsPostedAndQueued()
    {
        const QDateTime at(QDate(2026, 3, 7), QTime(0, 5));
        const Json e = ResExpenseState::makeEntry(at, 100, QStringLiteral("  gas  "), false, 42);
        QCOMPARE(QString::fromStdString(json::dump(e)),
                 QStringLiteral(R"({"offline_id":"EXP-%1-42","amount":100.0,"note":"gas","payment_method":"cash",)"
                                R"("transaction_type":"expense","date":"2026-03-07"})")
                     .arg(at.toMSecsSinceEpoch()));
        QCOMPARE(QString::fromStdString(json::dump(ResExpenseState::makeEntry(at, 12.5, "x", true, 0)["amount"])),
                 QStringLiteral("12.5"));
        QCOMPARE(ResExpenseState::_formatTime(at), QStringLiteral("12:05 AM"));
        QCOMPARE(ResExpenseState::_formatTime(QDateTime(at.date(), QTime(12, 30))), QStringLiteral("12:30 PM"));
        QCOMPARE(ResExpenseState::_formatTime(QDateTime(at.date(), QTime(13, 7))), QStringLiteral("1:07 PM"));
    }

    // The server's ISO date-times read as times; other texts stay as they are.
    void tileTimes_data()
    {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("shown");
        QTest::newRow("server, today") << QStringLiteral("2026-12-18T00:06:41") << QStringLiteral("12:06 AM");
        QTest::newRow("server, with a fraction") << QStringLiteral("2026-12-18T14:30:05.120")
                                                 << QStringLiteral("2:30 PM");
        QTest::newRow("server, a space for the T") << QStringLiteral("2026-12-18 09:05:00") << QStringLiteral("9:05 AM");
        QTest::newRow("server, the day before") << QStringLiteral("2026-12-17T23:59:00")
                                                << QStringLiteral("17 Dec 11:59 PM");
        QTest::newRow("offline entry") << QStringLiteral("1:07 PM") << QStringLiteral("1:07 PM");
        QTest::newRow("a date only") << QStringLiteral("2026-12-18") << QStringLiteral("2026-12-18");
        QTest::newRow("not a time") << QStringLiteral("2026-13-45T99:00") << QStringLiteral("2026-13-45T99:00");
        QTest::newRow("empty") << QString() << QString();
    }
    void tileTimes()
    {
        QFETCH(QString, createdAt);
        QFETCH(QString, shown);
        QCOMPARE(ResExpenseState::shownTime(createdAt, QDate(2026, 12, 18)), shown);
    }

    void formChecks_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QString>("problem");
        QTest::newRow("zero") << "0"
                              << "tea"
                              << "Enter a valid amount";
        QTest::newRow("a point alone") << "."
                                       << "tea"
                                       << "Enter a valid amount";
        QTest::newRow("two points") << "1.2.3"
                                    << "tea"
                                    << "Enter a valid amount";
        QTest::newRow("empty") << ""
                               << "tea"
                               << "Enter a valid amount";
        QTest::newRow("blank remark") << "12.5"
                                      << "   "
                                      << "Add a remark so it is accounted for";
        QTest::newRow("fine") << "12.5"
                              << "tea"
                              << "";
    }
    void formChecks()
    {
        QFETCH(QString, amount);
        QFETCH(QString, remark);
        QFETCH(QString, problem);
        const auto p = ResExpenseState::checkForm(amount, remark);
        QCOMPARE(p ? p->text : QString(), problem);
    }

    // Every answer of the server ends in one outcome the cashier sees; the
    // entry goes with one offline_id, and "saved" only when it is booked or queued.
    void save_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("queued");
        QTest::newRow("accepted") << "ok" << int(OutboxResult::Accepted) << "Expense saved" << 0;
        QTest::newRow("slow server: queued")
            << "slow" << int(OutboxResult::Queued) << "Saved offline — will sync automatically" << 1;
        QTest::newRow("dropped reply: queued")
            << "drop" << int(OutboxResult::Queued) << "Saved offline — will sync automatically" << 1;
        QTest::newRow("gateway 503 page: queued")
            << "503" << int(OutboxResult::Queued) << "Saved offline — will sync automatically" << 1;
        QTest::newRow("refusal page: shown, not queued")
            << "html404" << int(OutboxResult::Refused) << "Not saved: Server error: 404" << 0;
        QTest::newRow("refused: the server's words")
            << "422" << int(OutboxResult::Refused) << "Not saved: The amount must be above zero." << 0;
    }
    void save()
    {
        QFETCH(QString, server);
        QFETCH(int, outcome);
        QFETCH(QString, message);
        QFETCH(int, queued);
        ExpenseFixture f;
        f.server.on("POST", "/api/res/expense", expenseReply(server));
        ResExpenseState s;
        s._createdBy = QStringLiteral("Ravi");
        QSignalSpy said(&s, &ResExpenseState::message);
        const OutboxResult r = QCoro::waitFor(s._saveExpense(QStringLiteral("Gas"), 500));
        QCOMPARE(int(r.outcome), outcome);
        QCOMPARE(said.size(), 1);
        QCOMPARE(said[0][0].toString(), message);
        QVERIFY(!s._isSaving);
        QVERIFY(!s._unsaved);
        const Json q = ExpenseFixture::queue();
        QCOMPARE(int(q.size()), queued);
        // Qt may send a request whose connection closed once more by itself: always with the same id.
        const QStringList posted = f.postedIds("/api/res/expense");
        QVERIFY(posted.size() == 1 || (server == QLatin1String("drop") && posted.size() == 2));
        QCOMPARE(posted.count(posted[0]), posted.size());
        QVERIFY(QRegularExpression(QStringLiteral("^EXP-\\d+-\\d{1,5}$")).match(posted[0]).hasMatch());
        if (queued) {
            // The queued copy carries the same id, who made it and when.
            QCOMPARE(json::textOf(q[0]["offline_id"]), posted[0]);
            QCOMPARE(json::textOf(q[0]["created_by_name"]), QStringLiteral("Ravi"));
            QCOMPARE(json::textOf(q[0]["created_at_display"]), QStringLiteral("1:07 PM"));
            QCOMPARE(json::dump(q[0]["amount"]), std::string("500.0"));
        }
        // Nothing is left marked as on its way.
        QVERIFY(!PrefsStore::instance().contains(QString::fromLatin1(expensequeue::kInFlightKey)));
    }

    // A queue that cannot be written never says saved: the entry stays with
    // why, and a retry goes with the same id and queues it once.
    void failedQueueWriteKeepsTheEntry()
    {
        ExpenseFixture f;
        f.server.on("POST", "/api/res/expense", expenseReply(QStringLiteral("503")));
        // A folder where the offline database should be: every write of the queue fails.
        const QString file = f.dir.file(DatabaseHelper::fileName());
        DatabaseHelper::resetForTest();
        for (const QString& part : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm")})
            QFile::remove(part);  // the session's start may have made it
        QVERIFY(QDir().mkpath(file));
        ResExpenseState s;
        s._createdBy = QStringLiteral("Ravi");
        QSignalSpy said(&s, &ResExpenseState::message);
        const OutboxResult first = QCoro::waitFor(s._saveExpense(QStringLiteral("Gas"), 500));
        QCOMPARE(int(first.outcome), int(OutboxResult::NotRecorded));
        QVERIFY(said.last()[0].toString().startsWith(QStringLiteral("Not saved: ")));
        QCOMPARE(said.last()[1].value<quint32>(), ResExpenseState::kRed);
        QVERIFY(s._unsaved);
        QVERIFY(!s._unsavedReason.isEmpty());

        QVERIFY(QDir().rmdir(file));  // the disk is back
        DatabaseHelper::resetForTest();
        const OutboxResult again = QCoro::waitFor(s.retryUnsaved());
        QCOMPARE(int(again.outcome), int(OutboxResult::Queued));
        QVERIFY(!s._unsaved);
        // Its record could not be written the first time, so only the retry was sent.
        const QStringList posted = f.postedIds("/api/res/expense");
        QCOMPARE(posted.size(), 1);
        ResQueue::resetForTest();  // read back from the file
        const Json q = ExpenseFixture::queue();
        QCOMPARE(int(q.size()), 1);
        QCOMPARE(json::textOf(q[0]["offline_id"]), posted[0]);
    }

    // A till stopped while the post was on its way left the entry in flight:
    // the next upload queues it and sends it with its own id, once.
    void killedDuringThePostIsQueuedAndSentOnce()
    {
        ExpenseFixture f;
        f.server.on("POST", "/api/res/expense", ScriptedServer::Reply{200, "{}", "application/json", 0, true});
        ResExpenseState s;
        s._createdBy = QStringLiteral("Ravi");
        auto saving = s._saveExpense(QStringLiteral("Gas"), 500);
        QVERIFY(f.server.waitForRequests(1));
        // The record on its way lives in the offline database.
        auto reading = DatabaseHelper::onDiskThread([](QSqlDatabase& db) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT value FROM till_records WHERE name = ?"));
            q.addBindValue(QString::fromLatin1(expensequeue::kInFlightKey));
            return q.exec() && q.next() ? q.value(0).toString() : QString();
        });
        const Json onDisk{{expensequeue::kInFlightKey,
                           json::parse(DatabaseHelper::waitFor(std::move(reading)).value.value_or(QString()).toStdString())
                               .value_or(Json())}};
        const Json& inFlight = json::member(onDisk, expensequeue::kInFlightKey);
        QCOMPARE(int(inFlight.size()), 1);
        const QString id = json::textOf(inFlight[0]["offline_id"]);
        QCoro::waitFor(saving);  // times out: queued here too

        // The next start: what the stopped till left in flight goes once, with its id.
        QVERIFY(QCoro::waitFor(ResQueue::remove(ResQueue::Expenses, {id})));
        PrefsStore::instance().setValue(QString::fromLatin1(expensequeue::kInFlightKey), inFlight);
        expensequeue::resetForTest();
        f.server.on("POST", "/api/res/sync-expenses", [](const ScriptedServer::Request& r) {
            Json ids = Json::array();
            const Json body = json::parse(r.body).value_or(Json());
            for (const Json& e : json::member(body, "expenses"))
                ids.push_back(json::member(e, "offline_id"));
            return ScriptedServer::Reply{200, json::dump(Json{{"status", true}, {"synced_ids", ids}})};
        });
        QCoro::waitFor(syncOfflinePosExpenses(ApiService()));
        QCOMPARE(f.postedIds("/api/res/sync-expenses"), QStringList{id});
        QCOMPARE(int(ExpenseFixture::queue().size()), 0);
        QVERIFY(!PrefsStore::instance().contains(QString::fromLatin1(expensequeue::kInFlightKey)));
    }

    // The sign-in PIN's lock: five wrong PINs in a row lock every staff PIN check for 30 s.
    void pinLock()
    {
        ExpenseFixture f;
        QVERIFY(QCoro::waitFor(PinAuth::setPinForCurrentUser(QStringLiteral("1234"))));
        using C = ResExpenseState::PinCheck;
        QCOMPARE(QCoro::waitFor(ResExpenseState::verifyPin(QStringLiteral("1234"))), C::Ok);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(QCoro::waitFor(ResExpenseState::verifyPin(QStringLiteral("0000"))), C::Wrong);
        QCOMPARE(QCoro::waitFor(ResExpenseState::verifyPin(QStringLiteral("0000"))), C::Locked);
        // Locked: the right PIN is not even tried, and the sign-in screen sees the same lock.
        QCOMPARE(QCoro::waitFor(ResExpenseState::verifyPin(QStringLiteral("1234"))), C::Locked);
        QVERIFY(PrefsStore::instance().contains(QStringLiteral("pin_locked_until_ms")));
        QCOMPARE(PinLock::lockedMessage(), QStringLiteral("Too many wrong PINs — wait 30s and try again."));
        Clock::advance(30'001);
        QCOMPARE(QCoro::waitFor(ResExpenseState::verifyPin(QStringLiteral("1234"))), C::Ok);
        QCOMPARE(PinLock::wrongCount(), 0);
    }

    // The list: queued entries the server lacks first, only the user's own, with totals.
    void refresh()
    {
        ExpenseFixture f;
        PrefsStore::instance().setString(
            kExpenseQueue,
            QStringLiteral(R"([{"offline_id":"EXP-1-1","amount":50.0,"note":"tea","transaction_type":"expense",
                "created_by_name":"ravi ","created_at_display":"9:00 AM"},
              {"offline_id":"EXP-2-2","amount":80.0,"note":"milk","created_by_name":"Ravi"},
              {"offline_id":"EXP-3-3","amount":10.0,"created_by_name":"Meena"}])"));
        f.server.on("GET", "/api/res/sales-history",
                    ScriptedServer::Reply{200, R"({"status":true,"data":{"aggregates":{"expenses":[
                        {"amount":80,"note":"milk","reference_no":"EXP-2-2","created_by_name":"Ravi"},
                        {"amount":"200","transaction_type":"cash_in","created_by_name":"RAVI"},
                        {"amount":999,"created_by_name":"Meena"}]}}})"});
        ResExpenseState s;
        s._createdBy = QStringLiteral("Ravi");
        QCoro::waitFor(s._refresh());
        QCOMPARE(s.entries.size(), 3);
        QVERIFY(s.entries[0].offlinePending);  // queued, not on the server yet
        QCOMPARE(s.entries[0].referenceNo, QStringLiteral("EXP-1-1"));
        QVERIFY(!s.entries[1].offlinePending);  // the server's copy of EXP-2-2, shown once
        QCOMPARE(s._expensesTotal, 130.0);
        QCOMPARE(s._tillCashTotal, 200.0);
        QVERIFY(PrefsStore::instance().getString(QString::fromLatin1(HistorySettings::kExpenses)));

        // No reply: the cached list and the queue.
        f.server.on("GET", "/api/res/sales-history", ScriptedServer::Reply{500, "{}"});
        ResExpenseState later;
        later._createdBy = QStringLiteral("Ravi");
        QCoro::waitFor(later._refresh());
        QCOMPARE(later.entries.size(), 3);
        QCOMPARE(later._tillCashTotal, 200.0);
    }
};

// The upload of the queue: a refused entry never holds back the others; a
// server that is not reached keeps them all; each entry is booked once.
class ExpenseUploadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void upload_data()
    {
        QTest::addColumn<QString>("server");  // "validate": refuses a request holding the entry "bad"
        QTest::addColumn<int>("requests");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<int>("refusedBad");
        QTest::newRow("one refused entry holds back none") << "validate" << 4 << QStringList{} << 0;
        QTest::newRow("not reached keeps all") << "503" << 1 << QStringList{"a", "bad", "c"} << 0;
        QTest::newRow("time-out keeps all") << "slow" << 1 << QStringList{"a", "bad", "c"} << 0;
        // Qt may send the dropped request once more by itself: 1 or 2 requests.
        QTest::newRow("dropped reply keeps all") << "drop" << -1 << QStringList{"a", "bad", "c"} << 0;
    }
    void upload()
    {
        QFETCH(QString, server);
        QFETCH(int, requests);
        QFETCH(QStringList, kept);
        QFETCH(int, refusedBad);
        ExpenseFixture f;
        if (server == QLatin1String("validate"))
            f.server.on("POST", "/api/res/sync-expenses", [](const ScriptedServer::Request& r) {
                Json ids = Json::array();
                const Json body = json::parse(r.body).value_or(Json());
                for (const Json& e : json::member(body, "expenses")) {
                    if (json::textOf(json::member(e, "offline_id")) == QLatin1String("bad"))
                        return ScriptedServer::Reply{422, R"({"status":false,"message":"Bad amount"})"};
                    ids.push_back(json::member(e, "offline_id"));
                }
                return ScriptedServer::Reply{200, json::dump(Json{{"status", true}, {"synced_ids", ids}})};
            });
        else
            f.server.on("POST", "/api/res/sync-expenses", expenseReply(server));
        PrefsStore::instance().setString(kExpenseQueue, QStringLiteral(R"([{"offline_id":"a","amount":10.0},
            {"offline_id":"bad","amount":5.0},{"offline_id":"c","amount":20.0}])"));
        QCoro::waitFor(syncOfflinePosExpenses(ApiService()));
        const int sent = f.server.count("POST", "/api/res/sync-expenses");
        if (requests < 0)
            QVERIFY(sent == 1 || sent == 2);
        else
            QCOMPARE(sent, requests);
        QStringList left;
        for (const Json& e : ExpenseFixture::queue())
            left << json::textOf(e["offline_id"]);
        QCOMPARE(left, kept);
        QCOMPARE(expensequeue::refusals(QStringLiteral("bad")), refusedBad);
        // A refused entry is kept as refused, out of the queue.
        const auto refused = MoneyJournal::entries(MoneyJournal::State::Refused, QStringLiteral("res_expense"));
        QCOMPARE(refused.size(), server == QLatin1String("validate") ? 1 : 0);
    }

    // Two uploads at once (the history's and the 30 s one) send each entry once;
    // a refused entry stops going after five refusals in this process.
    void eachEntryOnce()
    {
        ExpenseFixture f;
        auto seen = std::make_shared<std::atomic<int>>(0);
        f.server.on("POST", "/api/res/sync-expenses", [seen](const ScriptedServer::Request& r) {
            ++*seen;
            Json ids = Json::array();
            const Json body = json::parse(r.body).value_or(Json());
            for (const Json& e : json::member(body, "expenses"))
                ids.push_back(json::member(e, "offline_id"));
            ScriptedServer::Reply reply{200, json::dump(Json{{"status", true}, {"synced_ids", ids}})};
            reply.delayMs = 100;
            return reply;
        });
        PrefsStore::instance().setString(kExpenseQueue, QStringLiteral(R"([{"offline_id":"a","amount":10.0}])"));
        auto one = syncOfflinePosExpenses(ApiService());
        auto two = syncOfflinePosExpenses(ApiService());
        QCoro::waitFor(two);
        QCoro::waitFor(one);
        QCOMPARE(f.postedIds("/api/res/sync-expenses"), QStringList{"a"});
        QCoro::waitFor(syncOfflinePosExpenses(ApiService()));  // nothing left to send
        QCOMPARE(seen->load(), 1);

        f.server.on("POST", "/api/res/sync-expenses", expenseReply(QStringLiteral("422")));
        PrefsStore::instance().setString(kExpenseQueue, QStringLiteral(R"([{"offline_id":"x","amount":1.0}])"));
        for (int i = 0; i < 7; ++i)
            QCoro::waitFor(syncOfflinePosExpenses(ApiService()));
        QCOMPARE(f.server.count("POST", "/api/res/sync-expenses"), 2);  // refused once, never again
        QVERIFY(ExpenseFixture::queue().empty());
        QVERIFY(MoneyJournal::find(QStringLiteral("res_expense"), QStringLiteral("x")));  // kept, never lost
    }
};

POS_TEST_CLASS(ResExpenseStateTest)
POS_TEST_CLASS(ExpenseUploadTest)

#include "test_res_expense.moc"
