/*
 * Checks which tax rates and seller details a bill from the board uses when the server does not
 * supply them. Cached values go into the preferences store before the board is made, replies with
 * or without rates are then loaded, and TableCheckout works out the bill from what the board
 * holds. Every bill is for the same single dish at 965, so tax and rounding can be followed by
 * hand.
 */
#include "board_fixture.h"
#include "core/prefs_store.h"
#include "offline/res_queue.h"
#include "restaurant/model/master_data_loader.h"
#include "restaurant/model/res_receipt.h"
#include "restaurant/tables/model/table_checkout.h"
#include "support/test_runner.h"

#include <QTest>

namespace {
Json boardFiguresRecord()
{
    return Json{{"id", "T-3"},
                {"name", "T-3"},
                {"floor_name", "Main Floor"},
                {"status", "occupied"},
                {"cart", Json::array({Json{{"id", 7}, {"name", "Thali"}, {"price", 965.0}, {"qty", 1}}})},
                {"total", 965.0}};
}

// With a null tax the key is left out altogether, which is how a reply without rates looks to the
// board.
std::string boardFiguresReply(const Json& tax)
{
    Json data{{"dine_in", Json::array({boardFiguresRecord()})}, {"special", Json::array()}};
    if (!tax.is_null())
        data["tax"] = tax;
    return json::dump(Json{{"status", true}, {"data", data}});
}
}  // namespace

// What a bill from the board is worked out with when the server's replies
// lack something: the last tax rates it knew and the cached shop details.
class BoardBillFiguresTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A live-tables reply without rates keeps the rates known before (the
    // last reply's, else the order screen's cached ones); the bill carries GST.
    void billKeepsTheLastKnownRates_data()
    {
        QTest::addColumn<Json>("cached");
        QTest::addColumn<Json>("first");
        QTest::addColumn<Json>("second");
        QTest::addColumn<double>("cgst");
        QTest::addColumn<double>("total");
        const Json five{{"cgst", 2.5}, {"sgst", 2.5}};
        const Json twelve{{"cgst", 6}, {"sgst", 6}};
        // 2.5% of 965 is 24.125, twice that is 48.25, and 1013.25 is rounded to 1013.
        QTest::newRow("reply then a reply without") << Json() << five << Json() << 24.125 << 1013.0;
        // Neither reply has rates, so the cached ones must outlive both loads.
        QTest::newRow("cached, replies without") << five << Json() << Json() << 24.125 << 1013.0;
        // 6% of 965 is 57.90, twice that is 115.80, and 1080.80 is rounded to 1081. The second
        // reply replaces what the cache and the first reply gave.
        QTest::newRow("newer rates win") << five << five << twelve << 57.9 << 1081.0;
        // With no rates from anywhere the bill is still made, at the bare price.
        QTest::newRow("none known") << Json() << Json() << Json() << 0.0 << 965.0;
    }
    void billKeepsTheLastKnownRates()
    {
        QFETCH(Json, cached);
        QFETCH(Json, first);
        QFETCH(Json, second);
        QFETCH(double, cgst);
        QFETCH(double, total);
        boardtest::BoardFixture f;
        // Written before make(), so that the cache is already there when the board comes up.
        if (!cached.is_null())
            PrefsStore::instance().setString(QString::fromLatin1(MasterDataLoader::kTax),
                                             json::toQ(json::dump(cached)));
        f.make();
        // Two loads in a row: the second shows whether a reply without rates wipes those that the
        // first one brought.
        for (const Json& tax : {first, second}) {
            f.server.on("GET", "/api/res/live-tables", ScriptedServer::Reply{200, boardFiguresReply(tax)});
            f.load();
        }
        const BillFigures bill = TableCheckout::figuresOf(boardFiguresRecord(), f.board->_taxRates, 0);
        // The tax keeps its fraction while the total is rounded, hence a tolerance here and an
        // exact comparison for the total.
        QVERIFY2(qAbs(bill.cgst - cgst) < 1e-9, qPrintable(QString::number(bill.cgst)));
        QCOMPARE(bill.sgst, bill.cgst);
        QCOMPARE(bill.total, total);
    }

    // The server is out of reach: the receipt of a bill from the board names
    // the seller from the cached shop details, and bills with the cached rates.
    void offlineReceiptNamesTheCachedSeller()
    {
        boardtest::BoardFixture f;
        auto& store = PrefsStore::instance();
        store.setString(QString::fromLatin1(MasterDataLoader::kBusiness),
                        QStringLiteral(R"({"name":"Saffron Court","address":"12 MG Road, Pune","mobile":"9845012345",)"
                                       R"("gst":"27ABCDE1234F1Z5"})"));
        store.setString(QString::fromLatin1(MasterDataLoader::kTax), QStringLiteral(R"({"cgst":2.5,"sgst":2.5})"));
        f.make();
        // Set by hand instead of breaking a connection; it sends the sale to the offline queue,
        // which is read at the end.
        f.board->_isOnline = false;
        f.board->_payChosen.insert(QStringLiteral("T-3"));
        TableCheckout checkout(*f.board);
        QList<ResReceipt> receipts;
        // The receipt is copied into the list, because the reference is only sure to hold while
        // the signal is being handled.
        QObject::connect(&checkout, &TableCheckout::receiptWanted, &checkout,
                         [&receipts](const ResReceipt& r) { receipts.append(r); });
        QCoro::waitFor(checkout._checkout({}, boardFiguresRecord(), std::nullopt));
        QCOMPARE(receipts.size(), 1);
        const ResReceipt& r = receipts[0];
        QCOMPARE(r.businessName, QStringLiteral("Saffron Court"));
        QCOMPARE(r.address, QStringLiteral("12 MG Road, Pune"));
        QCOMPARE(r.phone, QStringLiteral("9845012345"));
        QCOMPARE(r.gst, QStringLiteral("27ABCDE1234F1Z5"));
        // The receipt shows the rounded total, while the queued sale below keeps the exact CGST of
        // 24.125.
        QCOMPARE(r.billAmount, 1013.0);
        const Json queued = ResQueue::rows(ResQueue::Sales);
        // Exactly one row: the bill must be neither lost nor queued twice.
        QCOMPARE(queued.size(), size_t(1));
        QVERIFY(qAbs(queued[0]["cgst"].get<double>() - 24.125) < 1e-9);
    }
};

POS_TEST_CLASS(BoardBillFiguresTest)
#include "test_board_bill_figures.moc"
