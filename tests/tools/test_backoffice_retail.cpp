#include "core/deployment.h"
#include "server/api_service.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "tools/backoffice_process.h"

#include <QTest>
#include <httplib.h>
#include <set>

namespace {

template <typename T> T backofficeRetailAwait(QCoro::Task<T>&& t) { return QCoro::waitFor(std::move(t)); }

double numberOf(const Json& v)
{
    if (v.is_number())
        return v.get<double>();
    return v.is_string() ? QString::fromStdString(v.get<std::string>()).toDouble() : 0.0;
}

}  // namespace

// The stand-in back office's retail shop: a day of sample sales, and direct
// payments and cash-outs that move the customers' balances and the day's figures.
class BackofficeRetailTest : public QObject {
    Q_OBJECT
    BackofficeProcess _backoffice;
    std::unique_ptr<TempAppDir> _dir;

    double balanceOf(int id)
    {
        const Json pos = backofficeRetailAwait(ApiService().fetchPosData());
        for (const Json& c : pos["customers"])
            if (c["id"] == Json(id))
                return numberOf(c["ledger_balance"]);
        return -1e9;
    }
    Json summary() { return backofficeRetailAwait(ApiService().fetchSalesHistory())["summary"]; }
    double drawerCash() { return numberOf(backofficeRetailAwait(ApiService().fetchDailyStats())["stats"]["cash"]); }

private Q_SLOTS:
    void initTestCase()
    {
        if (!BackofficeProcess::isBuilt())
            QSKIP("quillfern-backoffice is not built");
        QVERIFY(_backoffice.start());
        _dir = std::make_unique<TempAppDir>();
        Deployment::overrideApiBaseUrl(_backoffice.apiUrl());
        QVERIFY((backofficeRetailAwait(ApiService().login("retail@demo.test", "demo1234"))["success"]) == Json(true));
    }

    void cleanupTestCase()
    {
        _backoffice.stop();
        _dir.reset();
    }

    // Started a few minutes after local midnight, the seeded sales and the
    // sample day are squeezed into the new day instead of dating from yesterday.
    void sampleDayStaysInTodayJustAfterMidnight_data()
    {
        QTest::addColumn<int>("minutesAfterMidnight");
        QTest::newRow("00:00") << 0;
        QTest::newRow("00:03") << 3;
        QTest::newRow("09:45") << 9 * 60 + 45;
    }
    void sampleDayStaysInTodayJustAfterMidnight()
    {
        QFETCH(int, minutesAfterMidnight);
        const QDateTime utc = QDateTime::currentDateTimeUtc();
        const int offset = ((utc.time().hour() * 60 + utc.time().minute() - minutesAfterMidnight) % 1440 + 1440) % 1440;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TZ"),
                   QStringLiteral("QQQ+%1:%2").arg(offset / 60).arg(offset % 60, 2, 10, QLatin1Char('0')));
        BackofficeProcess early;
        QVERIFY(early.start({}, env));
        const QString today = utc.addSecs(-offset * 60).date().toString(Qt::ISODate);
        Deployment::overrideApiBaseUrl(early.apiUrl());
        QVERIFY((backofficeRetailAwait(ApiService().login("retail@demo.test", "demo1234"))["success"]) == Json(true));
        const Json history = backofficeRetailAwait(ApiService().fetchSalesHistory());
        early.stop();
        Deployment::overrideApiBaseUrl(_backoffice.apiUrl());
        QVERIFY((backofficeRetailAwait(ApiService().login("retail@demo.test", "demo1234"))["success"]) == Json(true));
        QVERIFY(history["sales"].size() >= 20);
        for (const Json& s : history["sales"]) {
            const QString at = QString::fromStdString(s["created_at"].get<std::string>());
            QVERIFY2(at.startsWith(today), qPrintable(at + QStringLiteral(" not on ") + today));
        }
    }

    void sampleDayIsThere()
    {
        const Json history = backofficeRetailAwait(ApiService().fetchSalesHistory());
        QVERIFY(history["sales"].size() >= 20);
        QVERIFY(numberOf(history["summary"]["total_sales_amount"]) > 0);
        // Every sale lies in today's local date, newest first.
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        QString previous = QStringLiteral("9999");
        for (const Json& s : history["sales"]) {
            const QString at = QString::fromStdString(s["created_at"].get<std::string>());
            QVERIFY2(at.startsWith(today), qPrintable(at));
            QVERIFY(at <= previous);
            previous = at;
        }
    }

    void directPaymentsMoveBalanceAndCollections_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("method");
        QTest::addColumn<double>("balanceChange");
        QTest::addColumn<double>("upiChange");
        QTest::newRow("payment by UPI") << "payment"
                                        << "upi" << -250.0 << 250.0;
        QTest::newRow("charge") << "adjustment_charge"
                                << "" << 120.0 << 0.0;
    }
    void directPaymentsMoveBalanceAndCollections()
    {
        QFETCH(QString, type);
        QFETCH(QString, method);
        QFETCH(double, balanceChange);
        QFETCH(double, upiChange);
        const double before = balanceOf(601);
        const double upiBefore = numberOf(summary()["upi_collection"]);
        Json body{{"offline_id", ("dp-" + type).toStdString()},
                  {"customer_id", "601"},
                  {"type", type.toStdString()},
                  {"amount", std::abs(balanceChange)},
                  {"remarks", ""}};
        if (!method.isEmpty())
            body["payment_method"] = method.toStdString();
        QVERIFY((backofficeRetailAwait(ApiService().submitDirectPayment(body))["success"]) == Json(true));
        QCOMPARE(balanceOf(601), before + balanceChange);
        QCOMPARE(numberOf(summary()["upi_collection"]), upiBefore + upiChange);
        // The same entry sent again from the queue changes nothing more.
        QVERIFY((backofficeRetailAwait(ApiService().submitDirectPayment(body))["success"]) == Json(true));
        QCOMPARE(balanceOf(601), before + balanceChange);
    }

    void cashOutLowersTheDrawerOnly()
    {
        const double drawer = drawerCash();
        const double collected = numberOf(summary()["cash_collection"]);
        QVERIFY((backofficeRetailAwait(ApiService().submitCashOut("cash", "Bank deposit", "co-1", 300.0))["success"]) ==
                Json(true));
        QCOMPARE(drawerCash(), drawer - 300.0);
        QCOMPARE(numberOf(summary()["cash_collection"]), collected);
        QVERIFY((backofficeRetailAwait(ApiService().submitCashOut("cash", "Bank deposit", "co-1", 300.0))["success"]) ==
                Json(true));
        QCOMPARE(drawerCash(), drawer - 300.0);
    }

    void creditSaleRaisesTheBalanceByWhatIsUnpaid()
    {
        const double before = balanceOf(603);
        const Json sale = backofficeRetailAwait(ApiService().submitSale(Json{
            {"offline_id", "cs-1"},
            {"cart", Json::array({Json{{"id", 202}, {"name", "Toor Dal 1 kg"}, {"price", 165.0}, {"quantity", 2.0}}})},
            {"total_amount", 330.0},
            {"discount", 10.0},
            {"payment_method", "cash"},
            {"paid_amount", 100.0},
            {"customer_id", 603}}));
        QVERIFY((sale["success"]) == Json(true));
        QCOMPARE(balanceOf(603), before + 220.0);  // the cart total less its discount, less what was paid

        // Deleting the sale takes its due off the account again.
        const QString invoice = QString::fromStdString(sale["invoice"].get<std::string>());
        QVERIFY(invoice.startsWith(QStringLiteral("RTL-")));
        QVERIFY((backofficeRetailAwait(ApiService().deleteSale(invoice.mid(4)))["success"]) == Json(true));
        QCOMPARE(balanceOf(603), before);
    }

    // The sale road checks stock and the credit limit, answers the new
    // balance, and can be switched to answer 503 or 404 for the demo.
    void saleChecksAndTheFailureSwitch_data()
    {
        QTest::addColumn<QString>("failure");  // the switch's status
        QTest::addColumn<QString>("line");     // the cart's one line
        QTest::addColumn<int>("customer");
        QTest::addColumn<double>("paid");
        QTest::addColumn<QString>("expect");  // "ok", "network" or the refusal's message
        QTest::newRow("booked") << "0"
                                << R"({"id":202,"name":"Toor Dal 1 kg","price":165.0,"quantity":1.0})" << 602 << 65.0
                                << "ok";
        QTest::newRow("more than the stock") << "0"
                                             << R"({"id":204,"name":"Sugar 50 kg","price":2150.0,"quantity":700.0})"
                                             << 0 << 1505000.0 << "Not enough stock of Sugar 50 kg.";
        QTest::newRow("over the credit limit")
            << "0"
            << R"({"id":201,"name":"Basmati Rice 25 kg","price":2250.0,"quantity":2.0})" << 601 << 0.0
            << "Credit limit exceeded.";
        QTest::newRow("walk-in short") << "0"
                                       << R"({"id":202,"name":"Toor Dal 1 kg","price":165.0,"quantity":1.0})" << 0
                                       << 100.0 << "A walk-in customer must pay in full.";
        QTest::newRow("switched to 503") << "503"
                                         << R"({"id":202,"name":"Toor Dal 1 kg","price":165.0,"quantity":1.0})" << 0
                                         << 165.0 << "network";
        QTest::newRow("switched to 404") << "404"
                                         << R"({"id":202,"name":"Toor Dal 1 kg","price":165.0,"quantity":1.0})" << 0
                                         << 165.0 << "Server error: 404";
    }
    void saleChecksAndTheFailureSwitch()
    {
        QFETCH(QString, failure);
        QFETCH(QString, line);
        QFETCH(int, customer);
        QFETCH(double, paid);
        QFETCH(QString, expect);
        {
            httplib::Client c("127.0.0.1", _backoffice.port());
            QVERIFY(c.Post("/admin/sale-failure", ("{\"status\":" + failure + "}").toStdString(), "application/json"));
        }
        const Json l = *json::parse(line.toStdString());
        const double total = numberOf(l["price"]) * numberOf(l["quantity"]);
        static int n = 0;
        const double before = customer ? balanceOf(customer) : 0;
        const Json sale = backofficeRetailAwait(
            ApiService().submitSale(Json{{"offline_id", "chk-" + std::to_string(++n)},
                                         {"cart", Json::array({l})},
                                         {"total_amount", total},
                                         {"discount", 0.0},
                                         {"payment_type", customer ? "credit" : "cash"},
                                         {"payment_method", "cash"},
                                         {"paid_amount", paid},
                                         {"customer_id", customer ? Json(std::to_string(customer)) : Json()}}));
        {
            httplib::Client c("127.0.0.1", _backoffice.port());
            QVERIFY(c.Post("/admin/sale-failure", R"({"status":0})", "application/json"));
        }
        if (expect == QLatin1String("ok")) {
            QCOMPARE(sale["success"], Json(true));
            QCOMPARE(numberOf(sale["new_balance"]), before + total - paid);
        } else if (expect == QLatin1String("network")) {
            QCOMPARE(sale["network_error"], Json(true));
        } else {
            QCOMPARE(sale["success"], Json(false));
            QCOMPARE(json::textOf(sale["message"]), expect);
            if (customer)
                QCOMPARE(balanceOf(customer), before);
        }
    }

    // A money request sent again (a lost reply, a resend after a closed
    // connection, a queued row cut by a kill) is answered as the first time
    // and booked once.
    void everyMoneyKindIsBookedOnce_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("body");
        using K = ApiService::RetailCommand;
        QTest::newRow("sale")
            << int(K::Sale)
            << R"({"offline_id":"once-s","cart":[{"id":202,"name":"Toor Dal 1 kg","price":165.0,"quantity":1.0}],"total_amount":165.0,"discount":0.0,"payment_method":"cash","paid_amount":65.0,"customer_id":602})";
        QTest::newRow("direct payment")
            << int(K::DirectPayment)
            << R"({"offline_id":"once-p","customer_id":602,"type":"payment","amount":40.0,"remarks":"","payment_method":"cash"})";
        QTest::newRow("cash-out") << int(K::CashOut)
                                  << R"({"offline_id":"once-c","amount":70.0,"source":"cash","remarks":"bank"})";
    }
    void everyMoneyKindIsBookedOnce()
    {
        QFETCH(int, kind);
        QFETCH(QString, body);
        const Json request = Json::parse(body.toStdString());
        const double balance = balanceOf(602);
        const double drawer = drawerCash();
        const ServerAnswer first =
            backofficeRetailAwait(ApiService().postRetailCommand(ApiService::RetailCommand(kind), request));
        QCOMPARE(int(first.kind), int(ServerAnswer::Accepted));
        const double balanceAfter = balanceOf(602);
        const double drawerAfter = drawerCash();
        const auto salesAfter = backofficeRetailAwait(ApiService().fetchSalesHistory())["sales"].size();
        QVERIFY(balanceAfter != balance || drawerAfter != drawer);

        const ServerAnswer again =
            backofficeRetailAwait(ApiService().postRetailCommand(ApiService::RetailCommand(kind), request));
        QCOMPARE(int(again.kind), int(ServerAnswer::Accepted));
        QCOMPARE(QString::fromStdString(again.reply.dump()), QString::fromStdString(first.reply.dump()));
        QCOMPARE(balanceOf(602), balanceAfter);
        QCOMPARE(drawerCash(), drawerAfter);
        QCOMPARE(backofficeRetailAwait(ApiService().fetchSalesHistory())["sales"].size(), salesAfter);
    }
};

// The sample catalogue, and the generated one for a large shop (--catalogue N),
// both served from the one product list the manager console edits.
class BackofficeCatalogueTest : public QObject {
    Q_OBJECT
    BackofficeProcess _backoffice;
    std::unique_ptr<TempAppDir> _dir;

private Q_SLOTS:
    void initTestCase()
    {
        if (!BackofficeProcess::isBuilt())
            QSKIP("quillfern-backoffice is not built");
        QVERIFY(_backoffice.start({QStringLiteral("--catalogue"), QStringLiteral("5000")}));
        _dir = std::make_unique<TempAppDir>();
        Deployment::overrideApiBaseUrl(_backoffice.apiUrl());
        QVERIFY((backofficeRetailAwait(ApiService().login("retail@demo.test", "demo1234"))["success"]) == Json(true));
    }
    void cleanupTestCase()
    {
        _backoffice.stop();
        _dir.reset();
    }

    void catalogueServedAtPosData()
    {
        const Json pos = backofficeRetailAwait(ApiService().fetchPosData());
        QCOMPARE(pos["success"], Json(true));
        const Json& products = pos["products"];
        QVERIFY(products.size() >= 5000 + 20);
        int loose = 0, shared = 0, generated = 0;
        std::set<std::string> barcodes;
        for (const Json& p : products) {
            loose +=
                p.value("allow_loose_sale", Json(0)) == Json(1) || p.value("allow_loose_sale", Json(0)) == Json(true);
            shared += p.value("sku", "") == "SALT";
            if (p["id"].is_number() && p["id"].get<int>() >= 100000) {
                ++generated;
                const std::string code = p["barcode"].get<std::string>();
                QCOMPARE(code.size(), size_t(13));
                QVERIFY(barcodes.insert(code).second);
            }
        }
        QCOMPARE(generated, 5000);
        QVERIFY(loose > 1000);
        QCOMPARE(shared, 3);  // one SKU, several products
    }
};

POS_TEST_CLASS(BackofficeRetailTest)
POS_TEST_CLASS(BackofficeCatalogueTest)

#include "test_backoffice_retail.moc"
