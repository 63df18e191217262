#include "core/deployment.h"
#include "server/api_service.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "tools/backoffice_process.h"

#include <QTest>
#include <httplib.h>

// The stand-in's restaurant menu: the sample shows sizes, add-ons, combos and
// dishes without a picture; /admin/big-menu serves a generated menu of 5,000
// dishes and /admin/sample-menu brings the sample back.
class BackofficeMenuTest : public QObject {
    Q_OBJECT
    BackofficeProcess _backoffice;

    Json call(const std::string& method, const std::string& path, const std::string& body = {})
    {
        httplib::Client c("127.0.0.1", _backoffice.port());
        auto r = method == "GET" ? c.Get(path.c_str()) : c.Post(path.c_str(), body, "application/json");
        if (!r)
            return Json();
        return json::parse(std::string_view(r->body)).value_or(Json());
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!BackofficeProcess::isBuilt())
            QSKIP("quillfern-backoffice is not built");
        QVERIFY(_backoffice.start());
    }

    void cleanupTestCase() { _backoffice.stop(); }

    void sampleThenBigMenu()
    {
        TempAppDir dir;
        Deployment::overrideApiBaseUrl(_backoffice.apiUrl());
        ApiService api;
        QVERIFY((QCoro::waitFor(api.login("restaurant@demo.test", "demo1234"))["success"]) == Json(true));
        auto read = [&] { return QCoro::waitFor(api.fetchResPosData()).value_or(Json()); };
        Json data = read();
        const Json sample = data["products"];
        bool combo = false, sizes = false, nonVeg = false;
        for (const Json& p : sample) {
            combo = combo || (p.contains("combo_items") && !p["combo_items"].empty());
            sizes = sizes || p.contains("price_medium");
            nonVeg = nonVeg || json::textOf(p["sku"]).startsWith(QLatin1String("NONVEG"));
        }
        QVERIFY(combo && sizes && nonVeg);
        const Json pictures = call("GET", "/api/app/products/1");
        int without = 0;
        for (const Json& p : pictures["products"])
            without += p["detail"]["image_url"] == Json(" ");
        QVERIFY(without > 0 && without < int(pictures["products"].size()));

        QCOMPARE(call("POST", "/admin/big-menu", R"({"count":5000})")["count"], Json(5000));
        QVERIFY(call("POST", "/admin/big-menu", R"({"count":0})")["status"] == Json(false));
        data = read();
        QCOMPARE(data["products"].size(), size_t(5000));
        const std::string id = std::to_string(data["products"][4999]["id"].get<long long>());
        httplib::Client c("127.0.0.1", _backoffice.port());
        auto picture = c.Get(("/pictures/" + id + ".bmp").c_str());
        QVERIFY(picture && picture->status == 200);
        auto unknown = c.Get("/pictures/99999999.bmp");
        QVERIFY(unknown && unknown->status == 404);

        call("POST", "/admin/sample-menu");
        data = read();
        QCOMPARE(data["products"].size(), sample.size());
    }
};

POS_TEST_CLASS(BackofficeMenuTest)
#include "test_backoffice_menu.moc"
