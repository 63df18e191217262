/*
 * Checks what happens when one ticket on the tables board is moved onto another, above all when
 * one of them was already paid online. Each test puts records on a board and most run
 * BoardSwap::swapTo, then follow the result through the records, the pushed live cart, the table
 * card, the bill and the checkout. The online payment travels on the lines it paid for, so the
 * amount due and the booked payment can be worked out from the merged record. Swapping into a paid
 * order asks through confirmPaidMerge, which these tests set before the swap.
 */
#include "board_fixture.h"
#include "restaurant/history/model/history_records.h"
#include "restaurant/model/online_part.h"
#include "restaurant/model/pending_payments.h"
#include "restaurant/model/res_checkout.h"
#include "restaurant/model/res_pos_screen_model.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/tables/model/board_kitchen.h"
#include "restaurant/tables/model/board_swap.h"
#include "restaurant/tables/model/table_bill.h"
#include "restaurant/tables/model/table_card.h"
#include "restaurant/tables/model/table_checkout.h"
#include "support/json_text.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QTest>

using namespace boardtest;

// Each test builds its own BoardFixture, so the records and the server's request counts start anew
// for each data row.
class BoardSwapTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void merge_data();
    void merge();
    void pushAndMessage_data();
    void pushAndMessage();
    void sourceNeverItsOwnTarget();
    void intoAPaidOrderAsksAndKeepsTheDue_data();
    void intoAPaidOrderAsksAndKeepsTheDue();
    void paidOnlineGoesWithTheLines_data();
    void paidOnlineGoesWithTheLines();
    void mergedBillBooksEachPartAndItsGst_data();
    void mergedBillBooksEachPartAndItsGst();
    void storedPartMovesOntoItsLinesOnce_data();
    void storedPartMovesOntoItsLinesOnce();
};

#ifndef Q_MOC_RUN
namespace {
// The id and name are fixed, so variant, price and notes alone decide whether two lines are the
// same. sent is the share of qty already sent to the kitchen.
Json item(const char* variant, qint64 qty, qint64 sent, double price = 100, const char* notes = "")
{
    return Json{{"id", 5},    {"name", "Dosa"},   {"variant", variant}, {"price", price},
                {"qty", qty}, {"sent_qty", sent}, {"notes", notes}};
}

// The board of the paid-online swaps: App #9 paid ₹300 online, T1 owing ₹500, no taxes.
Json putPaidAppAndTable(ResTableManagementScreenState& b)
{
    // Without tax rates the sums stay whole: 300 paid and 500 owing make 800, with nothing added
    // on top.
    b._taxRates = Json::object();
    Json app = order(9, "App #9", "App Order", Json::array({line(2, 3)}));
    app["payment_status"] = "paid";
    app["total"] = 300.0;
    Json t1 = table("T1", Json::array({line(1, 5)}));
    t1["total"] = 500.0;
    b._dineInTables = Json::array({t1});
    b._specialOrders = Json::array({app});
    return app;
}
}  // namespace

void BoardSwapTest::merge_data()
{
    QTest::addColumn<Json>("source");
    QTest::addColumn<Json>("target");
    QTest::addColumn<Json>("merged");
    // qty and sent_qty are added up separately: 2 with 1 sent and 1 with 1 sent make 3 with 2
    // sent, so the one piece still unsent stays unsent.
    QTest::newRow("same line adds up") << Json::array({item("Half", 2, 1)}) << Json::array({item("Half", 1, 1)})
                                       << Json::array({item("Half", 3, 2)});
    // The target's lines come first and the source's are appended. The arrays are compared as a
    // whole, so this order is part of the check.
    QTest::newRow("other variant stays apart") << Json::array({item("Half", 2, 1)}) << Json::array({item("Full", 1, 1)})
                                               << Json::array({item("Full", 1, 1), item("Half", 2, 1)});
    // Only the notes differ. Adding the lines up would lose "no onion" or apply it to both pieces.
    QTest::newRow("other notes stay apart")
        << Json::array({item("Half", 1, 0, 100, "no onion")}) << Json::array({item("Half", 1, 1)})
        << Json::array({item("Half", 1, 1), item("Half", 1, 0, 100, "no onion")});
    // The same dish at 140 and at 100: one joined line has one price and would charge one of the
    // pieces wrongly.
    QTest::newRow("other add-on price stays apart")
        << Json::array({item("Half", 1, 0, 140)}) << Json::array({item("Half", 1, 0)})
        << Json::array({item("Half", 1, 0), item("Half", 1, 0, 140)});
    // An empty target takes the lines unchanged. The sent count of 1 goes along, so the piece
    // already sent does not count as new.
    QTest::newRow("onto a free table") << Json::array({item("Half", 2, 1)}) << Json::array()
                                       << Json::array({item("Half", 2, 1)});
}

void BoardSwapTest::merge()
{
    QFETCH(Json, source);
    QFETCH(Json, target);
    QFETCH(Json, merged);
    BoardFixture f;
    auto& b = f.make();
    b._dineInTables =
        Json::array({table("T1", source), table("T7", target, target.empty() ? "available" : "occupied")});
    // The totals are set by hand to have known figures: 200 onto 100 must give 300, and 200 onto a
    // free table 200.
    b._dineInTables[0]["total"] = 200;
    b._dineInTables[1]["total"] = target.empty() ? 0 : 100;
    f.serverCarts(b._dineInTables);
    BoardSwap swap(b);
    QCoro::waitFor(swap.swapTo(b._dineInTables[0], b._dineInTables[1]));
    const Json& t7 = b._dineInTables[1];
    QCOMPARE(t7["cart"], merged);
    QCOMPARE(json::textOf(t7["status"]), QStringLiteral("occupied"));
    QCOMPARE(LiveTable::totalOf(t7), target.empty() ? 200.0 : 300.0);
    const Json& t1 = b._dineInTables[0];
    // The source must be emptied in full: no lines, free again and a total of 0. Anything left
    // behind would be billed a second time.
    QCOMPARE(t1["cart"], Json::array());
    QCOMPARE(json::textOf(t1["status"]), QStringLiteral("available"));
    QCOMPARE(LiveTable::totalOf(t1), 0.0);
    // The master carts have to show the same move as the records. Line ids are taken off before
    // comparing, because the expected lines have none.
    QCOMPARE(withoutLineIds(b.masterCarts.linesOf(QStringLiteral("T7"))), merged);
    QCOMPARE(b.masterCarts.linesOf(QStringLiteral("T1")), Json::array());
}

void BoardSwapTest::pushAndMessage_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("colour");
    QTest::addColumn<int>("ms");
    QTest::newRow("accepted") << 200 << QStringLiteral("Swapped to T7") << BoardSwap::kGreen << 4000;
    // A failed push does not undo the swap on the board. The cashier gets a warning to verify both
    // tables, in red and for 6000 ms instead of 4000.
    QTest::newRow("refused") << 500
                             << QStringLiteral("Swap may not have saved — check your connection and verify T7/T1.")
                             << BoardSwap::kRed << 6000;
}

void BoardSwapTest::pushAndMessage()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(quint32, colour);
    QFETCH(int, ms);
    BoardFixture f;
    f.server.on("POST", "/api/res/sync-live-cart", ScriptedServer::Reply{status, R"({"status":true})"});
    auto& b = f.make();
    b._dineInTables = Json::array({table("T1", Json::array({line(1, 2, 1)})), table("T7", Json::array())});
    f.serverCarts(b._dineInTables);
    BoardSwap swap(b);
    QStringList shown;
    int done = 0;
    QObject::connect(&swap, &BoardSwap::message, &swap, [&](const QString& t, quint32 c, int d) {
        // A failed QCOMPARE returns from this lambda alone; Qt Test still records the failure,
        // while the test itself runs on.
        QCOMPARE(c, colour);
        QCOMPARE(d, ms);
        shown << t;
    });
    QObject::connect(&swap, &BoardSwap::swapDone, &swap, [&done] { ++done; });
    QCoro::waitFor(swap.swapTo(b._dineInTables[0], b._dineInTables[1]));
    QCOMPARE(shown, QStringList{text});
    // The swap reports itself done once, whether or not the server took the push.
    QCOMPARE(done, 1);
    // The busy flag has to be down again after a refused push as well, or the board would stay
    // blocked for further changes.
    QVERIFY(!b._mutationBusy);
    const auto body = json::parse(f.server.last("POST", "/api/res/sync-live-cart").body);
    QVERIFY(body);
    // The emptied table goes as a removal alone.
    QCOMPARE(withoutLineIds((*body)["carts"]), J(R"({"T7":[{"id":1,"name":"Item","price":100.0,"qty":2,"sent_qty":1}]})"));
    QCOMPARE((*body)["removals"], J(R"(["T1"])"));
    // The board keeps the swap until the reload shows what the server holds.
    QCOMPARE(BoardKitchen::linesOf(*BoardKitchen::shownRecord(b, QStringLiteral("T7"))).size(), size_t(1));
}

// The source is left out by name and across both lists: the pickup order that is also called T1
// drops out together with the table. The expected list fixes the order too, with the special order
// ahead of the table.
void BoardSwapTest::sourceNeverItsOwnTarget()
{
    BoardFixture f;
    auto& b = f.make();
    b._dineInTables = Json::array({table("T1", Json::array()), table("T2", Json::array())});
    b._specialOrders = Json::array({order(7, "Delivery #3", "Delivery"), order(8, "T1", "Pickup")});
    BoardSwap swap(b);
    QStringList names;
    for (const Json& r : swap.targetsFor(b._dineInTables[0]))
        names << LiveTable::nameOf(r);
    QCOMPARE(names, (QStringList{"Delivery #3", "T2"}));
}

// A table's unpaid order swapped into an app order paid online: asked first;
// merged, the card shows what is still due and the bill is not taken as paid.
void BoardSwapTest::intoAPaidOrderAsksAndKeepsTheDue_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("cancelled") << false;
    QTest::newRow("merged") << true;
}

void BoardSwapTest::intoAPaidOrderAsksAndKeepsTheDue()
{
    QFETCH(bool, yes);
    BoardFixture f;
    auto& b = f.make();
    const Json app = putPaidAppAndTable(b);
    // The starting point: before the swap the card takes the app order as paid online in full.
    // After the merge the same call must no longer say so.
    QVERIFY(TableCard::cardFacts(app, true, b._taxRates, Json()).paidOnline);
    BoardSwap swap(b);
    QStringList asked;
    // The parameters are taken by value, so they live in the coroutine's own frame. What is
    // captured by reference outlives the swap, because the test waits for it to end.
    swap.confirmPaidMerge = [&](QString target, QString source, double unpaid) -> QCoro::Task<bool> {
        asked << target + QLatin1Char('<') + source + QLatin1Char(' ') + QString::number(unpaid);
        co_return yes;
    };
    QCoro::waitFor(swap.swapTo(b._dineInTables[0], b._specialOrders[0]));
    // Target, source and unpaid amount in one string. The amount is T1's 500, as no taxes apply; a
    // list of one entry also shows that the question came once.
    QCOMPARE(asked, QStringList{QStringLiteral("App #9<T1 500")});
    const Json& merged = b._specialOrders[0];
    // A no must leave no trace: the app order equals the record first put on the board, nothing
    // was pushed and no online part was noted.
    if (!yes) {
        QCOMPARE(merged, app);
        QCOMPARE(f.server.count("POST", "/api/res/sync-live-cart"), 0);
        QVERIFY(!tablekinds::onlinePaymentOf(merged).part);
        return;
    }
    // 300 paid and 500 owing give a total of 800, while the online part stays at 300.
    QCOMPARE(LiveTable::totalOf(merged), 800.0);
    QCOMPARE(tablekinds::onlinePaymentOf(merged).part, std::optional<double>(300.0));
    // The card: not "Paid", the amount still due.
    const TableCard::Facts facts = TableCard::cardFacts(merged, true, b._taxRates, Json());
    QVERIFY(!facts.paidOnline);
    QVERIFY(facts.partlyPaid);
    // The card shows the rest, 800 - 300 = 500, and not the merged total.
    QCOMPARE(facts.amountText, QStringLiteral("₹500"));
    QVERIFY(!tablekinds::onlinePaymentOf(merged).inFull);
    // Billed without a pay button: pending, the online part as paid, the rest due.
    TableCheckout checkout(b);
    b._selectedCustomer = Json();
    QCoro::waitFor(checkout._checkout({}, merged, std::nullopt));
    const Json pending =
        *json::parse(PrefsStore::instance().getString(QStringLiteral("pending_payment_sales"))->toStdString());
    QCOMPARE(pending.size(), size_t(1));
    QCOMPARE(json::doubleOr(pending[0]["total"], -1), 800.0);
    QCOMPARE(json::doubleOr(pending[0]["paid"], -1), 300.0);
    QCOMPARE(json::doubleOr(pending[0]["paid_online"], -1), 300.0);  // billed: the part goes with its lines
}

// Either way round, what was paid online stays paid on the merged bill: the
// card shows only the table's part as due and the bill books the online part as paid.
void BoardSwapTest::paidOnlineGoesWithTheLines_data()
{
    QTest::addColumn<bool>("tableIntoApp");
    // Chooses how the merged ticket is billed: true posts a sale to the server, false leaves a
    // pending payment in the settings.
    QTest::addColumn<bool>("cash");  // billed with CASH and the amount the bill asks
    QTest::newRow("table into the paid order, pending") << true << false;
    QTest::newRow("paid order into the table, pending") << false << false;
    QTest::newRow("table into the paid order, cash") << true << true;
    QTest::newRow("paid order into the table, cash") << false << true;
}

void BoardSwapTest::paidOnlineGoesWithTheLines()
{
    QFETCH(bool, tableIntoApp);
    QFETCH(bool, cash);
    BoardFixture f;
    f.server.on("POST", "/api/res/sales", ScriptedServer::Reply{200, R"({"status":true})"});
    auto& b = f.make();
    const Json app = putPaidAppAndTable(b);
    f.serverCarts(b._dineInTables);  // the app order's lines are its record's, not a live cart
    BoardSwap swap(b);
    int asked = 0;
    swap.confirmPaidMerge = [&](QString, QString, double) -> QCoro::Task<bool> {
        ++asked;
        co_return true;
    };
    if (tableIntoApp)
        QCoro::waitFor(swap.swapTo(b._dineInTables[0], b._specialOrders[0]));
    else
        QCoro::waitFor(swap.swapTo(b._specialOrders[0], b._dineInTables[0]));
    // Only the swap into the paid order asks. When the paid order moves onto the table, its
    // payment comes along with the lines and no question is raised.
    QCOMPARE(asked, tableIntoApp ? 1 : 0);
    const QString to = tableIntoApp ? QStringLiteral("App #9") : QStringLiteral("T1");
    const QString from = tableIntoApp ? QStringLiteral("T1") : QStringLiteral("App #9");
    // Taken as a copy, so the card, bill and checkout below all work on the same state, whatever
    // the board does with its records.
    const Json merged = *BoardKitchen::shownRecord(b, to);
    QCOMPARE(LiveTable::totalOf(merged), 800.0);
    QCOMPARE(tablekinds::onlinePaymentOf(merged).part, std::optional<double>(300.0));
    // The part has to leave the source, or the same 300 would count as paid on two tickets.
    QVERIFY(!tablekinds::onlinePaymentOf(*BoardKitchen::shownRecord(b, from)).part);
    // The server's copy carries the part on the lines it paid for, so every till sees it.
    const Json pushed = *json::parse(f.server.last("POST", "/api/res/sync-live-cart").body);
    QCOMPARE(onlinepart::paidOf(pushed["carts"][json::toStd(to)]), 300.0);
    // One line from each ticket: their ids, 1 and 2, differ, so nothing was added up.
    QCOMPARE(withoutLineIds(pushed["carts"][json::toStd(to)]).size(), size_t(2));
    // The emptied ticket goes alone, with no line beside it.
    QVERIFY(json::member(pushed["carts"], json::toStd(from).c_str()).empty());
    const TableCard::Facts facts = TableCard::cardFacts(merged, true, b._taxRates, Json());
    QVERIFY(!facts.paidOnline);
    QVERIFY(facts.partlyPaid);
    QCOMPARE(facts.amountText, QStringLiteral("₹500"));

    TableCheckout checkout(b);
    if (cash) {
        // The bill asks only the rest; the sale books the online part and the cash as paid.
        TableBill bill(merged, b);
        // The bill proposes the rest as the amount to take: 800 - 300 = 500.
        QCOMPARE(bill.paidText, QStringLiteral("500"));
        QCOMPARE(bill.paidPartText(), QStringLiteral("Paid online ₹300.00 · due ₹500.00"));
        bill.choosePayment(QStringLiteral("CASH"));
        // The sale is read from the server's request log below, so the checkout has to take the
        // board as online and post it.
        b._isOnline = true;
        QCoro::waitFor(checkout._checkout({}, merged, bill.paidAmount()));
        const Json sale = *json::parse(f.server.last("POST", "/api/res/sales").body);
        QCOMPARE(json::doubleOr(sale["total_amount"], -1), 800.0);
        // The 500 taken in cash and the 300 paid online are booked together as 800, although the
        // cashier's field held just 500.
        QCOMPARE(json::doubleOr(sale["paid_amount"], -1), 800.0);
    } else {
        b._selectedCustomer = Json();
        QCoro::waitFor(checkout._checkout({}, merged, std::nullopt));
        const Json pending =
            *json::parse(PrefsStore::instance().getString(QStringLiteral("pending_payment_sales"))->toStdString());
        QCOMPARE(pending.size(), size_t(1));
        QCOMPARE(json::doubleOr(pending[0]["total"], -1), 800.0);
        // Nothing was taken at the till, so the online 300 alone counts as paid and 500 stays
        // open.
        QCOMPARE(json::doubleOr(pending[0]["paid"], -1), 300.0);
    }
    // The part is kept on the lines, so the setting that holds parts by table name must not
    // appear.
    QVERIFY(!PrefsStore::instance().contains(QStringLiteral("table_paid_online_parts")));
}
// A table with GST merged into an app order paid online: the merged bill asks
// what the question showed, keeps the table's GST, and books the online part
// as "online" and what the cashier takes under the method chosen; the receipt and
// the history's method tiles (and so the drawer's cash) agree. Billed without
// a pay button, the order screen's pending panel settles it the same way.
void BoardSwapTest::mergedBillBooksEachPartAndItsGst_data()
{
    QTest::addColumn<QString>("pay");
    QTest::addColumn<QString>("typed");  // "" : the amount the bill asks; "pending": billed without a pay button
    QTest::addColumn<QString>("method");
    QTest::addColumn<double>("paid");
    QTest::addColumn<QString>("label");
    // This and the next two columns are the shares that history::methodShares has to read back
    // from the booked method text.
    QTest::addColumn<double>("cash");
    QTest::addColumn<double>("upi");
    QTest::addColumn<double>("card");
    // The online part is booked as "online" (the history's APP tile), never as UPI.
    QTest::newRow("cash") << "CASH"
                          << ""
                          << "split:cash=189.00|online=300.00" << 489.0 << "CASH 189.00 + ONLINE 300.00" << 189.0
                          << 0.0 << 0.0;
    QTest::newRow("card") << "CARD"
                          << ""
                          << "split:card=189.00|online=300.00" << 489.0 << "CARD 189.00 + ONLINE 300.00" << 0.0
                          << 0.0 << 189.0;
    QTest::newRow("upi") << "UPI"
                         << ""
                         << "split:upi=189.00|online=300.00" << 489.0 << "UPI 189.00 + ONLINE 300.00" << 0.0 << 189.0
                         << 0.0;
    // 100 of the 189 due is taken, so 100 + 300 = 400 is paid and 89 stays open. The method text
    // carries what was taken, not what was due.
    QTest::newRow("part in cash") << "CASH"
                                  << "100"
                                  << "split:cash=100.00|online=300.00" << 400.0 << "CASH 100.00 + ONLINE 300.00"
                                  << 100.0 << 0.0 << 0.0;
    // The figures match those of the row paid in cash at once: settling later must book the same
    // sale. The label is empty because the pending path compares no receipt.
    QTest::newRow("pending, settled in cash") << "CASH"
                                              << "pending"
                                              << "split:cash=189.00|online=300.00" << 489.0 << "" << 189.0 << 0.0
                                              << 0.0;
    QTest::newRow("pending, settled by card") << "CARD"
                                              << "pending"
                                              << "split:card=189.00|online=300.00" << 489.0 << "" << 0.0 << 0.0
                                              << 189.0;
    QTest::newRow("pending, settled by UPI") << "UPI"
                                             << "pending"
                                             << "split:upi=189.00|online=300.00" << 489.0 << "" << 0.0 << 189.0
                                             << 0.0;
}

void BoardSwapTest::mergedBillBooksEachPartAndItsGst()
{
    QFETCH(QString, pay);
    QFETCH(QString, typed);
    QFETCH(QString, method);
    QFETCH(double, paid);
    QFETCH(QString, label);
    QFETCH(double, cash);
    QFETCH(double, upi);
    QFETCH(double, card);
    BoardFixture f;
    f.server.on("POST", "/api/res/sales", ScriptedServer::Reply{200, R"({"status":true})"});
    auto& b = f.make();
    // Each rate applies to the table's 180 alone: 2.5 % is 4.50, twice that is 9. Were the app
    // order's 300 taxed again, the bill would come to 504 instead of 489.
    b._taxRates = Json{{"cgst", 2.5}, {"sgst", 2.5}};
    Json app = order(15, "App Order #15", "App Order", Json::array({line(2, 3)}));
    app["payment_status"] = "paid";
    app["total"] = 300.0;
    // Two at 90.0 make the 180.0 set as the total below, before GST.
    Json t3 = table("T-3", Json::array({Json{{"id", 7}, {"name", "Idli Vada"}, {"price", 90.0}, {"qty", 2}}}));
    t3["total"] = 180.0;
    b._dineInTables = Json::array({t3});
    b._specialOrders = Json::array({app});
    BoardSwap swap(b);
    // Starts at 0, so a question that was not asked fails the comparison with 189.
    double asked = 0;
    swap.confirmPaidMerge = [&](QString, QString, double unpaid) -> QCoro::Task<bool> {
        asked = unpaid;
        co_return true;
    };
    QCoro::waitFor(swap.swapTo(b._dineInTables[0], b._specialOrders[0]));
    // The question names the amount with GST, 180 + 4.50 + 4.50 = 189, although the table's stored
    // total is 180.
    QCOMPARE(asked, 189.0);
    const Json merged = *BoardKitchen::shownRecord(b, QStringLiteral("App Order #15"));
    QCOMPARE(TableCard::cardFacts(merged, true, b._taxRates, Json()).amountText, QStringLiteral("₹189"));

    TableBill bill(merged, b);
    // The table's 189 with GST and the app order's 300 make 489; the proposed payment is the 189
    // still due.
    QCOMPARE(bill.figures().total, 489.0);
    QCOMPARE(bill.paidText, QStringLiteral("189"));
    QCOMPARE(bill.paidPartText(), QStringLiteral("Paid online ₹300.00 · due ₹189.00"));
    b._isOnline = true;
    TableCheckout checkout(b);
    QList<ResReceipt> receipts;
    // Connected before the checkout runs, so its receipt is caught. The branch billed at once is
    // the one that looks at the list.
    QObject::connect(&checkout, &TableCheckout::receiptWanted, &checkout,
                     [&receipts](const ResReceipt& r) { receipts << r; });
    if (typed == QLatin1String("pending")) {
        b._selectedCustomer = Json();
        QCoro::waitFor(checkout._checkout({}, merged, std::nullopt));
        // Billing without a pay button posts no sale yet; the bill waits in the stored pending
        // list.
        QCOMPARE(f.server.count("POST", "/api/res/sales"), 0);
        // A separate order screen takes over the pending bill through the stored settings. It has
        // an online flag of its own, so the one set on the board does not serve it.
        ResPosScreenModel screen;
        screen.state().isOnline = true;
        screen.checkout()._loadPendingPayments();
        const Json stored = PendingPayments::readStored(PrefsStore::instance());
        QCOMPARE(stored.size(), size_t(1));
        QVERIFY(QCoro::waitFor(screen.pending()._resolvePendingPayment(stored.at(0), pay)));
        // The settled entry has to leave the stored list, or the same bill could be settled a
        // second time.
        QVERIFY(PendingPayments::readStored(PrefsStore::instance()).empty());
    } else {
        // With nothing typed the proposed 189 stands; the typed "100" replaces it after the method
        // has been chosen.
        bill.choosePayment(pay);
        if (!typed.isEmpty())
            bill.typePaid(typed);
        QCoro::waitFor(checkout._checkout({}, merged, bill.paidAmount()));
        QCOMPARE(receipts.size(), 1);
        QCOMPARE(receipts[0].billAmount, 489.0);
        QCOMPARE(receipts[0].paid, paid);
        QCOMPARE(receipts[0].paidLabel(), QStringLiteral("Paid (") + label + QStringLiteral("):"));
    }
    // Billed at once or settled later, the bill ends in a posted sale, so both branches share the
    // checks from here on.
    const Json sale = *json::parse(f.server.last("POST", "/api/res/sales").body);
    QCOMPARE(json::doubleOr(sale["total_amount"], -1), 489.0);
    QCOMPARE(json::doubleOr(sale["paid_amount"], -1), paid);
    QCOMPARE(json::doubleOr(sale["cgst"], -1), 4.5);
    QCOMPARE(json::doubleOr(sale["sgst"], -1), 4.5);
    QCOMPARE(json::textOf(sale["payment_method"]), method);
    // Splits the expected method text, which the sale was just shown to carry:
    // "split:cash=100.00|online=300.00" with 400 paid gives 100 cash and 300 under app.
    const history::MethodShares shares = history::methodShares(method, paid);
    QCOMPARE(shares.cash, cash);
    QCOMPARE(shares.upi, upi);
    QCOMPARE(shares.card, card);
    // The online part is the same in all rows, whichever method the cashier chose for the rest.
    QCOMPARE(shares.app, 300.0);
}

// A part an earlier build kept in this till's settings goes onto its ticket's
// lines on the server, and the setting goes once that push is taken.
void BoardSwapTest::storedPartMovesOntoItsLinesOnce_data()
{
    QTest::addColumn<int>("pushStatus");
    QTest::addColumn<bool>("moved");
    QTest::newRow("taken") << 200 << true;
    QTest::newRow("not reached") << 503 << false;
}

void BoardSwapTest::storedPartMovesOntoItsLinesOnce()
{
    QFETCH(int, pushStatus);
    QFETCH(bool, moved);
    BoardFixture f;
    const QString key = QStringLiteral("table_paid_online_parts");
    // Two stored shapes are covered: an object with paid and taxed_base, and a bare number. T2 has
    // no lines that could carry its 100.
    PrefsStore::instance().setValue(key, Json{{"T1", Json{{"paid", 300.0}, {"taxed_base", 500.0}}}, {"T2", 100.0}});
    f.live(Json::array({table("T1", Json::array({line(1, 5)})), table("T2", Json::array())}));
    f.server.on("POST", "/api/res/sync-live-cart",
                ScriptedServer::Reply{pushStatus, pushStatus == 200 ? R"({"status":true})" : "down"});
    auto& b = f.make();
    f.load();
    // The move goes on after the load has returned, so its push is awaited before its body is
    // read.
    QVERIFY(ui::waitUntil([&] { return f.server.count("POST", "/api/res/sync-live-cart") == 1; }));
    const Json pushed = *json::parse(f.server.last("POST", "/api/res/sync-live-cart").body);
    // T1 alone is pushed; the free table T2 must not turn up with an empty cart.
    QCOMPARE(pushed["carts"].size(), size_t(1));
    QCOMPARE(onlinepart::paidOf(pushed["carts"]["T1"]), 300.0);
    // The board shows T1's part whether or not the server took the push, so a lost connection does
    // not make the paid 300 look due.
    QCOMPARE(tablekinds::onlinePaymentOf(b._dineInTables[0]).part, std::optional<double>(300.0));
    // While this flag is up the push is still being handled. Waiting for it to drop lets the next
    // check see the final state of the setting.
    QVERIFY(ui::waitUntil([&] { return !b._movingStoredParts; }));
    // After a taken push the whole setting goes, T2's entry included. After a failed one it stays,
    // as it still holds the parts to be moved.
    QCOMPARE(PrefsStore::instance().contains(key), !moved);
    // Not reached: the next load tries again.
    f.okPush();
    f.load();
    QVERIFY(ui::waitUntil([&] { return !PrefsStore::instance().contains(key); }));
    // Taken the first time, the second load finds no setting and pushes nothing, so the count
    // stays at 1. Otherwise the failed push and the repeated one make 2.
    QCOMPARE(f.server.count("POST", "/api/res/sync-live-cart"), moved ? 1 : 2);
}
#endif

POS_TEST_CLASS(BoardSwapTest)
#include "test_board_swap.moc"
