#include "core/deployment.h"
#include "server/api_service.h"
#include "server/res_expense_post.h"
#include "server/res_sale_post.h"
#include "support/await.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "tools/backoffice_process.h"

#include <QTest>

namespace {

Json sale(const char* offlineId, const Json& customerId, double total, double paid)
{
    return Json{{"offline_id", offlineId},
                {"invoice_number", std::string("INV-1-") + offlineId},
                {"order_taken_by", "Ravi"},
                {"billed_by", "Asha"},
                {"cart", Json::array({Json{{"id", 103}, {"name", "Veg Biryani"}, {"price", total}, {"qty", 1}}})},
                {"total_amount", total},
                {"paid_amount", paid},
                {"discount", 0.0},
                {"payment_method", "cash"},
                {"table_name", "T-9"},
                {"customer_id", customerId},
                {"cgst", 0.0},
                {"sgst", 0.0},
                {"igst", 0.0}};
}
}  // namespace

// The stand-in's restaurant sales: booked once per offline id, refused with
// a reason when they cannot be booked, and uploaded from the queue.
class BackofficeResSalesTest : public QObject {
    Q_OBJECT
    BackofficeProcess _backoffice;
    std::unique_ptr<TempAppDir> _dir;

    double balanceOf(int id)
    {
        const auto data = await(ApiService().fetchResPosData());
        for (const Json& c : (*data)["customers"])
            if (c["id"] == Json(id))
                return c["ledger_balance"].get<double>();
        return -1e9;
    }
    size_t salesCount() { return (*await(ApiService().fetchResSalesHistory()))["data"]["sales"].size(); }

private Q_SLOTS:
    void initTestCase()
    {
        if (!BackofficeProcess::isBuilt())
            QSKIP("quillfern-backoffice is not built");
        QVERIFY(_backoffice.start());
        _dir = std::make_unique<TempAppDir>();
        Deployment::overrideApiBaseUrl(_backoffice.apiUrl());
        QVERIFY((await(ApiService().login("restaurant@demo.test", "demo1234"))["success"]) == Json(true));
    }
    void cleanupTestCase()
    {
        _backoffice.stop();
        _dir.reset();
    }

    void saleIsBookedOnceAndMovesTheLedger()
    {
        const double before = balanceOf(502);
        const ServerAnswer first = await(postResSale(sale("res-once", 502, 500.0, 300.0)));
        QCOMPARE(int(first.kind), int(ServerAnswer::Accepted));
        QCOMPARE(first.reply["invoice"], Json("INV-1-res-once"));
        QCOMPARE(balanceOf(502), before + 200);
        const ServerAnswer again = await(postResSale(sale("res-once", 502, 500.0, 300.0)));
        QCOMPARE(int(again.kind), int(ServerAnswer::Accepted));
        QCOMPARE(balanceOf(502), before + 200);
        // The queued upload of the same sale books nothing more.
        const Json up = await(ApiService().syncOfflineResSales(
            Json::array({sale("res-once", 502, 500.0, 300.0), sale("res-up", nullptr, 90.0, 90.0)})));
        QCOMPARE(up["synced_ids"], Json::array({"res-once", "res-up"}));
        QCOMPARE(balanceOf(502), before + 200);
    }

    void refusalsCarryTheirReason_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("reason");
        QTest::newRow("held account") << QString::fromStdString(sale("res-blocked", 504, 100.0, 100.0).dump())
                                      << "is on hold";
        Json noId = sale("", nullptr, 100.0, 100.0);
        QTest::newRow("no offline id") << QString::fromStdString(noId.dump()) << "offline_id";
        Json badMethod = sale("res-bad", nullptr, 100.0, 100.0);
        badMethod["payment_method"] = "cheque";
        QTest::newRow("unknown method") << QString::fromStdString(badMethod.dump()) << "payment_method";
        Json badSplit = sale("res-bad-split", nullptr, 100.0, 100.0);
        badSplit["payment_method"] = "split:cash=50.00|cheque=50.00";
        QTest::newRow("unknown split part") << QString::fromStdString(badSplit.dump()) << "payment_method";
        QTest::newRow("customer 0") << QString::fromStdString(sale("res-zero", 0, 100.0, 50.0).dump()) << "customer 0";
        QTest::newRow("unknown customer") << QString::fromStdString(sale("res-nobody", 99999, 100.0, 50.0).dump())
                                          << "Customer not found";
        Json noTable = sale("res-no-table", nullptr, 100.0, 100.0);
        noTable["table_name"] = "";
        QTest::newRow("no table") << QString::fromStdString(noTable.dump()) << "names no table";
        Json empty = sale("res-empty", nullptr, 100.0, 100.0);
        empty["cart"] = Json::array();
        QTest::newRow("no lines") << QString::fromStdString(empty.dump()) << "no items";
        for (const char* qty : {"NaN", "1e999", "-2"}) {
            Json line = sale("res-qty", nullptr, 100.0, 100.0);
            line["offline_id"] = std::string("res-qty-") + qty;
            line["cart"] = Json::array({Json{{"id", 101}, {"name", "Paneer Tikka"}, {"price", 100.0}, {"qty", qty}}});
            QTest::newRow(qPrintable(QStringLiteral("qty %1").arg(QLatin1String(qty))))
                << QString::fromStdString(line.dump()) << "qty is not a number";
        }
    }

    // A pending bill settled by split: booked with its method text, the
    // short part due on the account and written into the customer's ledger.
    void splitSettlementMovesTheLedger()
    {
        const double before = balanceOf(501);
        Json split = sale("res-split", 501, 500.0, 499.6);
        split["payment_method"] = "split:cash=300.00|upi=199.60";
        const ServerAnswer a = await(postResSale(split));
        QCOMPARE(int(a.kind), int(ServerAnswer::Accepted));
        QVERIFY(qAbs(balanceOf(501) - (before + 0.4)) < 1e-6);
    }
    void refusalsCarryTheirReason()
    {
        QFETCH(QString, body);
        QFETCH(QString, reason);
        const size_t before = salesCount();
        const Json posted = Json::parse(body.toStdString());
        const ServerAnswer a = await(postResSale(posted));
        QCOMPARE(int(a.kind), int(ServerAnswer::Refused));
        QVERIFY2(a.message.contains(reason), qPrintable(a.message));
        QCOMPARE(salesCount(), before);
        if (posted["offline_id"] == Json(""))
            return;  // no row of a queue
        // The queue's upload of the same sale is refused with the same answer, and books nothing.
        const ServerAnswer up = await(ApiService().uploadOfflineResSales(Json::array({posted})));
        QCOMPARE(int(up.kind), int(ServerAnswer::Refused));
        QCOMPARE(up.status, a.status);
        QCOMPARE(up.message, a.message);
        QCOMPARE(salesCount(), before);
    }

    // An upload holding a refused row books none of it and names each
    // refused row with its own answer; each row sent alone then gets the
    // answer of its direct request, and a booked row is booked once.
    void refusedUploadBooksNothingAndNamesTheRefused()
    {
        const double owed = balanceOf(502);
        const Json ok1 = sale("up-ok-1", nullptr, 80.0, 80.0), held = sale("up-held", 504, 100.0, 0.0),
                   ok2 = sale("up-ok-2", 502, 60.0, 20.0), nobody = sale("up-nobody", 99999, 50.0, 50.0);
        const ServerAnswer up = await(ApiService().uploadOfflineResSales(Json::array({ok1, held, ok2, nobody})));
        QCOMPARE(int(up.kind), int(ServerAnswer::Refused));
        QCOMPARE(up.status, 422);
        QVERIFY2(up.message.contains(QStringLiteral("is on hold")), qPrintable(up.message));
        const Json& refused = up.reply["refused"];
        QCOMPARE(refused.size(), size_t(2));
        QCOMPARE(refused[0]["offline_id"], Json("up-held"));
        QCOMPARE(refused[1]["offline_id"], Json("up-nobody"));
        QCOMPARE(refused[1]["status"], Json(422));
        QCOMPARE(refused[1]["message"], Json("Customer not found."));
        QCOMPARE(balanceOf(502), owed);
        for (int round = 0; round < 2; ++round)
            for (const Json& row : {ok1, ok2}) {
                const ServerAnswer alone = await(ApiService().uploadOfflineResSales(Json::array({row})));
                QCOMPARE(int(alone.kind), int(ServerAnswer::Accepted));
                QCOMPARE(alone.reply["synced_ids"], Json::array({row["offline_id"]}));
            }
        QCOMPARE(balanceOf(502), owed + 40);
    }

    // Expenses: the upload refuses what the direct request refuses, row by row.
    void expenseUploadRefusesAsTheDirectRequest()
    {
        auto entry = [](const char* id, double amount) {
            return Json{{"offline_id", id},  {"amount", amount},         {"note", "Milk"},
                        {"payment_method", "cash"}, {"transaction_type", "expense"}};
        };
        const ServerAnswer direct = await(postResExpense(entry("exp-zero", 0.0)));
        QCOMPARE(int(direct.kind), int(ServerAnswer::Refused));
        const ServerAnswer up =
            await(uploadResExpenses(Json::array({entry("exp-zero", 0.0), entry("exp-fine", 45.0)})));
        QCOMPARE(int(up.kind), int(ServerAnswer::Refused));
        QCOMPARE(up.status, direct.status);
        QCOMPARE(up.message, direct.message);
        QCOMPARE(up.reply["refused"].size(), size_t(1));
        const ServerAnswer again = await(uploadResExpenses(Json::array({entry("exp-fine", 45.0)})));
        QCOMPARE(int(again.kind), int(ServerAnswer::Accepted));
        QCOMPARE(again.reply["synced_ids"], Json::array({"exp-fine"}));
    }
};

POS_TEST_CLASS(BackofficeResSalesTest)
#include "test_backoffice_res_sales.moc"
