#include "core/deployment.h"
#include "core/files.h"
#include "core/prefs_store.h"
#include "offline/database_helper.h"
#include "offline/money_journal.h"
#include "offline/offline_sync.h"
#include "offline/outbox.h"
#include "offline/retail_journal.h"
#include "platform/connectivity.h"
#include "server/request_frame.h"
#include "support/json_text.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/test_session.h"
#include "support/write_gate.h"

#include <QCoro/QCoroTask>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// A fresh app folder and queue, a connectivity seam and a scripted back office.
struct OutboxFixture {
    TempAppDir dir;
    ScriptedServer server;
    std::shared_ptr<ManualConnectivity> net = std::make_shared<ManualConnectivity>();
    TestSession session;

    OutboxFixture()
    {
        DatabaseHelper::resetForTest();
        Connectivity::install(net);
        Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
        RequestFrame::setTimeoutScaleForTest(1.0);
    }
    ~OutboxFixture()
    {
        RequestFrame::setTimeoutScaleForTest(1.0);
        session.end();
        Connectivity::resetForTest();
        DatabaseHelper::resetForTest();
        RequestFrame::dropConnections();
    }
    QList<OfflineQueueRow> rows(OutboxCommand::Kind kind) const
    {
        return QCoro::waitFor(kind == OutboxCommand::Sale ? DatabaseHelper::getPendingSales()
                                                          : DatabaseHelper::getPendingPayments());
    }
    // Makes every later write to both queues fail (reads still work).
    static bool refuseQueueWrites()
    {
        QSqlQuery q(DatabaseHelper::database());
        return q.exec(QStringLiteral("CREATE TRIGGER refuse1 BEFORE INSERT ON payment_queue "
                                     "BEGIN SELECT RAISE(ABORT, 'disk full'); END")) &&
            q.exec(QStringLiteral("CREATE TRIGGER refuse2 BEFORE INSERT ON sale_queue "
                                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    }
};

struct KindCase {
    OutboxCommand::Kind kind;
    const char* path;
    Json body;
    const char* queued;  // the queued row's payload
};

KindCase kindCase(const QString& name)
{
    if (name == QLatin1String("sale"))
        return {OutboxCommand::Sale, "/api/pos/sale",
                Json{{"offline_id", "id-1"},
                     {"cart", Json::array({Json{{"id", 7}, {"price", 60.0}, {"quantity", 2}}})},
                     {"total_amount", 120.0},
                     {"paid_amount", 120.0}},
                R"({"offline_id":"id-1","cart":[{"id":7,"price":60.0,"quantity":2}],"total_amount":120.0,)"
                R"("paid_amount":120.0})"};
    if (name == QLatin1String("payment"))
        return {OutboxCommand::DirectPayment, "/api/pos/direct-payment",
                Json{{"offline_id", "id-1"}, {"customer_id", "4"}, {"type", "payment"}, {"amount", 75.0}},
                R"({"offline_id":"id-1","customer_id":"4","type":"payment","amount":75.0})"};
    return {OutboxCommand::CashOut, "/api/pos/transfer",
            Json{{"offline_id", "id-1"}, {"amount", 250.0}, {"source", "cash"}, {"remarks", "bank"}},
            R"({"offline_id":"id-1","amount":250.0,"source":"cash","remarks":"bank","is_cash_out":true})"};
}

// A restaurant command the outbox posts, with where it goes and the list that keeps it while it is on its way.
struct RecordCase {
    OutboxCommand command;
    const char* path;
    const char* inFlightKey;
};

RecordCase recordCase(const QString& name)
{
    const Json lines = Json::array({Json{{"id", 7}, {"price", 45.5}, {"quantity", 2}}});
    if (name == QLatin1String("restaurant sale"))
        return {{OutboxCommand::ResSale, QStringLiteral("id-1"),
                 Json{{"offline_id", "id-1"}, {"table_name", "T1"}, {"cart", lines}, {"total_amount", 91.0}}},
                "/api/res/sales",
                "res_sales_in_flight"};
    if (name == QLatin1String("expense"))
        return {{OutboxCommand::ResExpense, QStringLiteral("id-1"),
                 Json{{"offline_id", "id-1"}, {"amount", 250.0}, {"note", "tea"}}},
                "/api/res/expense",
                "res_expenses_in_flight"};
    return {OutboxCommand::accountEntry(7, std::nullopt, QStringLiteral("debit"), 500, QStringLiteral("cash"),
                                        QStringLiteral("id-1")),
            "/api/res/customer-transaction", Outbox::kAccountEntriesInFlightKey};
}

// Whether the list `key` of the preference file on disk holds the row with this offline id.
// Whether the till's records on disk (the offline database beside the settings file) hold the row.
bool recordOnDisk(const QString&, const char* key, const char* id)
{
    auto reading = DatabaseHelper::onDiskThread([name = QString::fromLatin1(key)](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT value FROM till_records WHERE name = ?"));
        q.addBindValue(name);
        return q.exec() && q.next() ? q.value(0).toString() : QString();
    });
    const auto parsed = json::parse(DatabaseHelper::waitFor(std::move(reading)).value.value_or(QString()).toStdString());
    if (!parsed || !parsed->is_array())
        return false;
    for (const Json& row : *parsed)
        if (json::member(row, "offline_id") == Json(id))
            return true;
    return false;
}

}  // namespace

// Send now or queue: what each reply of the server makes of a money request,
// for every kind. The screens only show this answer.
class OutboxTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void submit_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("server");  // "<status>:<json>", "<status>:html", "offline", "hold", "redirect"
        QTest::addColumn<bool>("queueBroken");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("message");  // the start of the result's message
        QTest::addColumn<int>("attempts");     // posts that reached the server

        for (const char* k : {"sale", "payment", "cash-out"}) {
            const QString kind = QString::fromLatin1(k);
            auto row = [&](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(kind + QStringLiteral(": ") + QLatin1String(name)));
            };
            row("accepted") << kind << R"(200:{"success":true,"message":"Booked"})" << false
                            << int(OutboxResult::Accepted) << "Booked" << 1;
            row("refused with 422") << kind << R"(422:{"success":false,"message":"Customer is blocked"})" << false
                                    << int(OutboxResult::Refused) << "Customer is blocked" << 1;
            row("refused with 200") << kind << R"(200:{"success":false,"message":"Duplicate"})" << false
                                    << int(OutboxResult::Refused) << "Duplicate" << 1;
            row("session gone, page") << kind << "401:html" << false << int(OutboxResult::Refused)
                                      << "Server error: 401" << 1;
            row("a proxy's 404 page is a refusal, not queued")
                << kind << "404:html" << false << int(OutboxResult::Refused) << "Server error: 404" << 1;
            row("400 with the server's message") << kind << R"(400:{"success":false,"message":"Bad amount"})" << false
                                                 << int(OutboxResult::Refused) << "Bad amount" << 1;
            row("gateway 502 page is queued") << kind << "502:html" << false << int(OutboxResult::Queued) << "" << 1;
            row("503 is queued") << kind << R"(503:{"message":"busy"})" << false << int(OutboxResult::Queued) << ""
                                 << 1;
            row("portal page with 200 is queued")
                << kind << "200:html" << false << int(OutboxResult::Queued) << "" << 1;
            row("time-out is queued") << kind << "hold" << false << int(OutboxResult::Queued) << "" << 1;
            row("no network: queued, not sent") << kind << "offline" << false << int(OutboxResult::Queued) << "" << 0;
            row("redirect is a refusal, not followed")
                << kind << "redirect" << false << int(OutboxResult::Refused) << "Server error: 307" << 1;
            row("record not written: not sent") << kind << "502:html" << true << int(OutboxResult::NotRecorded)
                                                << "It could not be saved on this till, so it was not sent" << 0;
            row("offline and queue broken") << kind << "offline" << true << int(OutboxResult::NotRecorded)
                                            << "It could not be saved on this till" << 0;
        }
    }
    void submit()
    {
        QFETCH(QString, kind);
        QFETCH(QString, server);
        QFETCH(bool, queueBroken);
        QFETCH(int, outcome);
        QFETCH(QString, message);
        QFETCH(int, attempts);
        OutboxFixture f;
        const KindCase c = kindCase(kind);
        ScriptedServer other;  // where a redirect points
        other.on("POST", c.path, ScriptedServer::Reply{200, R"({"success":true})"});
        if (server == QLatin1String("offline")) {
            f.net->setKinds({QStringLiteral("none")});
        } else if (server == QLatin1String("hold")) {
            RequestFrame::setTimeoutScaleForTest(0.01);
            ScriptedServer::Reply r;
            r.never = true;
            f.server.on("POST", c.path, r);
        } else if (server == QLatin1String("redirect")) {
            ScriptedServer::Reply r{307, ""};
            r.location = other.url(QString::fromLatin1(c.path)).toStdString();
            f.server.on("POST", c.path, r);
        } else {
            const int colon = server.indexOf(QLatin1Char(':'));
            const int status = server.left(colon).toInt();
            const QString body = server.mid(colon + 1);
            if (body == QLatin1String("html"))
                f.server.on("POST", c.path,
                            ScriptedServer::Reply{status, "<html><body>Bad gateway</body></html>", "text/html"});
            else
                f.server.on("POST", c.path, ScriptedServer::Reply{status, body.toStdString()});
        }
        if (queueBroken) {
            QCoro::waitFor(DatabaseHelper::pendingTotal());  // opens the database
            QVERIFY(OutboxFixture::refuseQueueWrites());
        }

        const OutboxResult r = QCoro::waitFor(Outbox::submit({c.kind, QStringLiteral("id-1"), c.body}));
        QCOMPARE(int(r.outcome), outcome);
        QVERIFY2(message.isEmpty() || r.message.startsWith(message), qPrintable(r.message));
        QCOMPARE(r.noNetwork, server == QLatin1String("offline"));
        QCOMPARE(f.server.count("POST", c.path), attempts);
        QCOMPARE(other.count("POST", c.path), 0);
        for (const auto& req : f.server.requests()) {
            // Every attempt carries the client id and the body as given.
            QCOMPARE(QString::fromStdString(req.body), QString::fromStdString(json::dump(c.body)));
        }

        const auto rows = f.rows(c.kind);
        if (outcome == OutboxResult::Queued) {
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows.first().offline_id, QStringLiteral("id-1"));
            QCOMPARE(rows.first().payload, QString::fromLatin1(c.queued));
            QCOMPARE(SignedInShop::current()->drainer().pendingCount.value(), 1);
        } else {
            QVERIFY(rows.isEmpty());
        }
    }

    // A queued row goes back out as the command it was queued from.
    void queuedRowsSendAsQueued_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("sale") << "sale";
        QTest::newRow("payment") << "payment";
        QTest::newRow("cash-out") << "cash-out";
    }
    void queuedRowsSendAsQueued()
    {
        QFETCH(QString, kind);
        OutboxFixture f;
        const KindCase c = kindCase(kind);
        f.net->setKinds({QStringLiteral("none")});
        QCOMPARE(int(QCoro::waitFor(Outbox::submit({c.kind, QStringLiteral("id-1"), c.body})).outcome),
                 int(OutboxResult::Queued));
        f.net->setKinds({QStringLiteral("wifi")});
        f.server.on("POST", c.path, ScriptedServer::Reply{200, R"({"success":true})"});
        QCOMPARE(QCoro::waitFor(SignedInShop::current()->drainer().drain()), 1);
        QCOMPARE(f.server.count("POST", c.path), 1);
        QCOMPARE(QString::fromStdString(f.server.last().body), QString::fromStdString(json::dump(c.body)));
        QVERIFY(f.rows(c.kind).isEmpty());
    }

    // An amount that is not a finite number would go out as null: nothing is sent or queued.
    void nonFiniteAmountsAreNeitherSentNorQueued_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("online") << true;
        QTest::newRow("offline") << false;
    }
    void nonFiniteAmountsAreNeitherSentNorQueued()
    {
        QFETCH(bool, online);
        OutboxFixture f;
        if (!online)
            f.net->setKinds({QStringLiteral("none")});
        f.server.on("POST", "/api/pos/sale", ScriptedServer::Reply{200, R"({"success":true})"});
        const double huge = 1e308;
        Json body{{"offline_id", "id-1"},
                  {"cart", Json::array({Json{{"id", 1}, {"price", huge}, {"quantity", 2}}})},
                  {"total_amount", huge * 2 - huge * 2}};  // inf - inf: NaN
        const OutboxResult r = QCoro::waitFor(Outbox::submit({OutboxCommand::Sale, QStringLiteral("id-1"), body}));
        QCOMPARE(int(r.outcome), int(OutboxResult::NotRecorded));
        QVERIFY2(r.message.contains(QStringLiteral("not valid numbers")), qPrintable(r.message));
        QCOMPARE(f.server.count("POST", "/api/pos/sale"), 0);
        QVERIFY(f.rows(OutboxCommand::Sale).isEmpty());
        const ServerAnswer a = QCoro::waitFor(Outbox::send({OutboxCommand::Sale, QStringLiteral("id-1"), body}));
        QCOMPARE(int(a.kind), int(ServerAnswer::Refused));
        QCOMPARE(f.server.count("POST", "/api/pos/sale"), 0);
    }

    // A retail request on its way is recorded Written before it leaves and
    // ends with the answer: booked or refused, its record goes; not reached,
    // it is queued under its id.
    void retailRecordFollowsTheAnswer_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("outcome");
        for (const char* k : {"sale", "payment", "cash-out"}) {
            const QString kind = QString::fromLatin1(k);
            QTest::newRow(qPrintable(kind + QStringLiteral(": booked"))) << kind << 200 << int(OutboxResult::Accepted);
            QTest::newRow(qPrintable(kind + QStringLiteral(": refused"))) << kind << 422 << int(OutboxResult::Refused);
            QTest::newRow(qPrintable(kind + QStringLiteral(": not reached")))
                << kind << 503 << int(OutboxResult::Queued);
        }
    }
    void retailRecordFollowsTheAnswer()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(int, outcome);
        OutboxFixture f;
        const KindCase c = kindCase(kind);
        auto release = std::make_shared<std::atomic<bool>>(false);
        f.server.on("POST", c.path, [=](const ScriptedServer::Request&) -> ScriptedServer::Reply {
            while (!release->load())
                QThread::msleep(5);
            if (status == 200)
                return {200, R"({"success":true,"message":"Booked"})"};
            if (status == 422)
                return {422, R"({"success":false,"message":"Customer is blocked"})"};
            return {status, "<html><body>Bad gateway</body></html>", "text/html"};
        });
        QCoro::Task<OutboxResult> task = Outbox::submit({c.kind, QStringLiteral("id-1"), c.body});
        QVERIFY(f.server.waitForRequests(1));
        QCOMPARE(RetailJournal::stateOf(QStringLiteral("id-1")), std::optional<MoneyState>(MoneyState::Written));
        QVERIFY(f.rows(c.kind).isEmpty());  // not queued: the drain never sends it beside its own request
        release->store(true);
        QCOMPARE(int(QCoro::waitFor(std::move(task)).outcome), outcome);
        if (outcome == OutboxResult::Queued) {
            QCOMPARE(RetailJournal::stateOf(QStringLiteral("id-1")), std::optional<MoneyState>(MoneyState::Queued));
            QCOMPARE(f.rows(c.kind).size(), 1);
        } else {
            QCOMPARE(RetailJournal::stateOf(QStringLiteral("id-1")), std::nullopt);
        }
        QVERIFY(!PrefsStore::instance().contains(QStringLiteral("retail_sales_in_flight")));
        QVERIFY(!PrefsStore::instance().contains(QStringLiteral("retail_payments_in_flight")));
    }

    // A till killed while a sale was on its way (the server booked it, the
    // answer never came) queues it at the next start with its id, and the back
    // office (here one that books once per id) books it once. A new sale with
    // the same lines, total and customer is a new sale: nothing is matched by
    // content, it goes with its own id and gets its own invoice.
    void saleLeftWrittenByAKillGoesOnceAndANewSaleStaysNew()
    {
        OutboxFixture f;
        auto booked = std::make_shared<QStringList>();
        f.server.on("POST", "/api/pos/sale", [booked](const ScriptedServer::Request& r) -> ScriptedServer::Reply {
            const QString id = json::textOr(json::member(json::parse(r.body).value_or(Json()), "offline_id"));
            if (!booked->contains(id))
                booked->append(id);
            return {
                200,
                QStringLiteral(R"({"success":true,"invoice":"RTL-%1"})").arg(booked->indexOf(id) + 1).toStdString()};
        });
        Json sale{{"offline_id", "id-1"},  {"cart", Json::array({Json{{"id", 7}, {"price", 165.0}, {"quantity", 1}}})},
                  {"total_amount", 165.0}, {"discount", 0},
                  {"paid_amount", 165.0},  {"customer_id", nullptr}};
        // What the killed till left: the record written, its request on its way, no answer.
        QCoro::waitFor(RetailJournal::record(false, QStringLiteral("id-1"), sale, MoneyState::Written));
        QCOMPARE(QCoro::waitFor(SignedInShop::current()->drainer().drain()), 1);
        QCOMPARE(*booked, QStringList{"id-1"});
        QCOMPARE(RetailJournal::stateOf(QStringLiteral("id-1")), std::nullopt);

        sale["offline_id"] = "id-2";
        const OutboxResult r = QCoro::waitFor(Outbox::submit({OutboxCommand::Sale, QStringLiteral("id-2"), sale}));
        QCOMPARE(int(r.outcome), int(OutboxResult::Accepted));
        QCOMPARE(r.clientId, QStringLiteral("id-2"));
        QCOMPARE(json::member(r.answer.reply, "invoice"), Json("RTL-2"));
        QCOMPARE(*booked, (QStringList{"id-1", "id-2"}));
        QCOMPARE(SignedInShop::current()->drainer().pendingCount.value(), 0);
    }

    // A recovery that starts while a sale's record is still being written (a
    // slow disk) leaves that sale to its own request: booked once, never queued.
    void recoveryDuringASlowRecordLeavesTheSaleAlone()
    {
        OutboxFixture f;
        f.server.on("POST", "/api/pos/sale", ScriptedServer::Reply{200, R"({"success":true})"});
        const KindCase sale = kindCase(QStringLiteral("sale"));
        DatabaseHelper::setWriteHookForTest([] { QThread::msleep(150); });
        QCoro::Task<OutboxResult> onItsWay = Outbox::submit({sale.kind, QStringLiteral("id-1"), sale.body});
        QCOMPARE(QCoro::waitFor(Outbox::recoverInFlight()), 0);
        QCOMPARE(int(QCoro::waitFor(std::move(onItsWay)).outcome), int(OutboxResult::Accepted));
        DatabaseHelper::setWriteHookForTest({});
        QCOMPARE(RetailJournal::stateOf(QStringLiteral("id-1")), std::nullopt);
        QCOMPARE(f.server.count("POST", "/api/pos/sale"), 1);
    }

    // The recovery leaves alone what this process has on its way, and reads
    // the older version's in-flight lists once: each row queued with its id
    // (a damaged one set aside), the keys removed, a row recorded already kept
    // as it stands.
    void recoveryMovesTheOldListsOnceAndSparesWhatIsOnItsWay()
    {
        OutboxFixture f;
        auto release = std::make_shared<std::atomic<bool>>(false);
        f.server.on("POST", "/api/pos/sale", [release](const ScriptedServer::Request&) -> ScriptedServer::Reply {
            while (!release->load())
                QThread::msleep(5);
            return {200, R"({"success":true})"};
        });
        const KindCase sale = kindCase(QStringLiteral("sale"));
        const KindCase cashOut = kindCase(QStringLiteral("cash-out"));
        auto& store = PrefsStore::instance();
        Json oldSale = sale.body;
        oldSale["offline_id"] = "old-sale";
        Json damaged = sale.body;
        damaged["offline_id"] = "old-damaged";
        damaged["paid_amount"] = "lots";
        Json oldCashOut = cashOut.body;
        oldCashOut["offline_id"] = "old-out";
        oldCashOut["is_cash_out"] = true;
        Json known = sale.body;
        known["offline_id"] = "known";
        QCoro::waitFor(RetailJournal::record(false, QStringLiteral("known"), known, MoneyState::Refused));
        store.setValue(QStringLiteral("retail_sales_in_flight"), Json::array({oldSale, damaged, known}));
        store.setValue(QStringLiteral("retail_payments_in_flight"), Json::array({oldCashOut}));
        store.setValue(QStringLiteral("retail_sales_recovered"), Json::array());

        QCoro::Task<OutboxResult> onItsWay = Outbox::submit({sale.kind, QStringLiteral("id-1"), sale.body});
        QVERIFY(f.server.waitForRequests(1));
        QCOMPARE(QCoro::waitFor(Outbox::recoverInFlight()), 2);
        QCOMPARE(RetailJournal::stateOf(QStringLiteral("id-1")), std::optional<MoneyState>(MoneyState::Written));
        QCOMPARE(RetailJournal::stateOf(QStringLiteral("old-sale")), std::optional<MoneyState>(MoneyState::Queued));
        QCOMPARE(RetailJournal::stateOf(QStringLiteral("old-out")), std::optional<MoneyState>(MoneyState::Queued));
        QCOMPARE(RetailJournal::stateOf(QStringLiteral("old-damaged")),
                 std::optional<MoneyState>(MoneyState::SetAside));
        QCOMPARE(RetailJournal::stateOf(QStringLiteral("known")), std::optional<MoneyState>(MoneyState::Refused));
        for (const char* key : {"retail_sales_in_flight", "retail_payments_in_flight", "retail_sales_recovered"})
            QVERIFY2(!store.contains(QString::fromLatin1(key)), key);
        QCOMPARE(QCoro::waitFor(Outbox::recoverInFlight()), 0);  // once
        const auto outs = f.rows(OutboxCommand::CashOut);
        QCOMPARE(outs.size(), 1);
        QCOMPARE(outs.first().payload, QString::fromStdString(json::dump(oldCashOut)));
        release->store(true);
        QCOMPARE(int(QCoro::waitFor(std::move(onItsWay)).outcome), int(OutboxResult::Accepted));
        QCOMPARE(RetailJournal::stateOf(QStringLiteral("id-1")), std::nullopt);
    }

    // An account entry is never queued: its record ends with an answer, and one
    // whose answer never came keeps its id for the same entry entered again.
    void accountEntryRecordFollowsTheAnswer_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("kept");
        QTest::newRow("booked") << "200" << int(OutboxResult::Accepted) << false;
        QTest::newRow("refused") << "422" << int(OutboxResult::Refused) << false;
        QTest::newRow("no answer") << "hold" << int(OutboxResult::NotRecorded) << true;
    }
    void accountEntryRecordFollowsTheAnswer()
    {
        QFETCH(QString, server);
        QFETCH(int, outcome);
        QFETCH(bool, kept);
        OutboxFixture f;
        const std::string path = "/api/res/customer-transaction";
        const auto entry = [](const char* id, double amount) {
            return OutboxCommand::accountEntry(7, std::nullopt, QStringLiteral("debit"), amount, QStringLiteral("cash"),
                                               QString::fromLatin1(id));
        };
        if (server == QLatin1String("hold")) {
            RequestFrame::setTimeoutScaleForTest(0.01);
            ScriptedServer::Reply r;
            r.never = true;
            f.server.on("POST", path, r);
        } else {
            f.server.on("POST", path,
                        ScriptedServer::Reply{server.toInt(),
                                              server == QLatin1String("200")
                                                  ? R"({"status":true,"ledger_balance":500})"
                                                  : R"({"status":false,"message":"Customer not found."})"});
        }
        const OutboxResult r = QCoro::waitFor(Outbox::submit(entry("LEDGER-1", 500)));
        QCOMPARE(int(r.outcome), outcome);
        QCOMPARE(r.answer.kind == ServerAnswer::NotReached, kept);
        QCOMPARE(f.server.count("POST", path), 1);
        QCOMPARE(Outbox::unconfirmedAccountEntries(7).size(), kept ? 1 : 0);
        QVERIFY(f.dir.reopenStore());  // a kill: the record is on disk
        QCOMPARE(Outbox::recoverRestaurantInFlight(), 0);
        QCOMPARE(Outbox::unconfirmedAccountEntries(7).size(), kept ? 1 : 0);

        // Entered again (a new id) once the server answers: the unconfirmed one's id, booked once.
        RequestFrame::setTimeoutScaleForTest(1.0);
        f.server.on("POST", path, ScriptedServer::Reply{200, R"({"status":true})"});
        const OutboxResult again = QCoro::waitFor(Outbox::submit(entry("LEDGER-2", 500)));
        QCOMPARE(int(again.outcome), int(OutboxResult::Accepted));
        QCOMPARE(again.clientId, kept ? QStringLiteral("LEDGER-1") : QStringLiteral("LEDGER-2"));
        QCOMPARE(json::textOf(J(f.server.last("POST", path).body)["offline_id"]), again.clientId);
        QVERIFY(Outbox::unconfirmedAccountEntries(7).isEmpty());
        // Another amount is another entry.
        QCOMPARE(QCoro::waitFor(Outbox::submit(entry("LEDGER-3", 501))).clientId, QStringLiteral("LEDGER-3"));
    }

    // A money request's record is on disk before the request leaves, and none
    // of the outbox's writes holds the interface thread: with the disk slow, the
    // event loop turns and nothing is sent; once written, the request goes and
    // finds its record on disk, and the answer's write has landed when the
    // caller is told.
    void recordIsOnDiskBeforeTheRequestLeaves_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("outcome");
        for (const char* k : {"restaurant sale", "expense", "account entry"}) {
            const QString kind = QString::fromLatin1(k);
            const bool entry = kind == QLatin1String("account entry");
            QTest::newRow(qPrintable(kind + QStringLiteral(": booked"))) << kind << 200 << int(OutboxResult::Accepted);
            QTest::newRow(qPrintable(kind + QStringLiteral(": refused"))) << kind << 422 << int(OutboxResult::Refused);
            QTest::newRow(qPrintable(kind + QStringLiteral(": not reached")))
                << kind << 503 << int(entry ? OutboxResult::NotRecorded : OutboxResult::Queued);
        }
    }
    void recordIsOnDiskBeforeTheRequestLeaves()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(int, outcome);
        OutboxFixture f;
        const RecordCase c = recordCase(kind);
        auto& store = PrefsStore::instance();
        const QString file = store.path();
        auto seenOnDisk = std::make_shared<std::atomic<int>>(-1);
        const char* key = c.inFlightKey;
        f.server.on("POST", c.path, [=](const ScriptedServer::Request&) -> ScriptedServer::Reply {
            seenOnDisk->store(recordOnDisk(file, key, "id-1") ? 1 : 0);
            if (status == 200)
                return {200, R"({"success":true,"status":true,"message":"Booked"})"};
            if (status == 422)
                return {422, R"({"success":false,"status":false,"message":"Customer is blocked"})"};
            return {status, "<html><body>Bad gateway</body></html>", "text/html"};
        });
        QCoro::waitFor(DatabaseHelper::pendingTotal());  // the retail queue opened before the disk is held

        WriteGate gate(store);
        QCoro::Task<OutboxResult> task = Outbox::submit(c.command);
        QTRY_VERIFY(gate.held() >= 1);
        QVERIFY(recordOnDisk(file, key, "id-1") == false);
        const Json& inMemory = store.value(QString::fromLatin1(key));  // at once
        QVERIFY(inMemory.is_array() && !inMemory.empty() &&
                json::member(inMemory.back(), "offline_id") == Json("id-1"));
        QCOMPARE(f.server.count("POST", c.path), 0);
        gate.openForGood();

        const OutboxResult r = QCoro::waitFor(std::move(task));
        QCOMPARE(int(r.outcome), outcome);
        QCOMPARE(f.server.count("POST", c.path), 1);
        QCOMPARE(seenOnDisk->load(), 1);
        // Only an account entry whose answer never came keeps its record.
        const bool kept = outcome == OutboxResult::NotRecorded;
        QCOMPARE(recordOnDisk(file, key, "id-1"), kept);
        QCOMPARE(store.contains(QString::fromLatin1(key)), kept);
        if (outcome == OutboxResult::Queued) {
            // Queued in the offline database, read back from its file.
            const char* kind = c.command.kind == OutboxCommand::ResSale ? "res_sale" : "res_expense";
            const auto row = MoneyJournal::find(QString::fromLatin1(kind), QStringLiteral("id-1"));
            QVERIFY(row && row->state == MoneyJournal::State::Queued);
        }
        QCOMPARE(gate.onInterfaceThread(), 0);
    }

    // A disk that fills up under a money step: from the `failing`-th write of
    // the settings file on, every write fails with ENOSPC. A record that did
    // not reach the disk sends nothing and the step fails as not recorded,
    // with the reason. A full settings file after the answer no longer
    // touches the records, which live in the offline database.
    void fullDiskAtAWriteOfAMoneyStep_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("failing");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("posts");
        for (const char* k : {"restaurant sale", "expense", "account entry"}) {
            const QString kind = QString::fromLatin1(k);
            QTest::newRow(qPrintable(kind + QStringLiteral(": every write")))
                << kind << 0 << int(OutboxResult::NotRecorded) << 0;
            QTest::newRow(qPrintable(kind + QStringLiteral(": the write after the answer")))
                << kind << 1 << int(OutboxResult::Accepted) << 1;
        }
    }
    void fullDiskAtAWriteOfAMoneyStep()
    {
        QFETCH(QString, kind);
        QFETCH(int, failing);
        QFETCH(int, outcome);
        QFETCH(int, posts);
        OutboxFixture f;
        const RecordCase c = recordCase(kind);
        f.server.on("POST", c.path, ScriptedServer::Reply{200, R"({"success":true,"status":true,"message":"Booked"})"});
        QCoro::waitFor(DatabaseHelper::pendingTotal());
        const QString file = PrefsStore::instance().path();
        const QByteArray before = files::readAll(file).value_or(QByteArray());
        files::resetForTest();
        const auto clearFault = qScopeGuard([] { files::resetForTest(); });
        auto writes = std::make_shared<std::atomic<int>>(0);
        files::setWriteFaultForTest(
            [=](const QString& path) { return path == file && writes->fetch_add(1) >= failing ? ENOSPC : 0; });

        const OutboxResult r = QCoro::waitFor(Outbox::submit(c.command));
        QCOMPARE(int(r.outcome), outcome);
        QCOMPARE(f.server.count("POST", c.path), posts);
        const QString reason = QString::fromLocal8Bit(std::strerror(ENOSPC));
        if (outcome == OutboxResult::NotRecorded) {
            QVERIFY2(r.message.startsWith(QStringLiteral("Not recorded")) && r.message.contains(reason),
                     qPrintable(r.message));
            QCOMPARE(files::readAll(file).value_or(QByteArray()), before);
            QTRY_VERIFY(files::writeTrouble().value().contains(reason));
            QVERIFY(PrefsStore::instance().lastWriteError().contains(reason));
        } else {
            // The record lives in the offline database, not in the full settings file: it ended with the answer.
            QVERIFY(!recordOnDisk(file, c.inFlightKey, "id-1"));
            QVERIFY(!PrefsStore::instance().value(QString::fromLatin1(c.inFlightKey)).is_array() ||
                    PrefsStore::instance().value(QString::fromLatin1(c.inFlightKey)).empty());
        }
    }

    // The same entry while it is on its way is not sent a second time.
    void accountEntryOnItsWayIsNotSentTwice()
    {
        OutboxFixture f;
        const std::string path = "/api/res/customer-transaction";
        ScriptedServer::Reply slow{200, R"({"status":true})"};
        slow.delayMs = 300;
        f.server.on("POST", path, slow);
        const auto entry = [](const char* id) {
            return OutboxCommand::accountEntry(7, QStringLiteral("advance"), QStringLiteral("credit"), 200,
                                               QStringLiteral("upi"), QString::fromLatin1(id));
        };
        QCoro::Task<OutboxResult> first = Outbox::submit(entry("LEDGER-1"));
        QVERIFY(Outbox::isOnItsWay(QStringLiteral("LEDGER-1")));
        const OutboxResult second = QCoro::waitFor(Outbox::submit(entry("LEDGER-2")));
        QCOMPARE(int(second.outcome), int(OutboxResult::NotRecorded));
        QCOMPARE(int(second.answer.kind), int(ServerAnswer::Refused));  // not taken for a lost answer
        QCOMPARE(second.clientId, QStringLiteral("LEDGER-1"));
        QCOMPARE(int(QCoro::waitFor(std::move(first)).outcome), int(OutboxResult::Accepted));
        QCOMPARE(f.server.count("POST", path), 1);
    }
};

POS_TEST_CLASS(OutboxTest)
#include "test_outbox.moc"
