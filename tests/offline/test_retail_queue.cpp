/*
 * Tests the queue of sales and payments that a till keeps while it cannot reach the server, from
 * the database file up to the sending. RetailQueueStore works on the file directly: order,
 * replacement, upgrade, damage, and a child process killed while it writes. RetailQueueDrain
 * queues rows through the signed-in shop's drainer, runs it against a scripted server and compares
 * what arrived with what is left. A row the server accepts leaves the queue, a refused or damaged
 * one is kept apart in its own state, and a failure to reach the server stops the run with the
 * rows still queued. QueueFixture sets up the shared static state and puts it back.
 */
#include "core/deployment.h"
#include "offline/database_helper.h"
#include "offline/offline_sync.h"
#include "offline/retail_journal.h"
#include "platform/app_paths.h"
#include "platform/connectivity.h"
#include "server/api_service.h"
#include "server/request_frame.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/test_session.h"
#include "support/widgets.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <atomic>
#include <memory>

namespace {

// The paths as the server receives them, including the /api part that comes from the base address
// set in QueueFixture.
const std::string kSale = "/api/pos/sale";
const std::string kPayment = "/api/pos/direct-payment";
const std::string kTransfer = "/api/pos/transfer";

const std::string kOk = R"({"success":true})";
// The success member decides, not the status alone: a 200 with success false is a refusal as well.
const std::string kRefused = R"({"success":false,"message":"stock"})";

// A body that is not JSON becomes a null value, so a broken request fails a comparison instead of
// crashing the handler.
Json bodyOf(const ScriptedServer::Request& r) { return json::parse(r.body).value_or(Json()); }

// Whether awaiting `task` throws OfflineDbError (waitFor itself cannot carry an exception).
template <typename T> QCoro::Task<bool> throwsDbError(QCoro::Task<T> task)
{
    try {
        // The error surfaces when the task is awaited, so the co_await has to stand inside the try
        // block. Errors of other types are not caught here.
        co_await std::move(task);
    } catch (const OfflineDbError&) {
        co_return true;
    }
    co_return false;
}

// How many times the sale with this offline id was posted.
int postsOf(const ScriptedServer& server, const std::string& id)
{
    // Refused posts count too, which is how the tests prove that a refused row is not tried again.
    int n = 0;
    for (const auto& r : server.requests())
        if (r.method == "POST" && r.path == kSale && json::member(bodyOf(r), "offline_id") == Json(id))
            ++n;
    return n;
}

// Keeps the order of the rows, so that a comparison with a list of ids also checks the queue
// order.
QStringList retailQueueIdsOf(const QList<OfflineQueueRow>& rows)
{
    QStringList ids;
    for (const auto& r : rows)
        ids << r.offline_id;
    return ids;
}

// A fresh app folder, a fresh drainer, a connected platform and a scripted server.
struct QueueFixture {
    // The members are built in this order and destroyed in reverse, so the folder exists before
    // the session and goes after the server and the session, when the destructor has already let
    // go of the database.
    TempAppDir dir;
    ScriptedServer server;
    std::shared_ptr<ManualConnectivity> net = std::make_shared<ManualConnectivity>();
    TestSession session;

    QueueFixture()
    {
        // Lets go of the database of an earlier test, so the next use opens the file in this
        // folder. The members above, the session included, are already built when this body runs.
        DatabaseHelper::resetForTest();
        OfflineSync::setPeriodForTest(0);
        Connectivity::install(net);
        Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
    }
    ~QueueFixture()
    {
        // The session ends first, while its database and connectivity are still in place. The
        // resets after it undo static state that the next test would otherwise inherit.
        session.end();
        OfflineSync::setPeriodForTest(0);
        Connectivity::resetForTest();
        DatabaseHelper::resetForTest();
    }
    // A sale as the till queues it, with the members of `payload` over it.
    static Json saleRow(const QString& id, const Json& payload = Json::object())
    {
        // A sound row that the drainer accepts as it stands, so a test has to name only the member
        // it wants different.
        Json row{{"offline_id", json::toStd(id)},
                 {"cart", Json::array({Json{{"id", 7}, {"price", 100.0}, {"quantity", 1}}})},
                 {"total_amount", 100.0},
                 {"paid_amount", 100.0}};
        // Members replace whole values at the top level. {"total_amount":75.0} changes the total
        // and leaves paid_amount at 100.0, while a "cart" replaces the full list of lines.
        for (auto it = payload.begin(); it != payload.end(); ++it)
            row[it.key()] = it.value();
        return row;
    }
    void sale(const QString& id, const Json& payload = Json::object())
    {
        // Asks for the current shop at each call, so a shop must be signed in when a test queues
        // or drains.
        QCoro::waitFor(SignedInShop::current()->drainer().queueSale(id, saleRow(id, payload)));
    }
    void payment(const QString& id, const Json& payload)
    {
        // A cash-out belongs to no customer and starts from its id alone. Other payments start
        // with customer 7: "p1" with {"amount":50.0} becomes offline_id p1, customer_id 7, type
        // payment, amount 50.0.
        Json row = json::flagOf(json::member(payload, "is_cash_out"))
            ? Json{{"offline_id", json::toStd(id)}}
            : Json{{"offline_id", json::toStd(id)}, {"customer_id", 7}, {"type", "payment"}};
        for (auto it = payload.begin(); it != payload.end(); ++it)
            row[it.key()] = it.value();
        QCoro::waitFor(SignedInShop::current()->drainer().queuePayment(id, std::move(row)));
    }
    // Gives the number of rows the server accepted in this run. Refused rows and rows set aside
    // are not counted.
    int drain() { return QCoro::waitFor(SignedInShop::current()->drainer().drain()); }
};

}  // namespace

// The queue's database: order, replacement, deletion, damage and crashes.
class RetailQueueStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keepsQueueOrderAndReplacesInPlace()
    {
        TempAppDir dir;
        DatabaseHelper::resetForTest();
        // The id b is saved twice. The second save replaces the payload but keeps the place, so b,
        // a, b gives the order b, a with {"n":3} under b.
        QCoro::waitFor(DatabaseHelper::saveSaleLocally(QStringLiteral("b"), Json{{"n", 1}}));
        QCoro::waitFor(DatabaseHelper::saveSaleLocally(QStringLiteral("a"), Json{{"n", 2}}));
        QCoro::waitFor(DatabaseHelper::saveSaleLocally(QStringLiteral("b"), Json{{"n", 3}}));
        QCoro::waitFor(DatabaseHelper::savePaymentLocally(QStringLiteral("p"), Json{{"amount", 250.0}}));

        const auto sales = QCoro::waitFor(DatabaseHelper::getPendingSales());
        QCOMPARE(retailQueueIdsOf(sales), (QStringList{"b", "a"}));
        QCOMPARE(sales.at(0).payload, QStringLiteral(R"({"n":3})"));
        const auto payments = QCoro::waitFor(DatabaseHelper::getPendingPayments());
        QCOMPARE(payments.size(), 1);
        // The payload is stored as JSON text, and a whole amount keeps its fraction: 250.0 does
        // not become 250.
        QCOMPARE(payments.at(0).payload, QStringLiteral(R"({"amount":250.0})"));
        // Both queues count together: sales b and a and payment p.
        QCOMPARE(QCoro::waitFor(DatabaseHelper::pendingTotal()), 3);

        // Deleting finds the row in whichever queue holds it.
        QCOMPARE(QCoro::waitFor(DatabaseHelper::removeSyncedSale(QStringLiteral("p"))), 1);
        QCOMPARE(QCoro::waitFor(DatabaseHelper::removeSyncedSale(QStringLiteral("a"))), 1);
        // The result is the number of rows deleted. An unknown id gives 0 and is no error, so
        // deleting a row twice does no harm.
        QCOMPARE(QCoro::waitFor(DatabaseHelper::removeSyncedSale(QStringLiteral("gone"))), 0);
        QCOMPARE(QCoro::waitFor(DatabaseHelper::pendingTotal()), 1);

        // Rows survive a reopen, and the file carries the schema version.
        DatabaseHelper::resetForTest();
        // The reset dropped the connection, not the file. Of the three rows, b is left after p and
        // a were deleted.
        QCOMPARE(retailQueueIdsOf(QCoro::waitFor(DatabaseHelper::getPendingSales())), QStringList{"b"});
        QSqlQuery q(DatabaseHelper::database());
        QVERIFY(q.exec(QStringLiteral("PRAGMA user_version")) && q.next());
        QCOMPARE(q.value(0).toInt(), DatabaseHelper::kSchemaVersion);
        DatabaseHelper::resetForTest();
    }

    void valuesAreBoundNotSpliced()
    {
        TempAppDir dir;
        DatabaseHelper::resetForTest();
        // Put straight into the SQL text, this id would end the value, drop the table and turn the
        // rest into a comment. Bound as a value it is stored, listed and deleted like other ids,
        // and so is the quote in the payload.
        const QString id = QStringLiteral("x'); DROP TABLE sale_queue; --");
        QCoro::waitFor(DatabaseHelper::saveSaleLocally(id, Json{{"note", "it's"}}));
        const auto rows = QCoro::waitFor(DatabaseHelper::getPendingSales());
        QCOMPARE(retailQueueIdsOf(rows), QStringList{id});
        QCOMPARE(QCoro::waitFor(DatabaseHelper::removeSyncedSale(id)), 1);
        DatabaseHelper::resetForTest();
    }

    // A queue file of the version before the states: its rows stay queued and are sent.
    void queueOfTheVersionBeforeStatesKeepsItsRows()
    {
        TempAppDir dir;
        DatabaseHelper::resetForTest();
        {
            // A connection of its own name, so the helper's connection is not involved. The block
            // around it ends the life of db and q before removeDatabase(), because Qt complains
            // about a connection that is still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old_queue"));
            db.setDatabaseName(dir.file(DatabaseHelper::fileName()));
            QVERIFY(db.open());
            QSqlQuery q(db);
            // The tables as they were before the state and message columns.
            for (const char* table : {"sale_queue", "payment_queue"})
                QVERIFY(q.exec(QStringLiteral("CREATE TABLE %1 (seq INTEGER PRIMARY KEY AUTOINCREMENT, offline_id TEXT "
                                              "NOT NULL UNIQUE, payload TEXT NOT NULL)")
                                   .arg(QLatin1String(table))));
            q.prepare(QStringLiteral("INSERT INTO sale_queue (offline_id, payload) VALUES ('old-1', ?)"));
            q.addBindValue(QString::fromStdString(json::dump(QueueFixture::saleRow(QStringLiteral("old-1")))));
            QVERIFY(q.exec());
            // The file declares itself as version 1, so the helper has an upgrade to do when it
            // opens it.
            QVERIFY(q.exec(QStringLiteral("PRAGMA user_version = 1")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("old_queue"));
        // The first call opens and upgrades the file. The old row must come out as queued, since a
        // row in another state would not be sent.
        QCOMPARE(retailQueueIdsOf(QCoro::waitFor(DatabaseHelper::getPendingSales())), QStringList{"old-1"});
        QCOMPARE(RetailJournal::stateOf(QStringLiteral("old-1")), std::optional<MoneyState>(MoneyState::Queued));
        DatabaseHelper::resetForTest();
    }

    // Another connection (the other thread, a second till process) sets up
    // the same new file while this one opens it (its tables made, their state
    // columns not yet): this one waits and finds it
    // done, instead of adding the columns a second time and failing.
    void fileUpgradedByAnotherConnectionMeanwhile()
    {
        TempAppDir dir;
        DatabaseHelper::resetForTest();
        const QString other = QStringLiteral("other_till");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), other);
            db.setDatabaseName(dir.file(DatabaseHelper::fileName()));
            QVERIFY(db.open());
            QSqlQuery q(db);
            // The journal mode is stored in the file, so it has to be settled before the
            // transaction below; it cannot be switched to WAL inside one.
            QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode=WAL")));
            q.finish();
            for (const char* table : {"sale_queue", "payment_queue"})
                QVERIFY(q.exec(QStringLiteral("CREATE TABLE %1 (seq INTEGER PRIMARY KEY AUTOINCREMENT, offline_id TEXT "
                                              "NOT NULL UNIQUE, payload TEXT NOT NULL)")
                                   .arg(QLatin1String(table))));
            // The version is written before the state columns exist, so at this moment the number
            // alone does not show that the tables are complete.
            QVERIFY(q.exec(QStringLiteral("PRAGMA user_version = %1").arg(DatabaseHelper::kSchemaVersion)));
            // IMMEDIATE takes the write lock at once and not at the first change, so the till that
            // opens the file cannot add the columns itself before the commit.
            QVERIFY(q.exec(QStringLiteral("BEGIN IMMEDIATE")));
            // This till opens the file while the other holds it.
            auto opening = DatabaseHelper::getPendingSales();
            QTest::qWait(200);  // lets this till reach the held file; the outcome must not depend on it
            for (const char* table : {"sale_queue", "payment_queue"}) {
                // Made inside the transaction, the new columns of both tables become visible to
                // the other connection together, at the commit.
                QVERIFY(q.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN state TEXT NOT NULL DEFAULT 'queued'")
                                   .arg(QLatin1String(table))));
                QVERIFY(q.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN message TEXT NOT NULL DEFAULT ''")
                                   .arg(QLatin1String(table))));
            }
            QVERIFY(q.exec(QStringLiteral("COMMIT")));
            // The opening began while the lock was held. It must now end without an error; adding
            // a column that is already there would fail with a duplicate name.
            QVERIFY(!QCoro::waitFor(throwsDbError(std::move(opening))));
            db.close();
        }
        QSqlDatabase::removeDatabase(other);
        DatabaseHelper::resetForTest();
    }

    void damagedFileFailsClearlyAndIsKept()
    {
        TempAppDir dir;
        DatabaseHelper::resetForTest();
        // These bytes do not begin with the header of an SQLite file, so the database engine
        // rejects the file when it reads it.
        const QByteArray junk(4096, 'z');
        {
            QFile f(dir.file(DatabaseHelper::fileName()));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(junk);
        }
        // Reading and queueing both report the damage. If queueSale() kept quiet, the till would
        // take a sale as stored that is nowhere.
        QVERIFY(QCoro::waitFor(throwsDbError(DatabaseHelper::getPendingSales())));
        QVERIFY(QCoro::waitFor(throwsDbError(OfflineSync::queueSale(QStringLiteral("s"), Json::object()))));
        // The count stays as it was and the file is untouched.
        TestSession session;
        // Unlike the two calls above, the recount does not pass the error on; it leaves the count
        // at its last value, here 0.
        QCoro::waitFor(session.drainer().refreshPending());
        QCOMPARE(session.drainer().pendingCount.value(), 0);
        QFile f(dir.file(DatabaseHelper::fileName()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Byte for byte the same: the helper must not replace an unreadable queue with an empty
        // one, as the rows in it may be the sole record of those sales.
        QCOMPARE(f.readAll(), junk);
        DatabaseHelper::resetForTest();
    }

    void killDuringWritesLosesNothingCommitted()
    {
        TempAppDir dir;
        DatabaseHelper::resetForTest();
        QProcess child;
        // Starts this same test program again. The argument after --child picks the function
        // registered under that name, and the folder is passed on so both processes use one queue
        // file.
        child.start(testsupport::selfPath(),
                    {QStringLiteral("--child"), QStringLiteral("retail_queue_writer"), dir.path()});
        QVERIFY(child.waitForStarted());
        QStringList committed;
        QByteArray pending;
        QVERIFY(ui::waitUntil(
            [&] {
                child.waitForReadyRead(50);
                pending += child.readAllStandardOutput();
                // A chunk of output can end in the middle of an id, so only full lines are taken.
                // From "row-7\nrow-" the id row-7 is kept and "row-" waits for its rest.
                while (pending.contains('\n')) {
                    const int nl = pending.indexOf('\n');
                    committed << QString::fromUtf8(pending.left(nl));
                    pending.remove(0, nl + 1);
                }
                // Enough rows that the child is well into its loop when it is killed, very likely
                // within a write.
                return committed.size() >= 40;
            },
            10000));
        // The child gets no chance to close the database or finish a transaction. The output it
        // had already sent is collected afterwards.
        child.kill();
        child.waitForFinished();
        pending += child.readAllStandardOutput();
        // What is left counts only if it ends with a newline. An id cut short by the kill would be
        // looked for in the queue and not be found.
        for (const QByteArray& line : pending.split('\n'))
            if (!line.isEmpty() && pending.endsWith('\n'))
                committed << QString::fromUtf8(line);

        const QStringList stored = retailQueueIdsOf(QCoro::waitFor(DatabaseHelper::getPendingSales()));
        // The check goes one way: each printed id must be stored, but the queue may hold one row
        // more, committed just before the kill and not yet printed.
        for (const QString& id : committed)
            QVERIFY2(stored.contains(id), qPrintable(id));
        // The database is read through this process's own connection, after SQLite has dealt with
        // whatever the killed writer left. integrity_check answers "ok" when it finds no damage.
        QSqlQuery q(DatabaseHelper::database());
        QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
        DatabaseHelper::resetForTest();
    }
};

// Writes rows until killed, printing each id once it is committed.
static int retailQueueWriter(const QStringList& args)
{
    // Has to come before the first use of the database, or the rows would go to another folder
    // than the one the parent reads.
    AppPaths::setSupportDirOverride(args.value(0));
    for (int i = 0;; ++i) {
        const QString id = QStringLiteral("row-%1").arg(i);
        // The print must come after this wait. Printed earlier, an id could reach the parent
        // without its row being committed, and the test would fail for no reason.
        QCoro::waitFor(
            DatabaseHelper::saveSaleLocally(id, Json{{"i", i}, {"cart", Json::array({{{"name", "Rice"}}})}}));
        std::fprintf(stdout, "%s\n", qPrintable(id));
        // Output to a pipe is buffered in blocks, so without the flush the parent would see ids
        // late and the kill would lose those still in the buffer.
        std::fflush(stdout);
    }
}
// The name must match the text the parent passes after --child.
POS_TEST_CHILD(retail_queue_writer, retailQueueWriter)

// The drainer: what it sends, when it stops, and what it counts.
class RetailQueueDrain : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A queued row the server refuses is kept as refused with the server's
    // message: counted apart from the queue, shown, never sent again.
    void refusedRowIsKeptAndNeverSentAgain_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("422") << 422 << QString::fromLatin1(kRefused) << "stock";
        QTest::newRow("404") << 404 << QString::fromLatin1(kRefused) << "stock";
        // The request itself succeeded, but the body says no, so this is a refusal with the
        // server's own message.
        QTest::newRow("200 saying no") << 200 << QStringLiteral(R"({"success":false,"message":"Stock is short"})")
                                       << "Stock is short";
        // A page that is not JSON has no message to show, so the text is made from the status: 404
        // gives "Server error: 404".
        QTest::newRow("404 page of a proxy")
            << 404 << QStringLiteral("<html><body>Not Found</body></html>") << "Server error: 404";
        QTest::newRow("413 page") << 413 << QStringLiteral("<html><body>Too large</body></html>")
                                  << "Server error: 413";
    }
    void refusedRowIsKeptAndNeverSentAgain()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, message);
        QueueFixture f;
        f.server.on("POST", kSale, {status, body.toStdString()});
        f.sale(QStringLiteral("s1"));
        // Three runs, one post: the first marks the row as refused, and the later ones find
        // nothing queued.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(f.drain(), 0);
        QCOMPARE(f.server.count("POST", kSale), 1);
        // The list of pending sales leaves the refused row out although it is still in the file,
        // as the journal shows below.
        QVERIFY(QCoro::waitFor(DatabaseHelper::getPendingSales()).isEmpty());
        QCOMPARE(SignedInShop::current()->drainer().pendingCount.value(), 0);
        QCOMPARE(SignedInShop::current()->drainer().refusedCount.value(), 1);
        const auto refused = RetailJournal::rowsIn(MoneyState::Refused);
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.first().offlineId, QStringLiteral("s1"));
        QCOMPARE(refused.first().message, message);
    }

    // A stored row this till could not have written is set aside with a log
    // line: never sent, never tried again, and it holds back no other row.
    void damagedRowIsSetAsideNeverSent_data()
    {
        QTest::addColumn<bool>("payment");
        QTest::addColumn<QString>("payload");  // members over a sound row; "raw:" a payload as stored
        QTest::addColumn<QString>("why");
        // Each payload spoils one member of a sound row, and the last column is a piece of the
        // stored reason, so the test shows that the row was set aside for this defect and not for
        // another.
        QTest::newRow("paid amount as a word") << false << R"({"paid_amount":"lots"})"
                                               << "paid_amount";
        QTest::newRow("customer id an object") << false << R"({"customer_id":{"x":1}})"
                                               << "customer_id";
        QTest::newRow("customer id 0") << false << R"({"customer_id":0})"
                                       << "customer_id";
        QTest::newRow("quantity NaN as text") << false << R"({"cart":[{"id":7,"price":100.0,"quantity":"NaN"}]})"
                                              << "quantity";
        QTest::newRow("price beyond any bill") << false << R"({"cart":[{"id":7,"price":1e13,"quantity":1}]})"
                                               << "price";
        // The text is a well-formed number but exceeds what a double can hold, so it must not slip
        // through as infinity.
        QTest::newRow("price 1e999 as text") << false << R"({"cart":[{"id":7,"price":"1e999","quantity":1}]})"
                                             << "price";
        QTest::newRow("no lines") << false << R"({"cart":[]})"
                                  << "no lines";
        QTest::newRow("line without a product") << false << R"({"cart":[{"price":10.0,"quantity":1}]})"
                                                << "product id";
        QTest::newRow("total negative") << false << R"({"total_amount":-5.0})"
                                        << "total_amount";
        // The id inside the payload is a number while the row is queued under "bad". A text id
        // that merely differs is replaced by the row's own, as the test of stale ids shows; one of
        // the wrong type counts as damage.
        QTest::newRow("offline id a number") << false << R"({"offline_id":12})"
                                             << "offline_id";
        // This text cannot be made from a Json value, so it is put into the table by hand.
        QTest::newRow("not JSON") << false << "raw:[not json"
                                  << "not a JSON object";
        QTest::newRow("payment to no customer") << true << R"({"customer_id":"abc","amount":50.0})"
                                                << "customer_id";
        // A payment must be above zero: 0 is a number, but there is nothing to book.
        QTest::newRow("payment of nothing") << true << R"({"amount":0})"
                                            << "amount";
        // "120.5" could be read as a number, yet a cash-out has to carry its amount as one.
        QTest::newRow("cash-out amount as text") << true << R"({"is_cash_out":true,"amount":"120.5"})"
                                                 << "amount";
        QTest::newRow("cash-out amount inf") << true << R"({"is_cash_out":true,"amount":"inf"})"
                                             << "amount";
        QTest::newRow("cash-out remarks an object") << true << R"({"is_cash_out":true,"amount":10.0,"remarks":{"a":1}})"
                                                    << "remarks";
    }
    void damagedRowIsSetAsideNeverSent()
    {
        QFETCH(bool, payment);
        QFETCH(QString, payload);
        QFETCH(QString, why);
        QueueFixture f;
        // The server would accept each kind of row, so a damaged one sent by mistake would succeed
        // and show up in the counts below.
        for (const auto& p : {kSale, kPayment, kTransfer})
            f.server.on("POST", p, {200, kOk});
        if (payload.startsWith(QLatin1String("raw:"))) {
            QSqlQuery q(DatabaseHelper::database());
            // Names neither state nor message, so the row gets the defaults of those columns and
            // looks like any queued one.
            q.prepare(QStringLiteral("INSERT INTO %1 (offline_id, payload) VALUES ('bad', ?)")
                          .arg(payment ? QStringLiteral("payment_queue") : QStringLiteral("sale_queue")));
            // Cuts off the four characters of "raw:" and stores the rest unchanged.
            q.addBindValue(payload.mid(4));
            QVERIFY(q.exec());
        } else if (payment) {
            f.payment(QStringLiteral("bad"), *json::parse(payload));
        } else {
            f.sale(QStringLiteral("bad"), *json::parse(payload));
        }
        // Queued after the damaged row, to show that the run goes on past it: the first drain
        // sends this one and the second finds nothing more.
        f.sale(QStringLiteral("good"));
        QCOMPARE(f.drain(), 1);
        QCOMPARE(f.drain(), 0);
        QCOMPARE(postsOf(f.server, "bad"), 0);
        QCOMPARE(f.server.count("POST", kPayment) + f.server.count("POST", kTransfer), 0);
        // The row is still in the file, under a state the drainer does not send, with its reason
        // beside it.
        QCOMPARE(RetailJournal::stateOf(QStringLiteral("bad")), std::optional<MoneyState>(MoneyState::SetAside));
        const auto aside = RetailJournal::rowsIn(MoneyState::SetAside);
        QCOMPARE(aside.size(), 1);
        QVERIFY2(aside.first().message.contains(why), qPrintable(aside.first().message));
        QCOMPARE(SignedInShop::current()->drainer().pendingCount.value(), 0);
    }

    // A refused row never holds back the rows behind it, whatever the refusal looks like.
    void refusedRowNeverHoldsBackTheRest_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::newRow("404 page") << 404 << QStringLiteral("<html><body>Not Found</body></html>");
        QTest::newRow("400 page") << 400 << QStringLiteral("<html><body>Bad Request</body></html>");
        // A refusal in JSON and a refusal as a page must have the same effect on the rest of the
        // queue.
        QTest::newRow("422 JSON") << 422 << QString::fromStdString(kRefused);
    }
    void refusedRowNeverHoldsBackTheRest()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QueueFixture f;
        const std::string refusal = body.toStdString();
        // Refuses s1 and accepts the others. A body that begins with "<" goes out as a web page,
        // so the till meets the content type that belongs to it.
        f.server.on("POST", kSale, [status, refusal](const ScriptedServer::Request& r) -> ScriptedServer::Reply {
            if (json::member(bodyOf(r), "offline_id") == Json("s1"))
                return {status, refusal, refusal.front() == '<' ? "text/html" : "application/json"};
            return {200, kOk};
        });
        f.server.on("POST", kPayment, {200, kOk});
        f.sale(QStringLiteral("s1"));
        f.sale(QStringLiteral("s2"));
        f.sale(QStringLiteral("s3"));
        f.payment(QStringLiteral("p1"), Json{{"amount", 50.0}});
        // s2, s3 and the payment p1, which is in the other queue. The refused s1 is not counted.
        QCOMPARE(f.drain(), 3);
        QVERIFY(QCoro::waitFor(DatabaseHelper::getPendingSales()).isEmpty());
        QCOMPARE(RetailJournal::stateOf(QStringLiteral("s1")), std::optional<MoneyState>(MoneyState::Refused));
        QCOMPARE(QCoro::waitFor(DatabaseHelper::getPendingPayments()).size(), 0);
        QCOMPARE(postsOf(f.server, "s1"), 1);
    }

    void rowChangedDuringTheDrainIsSentAsItNowStands()
    {
        // While the first sale is on its way, the second one is deleted from
        // the queue and the third queued again with a new payload.
        QueueFixture f;
        f.server.on("POST", kSale, [](const ScriptedServer::Request& r) -> ScriptedServer::Reply {
            const Json body = json::parse(r.body).value_or(Json());
            if (json::member(body, "offline_id") == Json("s1")) {
                // Runs the change on the application's thread, where the till's own code would
                // make it, and not inside the server's handler.
                QMetaObject::invokeMethod(qApp, [] {
                    QCoro::waitFor(DatabaseHelper::removeSyncedSale(QStringLiteral("s2")));
                    QCoro::waitFor(DatabaseHelper::saveSaleLocally(
                        QStringLiteral("s3"),
                        QueueFixture::saleRow(QStringLiteral("s3"), Json{{"total_amount", 75.0}})));
                });
                // The answer to s1 is held back, so both changes are in the database before the
                // drainer turns to the next row.
                return {200, kOk, "application/json", 300};
            }
            return {200, kOk};
        });
        f.sale(QStringLiteral("s1"));
        f.sale(QStringLiteral("s2"));
        f.sale(QStringLiteral("s3"), Json{{"total_amount", 70.0}});
        // s1 and s3. The deleted s2 must not go out from a list read earlier.
        QCOMPARE(f.drain(), 2);
        QStringList sent;
        for (const auto& r : f.server.requests()) {
            const Json body = json::parse(r.body).value_or(Json());
            sent << json::textOf(json::member(body, "offline_id"));
            // 75.0 is the new total and 70.0 the one queued at first, so the drainer has to take
            // the payload as it stands at the moment of sending.
            if (sent.last() == QLatin1String("s3"))
                QCOMPARE(json::doubleOr(json::member(body, "total_amount")), 75.0);
        }
        QCOMPARE(sent, (QStringList{"s1", "s3"}));
        QCOMPARE(SignedInShop::current()->drainer().pendingCount.value(), 0);
    }

    // A queue longer than the rows the drain reads at once: every row goes,
    // once, and a refusal at a page's edge holds back none behind it.
    void longQueueGoesWholeAcrossItsPages_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("refused");  // the row the server refuses; -1: none
        // Taken from the drainer's own constant, so the rows below stay on the edges of a page
        // when its size changes.
        const int page = OfflineSync::kPageRows;
        QTest::newRow("one page exactly") << page << -1;
        QTest::newRow("one row past a page") << page + 1 << -1;
        // Rows count from 0, so page - 1 is the last row of the first page and page the first of
        // the second. With 2 * page + 3 rows there are two full pages and a short third one behind
        // the refusal.
        QTest::newRow("refused last of a page") << 2 * page + 3 << page - 1;
        QTest::newRow("refused first of the next page") << 2 * page + 3 << page;
    }
    void longQueueGoesWholeAcrossItsPages()
    {
        QFETCH(int, rows);
        QFETCH(int, refused);
        QueueFixture f;
        // Pads the number to three digits, so row 7 is "row-007".
        const auto idOf = [](int i) { return QStringLiteral("row-%1").arg(i, 3, 10, QLatin1Char('0')); };
        const std::string refusedId = refused >= 0 ? idOf(refused).toStdString() : std::string();
        f.server.on("POST", kSale, [refusedId](const ScriptedServer::Request& r) -> ScriptedServer::Reply {
            if (json::member(bodyOf(r), "offline_id") == Json(refusedId))
                return {422, kRefused};
            return {200, kOk};
        });
        for (int i = 0; i < rows; ++i)
            f.sale(idOf(i));

        QCOMPARE(f.drain(), refused >= 0 ? rows - 1 : rows);
        for (int i = 0; i < rows; ++i)
            QCOMPARE(postsOf(f.server, idOf(i).toStdString()), 1);
        // With one post for each id and the total equal to the number of rows, nothing else was
        // sent either.
        QCOMPARE(f.server.count("POST", kSale), rows);
        QCOMPARE(SignedInShop::current()->drainer().pendingCount.value(), 0);
        QCOMPARE(SignedInShop::current()->drainer().refusedCount.value(), refused >= 0 ? 1 : 0);
        // The refused row is still stored, but a further run must not pick it up.
        QCOMPARE(f.drain(), 0);
        QCOMPARE(f.server.count("POST", kSale), rows);
    }

    void unreachableServerStopsTheDrain_data()
    {
        QTest::addColumn<int>("status");  // 0: nobody listens
        QTest::newRow("503") << 503;
        QTest::newRow("500") << 500;
        QTest::newRow("no server") << 0;
    }
    void unreachableServerStopsTheDrain()
    {
        QFETCH(int, status);
        QueueFixture f;
        if (status == 0)
            Deployment::overrideApiBaseUrl(QStringLiteral("http://127.0.0.1:9/api"));
        // With status 0 this script is not reached, because the base address already points
        // elsewhere.
        f.server.on("POST", kSale, {status, R"({"message":"down"})"});
        f.server.on("POST", kPayment, {200, kOk});
        f.sale(QStringLiteral("s1"));
        f.sale(QStringLiteral("s2"));
        f.payment(QStringLiteral("p1"), Json{{"amount", 50.0}});

        // A failure of the server says nothing about the row, so the first one ends the run: s1 is
        // tried, s2 and the payment are left alone. Six runs in a row show that repeated failures
        // do not make the till give the row up.
        for (int i = 0; i < 6; ++i)
            QCOMPARE(f.drain(), 0);
        QCOMPARE(f.server.count("POST", kSale), status == 0 ? 0 : 6);  // s1 each time, never s2
        QCOMPARE(f.server.count("POST", kPayment), 0);
        QCOMPARE(SignedInShop::current()->drainer().pendingCount.value(), 3);

        // Nothing was counted as a refusal: once the server is back every row goes.
        Deployment::overrideApiBaseUrl(f.server.url(QStringLiteral("/api")));
        // Replaces the earlier script for the same path, as if the server had recovered.
        f.server.on("POST", kSale, {200, kOk});
        QCOMPARE(f.drain(), 3);
        QCOMPARE(SignedInShop::current()->drainer().pendingCount.value(), 0);
    }

    void sendsEachRowUnderItsOwnId_data()
    {
        QTest::addColumn<bool>("payment");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");  // the request body

        const char* line = R"("cart":[{"id":7,"price":250.0,"quantity":1}])";
        // The payload still names "stale" while the row is queued as row-1. The body sent must
        // carry row-1, because that is the id under which the till later deletes the row.
        QTest::newRow("sale with a stale id")
            << false
            << QStringLiteral(R"({"offline_id":"stale","total_amount":250.0,%1,"paid_amount":250.0})").arg(line)
            << "/api/pos/sale"
            << QStringLiteral(R"({"offline_id":"row-1","total_amount":250.0,%1,"paid_amount":250.0})").arg(line);
        QTest::newRow("direct payment") << true
                                        << R"({"customer_id":7,"type":"payment","amount":300.0,"offline_id":"other"})"
                                        << "/api/pos/direct-payment"
                                        << R"({"customer_id":7,"type":"payment","amount":300.0,"offline_id":"row-1"})";
        // is_cash_out picks the transfer path and is not sent itself. Missing members are filled
        // in: the source becomes "cash" and the remarks an empty text.
        QTest::newRow("bare cash-out") << true << R"({"is_cash_out":true,"amount":500.0})"
                                       << "/api/pos/transfer"
                                       << R"({"offline_id":"row-1","amount":500.0,"source":"cash","remarks":""})";
        QTest::newRow("cash-out with source and remarks")
            << true << R"({"is_cash_out":true,"amount":120.5,"source":"upi","remarks":"rent"})"
            << "/api/pos/transfer"
            << R"({"offline_id":"row-1","amount":120.5,"source":"upi","remarks":"rent"})";
    }
    void sendsEachRowUnderItsOwnId()
    {
        QFETCH(bool, payment);
        QFETCH(QString, payload);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QueueFixture f;
        for (const auto& p : {kSale, kPayment, kTransfer})
            f.server.on("POST", p, {200, kOk});
        const Json body = *json::parse(payload);
        // Goes to the drainer directly, since the helpers of QueueFixture add default members and
        // the body is compared whole below.
        if (payment)
            QCoro::waitFor(SignedInShop::current()->drainer().queuePayment(QStringLiteral("row-1"), body));
        else
            QCoro::waitFor(SignedInShop::current()->drainer().queueSale(QStringLiteral("row-1"), body));

        QCOMPARE(f.drain(), 1);
        QCOMPARE(f.server.requests().size(), size_t(1));
        QCOMPARE(QString::fromStdString(f.server.last().path), path);
        QVERIFY(bodyOf(f.server.last()) == *json::parse(expected));
        QCOMPARE(QCoro::waitFor(DatabaseHelper::pendingTotal()), 0);
        // The drain's own delete is not synced on its own; what is queued next is (FULL = 2).
        QSqlQuery q(DatabaseHelper::database());
        // The setting belongs to a connection and is not stored in the file, so it has to be read
        // on the helper's own one.
        QVERIFY(q.exec(QStringLiteral("PRAGMA synchronous")) && q.next());
        QCOMPARE(q.value(0).toInt(), 2);
    }

    void syncedTickCountsDrainsThatSent_data()
    {
        QTest::addColumn<int>("saleStatus");
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("tick");
        // The tick counts runs, not rows: two sales sent in one run raise it by 1. A run that
        // sends nothing leaves it alone, so listeners do not reload for nothing.
        QTest::newRow("two sent") << 200 << 2 << 1;
        QTest::newRow("none sent") << 422 << 0 << 0;
    }
    void syncedTickCountsDrainsThatSent()
    {
        QFETCH(int, saleStatus);
        QFETCH(int, sent);
        QFETCH(int, tick);
        QueueFixture f;
        f.server.on("POST", kSale, {saleStatus, saleStatus == 200 ? kOk : kRefused});
        f.sale(QStringLiteral("a"));
        f.sale(QStringLiteral("b"));
        int bumps = 0;
        // Declared after bumps and so destroyed before it, which cuts the connection while the
        // counter is still there. The session ends later, in the fixture's destructor, and can no
        // longer reach it.
        QObject ctx;
        QObject::connect(SignedInShop::current()->drainer().syncedTick.notifier(), &ObservableNotifier::changed, &ctx,
                         [&] { ++bumps; });
        QCOMPARE(f.drain(), sent);
        QCOMPARE(SignedInShop::current()->drainer().syncedTick.value(), tick);
        QCOMPARE(bumps, tick);
        QCOMPARE(SignedInShop::current()->drainer().pendingCount.value(), 0);  // sent, or refused and kept apart
        // Two rows were queued, and those that were not sent were refused: 0 in the first data
        // row, 2 in the second.
        QCOMPARE(SignedInShop::current()->drainer().refusedCount.value(), 2 - sent);
    }

    void withoutNetworkNothingIsSent()
    {
        QueueFixture f;
        f.sale(QStringLiteral("a"));
        // The platform says outright that there is no network, so the drain ends without trying a
        // request and does not leave isSyncing on.
        f.net->setKinds({QStringLiteral("none")});
        QCOMPARE(f.drain(), 0);
        QCOMPARE(f.server.requests().size(), size_t(0));
        QCOMPARE(SignedInShop::current()->drainer().isSyncing.value(), false);

        // A platform that cannot tell counts as connected.
        f.server.on("POST", kSale, {200, kOk});
        // Differs from "none": the state is not known, so the till tries, and the request itself
        // shows whether the server can be reached.
        f.net->setUnknown();
        QVERIFY(QCoro::waitFor(hasNetwork()));
        QCOMPARE(f.drain(), 1);
    }

    void secondDrainWhileOneRunsReturnsZero()
    {
        QueueFixture f;
        // The answer comes late, which keeps the first run busy while the second is asked for.
        f.server.on("POST", kSale, ScriptedServer::Reply{200, kOk, "application/json", 200});
        f.sale(QStringLiteral("a"));
        int syncingChanges = 0;
        QObject ctx;
        QObject::connect(SignedInShop::current()->drainer().isSyncing.notifier(), &ObservableNotifier::changed, &ctx,
                         [&] { ++syncingChanges; });
        // The task starts running at the call and not when it is awaited, so isSyncing has changed
        // once by the next line.
        auto first = SignedInShop::current()->drainer().drain();
        QCOMPARE(syncingChanges, 1);
        // Returns 0 without waiting for the running one and without touching isSyncing; switching
        // it off here would show the first run as ended.
        QCOMPARE(QCoro::waitFor(SignedInShop::current()->drainer().drain()), 0);
        QCOMPARE(syncingChanges, 1);
        QCOMPARE(QCoro::waitFor(std::move(first)), 1);
        // Once on and once off, both by the first run.
        QCOMPARE(syncingChanges, 2);
        QCOMPARE(f.server.count("POST", kSale), 1);
    }

    void damagedRowIsSetAsideAndDoesNotBlockOthers()
    {
        QueueFixture f;
        f.server.on("POST", kSale, {200, kOk});
        {
            QSqlQuery q(DatabaseHelper::database());
            q.prepare(QStringLiteral("INSERT INTO sale_queue (offline_id, payload) VALUES (?, ?)"));
            q.addBindValue(QStringLiteral("bad"));
            // Written by hand because queueSale() takes a Json value and could not produce a text
            // that fails to parse.
            q.addBindValue(QStringLiteral("[not json"));
            QVERIFY(q.exec());
        }
        f.sale(QStringLiteral("good"));
        // The damaged row is first in the queue, so the 1 proves that the run went past it to the
        // good one.
        QCOMPARE(f.drain(), 1);
        QVERIFY(QCoro::waitFor(DatabaseHelper::getPendingSales()).isEmpty());
        QCOMPARE(RetailJournal::stateOf(QStringLiteral("bad")), std::optional<MoneyState>(MoneyState::SetAside));
    }

    void startDrainsNowOnReconnectAndOnTheTimer()
    {
        QueueFixture f;
        f.server.on("POST", kSale, {200, kOk});
        f.sale(QStringLiteral("a"));
        // Short enough for the timer to fire within the waits below; set before start(), which
        // puts the timer to use.
        OfflineSync::setPeriodForTest(60);
        auto& sync = SignedInShop::current()->drainer();

        sync.start();
        sync.start();  // a second start does nothing
        // Waits for the run to end as well, so that it cannot still be busy when the network is
        // taken away.
        QVERIFY(ui::waitUntil([&] { return sync.pendingCount.value() == 0 && !sync.isSyncing.value(); }));
        QCOMPARE(f.server.count("POST", kSale), 1);

        // Going offline only recounts; coming back drains.
        f.net->setKinds({QStringLiteral("none")});
        // Queueing works without a network; the row just waits.
        f.sale(QStringLiteral("b"));
        QTest::qWait(150);  // timer ticks find no network
        QCOMPARE(f.server.count("POST", kSale), 1);
        // The change of network is what sends b. The period is short as well, so the timer may
        // also get there first; either way b is posted once.
        f.net->setKinds({QStringLiteral("ethernet")});
        QVERIFY(ui::waitUntil([&] { return sync.pendingCount.value() == 0; }));

        // The timer drains what is queued later.
        f.sale(QStringLiteral("c"));
        // a, b and c, one post each.
        QVERIFY(ui::waitUntil([&] { return f.server.count("POST", kSale) == 3; }, 2000));

        // Stopped: neither the timer nor the platform drain any more.
        sync.stop();
        // stop() may come while a run is under way, so the test lets it finish before queueing d;
        // otherwise that run could still take the new row.
        QVERIFY(ui::waitUntil([&] { return !sync.isSyncing.value(); }));
        f.sale(QStringLiteral("d"));
        // A change from one network to another, which a drainer that still listened would hear.
        // The wait after it also covers several timer periods.
        f.net->setKinds({QStringLiteral("wifi")});
        QTest::qWait(200);
        QCOMPARE(f.server.count("POST", kSale), 3);
        // A stopped drainer still stores and counts new rows, so d is not lost.
        QCOMPARE(sync.pendingCount.value(), 1);
    }

    // The server forgot the session: the drain stops, says so, counts it
    // against no row, and the next sign-in's home sends everything at once.
    void expiredSessionHoldsTheQueueUntilSignIn()
    {
        QueueFixture f;
        // A period far longer than the test, so the timer plays no part in the counts.
        OfflineSync::setPeriodForTest(60'000);
        f.server.on("POST", kSale, {401, R"({"message":"Unauthenticated."})"});
        f.sale(QStringLiteral("s1"));
        f.sale(QStringLiteral("s2"));
        auto& sync = SignedInShop::current()->drainer();
        for (int i = 0; i < 6; ++i)
            QCOMPARE(f.drain(), 0);
        // A 401 is about the session and not about the sale, so the row stays queued and the
        // drainer raises this flag in place of marking a refusal.
        QVERIFY(sync.sessionExpired.value());
        QCOMPARE(f.server.count("POST", kSale), 6);  // s1 each time, never s2
        QCOMPARE(sync.pendingCount.value(), 2);

        f.server.on("POST", kSale, {200, kOk});
        // Stands for the next sign-in's home. start() clears the flag and begins a run at once.
        sync.start();
        QVERIFY(!sync.sessionExpired.value());
        QVERIFY(ui::waitUntil([&] { return sync.pendingCount.value() == 0; }));
        // Six posts of s1 that got a 401, then one accepted post each for s1 and s2.
        QCOMPARE(f.server.count("POST", kSale), 8);
    }

    // A sign-out while a row is on its way: the row leaves the queue only
    // when the server accepted it, no row is sent twice while an answer is
    // awaited, and the rows behind it wait for the next session's drainer.
    void signOutDuringADrain_data()
    {
        QTest::addColumn<bool>("accepted");  // else no answer comes before the time-out
        QTest::addColumn<bool>("signInAgain");
        QTest::addColumn<int>("s1Posts");
        QTest::addColumn<int>("s2Posts");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("accepted, signed in again") << true << true << 1 << 1 << QStringList{};
        QTest::newRow("accepted, still signed out") << true << false << 1 << 0 << QStringList{"s2"};
        // With no answer the till cannot know whether s1 arrived, so s1 stays queued and goes out
        // a second time under the same id. s2 had not been sent yet and goes once.
        QTest::newRow("no answer in time, signed in again") << false << true << 2 << 1 << QStringList{};
        QTest::newRow("no answer in time, still signed out") << false << false << 1 << 0 << QStringList{"s1", "s2"};
    }
    void signOutDuringADrain()
    {
        QFETCH(bool, accepted);
        QFETCH(bool, signInAgain);
        QFETCH(int, s1Posts);
        QFETCH(int, s2Posts);
        QFETCH(QStringList, left);
        QueueFixture f;
        OfflineSync::setPeriodForTest(60'000);
        // The scale is static, so it is put back even when a failed check returns early.
        const auto scale = qScopeGuard([] { RequestFrame::setTimeoutScaleForTest(1.0); });
        // Makes the request give up in a hundredth of the usual time, so the missing answer is
        // noticed within the waits below.
        if (!accepted)
            RequestFrame::setTimeoutScaleForTest(0.01);
        // Shared with the handler, which the server keeps, and atomic because the handler may run
        // on another thread.
        auto firstSent = std::make_shared<std::atomic<bool>>(false);
        f.server.on("POST", kSale, [accepted, firstSent](const ScriptedServer::Request&) -> ScriptedServer::Reply {
            // exchange() gives the old value, so exactly one request sees false and gets the slow
            // or missing answer. Later ones are accepted at once.
            if (firstSent->exchange(true))
                return {200, kOk};
            ScriptedServer::Reply first{200, kOk, "application/json", 400};
            first.never = !accepted;
            return first;
        });
        f.sale(QStringLiteral("s1"));
        f.sale(QStringLiteral("s2"));
        f.session.drainer().start();
        // Signing out before s1 has reached the server would test a different case.
        QVERIFY(f.server.waitForRequests(1));
        QVERIFY(OfflineSync::isSending(QStringLiteral("s1")));

        f.session.end();  // signed out with s1 on its way
        // The claim on the queue is static and outlives the session. This is what keeps the next
        // drainer from sending s1 while its answer is still awaited.
        QVERIFY(OfflineSync::isDraining());
        std::unique_ptr<TestSession> next;
        if (signInAgain) {
            next = std::make_unique<TestSession>();
            OfflineSync& drainer = next->drainer();
            drainer.start();  // finds the queue held: sends nothing yet
            QCOMPARE(f.server.count("POST", kSale), 1);
            // The end of the old run alone is not enough: the new drainer still has to send what
            // was left, so the test waits for its count to reach 0.
            QVERIFY(
                ui::waitUntil([&] { return !OfflineSync::isDraining() && drainer.pendingCount.value() == 0; }, 5000));
        } else {
            QVERIFY(ui::waitUntil([] { return !OfflineSync::isDraining(); }, 5000));
            // Time in which a wrong post of s2 by the ended session would show up in the counts.
            QTest::qWait(100);
        }
        QCOMPARE(postsOf(f.server, "s1"), s1Posts);
        QCOMPARE(postsOf(f.server, "s2"), s2Posts);
        // Read from the database and not from a drainer's count, because after a sign-out without
        // a new sign-in there is no session to ask.
        QCOMPARE(retailQueueIdsOf(QCoro::waitFor(DatabaseHelper::getPendingSales())), left);
    }

    // Without a connectivity backend, the first request that gets through
    // after a failure drains at once, not at the next tick.
    void anyAnswerAfterAFailureDrainsAtOnce()
    {
        QueueFixture f;
        // With no known state there is no change of network to react to, so the drainer has to
        // learn from requests that the server is back.
        f.net->setUnknown();
        OfflineSync::setPeriodForTest(60'000);
        Deployment::overrideApiBaseUrl(QStringLiteral("http://127.0.0.1:9/api"));
        f.sale(QStringLiteral("s1"));
        auto& sync = SignedInShop::current()->drainer();
        sync.start();
        // The first run fails against an address where nobody listens; that is the failure the
        // later answer follows.
        QVERIFY(ui::waitUntil([&] { return !sync.isSyncing.value(); }));
        QCOMPARE(sync.pendingCount.value(), 1);

        Deployment::overrideApiBaseUrl(f.server.url(QStringLiteral("/api")));
        f.server.on("GET", "/api/pos/daily-stats", {200, R"({"success":true})"});
        f.server.on("POST", kSale, {200, kOk});
        // A request that has nothing to do with the queue. Its answer is the sign that the server
        // can be reached, and the waiting sale follows without a call to drain().
        QCoro::waitFor(ApiService().fetchDailyStats());
        // The limit is far below the period of 60,000, so the timer cannot be what sent the row.
        QVERIFY(ui::waitUntil([&] { return sync.pendingCount.value() == 0; }, 2000));
        QCOMPARE(f.server.count("POST", kSale), 1);
    }
};

POS_TEST_CLASS(RetailQueueStore)
POS_TEST_CLASS(RetailQueueDrain)
#include "test_retail_queue.moc"
