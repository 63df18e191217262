/*
 * Tests the pending bills of the restaurant screen: how they are stored, shown, settled in full or
 * split, or put on a customer's account, and what is left after a refusal, a lost connection or a
 * killed process. Most tests add a bill through the model, settle it against a scripted server,
 * then compare the request sent, the stored list, the sales queue, the cash drawer and the
 * customer's balance. The kill tests run a second process on the same directory, stop it, and
 * reopen its store to see what survived. The last class covers customers made offline whose queued
 * sales wait for a server id.
 */
#include "restaurant/kill_at_write.h"
#include "core/files.h"
#include "look/navigator.h"
#include "offline/database_helper.h"
#include "offline/money_journal.h"
#include "offline/offline_sales_sync.h"
#include "offline/offline_vault.h"
#include "offline/outbox.h"
#include "offline/res_queue.h"
#include "order_fixture.h"
#include "platform/app_paths.h"
#include "platform/printer_service.h"
#include "platform/secret_box.h"
#include "restaurant/model/customer_balance.h"
#include "restaurant/model/kitchen_output.h"
#include "restaurant/model/offline_customers.h"
#include "restaurant/model/offline_upload.h"
#include "restaurant/model/pending_on_account.h"
#include "restaurant/model/pending_payments.h"
#include "restaurant/model/res_checkout.h"
#include "restaurant/model/sale_recovery.h"
#include "restaurant/order/pending_on_account_dialog.h"
#include "restaurant/order/pending_panel.h"
#include "restaurant/order/res_pos_screen.h"
#include "support/fake_printer.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {
const std::string kSales = "/api/res/sales";

// Read from the queue itself at each call, so a test sees what is stored now and not what a model
// holds in memory.
Json offlineSales() { return ResQueue::rows(ResQueue::Sales); }
Json storedPending() { return PendingPayments::readStored(PrefsStore::instance()); }

// A sale as checkout keeps it for a pending bill of 500 with 200 paid.
Json payload(const char* offlineId, const Json& customerId, double paid = 200)
{
    // The order of the keys matters: customer_id is the eleventh, index 10, and putOnAccount
    // checks that it is still there in the posted body. A key added before it would shift that
    // index.
    return Json{{"offline_id", offlineId},
                {"invoice_number", "INV-1"},
                {"order_taken_by", "Asha"},
                {"billed_by", "Asha"},
                {"cart", Json::array({Json{{"id", 1}, {"name", "Thali"}, {"price", 500.0}, {"qty", 1}}})},
                {"total_amount", 500.0},
                {"paid_amount", paid},
                {"discount", 0.0},
                {"payment_method", "cash"},
                {"table_name", "T1"},
                {"customer_id", customerId},
                {"cgst", 0.0},
                {"sgst", 0.0},
                {"igst", 0.0}};
}

// One till with a model, a fake counter printer and a single customer, for tests that settle
// bills. The customer, id 8, starts with a balance of 120, and the expected balances in the tables
// below are counted from there.
struct Money {
    OrderFixture f;
    FakePrinter drawer;
    QList<QPair<QString, quint32>> messages;
    Money()
    {
        // The model has to exist first, since s() and pp() reach into it and the lines below use
        // both.
        f.make();
        // The fake printer listens on a port of its own choosing, so the port is read from it and
        // written into the printer settings as text.
        f.usePrinters(Json::array(
            {Json{{"name", "Counter"}, {"ip", "127.0.0.1"}, {"port", json::toStd(QString::number(drawer.port()))}}}));
        s().shopData.setCustomersForTest(
            Json::array({Json{{"id", 8}, {"name", "Arjun"}, {"mobile", "9800000008"}, {"ledger_balance", 120}}}));
        // Texts and colours are kept in the order they are emitted, so messages.last() is the
        // outcome of the latest try.
        QObject::connect(&s(), &ResPosScreenState::message, &s(),
                         [this](const QString& t, quint32 c, int) { messages << qMakePair(t, c); });
    }
    ResPosScreenState& s() { return f.s(); }
    PendingPayments& pp() { return f.model->pending(); }
    Json add(const Json& sale, const char* invoice = "INV-1", double total = 500)
    {
        pp()._addPendingPaymentReminder(QStringLiteral("Arjun"), QString::fromLatin1(invoice),
                                        json::member(sale, "cart"), sale, QStringLiteral("T1"),
                                        json::doubleOr(json::member(sale, "paid_amount")), total);
        // A new bill goes to the front of the list, so index 0 is the one just added. It is
        // returned by value and stays usable after the list has changed, which the tests of
        // settled bills rely on.
        return s().pendingPayments[0];
    }
    // The entry as the table board stores a merged bill with `online` paid online before.
    Json paidOnline(Json entry, double online)
    {
        if (online > 0) {
            entry["paid_online"] = online;
            // Replaces the first stored bill, so this must directly follow the add() that made the
            // entry. Without an online part nothing is written and the entry comes back as it was.
            PendingPayments::update(PrefsStore::instance(), [&](Json& list) { list[0] = entry; });
        }
        return entry;
    }
    void okSales() { f.server.on("POST", kSales, ScriptedServer::Reply{200, R"({"status":true,"invoice":"INV-1"})"}); }
    int posts() const { return f.server.count("POST", kSales); }
    Json lastPost() const { return J(f.server.last("POST", kSales).body); }
    double balanceOf8() { return json::doubleOr(s().shopData.customers()[0]["ledger_balance"]); }
    // Waits at most waitMs for a print job and compares the first one with the drawer pulse. When
    // no job is expected the wait runs to its end, so callers pass 300 ms there and 3000 ms where
    // the drawer should open.
    bool drawerOpened(int waitMs)
    {
        drawer.waitForJobs(1, waitMs);
        return !drawer.jobs().isEmpty() && drawer.jobs().first() == KitchenOutput::drawerPulse();
    }
};
}  // namespace

// The pending bills: the panel's state and texts, the stored list, and the
// settlement in full or split, against a scripted back office.
class PendingPaymentsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void texts_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<QString>("header");
        QTest::newRow("one") << 1 << "1 PENDING PAYMENT"
                             << "PENDING PAYMENTS (1)";
        QTest::newRow("two") << 2 << "2 PENDING PAYMENTS"
                             << "PENDING PAYMENTS (2)";
    }
    void texts()
    {
        QFETCH(int, n);
        QTEST(PendingPayments::pillText(n), "pill");
        QTEST(PendingPayments::headerText(n), "header");
        // The quantity may be stored as text: "2" times 45.5 gives ₹91.
        QCOMPARE(PendingPayments::itemAmountText(J(R"({"name":"Dal","qty":"2","price":45.5})")), QStringLiteral("₹91"));
        // A missing quantity counts as one, and the amount is rounded to whole rupees, so 45.5
        // becomes ₹46 in the check after this.
        QCOMPARE(PendingPayments::itemText(J(R"({"name":"Dal","price":45.5})")), QStringLiteral("Dal x1"));
        QCOMPARE(PendingPayments::itemAmountText(J(R"({"name":"Dal","price":45.5})")), QStringLiteral("₹46"));
        QCOMPARE(PendingPayments::rowTitle(J(R"({"table":"T4","invoice":"INV-9"})")), QStringLiteral("T4  •  INV-9"));
    }

    // Stored bills open minimised with no row open; a new one expands the
    // panel at the top with its row open; an empty array shows nothing.
    void loadingAndAdding()
    {
        OrderFixture f;
        // The list has to be in the store before setUp(), which is where the model reads it. The
        // fixture comes first because the store belongs to its directory.
        PrefsStore::instance().setString(QStringLiteral("pending_payment_sales"), QStringLiteral("[]"));
        f.make().setUp();
        QVERIFY(!f.model->pending().overlayShown());
        // Drops the first model so that the next setUp() loads the list afresh, as a restarted
        // screen would.
        f.model.reset();
        PrefsStore::instance().setString(QStringLiteral("pending_payment_sales"),
                                         QStringLiteral(R"([{"invoice":"INV-A","table":"T2","total":90}])"));
        f.make().setUp();
        auto& s = f.s();
        QVERIFY(f.model->pending().overlayShown());
        QVERIFY(f.model->pending().minimized());
        // A null highlight means that no row is open.
        QVERIFY(f.model->pending().highlighted().is_null());
        f.model->pending()._addPendingPaymentReminder("Walk-in Customer", "INV-B", Json::array(),
                                                      payload("OFF-2", Json()), "T1", 200, 500);
        QVERIFY(!f.model->pending().minimized());
        QCOMPARE(s.pendingPayments.size(), size_t(2));
        QCOMPARE(s.pendingPayments[0]["invoice"], Json("INV-B"));
        QVERIFY(f.model->pending().isOpen(s.pendingPayments[0]));
        // The new bill must also be first in the stored list, so that a restart shows the same
        // order as the screen.
        QCOMPARE(storedPending()[0]["invoice"], Json("INV-B"));
    }

    // A stored value that is not a list is kept aside, said, and read as empty.
    void damagedListIsKeptAside()
    {
        Money m;
        auto& store = PrefsStore::instance();
        // Cut-off JSON, as text: it cannot be parsed into a list.
        store.setString(QStringLiteral("pending_payment_sales"), QStringLiteral("{\"invoice\":"));
        m.pp()._loadPendingPayments();
        QVERIFY(m.s().pendingPayments.empty());
        const auto aside =
            MoneyJournal::entries(MoneyJournal::State::SetAside, QStringLiteral("pending_payment_sales"));
        QCOMPARE(aside.size(), 1);
        QCOMPARE(aside.first().body, Json("{\"invoice\":"));
        // The damaged text is held in the journal only, not under a second key of the preference
        // store. The message ends with its client id, so the entry can be found again.
        QVERIFY(!store.contains(aside.first().clientId));
        QVERIFY(m.messages.last().first.endsWith(aside.first().clientId));
        // Adding a bill afterwards shows that the key is usable again: the list holds one bill and
        // nothing of the damaged text.
        m.add(payload("OFF-1", Json()));
        QCOMPARE(storedPending().size(), size_t(1));
    }

    // The table board writes the same key: a bill it added after the screen
    // loaded survives the screen's next change.
    void storedListIsNeverRewrittenFromAStaleCopy()
    {
        Money m;
        m.okSales();
        const Json mine = m.add(payload("OFF-1", Json()));
        // Writes straight to the store behind the model's back. The stored list is now INV-TABLE,
        // INV-1, while the model still holds INV-1 alone, so its bill is no longer at the stored
        // index it had.
        PendingPayments::update(PrefsStore::instance(), [](Json& list) {
            list.insert(list.begin(), J(R"({"invoice":"INV-TABLE","table":"T9","total":80})"));
        });
        QVERIFY(QCoro::waitFor(m.pp()._resolvePendingPayment(mine, "UPI")));
        const Json stored = storedPending();
        QCOMPARE(stored.size(), size_t(1));
        QCOMPARE(stored[0]["invoice"], Json("INV-TABLE"));
        // The model takes over the stored list after its change. It held one bill before and holds
        // one now, the other having been settled.
        QCOMPARE(m.s().pendingPayments.size(), size_t(1));
    }

    // In full: cash opens the drawer, UPI and card do not; the sale keeps its
    // paid amount and ids; the customer's shown balance rises by the due. A
    // bill paid in part online (a table merged into a paid app order) is
    // settled by taking the rest now: the online part stays booked as UPI, the
    // rest under the method, and nothing is left due.
    void settleInFull_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<double>("paid");
        QTest::addColumn<bool>("customer");
        QTest::addColumn<double>("balance");
        QTest::addColumn<double>("online");
        QTest::addColumn<QString>("booked");  // "" : the method as chosen
        QTest::addColumn<double>("bookedPaid");
        // The due is 500 - 200 = 300, so the customer's balance goes from 120 to 420. The sale
        // still says 200 paid, because the method only tells how that part was taken.
        QTest::newRow("CASH 200 of 500") << "CASH" << 200.0 << true << 420.0 << 0.0 << "" << 200.0;
        QTest::newRow("UPI 200 of 500") << "UPI" << 200.0 << true << 420.0 << 0.0 << "" << 200.0;
        QTest::newRow("CARD 200 of 500") << "CARD" << 200.0 << true << 420.0 << 0.0 << "" << 200.0;
        QTest::newRow("CASH fully paid") << "CASH" << 500.0 << true << 120.0 << 0.0 << "" << 500.0;
        // The due here is 0.008, too small to count: the balance stays at exactly 120, while the
        // sale is sent with the unrounded 499.992.
        QTest::newRow("CASH short by 0.008") << "CASH" << 499.992 << true << 120.0 << 0.0 << "" << 499.992;
        QTest::newRow("CASH without customer") << "CASH" << 200.0 << false << 120.0 << 0.0 << "" << 200.0;
        // The sale says 300 paid and all of it was online, so 500 - 300 = 200 is taken now. The
        // two parts add up to 500 and the balance does not move.
        QTest::newRow("CASH, 300 paid online")
            << "CASH" << 300.0 << true << 120.0 << 300.0 << "split:cash=200.00|online=300.00" << 500.0;
        QTest::newRow("CARD, 300 paid online")
            << "CARD" << 300.0 << true << 120.0 << 300.0 << "split:card=200.00|online=300.00" << 500.0;
        QTest::newRow("UPI, 300 paid online")
            << "UPI" << 300.0 << false << 120.0 << 300.0 << "split:upi=200.00|online=300.00" << 500.0;
    }
    void settleInFull()
    {
        QFETCH(QString, method);
        QFETCH(double, paid);
        QFETCH(bool, customer);
        QFETCH(double, balance);
        QFETCH(double, online);
        QFETCH(QString, booked);
        QFETCH(double, bookedPaid);
        Money m;
        m.okSales();
        const Json entry = m.paidOnline(m.add(payload("OFF-1", customer ? Json(8) : Json(), paid)), online);
        QVERIFY(QCoro::waitFor(m.pp()._resolvePendingPayment(entry, method)));
        QCOMPARE(m.posts(), 1);
        const Json body = m.lastPost();
        // Filled in before the drawer check below, which looks for "cash" in the booked text. That
        // way one test covers both the plain method and a split with a cash part.
        if (booked.isEmpty())
            booked = method.toLower();
        QCOMPARE(body["payment_method"], Json(booked.toStdString()));
        QCOMPARE(body["paid_amount"], Json(bookedPaid));
        QCOMPARE(body["offline_id"], Json("OFF-1"));
        QCOMPARE(body["invoice_number"], Json("INV-1"));
        const bool cash = booked.contains(QLatin1String("cash"));
        QCOMPARE(m.drawerOpened(cash ? 3000 : 300), cash);
        QCOMPARE(m.balanceOf8(), balance);
        QVERIFY(m.s().pendingPayments.empty());
        QVERIFY(!m.pp().overlayShown());
        QVERIFY(storedPending().empty());
        // The server accepted the sale, so it must not be in the queue as well, or it would be
        // sent a second time.
        QVERIFY(offlineSales().empty());
    }

    // A settings file repaired from a copy taken before the bill was settled,
    // or merged with one (the vault's merge keeps the entries of both), brings
    // the settled bill back: it is never shown nor settled again, and putting
    // it on an account cannot add its due twice.
    void settledBillStaysSettledWhateverTheFileSays_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("file restored from an older copy") << "restore";
        QTest::newRow("vault merged with an older copy") << "merge";
    }
    void settledBillStaysSettledWhateverTheFileSays()
    {
        QFETCH(QString, how);
        Money m;
        m.okSales();
        const Json entry = m.add(payload("OFF-1", Json(8), 200));
        auto& store = PrefsStore::instance();
        // The stored value as it was with the bill still pending; it plays the older copy that
        // comes back later.
        const Json before = store.value(QStringLiteral("pending_payment_sales"));
        QVERIFY(QCoro::waitFor(m.pp()._resolvePendingPayment(entry, QStringLiteral("CASH"))));
        QCOMPARE(m.posts(), 1);
        QVERIFY(storedPending().empty());
        if (how == QLatin1String("restore"))
            store.setValue(QStringLiteral("pending_payment_sales"), before);
        else
            OfflineVault::_mergeInto(store, Json{{"pending_payment_sales", before}});
        QVERIFY(storedPending().empty());
        // A new model reads the list from the store, so the bill must be left out on loading too
        // and not just in the memory of the model that settled it.
        m.f.model.reset();
        m.f.make().setUp();
        QVERIFY(m.s().pendingPayments.empty());
        QCOMPARE(PendingPayments::readStored(store), Json::array());
        QCOMPARE(m.posts(), 1);
        // Another bill that happens to carry the same invoice number is not the
        // settled one; settled in turn, neither comes back.
        const Json second = m.add(payload("OFF-2", Json(8), 200));
        QCOMPARE(storedPending().size(), size_t(1));
        QCOMPARE(storedPending()[0]["payload"]["offline_id"], Json("OFF-2"));
        // Both bills are put back together below. They share INV-1 and differ in their offline
        // ids, OFF-1 and OFF-2, so the invoice number alone cannot decide which bill has been
        // settled.
        const Json both = Json::array({second, entry});
        QVERIFY(QCoro::waitFor(m.pp()._resolvePendingPayment(second, QStringLiteral("CASH"))));
        store.setString(QStringLiteral("pending_payment_sales"), json::toQ(json::dump(both)));
        QVERIFY(storedPending().empty());
    }

    // The bill leaves only once its sale is secured. A slow server keeps it
    // (its buttons waiting); a dropped reply or no network queues the sale
    // with the posted offline id; a refusal keeps the bill and says why.
    void securedBeforeRemoved_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<int>("queued");
        QTest::newRow("slow server") << "slow" << true << 0;
        // The server was reached but its answer was lost, so the till cannot know whether the sale
        // was booked. It is queued with the same offline id, which lets a second sending be
        // recognised.
        QTest::newRow("dropped reply") << "drop" << true << 1;
        QTest::newRow("gateway error") << "502" << true << 1;
        QTest::newRow("offline") << "offline" << true << 1;
        // A refusal is a definite answer: the sale was not booked, so nothing is queued and the
        // bill stays.
        QTest::newRow("refused") << "422" << false << 0;
    }
    void securedBeforeRemoved()
    {
        QFETCH(QString, how);
        QFETCH(bool, removed);
        QFETCH(int, queued);
        Money m;
        ScriptedServer::Reply r{200, R"({"status":true})"};
        // Long enough for the checks below to find the settlement still running.
        if (how == "slow")
            r.delayMs = 700;
        else if (how == "drop")
            r.drop = true;
        else if (how == "502")
            r = ScriptedServer::Reply{502, "<html>bad gateway</html>", "text/html"};
        else if (how == "422")
            r = ScriptedServer::Reply{422, R"({"status":false,"message":"Account of Arjun is on hold"})"};
        m.f.server.on("POST", kSales, r);
        m.s().isOnline = how != "offline";
        const Json entry = m.add(payload("OFF-7", Json(8)));
        // The call is not awaited yet, so the state in the middle of the settlement can be looked
        // at first.
        auto task = m.pp()._resolvePendingPayment(entry, "CARD");
        // Offline, the queue write may finish before the call returns; while
        // the settlement is still going, the bill waits and is kept.
        QVERIFY(how == "offline" || !task.isReady());
        if (!task.isReady()) {
            QVERIFY(m.pp().isSettling(entry));
            QCOMPARE(storedPending().size(), size_t(1));  // not yet secured
        }
        // The result tells whether the bill was removed, and it is true for a queued sale just as
        // for a booked one.
        QCOMPARE(QCoro::waitFor(std::move(task)), removed);
        QVERIFY(!m.pp().isSettling(entry));
        QCOMPARE(storedPending().empty(), removed);
        QCOMPARE(m.s().pendingPayments.empty(), removed);
        const Json q = offlineSales();
        QCOMPARE(int(q.size()), queued);
        for (const Json& sale : q)
            QCOMPARE(sale["offline_id"], Json("OFF-7"));
        for (const auto& p : m.f.server.requests())
            if (p.path == kSales)
                QCOMPARE(J(p.body)["offline_id"], Json("OFF-7"));
        // Whatever the outcome, no in-flight mark may be left once the settlement has ended, or
        // the next start would take the sale for an interrupted one and queue it.
        QVERIFY(!PrefsStore::instance().contains(QString::fromLatin1(OfflineSalesSync::kInFlightKey)));
        if (!removed) {
            QCOMPARE(m.messages.last(),
                     qMakePair(QStringLiteral("Account of Arjun is on hold"), ResPosScreenState::kRed));
            QCOMPARE(m.balanceOf8(), 120.0);
        } else {
            // The balance rises by the due of 300 even when the sale is only queued, so the screen
            // shows what the customer owes before the upload.
            QCOMPARE(m.balanceOf8(), 420.0);
        }
        // A start after it changes nothing: a refused bill stays pending, its sale never queued.
        MasterCarts atStart;
        // Runs the recovery of a program start over the finished settlement. Bills and queue are
        // compared with the same expected values as before, so a recovery that added or removed
        // something would show here.
        salerecovery::recoverKilledSales(atStart);
        QCOMPARE(storedPending().empty(), removed);
        QCOMPARE(int(offlineSales().size()), queued);
    }

    // The queue cannot be written: the bill stays with a message, and a
    // later try (the file writable again) books the same sale.
    void failedQueueWriteLosesNothing()
    {
        Money m;
        // Without a network the sale goes straight to the queue, which is the write that has to
        // fail here.
        m.s().isOnline = false;
        const Json entry = m.add(payload("OFF-3", Json(8)));
        const QString path = PrefsStore::instance().path();
        // A directory is made at the path where the settings file would be, so the file cannot be
        // written there.
        const QString blocked = QDir(QFileInfo(path).path()).filePath(QStringLiteral("blocked/preferences.json"));
        QVERIFY(QDir().mkpath(blocked));
        // The values are copied out before the store is pointed at the blocked path and then put
        // back one by one. The settlement so finds the same bill and settings in memory, with only
        // the writing to disk failing.
        const Json kept = PrefsStore::instance().all();
        PrefsStore::instance().openInMemory(blocked);  // every write now fails
        for (auto it = kept.begin(); it != kept.end(); ++it)
            PrefsStore::instance().setValue(QString::fromStdString(it.key()), it.value());
        QCOMPARE(storedPending().size(), size_t(1));
        QVERIFY(!QCoro::waitFor(m.pp()._resolvePendingPayment(entry, "CASH")));
        QCOMPARE(m.s().pendingPayments.size(), size_t(1));
        QVERIFY(!m.pp().isSettling(entry));
        QVERIFY(m.messages.last().first.startsWith(
            QStringLiteral("The sale could not be saved on this till; the bill stays pending.")));
        QCOMPARE(m.messages.last().second, ResPosScreenState::kRed);
        // Nothing was secured, so the customer must not owe more: the balance is still 120.
        QCOMPARE(m.balanceOf8(), 120.0);
        // With the directory gone the path can hold a file, and the same store writes again
        // without being reopened.
        QVERIFY(QDir(blocked).removeRecursively());
        QVERIFY(QCoro::waitFor(m.pp()._resolvePendingPayment(m.s().pendingPayments[0], "CASH")));
        QVERIFY(m.s().pendingPayments.empty());
        QCOMPARE(offlineSales().size(), size_t(1));
        // Exactly one sale with the bill's own id: the failed try left none behind and the second
        // did not make a new id.
        QCOMPARE(offlineSales()[0]["offline_id"], Json("OFF-3"));
        QVERIFY(PrefsStore::instance().isPersisted());
    }

    // A bill without its sale still books one (built from the bill, its
    // offline id kept in the bill for every try); customer 0 is never sent;
    // a customer made on this till waits in the queue for its id.
    void billsWithoutAServerCustomerOrSale()
    {
        Money m;
        m.okSales();
        auto& store = PrefsStore::instance();
        // This bill has no "payload", the sale that checkout would have kept with it. Total,
        // table, items and invoice number are all there is to build one from.
        store.setString(
            QStringLiteral("pending_payment_sales"),
            QStringLiteral(R"([{"invoice":"INV-OLD","table":"T5","total":300,"paid":300,"customer":"Walk-in Customer",
                                          "items":[{"id":4,"name":"Biryani","price":300,"qty":1}]}])"));
        m.pp()._loadPendingPayments();
        QVERIFY(QCoro::waitFor(m.pp()._resolvePendingPayment(m.s().pendingPayments[0], "CASH")));
        QCOMPARE(m.posts(), 1);
        Json body = m.lastPost();
        QCOMPARE(body["invoice_number"], Json("INV-OLD"));
        QCOMPARE(body["total_amount"], Json(300.0));
        QCOMPARE(body["table_name"], Json("T5"));
        // The bill came without an id, so one is made for it. It has the same OFF- prefix as the
        // ids that the other sales carry.
        QVERIFY(QString::fromStdString(body["offline_id"].get<std::string>()).startsWith("OFF-"));
        QVERIFY(storedPending().empty());

        const Json zero = m.add(payload("OFF-4", Json(0)));
        QVERIFY(QCoro::waitFor(m.pp()._resolvePendingPayment(zero, "UPI")));
        // Customer id 0 is sent as null, so the sale is booked without a customer and not on an
        // account numbered 0.
        QCOMPARE(m.lastPost()["customer_id"], Json());

        // No customer id but a mobile number: this marks a customer whom the server does not know
        // yet.
        Json local = payload("OFF-5", Json());
        local["customer_mobile"] = "9811122233";
        QVERIFY(QCoro::waitFor(m.pp()._resolvePendingPayment(m.add(local, "INV-5"), "UPI")));
        // Still the two posts from above. The third sale went to the queue although the till is
        // online, because posting it now would lose its customer.
        QCOMPARE(m.posts(), 2);
        QCOMPARE(offlineSales().size(), size_t(1));
        // Stands for the upload of the customer: queued sales with this mobile number get the id
        // 55 that the server gave, and can then be sent.
        offlineupload::patchStoredSales(store, QStringLiteral("9811122233"), Json{{"id", 55}});
        QCOMPARE(offlineSales()[0]["customer_id"], Json(55));
    }

    // Split: 300 cash and 199.60 UPI on 500: drawer, method text, paid 499.6, balance +0.40.
    void splitSettles()
    {
        Money m;
        m.okSales();
        const Json entry = m.add(payload("OFF-8", Json(8)));
        QVERIFY(QCoro::waitFor(m.pp()._resolvePendingPaymentSplit(entry, 300, 199.6, 0)));
        QCOMPARE(m.lastPost()["payment_method"], Json("split:cash=300.00|upi=199.60"));
        QCOMPARE(m.lastPost()["paid_amount"], Json(499.6));
        QVERIFY(m.drawerOpened(3000));
        // The due is 500 - 499.6 = 0.4, which is added to 120. The comparison allows a small
        // difference because these amounts have no exact binary form.
        QVERIFY(qAbs(m.balanceOf8() - 120.4) < 1e-9);
        const Json card = m.add(payload("OFF-9", Json()), "INV-9");
        QVERIFY(QCoro::waitFor(m.pp()._resolvePendingPaymentSplit(card, 0, 0, 500)));
        QCOMPARE(m.lastPost()["payment_method"], Json("split:card=500.00"));
        QTest::qWait(200);
        // The card split ran after the cash one, so after a short wait the drawer must still have
        // seen a single job.
        QCOMPARE(int(m.drawer.jobs().size()), 1);
        // 300 paid online before: the split takes the rest, the online part keeps its own method.
        const Json merged = m.paidOnline(m.add(payload("OFF-10", Json(8), 300), "INV-10"), 300);
        // Of 500 in total 300 came in online, which leaves 200 to take. The 120 and 80 below make
        // up just that, so the paid amount becomes 500 and the balance stays where it was.
        QCOMPARE(PendingPayments::toTakeOf(merged), 200.0);
        QVERIFY(QCoro::waitFor(m.pp()._resolvePendingPaymentSplit(merged, 0, 120, 80)));
        QCOMPARE(m.lastPost()["payment_method"], Json("split:upi=120.00|card=80.00|online=300.00"));
        QCOMPARE(m.lastPost()["paid_amount"], Json(500.0));
        QVERIFY(qAbs(m.balanceOf8() - 120.4) < 1e-9);
    }

    // Killed while the post is out: the next session queues the sale and the
    // bill is settled (not shown again), booked once by its offline id.
    void killDuringSettlement()
    {
        // The directory is shared with the child process: the child writes the store there, and
        // this process opens it after the kill.
        TempAppDir dir;
        ScriptedServer server;
        ScriptedServer::Reply never;
        // The server takes the request but does not answer, which holds the child inside its
        // settlement until it is killed.
        never.never = true;
        server.on("POST", kSales, never);
        QProcess child;
        child.start(testsupport::selfPath(),
                    {QStringLiteral("--child"), QStringLiteral("pending_settler"), dir.file(QString()),
                     server.url(QStringLiteral("/api"))});
        QVERIFY(child.waitForStarted());
        // The kill must not come before the post has arrived, or the test would cover a sale that
        // was never sent.
        QVERIFY(ui::waitUntil([&] { return server.count("POST", kSales) == 1; }, 15000));
        child.kill();
        child.waitForFinished();
        // The child changed the files on disk, so this process has to read them again before it
        // can look at the bills.
        QVERIFY(dir.reopenStore());
        // The bill is still stored, as no answer had secured its sale. The recovery below is what
        // turns it into a queued sale.
        QCOMPARE(storedPending().size(), size_t(1));
        {
            Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
            PeerBroadcast::setBindAnyPortForTest(true);
            QCOMPARE(Outbox::recoverRestaurantInFlight(), 1);  // the shop session starts
            ResPosScreenModel model;
            model.checkout()._loadPendingPayments();
            QVERIFY(model.state().pendingPayments.empty());
            // The setting is shared by the whole process, so it is put back for the tests that
            // follow.
            PeerBroadcast::setBindAnyPortForTest(false);
        }
        QCOMPARE(offlineSales().size(), size_t(1));
        QCOMPARE(offlineSales()[0]["offline_id"], Json("OFF-KILL"));
        QCOMPARE(offlineSales()[0]["payment_method"], Json("upi"));
        QVERIFY(storedPending().empty());
        RequestFrame::dropConnections();
    }

    // A pending bill settled by UPI, the till killed just before each write of
    // the step in turn (the settings file's and the offline database's), then
    // started again twice. With a power cut the settings file is as it was at
    // its last sync, before the step (its rename not yet on disk); the
    // database keeps what it committed. Either the bill is pending and its
    // sale reached neither the server nor the queue, or the bill is gone and
    // its sale was booked or queued with its one id; a settled bill never
    // comes back to be settled again.
    void settleKilledAtEveryWrite_data()
    {
        QTest::addColumn<bool>("powerCut");
        QTest::newRow("settings file as written") << false;
        QTest::newRow("power cut: settings file as at its last sync") << true;
    }
    void settleKilledAtEveryWrite()
    {
        QFETCH(bool, powerCut);
        // One server for all rounds, kept in this process so that it outlives the killed children
        // and can tell whether a sale reached it.
        ScriptedServer server;
        server.on("POST", kSales, ScriptedServer::Reply{200, R"({"status":true,"invoice":"INV-K"})"});
        bool finished = false;
        // Each round kills the child one write later, until a child gets through. The limit of 20
        // only stops the loop if that never happens, and the check after the loop then fails.
        for (int at = 1; at <= 20 && !finished; ++at) {
            TempAppDir dir;
            // The count is cumulative over the rounds, so only a rise above this number means that
            // this round's child posted.
            const int posted = server.count("POST", kSales);
            QProcess child;
            child.start(testsupport::selfPath(),
                        {QStringLiteral("--child"), QStringLiteral("pending_settle_killed_at_write"),
                         dir.file(QString()), server.url(QStringLiteral("/api")), QString::number(at)});
            QVERIFY(child.waitForStarted());
            QVERIFY(child.waitForFinished(60000));
            // The child ends with 0 when its settlement was over before the chosen write, and with
            // 9 when it was killed there. Other codes fail the test.
            finished = child.exitCode() == 0;
            if (!finished)
                QCOMPARE(child.exitCode(), 9);
            const bool reached = server.count("POST", kSales) > posted;
            if (reached)
                QCOMPARE(J(server.last("POST", kSales).body)["offline_id"], Json("OFF-KILL"));
            const QString file = PrefsStore::defaultPath();
            // Puts back the settings file from before the settlement while the offline database
            // keeps its later state, so the two disagree as they would after a power cut.
            if (powerCut)
                QVERIFY(files::copyReplacing(file + QStringLiteral(".synced"), file));
            QVERIFY(dir.reopenStore());
            // The second start must find nothing left to do: a recovery that is not repeatable
            // would queue the sale twice or bring the bill back.
            for (int start = 0; start < 2; ++start) {
                MasterCarts atStart;
                atStart.loadUnpushed();
                salerecovery::recoverKilledSales(atStart);
            }
            const size_t pending = storedPending().size();
            const Json queued = offlineSales();
            // Goes into the failure message, since the number of the write is what is needed to
            // repeat a failing round.
            const QString where = QStringLiteral("killed at write %1: %2 pending, %3 queued, posted %4")
                                      .arg(at)
                                      .arg(pending)
                                      .arg(queued.size())
                                      .arg(reached);
            if (pending == 1) {
                // A bill that is still pending will be settled again by hand, so its sale must be
                // neither on the server nor in the queue.
                QVERIFY2(!reached && queued.empty(), qPrintable(where));
            } else {
                // The bill is gone, so its sale must exist in at least one place. It may be both
                // on the server and in the queue, when the kill came between the answer and the
                // clean-up; the shared offline id then ties the two together.
                QVERIFY2(pending == 0 && queued.size() <= 1 && (reached || queued.size() == 1), qPrintable(where));
                if (!queued.empty())
                    QCOMPARE(queued[0]["offline_id"], Json("OFF-KILL"));
            }
            if (finished)
                QVERIFY2(pending == 0 && reached, qPrintable(where));
            // However the settings file comes back, a settled bill stays settled.
            if (pending == 0) {
                // Does the power cut's exchange of files for the other row as well, now after the
                // recovery has run. The old file still lists the bill, so the record that it was
                // settled has to come from elsewhere.
                QVERIFY(files::copyReplacing(file + QStringLiteral(".synced"), file));
                QVERIFY(dir.reopenStore());
                QVERIFY2(storedPending().empty(), qPrintable(where));
            }
            // The next round uses a new directory, so the queue must let go of the one used here.
            ResQueue::resetForTest();
        }
        // Shows that the loop ran past the last write of the settlement; without this, writes
        // after the twentieth would go untested.
        QVERIFY(finished);
    }
};

// Settles one stored pending bill by UPI against the given server and waits for ever.
static int pendingSettler(const QStringList& args)
{
    // The arguments are the directory and the server address given by the parent, so both
    // processes work on the same till. It has to come before the model, which reads the store.
    openChildTill(args);
    auto* model = new ResPosScreenModel;
    model->pending()._addPendingPaymentReminder("Walk-in Customer", "INV-K", Json::array(), payload("OFF-KILL", Json()),
                                                "T1", 200, 500);
    auto task = model->pending()._resolvePendingPayment(model->state().pendingPayments[0], "UPI");
    QCoro::waitFor(std::move(task));
    return 0;
}
// The name is the one that the parent passes after --child, so both must be changed together.
POS_TEST_CHILD(pending_settler, pendingSettler)

// Stores one pending bill (the settings file then copied to ".synced", as at
// its last sync), settles it by UPI and dies (exit code 9) just before write
// number `args[2]` of the preference store or the offline database; exits 0
// when the settlement finished first.
static int pendingSettleKilledAtWrite(const QStringList& args)
{
    openChildTill(args);
    auto* model = new ResPosScreenModel;
    model->pending()._addPendingPaymentReminder("Walk-in Customer", "INV-K", Json::array(), payload("OFF-KILL", Json()),
                                                "T1", 200, 500);
    // The bill must be on disk before the copy is made, or the copy would lack it and the power
    // cut rows would start from an empty list.
    PrefsStore::instance().flush();
    const QString file = PrefsStore::defaultPath();
    // Neither 0 nor 9, so the parent's check of the exit code fails instead of taking this for a
    // finished or killed run.
    if (!files::copyReplacing(file, file + QStringLiteral(".synced")))
        return 2;
    // Counting starts after the bill has been stored, so write 1 belongs to the settlement and not
    // to the preparation.
    killAtWrite(args.value(2).toInt());
    auto task = model->pending()._resolvePendingPayment(model->state().pendingPayments[0], "UPI");
    QCoro::waitFor(std::move(task));
    // Brings out writes that are still waiting, so that they are counted too and can be the one at
    // which the process dies.
    PrefsStore::instance().flush();
    ::_exit(0);
}
POS_TEST_CHILD(pending_settle_killed_at_write, pendingSettleKilledAtWrite)

// On a customer's account: the dialog's texts and refusals, the sale it
// sends, the debit of a bill without a sale, and the picker.
class PendingOnAccountTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refusals_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("online");  // paid online before (a merged bill)
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("refusal");
        const QString enter = QStringLiteral("Enter the paid amount — or use UNPAID for nothing paid.");
        const QString full = QStringLiteral("Fully paid — use the Cash/UPI/Card buttons instead.");
        QTest::newRow("empty") << "" << 0.0 << "₹500 will be added as due on this account" << enter;
        QTest::newRow("0") << "0" << 0.0 << "₹500 will be added as due on this account" << enter;
        // Text that is not a number counts as nothing paid, just like an empty field, so the whole
        // 500 is shown as due.
        QTest::newRow("1.2.3") << "1.2.3" << 0.0 << "₹500 will be added as due on this account" << enter;
        QTest::newRow("500") << "500" << 0.0 << "₹0 will be added as due on this account" << full;
        // Paying more than the bill does not give a negative due: the amount stops at ₹0 and the
        // entry is refused as fully paid.
        QTest::newRow("600") << "600" << 0.0 << "₹0 will be added as due on this account" << full;
        QTest::newRow("200") << "200" << 0.0 << "₹300 will be added as due on this account"
                             << "";
        // The online part counts as paid already: 500 - 300 - 50 leaves ₹150.
        QTest::newRow("50, 300 paid online") << "50" << 300.0 << "₹150 will be added as due on this account"
                                             << "";
        // The 200 typed here is accepted without an online part, but with 300 paid before it
        // completes the 500 and nothing is left for the account.
        QTest::newRow("200, 300 paid online") << "200" << 300.0 << "₹0 will be added as due on this account" << full;
    }
    void refusals()
    {
        QFETCH(QString, typed);
        QFETCH(double, online);
        Money m;
        const Json entry = m.paidOnline(m.add(payload("OFF-1", Json())), online);
        // The last argument chooses a partial payment. The form made below with false is for a
        // bill put on the account unpaid.
        PendingOnAccountForm form(m.pp(), entry, m.s().shopData.customers()[0], 120, true);
        form.setPaidText(typed);
        QTEST(form.dueText(), "box");
        QFETCH(QString, refusal);
        QCOMPARE(form.refusal().value_or(QString()), refusal);
        if (!refusal.isEmpty()) {
            // Submitting must stop at the same refusal that the form shows, before a request is
            // sent or the bill is removed.
            QVERIFY(!QCoro::waitFor(form.submit()));
            QCOMPARE(m.messages.last(), qMakePair(refusal, ResPosScreenState::kOrange));
            QCOMPARE(m.posts(), 0);
            QCOMPARE(m.s().pendingPayments.size(), size_t(1));
        }
        PendingOnAccountForm unpaid(m.pp(), entry, m.s().shopData.customers()[0], 120, false);
        unpaid.setPaidText(typed);
        // The unpaid form disregards the typed text, so the due is 500 less the online part in
        // each row, and there is nothing to refuse.
        QCOMPARE(unpaid.dueText(), PendingPayments::rupees(500 - online) + " will be added as due on this account");
        QVERIFY(!unpaid.refusal());
    }

    void putOnAccount_data()
    {
        QTest::addColumn<bool>("partial");
        QTest::addColumn<QString>("method");
        QTest::addColumn<double>("paid");
        QTest::addColumn<bool>("drawer");
        QTest::addColumn<double>("online");   // paid online before (a merged bill)
        QTest::addColumn<QString>("booked");  // "" : the method as chosen
        QTest::newRow("partial 200 by UPI") << true << "UPI" << 200.0 << false << 0.0 << "";
        QTest::newRow("partial 200 by CASH") << true << "CASH" << 200.0 << true << 0.0 << "";
        // CASH is chosen but no money is taken, so the drawer must stay shut.
        QTest::newRow("unpaid") << false << "CASH" << 0.0 << false << 0.0 << "";
        QTest::newRow("partial 50 by CASH, 300 paid online")
            << true << "CASH" << 50.0 << true << 300.0 << "split:cash=50.00|online=300.00";
        // Nothing is taken now, so the sale is booked with the online method alone and the chosen
        // CASH does not appear.
        QTest::newRow("unpaid, 300 paid online") << false << "CASH" << 0.0 << false << 300.0 << "online";
    }
    void putOnAccount()
    {
        QFETCH(bool, partial);
        QFETCH(QString, method);
        QFETCH(double, paid);
        QFETCH(bool, drawer);
        QFETCH(double, online);
        QFETCH(QString, booked);
        Money m;
        m.okSales();
        // The sale starts with a paid amount other than the one expected in the body, 500 in the
        // rows without an online part. The check below so proves that the form's amount replaces
        // it.
        const Json entry = m.paidOnline(m.add(payload("OFF-1", Json(), online > 0 ? online : 500)), online);
        PendingOnAccountForm form(m.pp(), entry, m.s().shopData.customers()[0], 120, partial);
        // In the unpaid rows 200 is typed all the same, to show that it does not get into the
        // sale.
        form.setPaidText(QString::number(paid > 0 ? paid : 200));
        form.setMethod(method);
        QVERIFY(QCoro::waitFor(form.submit()));
        const Json body = m.lastPost();
        QCOMPARE(body["customer_id"], Json(8));
        // Online and new money are sent as one sum: 300 + 50 = 350 in the merged partial row.
        QCOMPARE(body["paid_amount"], Json(online + paid));
        QCOMPARE(body["payment_method"], Json((booked.isEmpty() ? method.toLower() : booked).toStdString()));
        QCOMPARE(body["customer_name"], Json("Arjun"));
        QCOMPARE(body["customer_mobile"], Json("9800000008"));
        // customer_id keeps its place; name and mobile come after the sale's own keys.
        QStringList keys;
        for (auto it = body.begin(); it != body.end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(int(keys.indexOf("customer_id")), 10);
        QCOMPARE(keys.mid(keys.size() - 2), QStringList({"customer_name", "customer_mobile"}));
        QCOMPARE(m.drawerOpened(drawer ? 3000 : 300), drawer);
        // For the merged partial row this is 500 - 300 - 50 = 150, which takes the balance from
        // 120 to 270.
        const double due = 500 - online - paid;
        QCOMPARE(m.balanceOf8(), 120 + due);
        QCOMPARE(
            m.messages.last(),
            qMakePair(PendingPayments::rupees(due) + " added as due on Arjun's account", ResPosScreenState::kGreen));
        QVERIFY(m.s().pendingPayments.empty());
    }

    // A bill without a sale: a debit with its own client id; refused by the
    // server it stays; a customer without a server id is refused before any send.
    void billWithoutSaleIsADebit()
    {
        Money m;
        // Has a total but no "payload" and no items, so it is put on the account as a plain debit
        // and not as a sale.
        PrefsStore::instance().setString(QStringLiteral("pending_payment_sales"),
                                         QStringLiteral(R"([{"invoice":"INV-D","table":"T5","total":450}])"));
        m.pp()._loadPendingPayments();
        const Json entry = m.s().pendingPayments[0];
        const std::string path = "/api/res/customer-transaction";
        // Not on the server yet: nothing sent, never account 0.
        QVERIFY(!QCoro::waitFor(
            m.pp()._resolvePendingOnAccount(entry, J(R"({"id":null,"name":"New","mobile":"98"})"), "CASH", 0)));
        QVERIFY(!QCoro::waitFor(m.pp()._resolvePendingOnAccount(entry, J(R"({"id":0,"name":"Zero"})"), "CASH", 0)));
        QCOMPARE(m.f.server.count("POST", path), 0);
        QCOMPARE(m.messages.last().second, ResPosScreenState::kRed);
        // A reply with HTTP status 200 can still be a refusal. This one gives no reason, so the
        // till shows its own text; the next reply has a message, which is shown word for word.
        m.f.server.on("POST", path, ScriptedServer::Reply{200, R"({"status":false})"});
        QVERIFY(!QCoro::waitFor(m.pp()._resolvePendingOnAccount(entry, m.s().shopData.customers()[0], "CASH", 0)));
        QCOMPARE(m.messages.last(), qMakePair(QStringLiteral("Could not save to account"), ResPosScreenState::kRed));
        m.f.server.on("POST", path,
                      ScriptedServer::Reply{200, R"({"status":false,"message":"Customer account is closed."})"});
        QVERIFY(!QCoro::waitFor(m.pp()._resolvePendingOnAccount(entry, m.s().shopData.customers()[0], "CASH", 0)));
        QCOMPARE(m.messages.last(), qMakePair(QStringLiteral("Customer account is closed."), ResPosScreenState::kRed));
        QCOMPARE(m.s().pendingPayments.size(), size_t(1));
        m.f.server.on("POST", path, ScriptedServer::Reply{200, R"({"status":true,"ledger_balance":570})"});
        QVERIFY(QCoro::waitFor(m.pp()._resolvePendingOnAccount(entry, m.s().shopData.customers()[0], "CASH", 0)));
        const Json body = J(m.f.server.last("POST", path).body);
        QCOMPARE(body["customer_id"], Json(8));
        QCOMPARE(body["type"], Json("debit"));
        QCOMPARE(body["amount"], Json(450.0));
        QCOMPARE(body["description"], Json("Unpaid bill INV-D"));
        QCOMPARE(body["method"], Json("cash"));
        // The id is made from the invoice number, so a repeated try sends the same id and cannot
        // pass for a second debit.
        QCOMPARE(body["offline_id"], Json("UNPAID-INV-D"));
        // The balance is taken from the server's reply, 570, which here equals 120 + 450.
        QCOMPARE(m.balanceOf8(), 570.0);
        QVERIFY(storedPending().empty());
    }

    void balanceLabels_data()
    {
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("word");
        QTest::newRow("0.4") << 0.4 << "₹0"
                             << "SETTLED";
        QTest::newRow("0.6") << 0.6 << "₹1"
                             << "DUE";
        QTest::newRow("-3") << -3.0 << "₹3"
                            << "ADVANCE";
        // The amount and the word use different limits: 0.5 is rounded up to ₹1 but still counts
        // as settled, while 0.6 is already due. The same holds on the negative side.
        QTest::newRow("0.5") << 0.5 << "₹1"
                             << "SETTLED";
        QTest::newRow("-0.5") << -0.5 << "₹1"
                              << "SETTLED";
    }
    void balanceLabels()
    {
        QFETCH(double, balance);
        QTEST(pendingaccount::balanceAmountText(balance), "amount");
        QTEST(customerbalance::word(balance), "word");
        // The label is made without a parent, so the test owns it and deletes it through the
        // pointer.
        std::unique_ptr<QWidget> label(pendingaccountview::_customerBalanceLabel(balance));
        label->show();
        QFETCH(QString, amount);
        QFETCH(QString, word);
        QCOMPARE(ui::texts(label.get()), QStringList({amount, word}));
    }

    void picker()
    {
        // The rows differ on purpose in how their fields are stored: the mobile number is text, a
        // number or absent, and is_suspicious is the text "1" or a real true.
        const Json list = J(R"([{"id":1,"name":"Arjun Rao","mobile":"9800012345","is_suspicious":"1"},
                                {"id":2,"name":"Meera","mobile":9811100000,"is_suspicious":true},
                                {"id":3,"name":"Kabir"}])");
        QCOMPARE(pendingaccount::filterCustomers(list, "").size(), size_t(3));
        QCOMPARE(pendingaccount::filterCustomers(list, "0012").size(), size_t(1));
        // Meera's mobile is stored as a number and still has to be found by its digits.
        QCOMPARE(pendingaccount::filterCustomers(list, "98111").at(0)["id"], Json(2));
        QCOMPARE(pendingaccount::filterCustomers(list, "aRJ").at(0)["id"], Json(1));
        QVERIFY(pendingaccount::filterCustomers(list, "zz").empty());
        // The warning sign appears for a real true only; the text "1" leaves the name unmarked.
        QCOMPARE(pendingaccount::pickerTitle(list[0]), QStringLiteral("Arjun Rao"));
        QCOMPARE(pendingaccount::pickerTitle(list[1]), QStringLiteral("⚠ Meera"));
        pendingaccountview::CustomerPicker p(list, false);
        p.show();
        p.setSearch("zz");
        // Polled because the list may follow the typed text with a delay.
        QVERIFY(ui::waitUntil([&] { return ui::showsText(&p, QStringLiteral("No customer found")); }));
        p.setSearch("");
        QCOMPARE(p.rows().size(), 3);
    }

    void chip()
    {
        int taps = 0;
        std::unique_ptr<pendingaccountview::LedgerTypeBtn> b(
            pendingaccountview::_ledgerTypeBtn("PAID", "PAID", "UNPAID", Qt::red, [&] { ++taps; }));
        // The button stands for PAID while the current value is UNPAID, so it starts unselected.
        // It becomes selected when setCurrent() is given its own value.
        QVERIFY(!b->selected());
        b->setCurrent("PAID");
        QVERIFY(b->selected());
        b->click();
        QCOMPARE(taps, 1);
    }
};

// The panel on the order screen, driven by taps.
class PendingPanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pillRowsAndCash()
    {
        OrderFixture f;
        f.okPush();
        f.server.on("POST", kSales, ScriptedServer::Reply{200, R"({"status":true})"});
        // Stored before the screen is made, so that the panel starts with both bills and minimised
        // to its pill.
        PrefsStore::instance().setString(
            QStringLiteral("pending_payment_sales"),
            json::toQ(json::dump(Json::array(
                {Json{{"invoice", "INV-1"},
                      {"table", "T1"},
                      {"total", 500},
                      {"customer", "Arjun"},
                      {"items", payload("OFF-1", Json())["cart"]},
                      {"payload", payload("OFF-1", Json())}},
                 Json{{"invoice", "INV-2"}, {"table", "T2"}, {"total", 90}, {"payload", payload("OFF-2", Json())}}}))));
        // Without animations the panel reaches its final state at once, and the taps do not land
        // on a moving widget.
        Navigator::setAnimationsEnabled(false);
        Navigator nav;
        nav.resize(1280, 800);
        auto* screen = new ResPosScreen(nullptr);
        nav.push(screen, QStringLiteral("pos"));
        nav.show();
        auto* panel = screen->pendingPanel();
        QVERIFY(ui::waitUntil([&] { return panel->isVisible() && panel->pill(); }));
        QCOMPARE(panel->pill()->text(), QStringLiteral("2 PENDING PAYMENTS"));
        panel->pill()->click();
        QVERIFY(ui::waitUntil([&] { return ui::showsText(panel, QStringLiteral("PENDING PAYMENTS (2)")); }));
        // The list is open but no row is, and the payment buttons exist only within an open row.
        QVERIFY(!panel->rowButton("CASH"));
        panel->rowHeader(0)->click();
        QVERIFY(ui::waitUntil([&] { return panel->rowButton("CASH") != nullptr; }));
        QVERIFY(ui::waitUntil([&] { return ui::showsText(panel, QStringLiteral("Thali x1")); }));
        {
            // The open card is opaque: the screen beneath never shows through its rows.
            const QImage face = panel->grab().toImage();
            // The outer 20 pixels are left out, so the card's edge does not count. Within them
            // every second pixel in both directions is tested, which is enough to find a
            // see-through row.
            const QRect inner = QRect(QPoint(0, 0), face.size()).adjusted(20, 20, -20, -20);
            int seeThrough = 0;
            for (int y = inner.top(); y <= inner.bottom(); y += 2)
                for (int x = inner.left(); x <= inner.right(); x += 2)
                    seeThrough += qAlpha(face.pixel(x, y)) < 255;
            QCOMPARE(seeThrough, 0);
        }
        panel->rowButton("UPI")->click();
        // The settlement runs on after the click, so the test waits for the list to shrink. INV-1
        // is the bill in the open row, and INV-2 remains.
        QVERIFY(ui::waitUntil([&] { return screen->state().pendingPayments.size() == 1; }));
        QVERIFY(ui::waitUntil([&] { return ui::showsText(panel, QStringLiteral("PENDING PAYMENTS (1)")); }));
        panel->minimiseButton()->click();
        QVERIFY(ui::waitUntil(
            [&] { return panel->pill() && panel->pill()->text() == QStringLiteral("1 PENDING PAYMENT"); }));
        Printers::resetForTest();
    }
};

// A customer the server made before a stopped till pruned its queue: the
// duplicate-mobile refusal adopts the server's customer and its id.
class OfflineCustomerAdoptionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void duplicateMobileAdoptsTheServerCustomer()
    {
        OrderFixture f;
        // The server refuses to create the customer because the number exists, which here means
        // that an earlier upload had succeeded.
        f.server.on("POST", "/api/pos/customer",
                    ScriptedServer::Reply{
                        422, R"({"success":false,"message":"A customer with this mobile number already exists."})"});
        f.server.on(
            "GET", "/api/res/pos-data",
            ScriptedServer::Reply{
                200, OrderFixture::posData(J(R"({"customers":[{"id":77,"name":"Neha","mobile":"9822200011"}]})"))});
        auto& store = PrefsStore::instance();
        store.setString(QStringLiteral("offline_customers"),
                        QStringLiteral(R"([{"name":"Neha","mobile":"9822200011"}])"));
        // A sale in the queue that knows its customer by mobile number only. It can be sent with
        // the right customer once an id has been found.
        Json sale = payload("OFF-N", Json());
        sale["customer_mobile"] = "9822200011";
        QCoro::waitFor(ResQueue::enqueue(ResQueue::Sales, sale));
        f.make();
        f.s().shopData.setCustomersForTest(J(R"([{"id":null,"name":"Neha","mobile":"9822200011"}])"));
        QCoro::waitFor(offlineupload::_syncOfflineCustomers(f.s(), f.model->sync(), store));
        // The only queued customer is dealt with, so the key is removed altogether and not left as
        // an empty list.
        QVERIFY(!store.contains(QStringLiteral("offline_customers")));
        // The id 77 has to arrive in both places: in the queued sale, so that it is booked on the
        // right account, and in the customer list on the screen, which had null.
        QCOMPARE(offlineSales()[0]["customer_id"], Json(77));
        QCOMPARE(f.s().shopData.customers()[0]["id"], Json(77));
    }

    // The server's list cannot be read: the customer stays queued for the next upload.
    void unreadableListKeepsTheCustomerQueued()
    {
        OrderFixture f;
        f.server.on("POST", "/api/pos/customer",
                    ScriptedServer::Reply{
                        422, R"({"success":false,"message":"A customer with this mobile number already exists."})"});
        // The refusal says that the customer exists but not under which id. With the list out of
        // reach the id stays unknown, so the entry must not be dropped.
        ScriptedServer::Reply dropped;
        dropped.drop = true;
        f.server.on("GET", "/api/res/pos-data", dropped);
        auto& store = PrefsStore::instance();
        store.setString(QStringLiteral("offline_customers"),
                        QStringLiteral(R"([{"name":"Neha","mobile":"9822200011"}])"));
        f.make();
        QCoro::waitFor(offlineupload::_syncOfflineCustomers(f.s(), f.model->sync(), store));
        // The list is stored as JSON text. A missing or unreadable value would count as size 0 and
        // fail the check.
        QCOMPARE(json::parse(store.getString(QStringLiteral("offline_customers")).value_or(QString()))
                     .value_or(Json())
                     .size(),
                 size_t(1));
    }
};

// Each test class needs its own line here to be run. The moc file is included at the end because
// the classes with Q_OBJECT are defined in this source and not in a header.
POS_TEST_CLASS(PendingPaymentsTest)
POS_TEST_CLASS(PendingOnAccountTest)
POS_TEST_CLASS(PendingPanelTest)
POS_TEST_CLASS(OfflineCustomerAdoptionTest)
#include "test_pending_payments.moc"
