/*
 * Runs TableCheckout over live table records against a scripted server, and checks where a bill
 * ends up and what it leaves behind. A record passes the guards first; then a chosen payment, or a
 * record already paid online, sends it to be posted or queued, and otherwise it is stored as
 * pending. Results are read from the checkout's signals, the server's requests, the board's state
 * and PrefsStore, which is shared by the whole process. The pay choice, ticket lines and online
 * flag must be set before the bill starts. The later tests cover the bill dialog, menu prices and
 * customer creation.
 */
#include "board_fixture.h"
#include "offline/offline_sales_sync.h"
#include "offline/res_menu_cache.h"
#include "offline/res_queue.h"
#include "restaurant/model/offline_customers.h"
#include "restaurant/model/pending_payments.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/restaurant_checkout.h"
#include "restaurant/model/restaurant_store_keys.h"
#include "restaurant/tables/model/table_bill.h"
#include "restaurant/tables/model/table_checkout.h"
#include "session/business_info.h"
#include "support/res_queue_rows.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

using namespace boardtest;

namespace {
const QString kT = QStringLiteral("T4");

// sent_qty equals qty, so the dish counts as wholly sent to the kitchen and no unsent pieces are
// mixed into a billing test.
Json dish(qint64 id, double price, qint64 qty)
{
    return Json{{"id", id}, {"name", "Dal"}, {"price", price}, {"qty", qty}, {"sent_qty", qty}};
}

// A record of 2 × 100 (total 200).
Json billRecord(const char* name = "T4", const char* floor = "Main Floor")
{
    Json r = table(name, Json::array({dish(1, 100.0, 2)}));
    r["floor_name"] = floor;
    // The total is stored beside the cart and not worked out from it, so a test that changes the
    // dishes must set it again.
    r["total"] = 200.0;
    return r;
}

// Reads a list from wherever it is kept: the queue's rows if the key has them, otherwise JSON text
// in the preferences. A missing, unreadable or non-array value gives an empty list, so a test can
// compare sizes without checking first.
Json storedList(const char* key)
{
    if (auto rows = resQueueRowsOf(QString::fromLatin1(key)))
        return *rows;
    const auto raw = PrefsStore::instance().getString(QString::fromLatin1(key));
    if (!raw)
        return Json::array();
    const auto parsed = json::parse(raw->toStdString());
    return parsed && parsed->is_array() ? *parsed : Json::array();
}

// A till ready to bill: a fixture board, its checkout, and a record of what the checkout signals.
// The handlers store into this object through the captured this, so a Till must stay where it was
// built and not be copied or moved.
struct Till {
    BoardFixture f;
    TableCheckout* c = nullptr;
    QList<QPair<QString, quint32>> notices;
    QList<ResReceipt> receipts;
    int pickers = 0, closes = 0;
    Till()
    {
        f.live(Json::array());
        f.make();
        // Rates are set by hand because a taxed bill is refused without them. At 5 % together, the
        // usual 200 record comes to 210.
        f.board->_taxRates = Json{{"cgst", 2.5}, {"sgst", 2.5}};
        // Starts from a board that is not loading, so a later check of this flag speaks about the
        // bill and not about the start-up.
        f.board->_isLoading = false;
        c = new TableCheckout(*f.board, f.board.get());
        QObject::connect(c, &TableCheckout::notice, c, [this](const QString& t, quint32 colour) {
            notices.append({t, colour});
        });
        QObject::connect(c, &TableCheckout::receiptWanted, c, [this](const ResReceipt& r) { receipts.append(r); });
        QObject::connect(c, &TableCheckout::customerPickerWanted, c, [this](const Json&) { ++pickers; });
        QObject::connect(c, &TableCheckout::closeDialogWanted, c, [this] { ++closes; });
    }
    ResTableManagementScreenState& b() { return *f.board; }
    // Waits for the whole checkout to finish, so a test can look at the results on the next line.
    // An empty paid means that no amount was given, which is different from 0; completed stands
    // for MARK COMPLETED.
    void bill(const Json& record, std::optional<double> paid = std::nullopt, bool completed = false)
    {
        QCoro::waitFor(c->_checkout({}, record, paid, completed));
    }
    int posts() const { return f.server.count("POST", "/api/res/sales"); }
    QStringList texts() const
    {
        QStringList out;
        for (const auto& n : notices)
            out << n.first;
        return out;
    }
};
}  // namespace

// The board's checkout: the order screen's arithmetic, payload and
// send-or-queue road over a live record; its guards, roads and notices.
class TableCheckoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every data row, so the clock change of one row cannot reach the next.
    void init() { Clock::set(QDateTime(QDate(2026, 3, 7), QTime(19, 0))); }

    void figures_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("rates");
        QTest::addColumn<double>("discountPct");
        QTest::addColumn<double>("discount");
        QTest::addColumn<double>("cgst");
        QTest::addColumn<double>("total");
        const QString gst = R"({"cgst":2.5,"sgst":2.5})";
        // 10 % of 999 is 99.9, leaving 899.1; 2.5 % of that is 22.4775, twice 44.955, together
        // 944.055, booked as 944. The discount comes off before tax, and just the final total is
        // rounded.
        QTest::newRow("999 less 10 %") << R"({"name":"T1","total":999})" << gst << 10.0 << 99.9 << 22.4775 << 944.0;
        QTest::newRow("1000 less 10 %") << R"({"name":"T1","total":1000})" << gst << 10.0 << 100.0 << 22.5 << 945.0;
        // Half of 201 is 100.5, which rounds up to 101; null rates mean no tax in this
        // calculation.
        QTest::newRow("201 half off, no rates") << R"({"name":"T1","total":201})"
                                                << "null" << 50.0 << 100.5 << 0.0 << 101.0;
        QTest::newRow("app order holds its tax")
            << R"({"name":"A1","floor_name":"App Order","total":1000})" << gst << 10.0 << 100.0 << 0.0 << 900.0;
        // A cart given as a map is expected to bring its own sub_total. When it is missing the
        // bill is 0, not the record's 500.
        QTest::newRow("cart map without sub_total")
            << R"({"name":"T1","total":500,"cart":{"items":[]}})" << gst << 0.0 << 0.0 << 0.0 << 0.0;
        // Here sub_total exists but is no number, and the record's total is used after all.
        // Compare the row above, where the missing field gives 0.
        QTest::newRow("sub_total not a number") << R"({"name":"T1","total":"400","cart":{"sub_total":"abc"}})"
                                                << "null" << 0.0 << 0.0 << 0.0 << 400.0;
        QTest::newRow("total as text") << R"({"name":"T1","total":"100.49"})"
                                       << "null" << 0.0 << 0.0 << 0.0 << 100.0;
    }
    void figures()
    {
        QFETCH(QString, record);
        QFETCH(QString, rates);
        QFETCH(double, discountPct);
        QFETCH(double, discount);
        QFETCH(double, cgst);
        QFETCH(double, total);
        const BillFigures f = TableCheckout::figuresOf(J(record.toStdString()), J(rates.toStdString()), discountPct);
        // Discount and taxes keep their fractions, so they are compared with a small tolerance;
        // the rounded total can be compared exactly.
        QVERIFY(qAbs(f.discountAmount - discount) < 1e-6);
        QVERIFY(qAbs(f.cgst - cgst) < 1e-6);
        // One expected value serves both taxes because the rows give CGST and SGST the same rate.
        QVERIFY(qAbs(f.sgst - cgst) < 1e-6);
        QCOMPARE(f.total, total);
    }

    // Each guard stops before anything is posted, queued or cleared.
    void guards_data()
    {
        QTest::addColumn<QString>("guard");
        QTest::addColumn<QString>("notice");
        QTest::newRow("in flight") << "in flight"
                                   << "";
        QTest::newRow("second tap within 4 s") << "repeat"
                                               << "";
        QTest::newRow("empty cart") << "empty"
                                    << "Cart is empty! Cannot checkout.";
        QTest::newRow("billed on another terminal") << "peer"
                                                    << "This order was already billed on another device.";
        QTest::newRow("delivery needs a customer") << "delivery"
                                                   << "";
        QTest::newRow("pickup needs a customer") << "pickup"
                                                 << "";
        QTest::newRow("same sale still queued, declined") << "duplicate"
                                                          << "";
    }
    void guards()
    {
        QFETCH(QString, guard);
        QFETCH(QString, notice);
        Till t;
        // The server would accept a sale, so a guard that let one through would show up as a POST
        // and not be hidden by a failed request.
        t.f.server.on("POST", "/api/res/sales", ScriptedServer::Reply{200, R"({"status":true})"});
        Json record = billRecord();
        // A payment is already chosen, so the bill is not diverted to the pending list and the
        // guard under test is what stops it.
        t.b()._payChosen.insert(kT);
        int asked = 0;
        if (guard == "in flight")
            t.c->setInFlightForTest(kT);
        // 3,900 ms ago lies 100 ms inside the 4 s window.
        if (guard == "repeat")
            t.c->setLastCheckoutForTest(kT, Clock::now().addMSecs(-3900));
        if (guard == "empty")
            record["cart"] = Json::array();
        // The mark carries the signature of the very cart about to be billed. A different order on
        // the same table would not match it.
        if (guard == "peer")
            t.b()._markPeerBilled(kT, cart::signature(LiveTable::_parseCartList(record["cart"])));
        // The floor stays "Main Floor", so the need for a customer must be found in the name:
        // inside it or at its start, and in capitals as well.
        if (guard == "delivery" || guard == "pickup")
            record["name"] = guard == "delivery" ? "Home Delivery 2" : "PICKUP-7";
        if (guard == "duplicate") {
            // The queued sale has the same table and dishes but a total of 100 where this bill
            // comes to 210. It still counts as the same sale, so a changed discount does not hide
            // a duplicate.
            Json sale{{"offline_id", "OFF-1"}, {"table_name", "T4"}, {"cart", record["cart"]}, {"total_amount", 100}};
            PrefsStore::instance().setString(QStringLiteral("offline_sales"),
                                             json::toQ(json::dump(Json::array({sale}))));
            t.c->_confirmDuplicateBill = [&asked](RestaurantCheckout::Duplicate) -> QCoro::Task<bool> {
                ++asked;
                co_return false;
            };
        }
        t.bill(record);
        QCOMPARE(t.posts(), 0);
        QVERIFY(t.receipts.isEmpty());
        // Billing marks the table's own order as billed, so a mark here would mean that the guard
        // came too late. The "peer" row set its mark itself.
        QVERIFY(!t.b().peerBilledSigs.contains(kT) || guard == "peer");
        // The cashier's payment choice survives a stopped bill and need not be made again.
        QVERIFY(t.b()._payChosen.contains(kT));
        QCOMPARE(t.texts().join("|"), notice);
        QCOMPARE(t.pickers, guard == "delivery" || guard == "pickup" ? 1 : 0);
        QCOMPARE(t.closes, guard == "peer" ? 1 : 0);
        if (guard == "duplicate") {
            QCOMPARE(asked, 1);
            QVERIFY(!t.b()._isLoading);
            QVERIFY(!t.c->lastCheckoutAt().contains(kT));  // billable again at once
            // A refusal is not remembered as consent: the next tap asks again.
            t.bill(record);
            QCOMPARE(asked, 2);
        }
        if (guard == "empty") {  // the 4 s mark holds after the empty-cart stop too
            // Fills the cart again, so the empty-cart guard cannot be what stops this second try.
            record["cart"] = Json::array({dish(1, 100.0, 2)});
            t.bill(record);
            QCOMPARE(t.posts(), 0);
        }
    }

    // The roads: posted, queued when not reached, refused (shown, table kept),
    // and pending (stored, or kept when the store cannot be written).
    void roads_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("outcome");  // posted, queued, refused, pending, kept
        QTest::addColumn<QString>("notice");
        const QString slow = "Slow connection — sale saved and will sync automatically.";
        // The rows differ in what the server does. No usable answer (dropped, 503, too slow)
        // queues the sale, since it may or may not have been booked; a clear refusal keeps the
        // table open.
        QTest::newRow("posted") << "paid" << 200 << R"({"status":true,"invoice":"INV-S-9"})" << 0 << false << "posted"
                                << "";
        QTest::newRow("dropped reply") << "paid" << 200 << "{}" << 0 << true << "queued" << slow;
        QTest::newRow("503") << "paid" << 503 << "<html>down</html>" << 0 << false << "queued" << slow;
        // The server would accept, but 6.8 s is longer than the checkout waits, so the sale is
        // queued and the cashier is told.
        QTest::newRow("time-out") << "paid" << 200 << R"({"status":true})" << 6800 << false << "queued" << slow;
        // The empty notice means the texts are not checked in this row; the posted row is the one
        // that demands silence.
        QTest::newRow("offline") << "offline" << 200 << "{}" << 0 << false << "queued"
                                 << "";
        // The HTTP status is 200, so the refusal can be seen only in the body. Queuing it would
        // send a sale again that the server has already turned down.
        QTest::newRow("refused with status false")
            << "paid" << 200 << R"({"status":false,"message":"Customer blocked"})" << 0 << false << "refused"
            << "Customer blocked";
        // A 404 page counts as a refusal, while the 503 page above counts as not reached, although
        // both bodies are HTML.
        QTest::newRow("refused with an HTML 404")
            << "paid" << 404 << "<html>Not Found</html>" << 0 << false << "refused"
            << "";
        QTest::newRow("pending") << "unpaid" << 200 << "{}" << 0 << false << "pending"
                                 << "Bill saved as PENDING — complete the payment from the floating window on the POS "
                                    "screen.";
        QTest::newRow("pending, store not written") << "unwritable" << 200 << "{}" << 0 << false << "kept"
                                                    << "The bill could not be saved as pending on this terminal. The "
                                                       "table is unchanged; try again.";
    }
    void roads()
    {
        QFETCH(QString, road);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(int, delayMs);
        QFETCH(bool, drop);
        QFETCH(QString, outcome);
        QFETCH(QString, notice);
        Till t;
        ScriptedServer::Reply reply{status, body.toStdString(), status == 200 ? "application/json" : "text/html"};
        reply.delayMs = delayMs;
        reply.drop = drop;
        t.f.server.on("POST", "/api/res/sales", reply);
        // Puts the order into the ticket store, so the test can see whether the bill cleared it.
        t.b().masterCarts.set(kT, Json::array({dish(1, 100.0, 2)}));
        // Leaving out the payment choice is what turns the two remaining roads into pending bills.
        if (road != "unpaid" && road != "unwritable")
            t.b()._payChosen.insert(kT);
        t.b()._isOnline = road != "offline";
        QString blocked;
        if (road == "unwritable") {
            const QString path = PrefsStore::instance().path();
            blocked = QDir(QFileInfo(path).path()).filePath(QStringLiteral("blocked/preferences.json"));
            // Makes a directory with the name of the preferences file, so that no file can be
            // written at that path.
            QVERIFY(QDir().mkpath(blocked));
            // Takes a copy of the settings before the store is reopened, and puts them back after
            // it. The till then differs from the other rows just in being unable to write.
            const Json kept = PrefsStore::instance().all();
            PrefsStore::instance().openInMemory(blocked);  // every write now fails
            for (auto it = kept.begin(); it != kept.end(); ++it)
                PrefsStore::instance().setValue(QString::fromStdString(it.key()), it.value());
        }
        t.bill(billRecord());
        const Json queued = storedList("offline_sales");
        const Json pending = storedList("pending_payment_sales");
        // Posted, queued and pending all count as billed for the table: a receipt, the billed mark
        // and an emptied ticket. Refused and kept must show none of the three.
        const bool billed = outcome == "posted" || outcome == "queued" || outcome == "pending";
        QCOMPARE(t.receipts.size(), billed ? 1 : 0);
        QCOMPARE(t.b().peerBilledSigs.contains(kT), billed);
        QCOMPARE(t.b().masterCarts.linesOf(kT).empty(), billed);
        QVERIFY(ui::waitUntil([&] { return !t.b()._isLoading; }));  // the board's reload after a bill ends too
        QVERIFY(!t.c->inFlight(kT));
        QCOMPARE(queued.size(), size_t(outcome == "queued" ? 1 : 0));
        if (outcome != "kept")  // a store that cannot write may still hold the value in memory
            QCOMPARE(pending.size(), size_t(outcome == "pending" ? 1 : 0));
        if (!notice.isEmpty())
            QVERIFY2(t.texts().contains(notice), qPrintable(t.texts().join("|")));
        if (outcome == "posted") {
            QCOMPARE(t.receipts[0].invoice, QStringLiteral("INV-S-9"));
            // No paid amount was given, which means paid in full, so nothing is left owing.
            QCOMPARE(t.receipts[0].newBalance, 0.0);
            QVERIFY(t.texts().isEmpty());
            const Json sale = J(t.f.server.last("POST", "/api/res/sales").body);
            QStringList keys;
            for (auto it = sale.begin(); it != sale.end(); ++it)
                keys << QString::fromStdString(it.key());
            // The keys are compared in the order they were written, so moving a field in the
            // payload fails this test just as renaming one does.
            QCOMPARE(keys.join(","),
                     QStringLiteral("offline_id,invoice_number,order_taken_by,billed_by,cart,"
                                    "total_amount,paid_amount,discount,payment_method,table_name,"
                                    "customer_id,cgst,sgst,igst"));
            // 200 plus CGST 5 and SGST 5.
            QCOMPARE(sale["total_amount"], Json(210.0));
            QCOMPARE(sale["payment_method"], Json("cash"));
        }
        if (outcome == "queued") {
            // The guest's receipt must carry the same number as the queued sale, or the two could
            // not be matched once the sale is synced.
            QCOMPARE(t.receipts[0].invoice, QString::fromStdString(queued[0]["invoice_number"].get<std::string>()));
            QVERIFY(t.b()._pendingOfflineTables.contains(kT));
            for (const auto& r : t.f.server.requests())  // every attempt carries the queued sale's id
                if (r.path == "/api/res/sales")
                    QCOMPARE(J(r.body)["offline_id"], queued[0]["offline_id"]);
        }
        if (outcome == "refused") {
            QCOMPARE(t.notices.last().second, TableCheckout::kRed);
            QVERIFY(t.b()._payChosen.contains(kT));
            QVERIFY(!t.c->lastCheckoutAt().contains(kT));  // the cashier may try again at once
            // One attempt was made: a refused sale is not sent again by itself.
            QCOMPARE(t.posts(), 1);
        }
        if (outcome == "pending") {
            QCOMPARE(pending[0]["table"], Json("T4"));
            // The stored payload keeps an ordinary method, cash, while the board and the receipt
            // say PENDING. Whoever reads the stored sale must not look for PENDING in its
            // payment_method.
            QCOMPARE(pending[0]["payload"]["payment_method"], Json("cash"));
            QCOMPARE(t.b()._paymentMethod, QStringLiteral("PENDING"));
            QCOMPARE(t.receipts[0].label, QStringLiteral("PENDING"));
            QCOMPARE(t.posts(), 0);
        }
        if (outcome == "kept") {
            QCOMPARE(t.notices.last().second, TableCheckout::kRed);
            // No cart sync went out, so the server's copy of the table is untouched as well, as
            // the notice promises.
            QCOMPARE(t.f.server.count("POST", "/api/res/sync-live-cart"), 0);
            // Removes the blocking directory together with its parent, so it is not left on disk.
            QVERIFY(QDir(QFileInfo(blocked).path()).removeRecursively());
        }
    }

    // MARK COMPLETED: no receipt, "Order Completed!" after the pending notice.
    void completedOrderNotices()
    {
        Till t;
        Json record = billRecord("Pickup 3", "Pickup");
        // A pickup without a customer would stop at the picker and never reach the pending list.
        record["customer_name"] = "Ravi";
        // 210 is the full amount with tax, yet the bill goes to pending: an amount alone is no
        // payment choice.
        t.bill(record, 210.0, true);
        QVERIFY(t.receipts.isEmpty());
        QCOMPARE(t.texts().last(), QStringLiteral("Order Completed!"));
        QCOMPARE(t.notices.last().second, TableCheckout::kGreen);
        QCOMPARE(storedList("pending_payment_sales").size(), size_t(1));
    }

    // A record paid online is paid in full: the paid amount is the bill's
    // total with its GST, whatever amount the caller passed (MARK COMPLETED
    // passes the record's total before tax).
    void paidOnlineIsPaidInFull_data()
    {
        QTest::addColumn<bool>("completed");
        QTest::addColumn<double>("given");
        QTest::newRow("MARK COMPLETED") << true << 260.0;
        // -1 stands for "no amount given" and becomes an empty optional below, because a data
        // column cannot be left out.
        QTest::newRow("COMPLETE BILL, nothing typed") << false << -1.0;
    }
    void paidOnlineIsPaidInFull()
    {
        QFETCH(bool, completed);
        QFETCH(double, given);
        Till t;
        t.b()._isOnline = true;
        t.f.server.on("POST", "/api/res/sales", ScriptedServer::Reply{200, R"({"status":true})"});
        // 2 × 130 is 260, and 5 % GST adds 13, so the bill is 273. Booking the caller's 260 as
        // paid would leave 13 owing on an order that is settled.
        Json record = table("Pickup 7", Json::array({dish(1, 130.0, 2)}));
        record["floor_name"] = "Pickup";
        record["customer_name"] = "Ravi";
        record["total"] = 260.0;
        // No pay button is pressed in this test; the paid status alone has to send the sale to the
        // server and keep it off the pending list.
        record["payment_status"] = "paid";
        t.bill(record, given < 0 ? std::nullopt : std::optional<double>(given), completed);
        QCOMPARE(t.posts(), 1);
        const Json sale = *json::parse(t.f.server.last("POST", "/api/res/sales").body);
        QCOMPARE(json::doubleOr(sale["total_amount"], -1), 273.0);
        QCOMPARE(json::doubleOr(sale["paid_amount"], -1), 273.0);
        QVERIFY(storedList("pending_payment_sales").empty());
    }

    // Two taps against a slow server: one POST, one clearing; a paid-online record needs no pay button.
    void twoTapsBookOnce()
    {
        Till t;
        ScriptedServer::Reply slow{200, R"({"status":true})"};
        // The reply takes 800 ms, which keeps the first bill under way while the second tap
        // arrives.
        slow.delayMs = 800;
        t.f.server.on("POST", "/api/res/sales", slow);
        Json record = billRecord();
        record["payment_method"] = "RAZORPAY";
        // A QCoro task starts running when it is called, up to its first wait. The first call can
        // therefore claim the table before the second one begins, although neither has been waited
        // for.
        auto first = t.c->_checkout({}, record, std::nullopt);
        auto second = t.c->_checkout({}, record, std::nullopt);
        // A till stopped now loses nothing: the sale on its way is kept for the next start to queue.
        QVERIFY(ui::waitUntil([&] { return t.posts() == 1; }));
        const Json inFlight = PrefsStore::instance().value(QString::fromLatin1(OfflineSalesSync::kInFlightKey));
        QVERIFY2(json::dump(inFlight).find("OFF-") != std::string::npos, json::dump(inFlight).c_str());
        QCoro::waitFor(std::move(second));
        QCoro::waitFor(std::move(first));
        QCOMPARE(t.posts(), 1);
        QCOMPARE(t.receipts.size(), 1);
        QVERIFY(ui::waitUntil([&] { return t.f.server.count("POST", "/api/res/sync-live-cart") == 1; }));
        // After the answer the kept copy must be gone. If it stayed, the next start would queue a
        // sale that is already booked.
        QVERIFY(json::dump(PrefsStore::instance().value(QString::fromLatin1(OfflineSalesSync::kInFlightKey)))
                    .find("OFF-") == std::string::npos);
    }

    // The hold of a table whose name has a slash and a blank goes as one encoded path segment.
    void holdDeletedByEncodedName()
    {
        Till t;
        t.f.server.on("POST", "/api/res/sales", ScriptedServer::Reply{200, R"({"status":true})"});
        // The scripted server matches the decoded path, so the route is written with its blank and
        // slash; the encoded form is checked on the raw target below.
        t.f.server.on("DELETE", "/api/res/hold-cart/Patio 1/A", ScriptedServer::Reply{200, R"({"status":true})"});
        t.b()._payChosen.insert(QStringLiteral("Patio 1/A"));
        t.bill(billRecord("Patio 1/A"));
        // The delete may still be on its way when the bill returns, so the test waits for it.
        QVERIFY(ui::waitUntil([&] { return t.f.server.count("DELETE", "/api/res/hold-cart/Patio 1/A") == 1; }));
        // The slash in the name has to travel as %2F. Sent as it is, it would split the name into
        // two path segments and address another hold.
        QCOMPARE(QString::fromStdString(t.f.server.last("DELETE", "/api/res/hold-cart/Patio 1/A").target),
                 QStringLiteral("/api/res/hold-cart/Patio%201%2FA"));
    }

    // The picker's SAVE & USE: online with the typed mobile filled in, else queued without an id.
    void pickerCreates_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("queued");
        QTest::newRow("online, reply without mobile")
            << 200 << R"({"success":true,"customer":{"id":41,"name":"Asha"}})" << false;
        QTest::newRow("server down") << 503 << "<html>down</html>" << true;
    }
    void pickerCreates()
    {
        QFETCH(int, status);
        QFETCH(QString, reply);
        QFETCH(bool, queued);
        Till t;
        t.f.server.on("POST", "/api/pos/customer", ScriptedServer::Reply{status, reply.toStdString()});
        // Without a mobile number nobody is created. The count at the end of the test also shows
        // that this call queued nothing.
        QVERIFY(!QCoro::waitFor(createTableCustomer(t.b(), QStringLiteral("Asha"), QString())));
        const auto c = QCoro::waitFor(createTableCustomer(t.b(), QStringLiteral("Asha"), QStringLiteral("98100")));
        QVERIFY(c);
        QCOMPARE((*c)["mobile"], Json("98100"));
        // A queued customer has no id yet, as ids come from the server; code that uses the
        // selected customer must cope with null.
        QCOMPARE((*c)["id"].is_null(), queued);
        // The new customer is selected for the bill and also added at the end of the board's list,
        // so it can be found again without a reload.
        QCOMPARE(t.b()._selectedCustomer, *c);
        QCOMPARE(t.b()._customers.back(), *c);
        QCOMPARE(offlinecustomers::read(PrefsStore::instance()).size(), size_t(queued ? 1 : 0));
    }

    // What a bill leaves: a table stays, empty, and its next order starts as
    // walk-in (its stored customer goes); a pickup closes (no empty ticket is
    // left in the store), also by MARK COMPLETED.
    void billLeavesItsTicket_data()
    {
        QTest::addColumn<QString>("ticket");
        QTest::addColumn<QString>("floor");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<bool>("stays");
        QTest::newRow("table") << "T4"
                               << "Main Floor" << false << true;
        QTest::newRow("pickup, COMPLETE BILL") << "Pickup #242"
                                               << "Pickup" << false << false;
        QTest::newRow("pickup, MARK COMPLETED") << "Pickup #242"
                                                << "Pickup" << true << false;
    }
    void billLeavesItsTicket()
    {
        QFETCH(QString, ticket);
        QFETCH(QString, floor);
        QFETCH(bool, completed);
        QFETCH(bool, stays);
        Till t;
        t.f.server.on("POST", "/api/res/sales", ScriptedServer::Reply{200, R"({"status":true})"});
        // The byte arrays made by toUtf8 are temporaries that live to the end of this statement,
        // so the pointers stay valid during the call but must not be kept.
        Json record = billRecord(ticket.toUtf8().constData(), floor.toUtf8().constData());
        record["customer_name"] = "Arjun Rao";
        auto& store = PrefsStore::instance();
        // T9 has a customer of its own, to show that billing one ticket removes its entry and
        // leaves the others in the same stored map alone.
        store.setString(QStringLiteral("pos_table_customers"),
                        json::toQ(json::dump(Json{{json::toStd(ticket), {{"id", 8}, {"name", "Arjun Rao"}}},
                                                  {"T9", {{"id", 9}, {"name", "Meena"}}}})));
        t.b().masterCarts.set(ticket, LiveTable::_parseCartList(record["cart"]));
        t.b()._loadHeldCustomers();
        // Confirms that the customer was really held before the bill; otherwise the check at the
        // end would pass for the wrong reason.
        QVERIFY(t.b()._heldCustomers.contains(ticket));
        t.b()._payChosen.insert(ticket);
        t.b()._isOnline = true;
        t.bill(record, std::nullopt, completed);
        QCOMPARE(t.posts(), 1);
        // contains and hasLines answer different questions: a billed table is still listed but has
        // no lines, while a billed pickup is not listed at all.
        QCOMPARE(t.b().masterCarts.contains(ticket), stays);
        QVERIFY(!t.b().masterCarts.hasLines(ticket));
        // The saved copy is read as well as the one in memory. An empty pickup left there would
        // return as a ticket at the next start.
        const Json stored = *json::parse(store.getString(QString::fromLatin1(MasterCarts::kKey))->toStdString());
        QCOMPARE(stored.contains(json::toStd(ticket)), stays);
        const Json customers = *json::parse(store.getString(QStringLiteral("pos_table_customers"))->toStdString());
        QVERIFY(!customers.contains(json::toStd(ticket)));
        QVERIFY(customers.contains("T9"));
        QVERIFY(!t.b()._heldCustomers.contains(ticket));
    }

    // The rates and the shop's details the board loaded are kept: a board
    // rebuilt without the server bills with them (GST, address and GSTIN on
    // the receipt; the sign-in's details when no screen loaded any). A till
    // that never had rates says so and books nothing.
    void billsUseWhatWasLastLoaded()
    {
        Till t;
        t.f.server.on("GET", "/api/res/pos-data",
                      ScriptedServer::Reply{200,
                                            R"({"status":true,"data":{"business":{"name":"Hearth",)"
                                            R"("address":"4 MG Road","mobile":"98","gst":"29AB"},)"
                                            R"("customers":[]}})"});
        // Clears the rates the Till was built with, so the ones used below can come only from the
        // reply applied next.
        t.b()._taxRates = Json();
        QVERIFY(t.b().applyReply(
            Json{{"dine_in", Json::array()}, {"special", Json::array()}, {"tax", {{"cgst", 2.5}, {"sgst", 2.5}}}},
            ResTableManagementScreenState::Run::Full));
        QCoro::waitFor(t.b()._fetchBusinessInfo());
        // The board is rebuilt with the server stopped: nothing in memory.
        t.b()._taxRates = Json();
        t.b()._business = Json();
        // Offline, so the bill can fetch nothing and has to use what was stored; it ends up in the
        // queue.
        t.b()._isOnline = false;
        t.b()._payChosen.insert(kT);
        t.bill(billRecord());
        QCOMPARE(t.receipts.size(), 1);
        // 200 with CGST 5 and SGST 5. A bill without the stored rates would have come to 200.
        QCOMPARE(t.receipts[0].billAmount, 210.0);
        QCOMPARE(t.receipts[0].cgst.value_or(0), 5.0);
        QCOMPARE(t.receipts[0].address, QStringLiteral("4 MG Road"));
        QCOMPARE(t.receipts[0].gst, QStringLiteral("29AB"));
        QCOMPARE(storedList("offline_sales").size(), size_t(1));
        QCOMPARE(json::doubleOr(storedList("offline_sales")[0]["cgst"], -1), 5.0);

        // No screen ever loaded the details: those the sign-in stored.
        PrefsStore::instance().remove(QString::fromLatin1(mastercache::kBusiness));
        QCoro::waitFor(BusinessInfo::save(QStringLiteral("Hearth"), QStringLiteral("9 Park St"), QString(),
                                          QStringLiteral("29CD")));
        const Json known = RestaurantCheckout::knownBusiness(Json());
        QCOMPARE(json::textOf(known["address"]), QStringLiteral("9 Park St"));
        QCOMPARE(json::textOf(known["gst"]), QStringLiteral("29CD"));

        // Never any rates: the bill is refused, nothing is booked or queued, the table stays.
        PrefsStore::instance().remove(QString::fromLatin1(mastercache::kTax));
        t.b()._payChosen.insert(QStringLiteral("T5"));
        t.b().masterCarts.set(QStringLiteral("T5"), LiveTable::_parseCartList(billRecord("T5")["cart"]));
        t.bill(billRecord("T5"));
        // Still the single receipt of the first bill: the refused one printed nothing.
        QCOMPARE(t.receipts.size(), 1);
        QCOMPARE(t.notices.last().second, TableCheckout::kRed);
        QVERIFY(t.texts().last().contains(QStringLiteral("tax rates")));
        // The one queued sale is the earlier T4 bill; T5 added none and keeps its lines for a
        // later try.
        QCOMPARE(storedList("offline_sales").size(), size_t(1));
        QVERIFY(t.b().masterCarts.hasLines(QStringLiteral("T5")));
        // An app order holds its tax: billed without rates.
        t.b()._payChosen.insert(QStringLiteral("App #3"));
        t.bill(billRecord("App #3", "App Order"));
        QCOMPARE(t.receipts.size(), 2);
    }

    // Lines reach the board from the server or another till with any price:
    // the bill (dialog, sale and receipt) prices them from the menu this till
    // loaded, as the order screen does, and the ticket still loses the lines
    // as it held them. A line the menu does not list keeps its price; a line
    // paid online keeps its part, booked apart from what is collected now.
    void linesArePricedFromTheMenu_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("recordTotal");
        QTest::addColumn<double>("price");  // the booked line's unit price
        QTest::addColumn<double>("total");  // total_amount booked (GST 5 % on top)
        QTest::addColumn<QString>("method");
        // The menu says 273, so two make 546, and 5 % brings 573.3, booked as 573. At the price
        // sent, 1.0, the guest would have paid about 2.
        QTest::newRow("forged price") << R"({"id":101,"name":"Paneer Tikka","price":1.0,"qty":2})" << 2.0 << 273.0
                                      << 573.0 << "cash";
        // 273 plus 5 % is 286.65, booked as 287. A price that comes as text is replaced just like
        // a number.
        QTest::newRow("price as text") << R"({"id":101,"name":"Paneer Tikka","price":"1.0","qty":1})" << 1.0
                                       << 273.0 << 287.0 << "cash";
        QTest::newRow("the menu's own price") << R"({"id":101,"name":"Paneer Tikka","price":273,"qty":1})" << 273.0
                                              << 273.0 << 287.0 << "cash";
        // Item 7 is not on the menu stored below, so its 50 stands; with tax it is 52.5, which
        // rounds up to 53.
        QTest::newRow("unknown item keeps its price") << R"({"id":7,"name":"House special","price":50.0,"qty":1})"
                                                      << 50.0 << 50.0 << 53.0 << "cash";
        // The part already paid online, 273, and the 273 collected now add up to the 546 booked.
        // The method text records both parts, so the cash drawer is not credited with the online
        // money.
        QTest::newRow("paid-online line keeps its part")
            << R"({"id":101,"name":"Paneer Tikka","price":1.0,"qty":2,"paid_online":273.0})" << 2.0 << 273.0
            << 546.0 << "split:cash=273.00|online=273.00";
    }
    void linesArePricedFromTheMenu()
    {
        QFETCH(QString, line);
        QFETCH(double, recordTotal);
        QFETCH(double, price);
        QFETCH(double, total);
        QFETCH(QString, method);
        Till t;
        t.f.session.restaurant().menuCache().store(Json{{"cache_products", J(R"([{"id":101,"name":"Paneer Tikka","selling_price":273}])")}});
        t.f.server.on("POST", "/api/res/sales", ScriptedServer::Reply{200, R"({"status":true})"});
        Json record = table("T4", Json::array({J(line.toStdString())}));
        // The record's total is built from the price as sent, so a bill that trusted it would miss
        // the expected figure in the forged rows.
        record["total"] = recordTotal;
        // Loads the ticket the way a server copy arrives, so the clearing at the end works on
        // lines that came from outside this till.
        t.b().masterCarts.takeServerCopy(kT, LiveTable::_parseCartList(record["cart"]));
        t.b()._isOnline = true;

        TableBill dialog(record, t.b());
        // The dialog is checked before the sale is made, then the payload and the receipt: the
        // cashier, the server and the guest must see one and the same amount.
        QCOMPARE(dialog.figures().total, total);
        QCOMPARE(dialog.lines.value(0).line.price, price);

        t.b()._payChosen.insert(kT);
        t.bill(record);
        QCOMPARE(t.posts(), 1);
        const Json sale = J(t.f.server.last("POST", "/api/res/sales").body);
        QCOMPARE(json::doubleOr(sale["total_amount"], -1), total);
        QCOMPARE(json::doubleOr(sale["cart"][0]["price"], -1), price);
        // A missing paid_online reads as null on both sides, so this also checks that lines
        // without one do not gain it.
        QCOMPARE(sale["cart"][0].value("paid_online", Json()), J(line.toStdString()).value("paid_online", Json()));
        QCOMPARE(json::textOf(sale["payment_method"]), method);
        QCOMPARE(t.receipts.value(0).billAmount, total);
        // The ticket loses the lines it held, whatever price they came with.
        QVERIFY(!t.b().masterCarts.hasLines(kT));
    }

    // The board's poll takes the server's lines into the shared ticket store
    // priced from the menu, as the order screen takes them in.
    void pollTakesLinesPricedFromTheMenu()
    {
        Till t;
        t.f.session.restaurant().menuCache().store(Json{{"cache_products", J(R"([{"id":101,"name":"Paneer Tikka","selling_price":273}])")}});
        // One line is on the menu and one is not: the first must change from 1 to 273, the second
        // must keep its 50.
        t.f.live(Json::array({table("T4", J(R"([{"id":101,"name":"Paneer Tikka","price":1.0,"qty":2},
                                                {"id":7,"name":"House special","price":50.0,"qty":1}])"))}));
        t.f.poll();
        const Json lines = t.b().masterCarts.linesOf(kT);
        QCOMPARE(lines.size(), size_t(2));
        QCOMPARE(json::doubleOr(lines[0]["price"], -1), 273.0);
        QCOMPARE(json::doubleOr(lines[1]["price"], -1), 50.0);
        // Identities come from the lines as sent: the same as every other till gives them.
        Json sent = LiveTable::_parseCartList(t.b()._dineInTables[0]["cart"]);
        cart::giveDerivedLineIds(sent);
        QCOMPARE(cart::lineIdOf(lines[0]), cart::lineIdOf(sent[0]));
        const quint64 revision = t.b().masterCarts.revision();
        t.f.poll();
        // The same reply a second time must change nothing. If repricing counted as a change, each
        // poll would raise the revision.
        QCOMPARE(t.b().masterCarts.revision(), revision);
    }

    // The bill dialog's rules: paid follows the total until typed; paid online is UPI at the total.
    void billFollowsTheTotal()
    {
        Till t;
        Json record = billRecord();
        record["total"] = 1000.0;
        TableBill bill(record, t.b());
        // 1000 plus 5 % tax, filled in without typing.
        QCOMPARE(bill.paidText, QStringLiteral("1050"));
        bill.setDiscountText(QStringLiteral("10"));
        // The discount leaves 900, and 5 % tax makes it 945; the paid field follows because nobody
        // has typed in it.
        QCOMPARE(bill.paidText, QStringLiteral("945"));
        bill.typePaid(QStringLiteral("500"));
        // Once 500 has been typed, a change of discount, here to an unreadable one, no longer
        // overwrites it.
        bill.setDiscountText(QStringLiteral("abc"));
        QCOMPARE(bill.paidText, QStringLiteral("500"));
        QCOMPARE(bill.paidAmount(), std::optional<double>(500));
        // Opening the dialog and typing an amount do not count as choosing a payment; that takes
        // choosePayment. A bill made at this point would go to pending.
        QVERIFY(!t.b()._payChosen.contains(kT));
        bill.choosePayment(QStringLiteral("UPI"));
        QVERIFY(t.b()._payChosen.contains(kT));

        record["payment_method"] = "Razorpay";
        TableBill online(record, t.b());
        QCOMPARE(t.b()._paymentMethod, QStringLiteral("UPI"));
        QVERIFY(!online.paymentEnabled(QStringLiteral("CASH")));
        online.typePaid(QStringLiteral("10"));
        // The typed 10 does not last: for an order paid online, sync puts the full total back.
        online.sync();
        QCOMPARE(online.paidText, QStringLiteral("1050"));

        // An empty cart alone does not keep the dialog shut: a free table stays closed, but an
        // occupied table and a special order open even without dishes.
        QVERIFY(!TableBill::opensFor(table("T9", Json::array(), "available")));
        QVERIFY(TableBill::opensFor(table("T9", Json::array(), "occupied")));
        QVERIFY(TableBill::opensFor(order(5, "Pickup 1", "Pickup", Json::array())));
        // The variant "Base" is left off the printed name; another variant, such as Half, is added
        // in brackets.
        QCOMPARE(TableBill::nameText(ResBillLine::fromJson(Json{{"name", "Dal"}, {"variant", "Base"}})),
                 QStringLiteral("Dal"));
        QCOMPARE(TableBill::nameText(ResBillLine::fromJson(Json{{"name", "Dal"}, {"variant", "Half"}})),
                 QStringLiteral("Dal (Half)"));
    }
};

POS_TEST_CLASS(TableCheckoutTest)
#include "test_table_checkout.moc"
