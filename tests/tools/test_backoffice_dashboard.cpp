/*
 * Runs one back-office process for the whole class, signs in as the retail account and checks the
 * JSON of the manager overview over HTTP. initTestCase points the API base URL at the process and
 * logs in, so later requests take their address from Deployment and their token from SessionKeys.
 * The helpers send a GET and parse the reply, and the tests then hold fields of a reply against
 * each other or against a second reply. After the login the tests only read, which lets them share
 * one process and one session.
 */
#include "core/deployment.h"
#include "server/api_service.h"
#include "server/request_frame.h"
#include "server/session_keys.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "tools/backoffice_process.h"

#include <QTest>
#include <cmath>

namespace {

// Blocks until the reply is in. The address and the token are looked up at call time, so this
// works only after initTestCase has set both. With withPasscode false the request carries the
// session alone, which the 403 check in saleDetail relies on.
HttpOutcome get(const QString& path, bool withPasscode = true)
{
    ApiRequest r;
    r.verb = "GET";
    r.url = Deployment::apiBaseUrl() + path;
    r.headers = headersFor(HeaderSet::JsonReply, SessionKeys::token());
    if (withPasscode)
        r.headers.emplace_back("X-Manager-Passcode", "2468");
    r.timeoutMs = 5000;
    return QCoro::waitFor(RequestFrame::send(r));
}

// The query is given without its question mark. The status is written before the body is parsed,
// so a caller can check it even when the body is not JSON; such a body comes back as a null value.
Json overview(const QString& query, int* status = nullptr)
{
    const HttpOutcome o = get(QStringLiteral("/retail-manager/overview?") + query);
    if (status)
        *status = o.status;
    return json::parse(o.body).value_or(Json());
}

// An empty list gives 0, and an element that is not a number makes get throw.
double sum(const Json& list)
{
    double s = 0;
    for (const Json& v : list)
        s += v.get<double>();
    return s;
}

}  // namespace

// The stand-in's dashboard: every period and a custom range computed from the
// sample shop's month of sales, today's figures as the retail home shows them,
// the search, the pages and one bill in full.
class BackofficeDashboardTest : public QObject {
    Q_OBJECT
    BackofficeProcess _backoffice;
    // Made in initTestCase and released in cleanupTestCase, after the process has stopped.
    std::unique_ptr<TempAppDir> _dir;

private Q_SLOTS:
    // The order matters: the address is known once the process runs, and it must be in place
    // before the login so that the login goes to this process. A skip here skips the whole class.
    void initTestCase()
    {
        if (!BackofficeProcess::isBuilt())
            QSKIP("quillfern-backoffice is not built");
        QVERIFY(_backoffice.start());
        _dir = std::make_unique<TempAppDir>();
        Deployment::overrideApiBaseUrl(_backoffice.apiUrl());
        QVERIFY((QCoro::waitFor(ApiService().login("retail@demo.test", "demo1234"))["success"]) == Json(true));
    }
    void cleanupTestCase()
    {
        _backoffice.stop();
        _dir.reset();
    }

    // The trend does not simply follow the period: a single day still draws 7 points, while 30
    // days draw 30.
    void periods_data()
    {
        QTest::addColumn<QString>("range");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("trendPoints");
        QTest::newRow("today") << "today" << 1 << 7;
        QTest::newRow("yesterday") << "yesterday" << 1 << 7;
        QTest::newRow("7d") << "7d" << 7 << 7;
        QTest::newRow("30d") << "30d" << 30 << 30;
    }
    void periods()
    {
        QFETCH(QString, range);
        QFETCH(int, days);
        QFETCH(int, trendPoints);
        int status = 0;
        const Json o = overview(QStringLiteral("range=%1&page=1").arg(range), &status);
        QCOMPARE(status, 200);
        QCOMPARE(o["range"]["preset"], Json(range.toStdString()));
        QCOMPARE(o["range"]["days"], Json(days));
        QCOMPARE(int(o["trend"]["labels"].size()), trendPoints);
        QCOMPARE(o["trend"]["amount"].size(), o["trend"]["orders"].size());
        QCOMPARE(int(o["hours"]["amount"].size()), 24);
        const double sales = o["kpi"]["sales"].get<double>();
        // Without this check a period with no sales would pass the sum below as 0 against 0.
        QVERIFY(sales > 0);
        // The hours add up to the period's sales.
        QVERIFY(std::fabs(sum(o["hours"]["amount"]) - sales) < 1.0);
        QVERIFY(o["prev"]["sales"].get<double>() > 0);  // a month of history behind every period
        QVERIFY(o["bills"]["data"].is_array() && !o["bills"]["data"].empty());
        QVERIFY(o["methods"].is_object() && !o["methods"].empty());
    }

    // Today's figures are the retail home's.
    void todayMatchesTheRetailHome()
    {
        // Sent without the pass code: this route answers to the session alone, unlike the manager
        // routes.
        const HttpOutcome home = get(QStringLiteral("/pos/sales-history"), false);
        QCOMPARE(home.status, 200);
        const Json h = json::parse(home.body).value_or(Json());
        const Json o = overview(QStringLiteral("range=today&page=1"));
        QCOMPARE(o["kpi"]["sales"].get<double>(), h["summary"]["total_sales_amount"].get<double>());
        // One entry in the sales list counts as one order.
        QCOMPARE(o["kpi"]["orders"].get<qint64>(), qint64(h["sales"].size()));
    }

    // The one accepted row counts both end dates: 3 March to 9 March is 9 - 3 + 1 = 7 days. The
    // others are refused with 422.
    void customRanges_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::newRow("a week") << "range=custom&from=2026-03-03&to=2026-03-09&page=1" << 200;
        QTest::newRow("reversed") << "range=custom&from=2026-03-09&to=2026-03-03&page=1" << 422;
        QTest::newRow("no dates") << "range=custom&page=1" << 422;
        // The word yesterday is a valid range name, as periods_data shows, but not a valid start
        // date.
        QTest::newRow("not a date") << "range=custom&from=yesterday&to=2026-03-03&page=1" << 422;
        QTest::newRow("unknown period") << "range=forever&page=1" << 422;
    }
    void customRanges()
    {
        QFETCH(QString, query);
        QFETCH(int, status);
        int got = 0;
        const Json o = overview(query, &got);
        QCOMPARE(got, status);
        if (status == 200) {
            // These values belong to the single row that expects 200; another accepted row would
            // need its own columns.
            QCOMPARE(o["range"]["days"], Json(7));
            QCOMPARE(o["range"]["label"], Json("3 Mar – 9 Mar 2026"));
        } else {
            QVERIFY(o["message"].is_string());
        }
    }

    void searchAndPages()
    {
        const Json all = overview(QStringLiteral("range=30d&page=1"));
        const qint64 total = all["bills"]["total"].get<qint64>();
        // More than one page of 20 is needed, or the checks of page 2 would have nothing to look
        // at.
        QVERIFY(total > 20);
        QCOMPARE(all["bills"]["data"].size(), size_t(20));
        // Rounds up to whole pages: 40 bills give 59 / 20 = 2, and 41 give 60 / 20 = 3.
        QCOMPARE(all["bills"]["last_page"].get<qint64>(), (total + 19) / 20);
        const Json second = overview(QStringLiteral("range=30d&page=2"));
        QCOMPARE(second["bills"]["page"], Json(2));
        QVERIFY(second["bills"]["data"][0]["id"] != all["bills"]["data"][0]["id"]);
        // Beyond the last page: the last page.
        const Json beyond = overview(QStringLiteral("range=30d&page=9999"));
        QCOMPARE(beyond["bills"]["page"], all["bills"]["last_page"]);

        const std::string invoice = all["bills"]["data"][0]["invoice"].get<std::string>();
        // The invoice number is searched in lower case and must come back in its own spelling, so
        // the match ignores case.
        const Json one = overview(QStringLiteral("range=30d&page=1&q=") + QString::fromStdString(invoice).toLower());
        // Other bills may match the same text, hence at least one; the wanted bill must still come
        // first.
        QVERIFY(one["bills"]["total"].get<qint64>() >= 1);
        QCOMPARE(one["bills"]["data"][0]["invoice"], Json(invoice));
        const Json none = overview(QStringLiteral("range=30d&page=1&q=zzzz"));
        QCOMPARE(none["bills"]["total"], Json(0));
        // An empty result still has one page. The rounding used above would give (0 + 19) / 20 =
        // 0, so zero bills is a case of its own.
        QCOMPARE(none["bills"]["last_page"], Json(1));
        // The search narrows the list, not the figures.
        QCOMPARE(none["kpi"]["sales"], all["kpi"]["sales"]);
    }

    // Takes the id from the list, so the bill exists whatever the sample data holds, and checks
    // that the list and the detail agree on its total.
    void saleDetail()
    {
        const Json all = overview(QStringLiteral("range=7d&page=1"));
        const qint64 id = all["bills"]["data"][0]["id"].get<qint64>();
        const HttpOutcome d = get(QStringLiteral("/retail-manager/overview/sale/%1").arg(id));
        QCOMPARE(d.status, 200);
        const Json detail = json::parse(d.body).value_or(Json());
        QCOMPARE(detail["id"], Json(id));
        QVERIFY(detail["items"].is_array() && !detail["items"].empty());
        QCOMPARE(detail["total"], all["bills"]["data"][0]["total"]);
        QCOMPARE(get(QStringLiteral("/retail-manager/overview/sale/1")).status, 404);
        // The same id that was just answered with 200, so the missing pass code alone causes the
        // refusal.
        QCOMPARE(get(QStringLiteral("/retail-manager/overview/sale/%1").arg(id), false).status, 403);
    }
};

POS_TEST_CLASS(BackofficeDashboardTest)
#include "test_backoffice_dashboard.moc"
