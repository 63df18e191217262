/*
 * Runs the backoffice program as a child process, sends it money requests over plain HTTP and
 * compares what its read endpoints report before and after. Most tests share the one process
 * started in initTestCase, so its books grow from row to row; they cope by using a client id of
 * their own per row and by checking differences or looking up their own entry. The tests for
 * failed writes and for restarts start processes of their own, because they need a fresh shop or a
 * data file. Sign-in has to succeed before a reading means anything, and a repeat has to carry the
 * same client id as the first request.
 */
#include "support/test_runner.h"
#include "tools/backoffice_process.h"

#include <QDate>
#include <QTemporaryDir>
#include <QTest>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace {

using Json = nlohmann::ordered_json;

// A default Reply, status 0 with an empty body, stands for a request that got no HTTP response, so
// a comparison with 200 fails cleanly instead of reading a missing result.
struct Reply {
    int status = 0;
    std::string body;
};

// Plain HTTP to a running stand-in, as one signed-in account.
class Till {
public:
    // Signs in at once and keeps the token for later requests. A failed sign-in throws nothing and
    // leaves the token empty, so callers check signedIn() before they rely on replies.
    Till(quint16 port, const std::string& email) : _client("127.0.0.1", port)
    {
        // Seconds, then microseconds: a hung server ends a read after ten seconds instead of
        // blocking the run.
        _client.set_read_timeout(10, 0);
        auto r = _client.Post("/api/login", httplib::Params{{"email", email}, {"password", "demo1234"}});
        if (r && r->status == 200)
            _token = Json::parse(r->body)["data"]["token"].get<std::string>();
    }
    bool signedIn() const { return !_token.empty(); }

    // Sends any verb other than "GET" as a JSON POST; a body given with "GET" is ignored. Token
    // and passcode go along with both kinds, so one helper serves the till and the manager
    // endpoints.
    Reply send(const std::string& verb, const std::string& path, const std::string& body = {})
    {
        const httplib::Headers headers{{"Authorization", "Bearer " + _token}, {"X-Manager-Passcode", "2468"}};
        httplib::Result r =
            verb == "GET" ? _client.Get(path, headers) : _client.Post(path, headers, body, "application/json");
        return r ? Reply{r->status, r->body} : Reply{};
    }
    // Does not look at the status. An empty body, as after a lost connection, makes the parser
    // throw, which ends the test there.
    Json get(const std::string& path) { return Json::parse(send("GET", path).body); }

private:
    httplib::Client _client;
    std::string _token;
};

// A figure of a reply: the size of the list at `pointer`, or the number there.
double probe(Till& till, const QString& path, const QString& pointer)
{
    // at() throws when the pointer leads nowhere, so a missing field cannot pass as zero. In an
    // array the pointer's number is a zero-based index ("/customers/1" is the second customer), in
    // an object it is a key ("/customer_balances/501").
    const Json v = till.get(path.toStdString()).at(Json::json_pointer(pointer.toStdString()));
    return v.is_array() ? double(v.size()) : v.get<double>();
}

// What the books show of a shop, as raw replies.
std::vector<std::string> books(Till& till, bool restaurant)
{
    // The bodies are kept as raw text in a fixed order, so two results compare with == and a
    // change anywhere in a reply shows, not just in the figures a test thinks of.
    std::vector<std::string> out;
    for (const char* path : restaurant
             ? std::vector<const char*>{"/api/res/sales-history", "/api/res/pos-data", "/api/res/live-tables",
                                        "/api/res/hold-cart"}
             : std::vector<const char*>{"/api/pos/sales-history", "/api/pos/data", "/api/pos/daily-stats"})
        out.push_back(till.send("GET", path).body);
    return out;
}

const char* const kRetail = "retail@demo.test";
const char* const kRestaurant = "restaurant@demo.test";

// The first line carries the whole total and the second costs 0, so the cart adds up to `total`
// while the sale still has two products to take from stock. What stays owed is total - discount -
// paid, e.g. 120 - 0 - 100 = 20. `customer` goes in unquoted, as a number, or as null for a
// walk-in when it is empty. The id is pasted in unescaped and must hold no quote or percent
// marker.
QString retailSale(const QString& id, const QString& customer, double total, double discount, double paid)
{
    return QStringLiteral(R"({"offline_id":"%1","cart":[{"id":212,"name":"Tata Salt 1kg","price":%2,"quantity":1},)"
                          R"({"id":219,"name":"Parle-G 100g","price":0,"quantity":1}],"total_amount":%2,"discount":%3,)"
                          R"("payment_type":"cash","payment_method":"cash","paid_amount":%4,"customer_id":%5})")
        .arg(id)
        .arg(total)
        .arg(discount)
        .arg(paid)
        .arg(customer.isEmpty() ? QStringLiteral("null") : customer);
}

// The bill is fixed at 260 with 200 paid, so a sale with a customer adds 60 to that account.
// `customer` is pasted in as bare JSON, a number or null, while `table` is put inside quotes.
QString resSale(const QString& id, const QString& customer = QStringLiteral("null"),
                const QString& table = QStringLiteral("T-4"))
{
    return QStringLiteral(R"({"offline_id":"%1","invoice_number":"INV-%1","order_taken_by":"Ravi","billed_by":"Ravi",)"
                          R"("cart":[{"id":101,"name":"Paneer Tikka","price":260.0,"qty":1}],"total_amount":260.0,)"
                          R"("paid_amount":200.0,"discount":0,"payment_method":"cash","table_name":"%3",)"
                          R"("customer_id":%2,"cgst":0,"sgst":0,"igst":0})")
        .arg(id, customer, table);
}

// An expense or till-cash entry as the expense screen posts it; no date when `day` is empty.
std::string expenseEntry(const QString& id, const QString& day)
{
    // Keys keep the order they are written in, because Json is the ordered variant, so the same
    // arguments give the same text each time.
    Json e{{"offline_id", id.toStdString()},
           {"amount", 40.0},
           {"note", "Tea"},
           {"payment_method", "cash"},
           {"transaction_type", "expense"}};
    // The key is left out altogether rather than sent empty, which is the case of an entry without
    // a date.
    if (!day.isEmpty())
        e["date"] = day.toStdString();
    return e.dump();
}

}  // namespace

// The stand-in keeps its books in SQLite: each money request is booked once
// by its client id and a repeat (even one racing the first) gets the first
// answer, a request that fails part way books nothing, with --data the books
// and the live tickets outlive a restart, and the history covers one day.
class BackofficeBooksTest : public QObject {
    Q_OBJECT
    BackofficeProcess _backoffice;

private Q_SLOTS:
    // A skip or a failure here keeps the test functions from running, so they can count on a
    // started process.
    void initTestCase()
    {
        if (!BackofficeProcess::isBuilt())
            QSKIP("quillfern-backoffice is not built");
        QVERIFY(_backoffice.start());
    }
    void cleanupTestCase() { _backoffice.stop(); }

    // `change` is the difference in the probed figure after all three sends together. Each row
    // needs a client id no other test uses, since the process is shared: a reused id would be
    // answered as a repeat and the figure would not move.
    void repeatIsAnsweredAsFirstAndBookedOnce_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("probePath");
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<double>("change");
        QTest::newRow("retail sale") << kRetail << "/api/pos/sale" << retailSale("rep-sale", "602", 120, 0, 100)
                                     << "/api/pos/sales-history"
                                     << "/sales" << 1.0;
        // 120 less the 100 paid leaves 20 on the account. The sale names customer 602 and the
        // probe reads index 1 of the customer list, so the row depends on that order.
        QTest::newRow("retail sale's balance")
            << kRetail << "/api/pos/sale" << retailSale("rep-sale-2", "602", 120, 0, 100) << "/api/pos/data"
            << "/customers/1/ledger_balance" << 20.0;
        // A payment lowers what the customer owes, hence the negative change; 601 is read at index
        // 0.
        QTest::newRow("direct payment")
            << kRetail << "/api/pos/direct-payment"
            << R"({"offline_id":"rep-pay","customer_id":601,"amount":100,"type":"payment","payment_method":"upi"})"
            << "/api/pos/data"
            << "/customers/0/ledger_balance" << -100.0;
        QTest::newRow("cash out") << kRetail << "/api/pos/transfer"
                                  << R"({"offline_id":"rep-out","amount":75,"source":"cash","remarks":"tea"})"
                                  << "/api/pos/daily-stats"
                                  << "/logs" << 1.0;
        QTest::newRow("restaurant sale") << kRestaurant << "/api/res/sales" << resSale("rep-res-1")
                                         << "/api/res/sales-history"
                                         << "/data/sales" << 1.0;
        // The balance is looked up by customer id here, not by position: 260 - 200 = 60.
        QTest::newRow("restaurant sale's due")
            << kRestaurant << "/api/res/sales" << resSale("rep-res-2", "501") << "/api/res/sales-history"
            << "/data/aggregates/customer_balances/501" << 60.0;
        // The upload wraps the same sale in a list, so the client id sits in each sale and not at
        // the top of the request.
        QTest::newRow("restaurant upload")
            << kRestaurant << "/api/res/sync-sales" << QStringLiteral(R"({"sales":[%1]})").arg(resSale("rep-res-3"))
            << "/api/res/sales-history"
            << "/data/sales" << 1.0;
        QTest::newRow("expense") << kRestaurant << "/api/res/expense"
                                 << R"({"offline_id":"rep-exp","amount":90,"note":"Milk","payment_method":"cash"})"
                                 << "/api/res/sales-history"
                                 << "/data/aggregates/expenses" << 1.0;
        // A credit of 50 counts in the customer's favour and takes the balance down by 50.
        QTest::newRow("account entry")
            << kRestaurant << "/api/res/customer-transaction"
            << R"({"offline_id":"rep-led","customer_id":502,"amount":50,"type":"credit","method":"cash"})"
            << "/api/res/sales-history"
            << "/data/aggregates/customer_balances/502" << -50.0;
    }
    // Reads the figure, sends the request three times and reads it again. A server that booked
    // each send would be off by three times the change, e.g. 60 instead of 20 for the sale's
    // balance.
    void repeatIsAnsweredAsFirstAndBookedOnce()
    {
        QFETCH(QString, account);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, probePath);
        QFETCH(QString, pointer);
        QFETCH(double, change);
        Till till(_backoffice.port(), account.toStdString());
        QVERIFY(till.signedIn());
        const double before = probe(till, probePath, pointer);
        const Reply first = till.send("POST", path.toStdString(), body.toStdString());
        QCOMPARE(first.status, 200);
        for (int i = 0; i < 2; ++i) {
            const Reply again = till.send("POST", path.toStdString(), body.toStdString());
            QCOMPARE(again.status, first.status);
            // The whole body has to match, so an answer built anew with another invoice number or
            // a later balance would fail.
            QCOMPARE(QString::fromStdString(again.body), QString::fromStdString(first.body));
        }
        QCOMPARE(probe(till, probePath, pointer), before + change);
    }

    // The same request sent at once from several tills (a retry racing the
    // first attempt) is booked once and every till gets the first answer.
    void concurrentRepeatsAreBookedOnce_data()
    {
        // The ids start with "race-" to keep them apart from the "rep-" ids that the same process
        // has already booked.
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("probePath");
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<double>("change");
        QTest::newRow("retail sale") << kRetail << "/api/pos/sale" << retailSale("race-sale", "602", 120, 0, 100)
                                     << "/api/pos/sales-history"
                                     << "/sales" << 1.0;
        QTest::newRow("direct payment")
            << kRetail << "/api/pos/direct-payment"
            << R"({"offline_id":"race-pay","customer_id":601,"amount":10,"type":"payment","payment_method":"upi"})"
            << "/api/pos/data"
            << "/customers/0/ledger_balance" << -10.0;
        QTest::newRow("restaurant sale") << kRestaurant << "/api/res/sales" << resSale("race-res", "501")
                                         << "/api/res/sales-history"
                                         << "/data/sales" << 1.0;
        // With no date the expense counts for the day it is booked, so today's history shows it.
        QTest::newRow("expense") << kRestaurant << "/api/res/expense"
                                 << QString::fromStdString(expenseEntry(QStringLiteral("race-exp"), QString()))
                                 << "/api/res/sales-history"
                                 << "/data/aggregates/expenses" << 1.0;
    }
    void concurrentRepeatsAreBookedOnce()
    {
        QFETCH(QString, account);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, probePath);
        QFETCH(QString, pointer);
        QFETCH(double, change);
        // Each thread gets a till with its own connection and token, so the requests can overlap
        // instead of queueing on one client. All sign in before the first thread starts, which
        // keeps the sends close together.
        std::vector<std::unique_ptr<Till>> tills;
        for (int i = 0; i < 8; ++i) {
            tills.push_back(std::make_unique<Till>(_backoffice.port(), account.toStdString()));
            QVERIFY(tills.back()->signedIn());
        }
        const double before = probe(*tills[0], probePath, pointer);
        // Sized before the threads start: each one writes only its own element and the vector does
        // not grow meanwhile, so no lock is needed.
        std::vector<Reply> replies(tills.size());
        std::vector<std::thread> threads;
        // `i` is captured by value because the loop goes on changing it; the rest is captured by
        // reference and has to outlive the threads.
        for (size_t i = 0; i < tills.size(); ++i)
            threads.emplace_back(
                [&, i] { replies[i] = tills[i]->send("POST", path.toStdString(), body.toStdString()); });
        // All threads are joined before the first check. A failing QCOMPARE returns from the
        // function, and destroying a thread that is still joinable would end the whole program.
        for (std::thread& t : threads)
            t.join();
        // Reply 0 is just the yardstick. Any of the eight requests may have been the one that
        // booked, so the test asks only that all answers are equal.
        for (const Reply& r : replies) {
            QCOMPARE(r.status, 200);
            QCOMPARE(QString::fromStdString(r.body), QString::fromStdString(replies[0].body));
        }
        QCOMPARE(probe(*tills[0], probePath, pointer), before + change);
    }

    // The history covers one day: an expense counts for the day the till
    // entered it (its date), whenever it reaches the server; one without a
    // date counts for the day it is booked.
    void historyListsTheDaysExpensesOnly_data()
    {
        // A row says how old the entry's date is, not when it is sent: all are sent now. The rows
        // dated 1 or 7 days back must therefore be accepted and yet stay out of today's list.
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("daysAgo");  // -1: no date
        QTest::addColumn<bool>("listed");
        QTest::newRow("posted today") << "/api/res/expense" << 0 << true;
        QTest::newRow("posted without a date") << "/api/res/expense" << -1 << true;
        QTest::newRow("posted, dated yesterday") << "/api/res/expense" << 1 << false;
        QTest::newRow("uploaded today") << "/api/res/sync-expenses" << 0 << true;
        QTest::newRow("uploaded from yesterday's queue") << "/api/res/sync-expenses" << 1 << false;
        QTest::newRow("uploaded from last week's queue") << "/api/res/sync-expenses" << 7 << false;
    }
    void historyListsTheDaysExpensesOnly()
    {
        QFETCH(QString, path);
        QFETCH(int, daysAgo);
        QFETCH(bool, listed);
        Till till(_backoffice.port(), kRestaurant);
        QVERIFY(till.signedIn());
        // The row's name makes the id unique, so entries left by other rows and tests in the
        // shared process are not counted.
        const QString id = QStringLiteral("EXP-day-%1").arg(QTest::currentDataTag());
        const QString day =
            daysAgo < 0 ? QString() : QDate::currentDate().addDays(-daysAgo).toString(QStringLiteral("yyyy-MM-dd"));
        std::string body = expenseEntry(id, day);
        // The upload endpoint takes a list, so the same entry is wrapped in one with a single
        // element.
        if (path.endsWith(QLatin1String("sync-expenses")))
            body = R"({"expenses":[)" + body + "]}";
        const Reply r = till.send("POST", path.toStdString(), body);
        QCOMPARE(r.status, 200);
        // The body carries a status of its own, a boolean, besides the HTTP code; both have to
        // report success.
        QCOMPARE(Json::parse(r.body)["status"], Json(true));
        // Counts the matches instead of stopping at the first, so an expense booked twice shows up
        // as 2.
        auto listedTimes = [&] {
            // Held in a named variable because the loop below walks a reference into it; a
            // temporary reply would be gone before the first pass.
            const Json history = till.get("/api/res/sales-history");
            int times = 0;
            for (const Json& e : history["data"]["aggregates"]["expenses"])
                times += e["reference_no"] == Json(id.toStdString()) ? 1 : 0;
            return times;
        };
        QCOMPARE(listedTimes(), listed ? 1 : 0);
        // Sent again, it is still booked once.
        QCOMPARE(till.send("POST", path.toStdString(), body).status, 200);
        QCOMPARE(listedTimes(), listed ? 1 : 0);
    }

    // A write that fails part way through a request (the demo's fault switch)
    // leaves the books as they were; the same request sent again books it once.
    void failedRequestBooksNothing_data()
    {
        // `failingWrite` is the place of the write that fails, counted within the request. The
        // numbers follow the order in which the server writes: for the sale, the client id at 1,
        // the two stock lines at 2 and 3, the balance at 5, the answer at 6. A change to that
        // order means the numbers here have to be worked out again.
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("failingWrite");
        // 500 with 200 paid leaves 300 owed, so this sale touches stock, history and the
        // customer's balance, and the rows can break it at each of these.
        const QString sale = retailSale("half-sale", "602", 500, 0, 200);
        QTest::newRow("sale, its client id taken") << kRetail << "/api/pos/sale" << sale << 1;
        QTest::newRow("sale, first stock write") << kRetail << "/api/pos/sale" << sale << 2;
        QTest::newRow("sale, second stock write") << kRetail << "/api/pos/sale" << sale << 3;
        QTest::newRow("sale, after the sale, before the balance") << kRetail << "/api/pos/sale" << sale << 5;
        QTest::newRow("sale, its answer") << kRetail << "/api/pos/sale" << sale << 6;
        QTest::newRow("sale, the last write") << kRetail << "/api/pos/sale" << sale << 7;
        // The failure falls in the second sale, when the first is already written. The upload has
        // to be undone as a whole, including that first sale.
        QTest::newRow("upload of three, in the second")
            << kRestaurant << "/api/res/sync-sales"
            << QStringLiteral(R"({"sales":[%1,%2,%3]})")
                   .arg(resSale("half-1", "501"), resSale("half-2", "502"), resSale("half-3"))
            << 4;
        // The sale is for table T-2, so booking it also touches a live ticket, which the
        // restaurant books read back through the live tables.
        QTest::newRow("upload closing a live ticket, its ticket write")
            << kRestaurant << "/api/res/sync-sales"
            << QStringLiteral(R"({"sales":[%1]})").arg(resSale("half-T2", "null", "T-2")) << 3;
        QTest::newRow("account entry, before the ledger line")
            << kRestaurant << "/api/res/customer-transaction"
            << R"({"offline_id":"half-led","customer_id":502,"amount":50,"type":"credit","method":"cash"})" << 3;
    }
    void failedRequestBooksNothing()
    {
        QFETCH(QString, account);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(int, failingWrite);
        // The rows reuse the same client ids, which works only because none of them sees what
        // another has booked.
        BackofficeProcess backoffice;  // a fresh shop for each row
        QVERIFY(backoffice.start());
        Till till(backoffice.port(), account.toStdString());
        QVERIFY(till.signedIn());
        const bool restaurant = account == QLatin1String(kRestaurant);
        const std::vector<std::string> before = books(till, restaurant);
        // The switch is set through a client without token or passcode, and only after the sign-in
        // and the first reading, so that the writes counted from here on belong to the request
        // under test.
        httplib::Client admin("127.0.0.1", backoffice.port());
        auto armed = admin.Post("/admin/fail-write", QStringLiteral(R"({"after":%1})").arg(failingWrite).toStdString(),
                                "application/json");
        QVERIFY(armed && armed->status == 200);
        const Reply failed = till.send("POST", path.toStdString(), body.toStdString());
        QCOMPARE(failed.status, 500);
        // Compares the full replies, so a stock level or ticket changed by half a request is
        // noticed as well as a stray sale.
        QVERIFY(books(till, restaurant) == before);
        // The same id again. Had the failed attempt kept it, this would be answered as a repeat
        // and nothing booked, which the check that the books have changed would catch. It also
        // relies on the switch failing one write only.
        const Reply booked = till.send("POST", path.toStdString(), body.toStdString());
        QCOMPARE(booked.status, 200);
        const std::vector<std::string> after = books(till, restaurant);
        QVERIFY(after != before);
        // A third send checks that the retry was remembered like any first request: same answer,
        // books unmoved.
        QCOMPARE(QString::fromStdString(till.send("POST", path.toStdString(), body.toStdString()).body),
                 QString::fromStdString(booked.body));
        QVERIFY(books(till, restaurant) == after);
    }

    // Killed and started again on the same file, the stand-in serves the same
    // books and still knows the client ids it booked.
    void dataFileKeepsTheBooksAcrossARestart()
    {
        // Declared before the processes, so it is destroyed after them and the data file is not
        // removed under a running server.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("shop.db"));
        std::vector<std::string> retail, restaurant;
        // The inner scope ends the first process before the second opens the file. Only the plain
        // strings declared outside it are carried over for the comparison.
        std::string saleReply;
        {
            BackofficeProcess first;
            QVERIFY(first.start({QStringLiteral("--data"), file}));
            Till till(first.port(), kRetail);
            QVERIFY(till.signedIn());
            saleReply =
                till.send("POST", "/api/pos/sale", retailSale("kept-sale", "602", 300, 20, 200).toStdString()).body;
            // Makes sure the saved reply is a real sale; otherwise two equal error replies could
            // match after the restart.
            QVERIFY(saleReply.find("Sale completed") != std::string::npos);
            QCOMPARE(till.send("POST", "/api/pos/customer", R"({"name":"Kept Customer","mobile":"9000000001"})").status,
                     201);
            QCOMPARE(till.send("POST", "/api/pos/transfer", R"({"offline_id":"kept-out","amount":40})").status, 200);
            // Read after the last retail write, so it covers the sale, the new customer and the
            // cash out.
            retail = books(till, false);
            Till res(first.port(), kRestaurant);
            QCOMPARE(res.send("POST", "/api/res/sales", resSale("kept-res", "501").toStdString()).status, 200);
            // Covers the shapes a live ticket can have: a table, a delivery whose name holds a
            // space and a '#', a customer attached to one of them, and a removal.
            QCOMPARE(res.send("POST", "/api/res/sync-live-cart",
                              R"({"carts":{"T-2":[{"id":101,"name":"Paneer Tikka","price":260.0,"qty":2}],)"
                              R"("Delivery #7":[{"id":106,"name":"Butter Naan","price":55.0,"qty":1}]},)"
                              R"("customers":{"Delivery #7":{"id":501,"name":"Meera Iyer"}},"removals":["R-1"]})")
                         .status,
                     200);
            // A held cart is read back through its own endpoint, apart from the live tickets, so
            // it needs its own write to be covered.
            QCOMPARE(res.send("POST", "/api/res/hold-cart",
                              R"({"table_name":"T-6","cart":[{"id":101,"name":"Paneer Tikka","price":260.0,"qty":1}]})")
                         .status,
                     200);
            QCOMPARE(res.send("POST", "/api/res/expense", expenseEntry(QStringLiteral("kept-exp"), QString())).status,
                     200);
            restaurant = books(res, true);
        }  // killed
        BackofficeProcess second;
        QVERIFY(second.start({QStringLiteral("--data"), file}));
        Till till(second.port(), kRetail);
        QVERIFY(till.signedIn());
        // Compared before anything is written in the second run, so a match can only come from the
        // file.
        QVERIFY(books(till, false) == retail);
        Till res(second.port(), kRestaurant);
        QVERIFY(books(res, true) == restaurant);
        // The request has to repeat the first run's sale exactly. An equal answer and unchanged
        // books show that the client id and its stored reply were kept, not just the sale.
        const Reply again =
            till.send("POST", "/api/pos/sale", retailSale("kept-sale", "602", 300, 20, 200).toStdString());
        QCOMPARE(QString::fromStdString(again.body), QString::fromStdString(saleReply));
        QVERIFY(books(till, false) == retail);
        // New ids go on from where the first run stopped.
        const Json next =
            Json::parse(till.send("POST", "/api/pos/customer", R"({"name":"Second Run","mobile":"9000000002"})").body);
        // Read after the new customer is made, so that one is expected last and the entry before
        // it, size - 2, is the newest from the first run. An id counter that started over would
        // give a number that is not greater.
        const Json kept = till.get("/api/pos/data")["customers"];
        QVERIFY(next["customer"]["id"].get<long long>() > kept[kept.size() - 2]["id"].get<long long>());
    }

    // A bill takes its own lines off the table's live ticket: what another
    // till added after the bill (the next party) stays, a bill of the whole
    // ticket closes it, and a bill from a till that sends no line ids closes
    // the ticket whole as before.
    void billTakesOnlyItsLines_data()
    {
        // The ticket holds one naan (n-a) and two pizzas (n-b). `left` is what should remain,
        // written as "name xquantity" and joined with commas; an empty text means the ticket is
        // closed.
        QTest::addColumn<QString>("billed");
        QTest::addColumn<QString>("left");
        const QString naan = QStringLiteral(R"({"id":106,"name":"Butter Naan","price":55.0,"qty":1,"line_id":"n-a"})");
        QTest::newRow("next party's line stays") << QStringLiteral("[%1]").arg(naan) << "Margherita Pizza x2";
        // One of the two pizzas is billed, so the line stays with 2 - 1 = 1 and the naan is
        // untouched.
        QTest::newRow("part of a line billed")
            << QStringLiteral(R"([{"id":112,"name":"Margherita Pizza","price":199.0,"qty":1,"line_id":"n-b"}])")
            << "Butter Naan x1,Margherita Pizza x1";
        QTest::newRow("whole ticket billed")
            << QStringLiteral(R"([%1,{"id":112,"name":"Margherita Pizza","price":199.0,"qty":2,"line_id":"n-b"}])")
                   .arg(naan)
            << "";
        // Only the naan is on the bill, yet the pizzas go too: without line ids the server cannot
        // tell which lines were meant.
        QTest::newRow("lines without ids close the ticket")
            << QStringLiteral(R"([{"id":106,"name":"Butter Naan","price":55.0,"qty":1}])") << "";
    }
    void billTakesOnlyItsLines()
    {
        QFETCH(QString, billed);
        QFETCH(QString, left);
        Till res(_backoffice.port(), kRestaurant);
        QVERIFY(res.signedIn());
        const std::string table = "T-9";
        // Puts the full ticket back for each row, since the row before may have left T-9 partly
        // billed or closed.
        QCOMPARE(res.send("POST", "/api/res/sync-live-cart",
                          R"({"carts":{"T-9":[{"id":106,"name":"Butter Naan","price":55.0,"qty":1,"line_id":"n-a"},)"
                          R"({"id":112,"name":"Margherita Pizza","price":199.0,"qty":2,"line_id":"n-b"}]}})")
                     .status,
                 200);
        // Takes an ordinary sale and swaps in the row's cart. The total stays at 260 whatever the
        // cart holds, as only the ticket is checked here.
        Json sale = Json::parse(resSale(QStringLiteral("lines-%1").arg(QTest::currentDataTag()), QStringLiteral("null"),
                                        QString::fromStdString(table))
                                    .toStdString());
        sale["cart"] = Json::parse(billed.toStdString());
        QCOMPARE(res.send("POST", "/api/res/sales", sale.dump()).status, 200);
        QStringList lines;
        // A closed table has no entry, so the empty default gives no lines and an empty text.
        // value() returns a copy, which lets the loop run after the reply itself is gone.
        for (const Json& l : res.get("/api/res/pos-data")["data"]["live_carts"].value(table, Json::array()))
            lines << QStringLiteral("%1 x%2").arg(QString::fromStdString(l["name"].get<std::string>()))
                         .arg(l["qty"].get<double>());
        QCOMPARE(lines.join(QLatin1Char(',')), left);
    }

    // A bill discount lowers the bill: the books keep the bill as the sale's
    // total, so the home's due (total - paid), the customer's account and the
    // dashboard's pending payments agree, and a sale paid in full is never due.
    void billDiscountIsNeverDue_data()
    {
        // `due` is max(0, cartTotal - discount) - paid: 330 - 30 - 200 = 100 for the part payment.
        QTest::addColumn<QString>("customer");
        QTest::addColumn<double>("cartTotal");
        QTest::addColumn<double>("discount");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("due");
        QTest::newRow("walk-in paid in full after 30 off") << "" << 330.0 << 30.0 << 300.0 << 0.0;
        QTest::newRow("customer paid in full after 30 off") << "602" << 330.0 << 30.0 << 300.0 << 0.0;
        QTest::newRow("customer paid part after 30 off") << "602" << 330.0 << 30.0 << 200.0 << 100.0;
        // 100 - 150 would be -50; the bill stops at 0, so the shop owes the customer nothing.
        QTest::newRow("discount above the cart") << "602" << 100.0 << 150.0 << 0.0 << 0.0;
    }
    void billDiscountIsNeverDue()
    {
        QFETCH(QString, customer);
        QFETCH(double, cartTotal);
        QFETCH(double, discount);
        QFETCH(double, paid);
        QFETCH(double, due);
        Till till(_backoffice.port(), kRetail);
        QVERIFY(till.signedIn());
        // Both figures are read beforehand because other sales in the shared process may have left
        // dues of their own.
        const double pendingBefore = till.get("/api/retail-manager/overview?range=today")["kpi"]["due"].get<double>();
        const double balanceBefore =
            probe(till, QStringLiteral("/api/pos/data"), QStringLiteral("/customers/1/ledger_balance"));
        const QString id = QStringLiteral("disc-%1").arg(QTest::currentDataTag());
        const Reply r =
            till.send("POST", "/api/pos/sale", retailSale(id, customer, cartTotal, discount, paid).toStdString());
        QCOMPARE(r.status, 200);
        // Expects the history to list the newest sale first; the invoice check that follows
        // confirms it is the one just sent.
        const Json sale = till.get("/api/pos/sales-history")["sales"][0];
        QCOMPARE(sale["invoice_number"], Json::parse(r.body)["invoice"]);
        QCOMPARE(sale["total_amount"].get<double>(), std::max(0.0, cartTotal - discount));
        // The discount is kept as entered even when it exceeds the cart: 150 stays 150 next to a
        // total of 0.
        QCOMPARE(sale["discount"].get<double>(), discount);
        QCOMPARE(sale["total_amount"].get<double>() - sale["paid_amount"].get<double>(), due);
        QCOMPARE(till.get("/api/retail-manager/overview?range=today")["kpi"]["due"].get<double>(), pendingBefore + due);
        // A walk-in sale names no customer, so this account must not move; for the other rows it
        // rises by exactly the due.
        QCOMPARE(probe(till, QStringLiteral("/api/pos/data"), QStringLiteral("/customers/1/ledger_balance")),
                 balanceBefore + (customer.isEmpty() ? 0.0 : due));
    }
};

POS_TEST_CLASS(BackofficeBooksTest)
#include "test_backoffice_books.moc"
