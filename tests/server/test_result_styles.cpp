/*
 * Checks that API calls fall into seven result styles, each with its own way of turning statuses,
 * unreadable bodies and lost connections into a result. One representative call stands for a
 * style: runStyle makes it, while pathOf and verbOf say where its reply must be scripted, so the
 * three have to agree on the style names. styles_data crosses the styles with kinds of answer, and
 * styles scripts the answer, runs the call and matches the outcome as JSON. A separate test covers
 * a reply that comes in after its time-out.
 */
#include "api_fixture.h"
#include "server/api_service.h"
#include "support/test_runner.h"

#include <QTest>

namespace {

// One reply serves all styles, so it carries both "success" and "status", plus a "data" object for
// the optional read.
const std::string kReply = R"({"success":true,"status":true,"message":"ok","data":{"tables":[]},"orders":[]})";

// Reply sends kReply, NotJson an HTML page, and WrongKind valid JSON that is a list instead of an
// object. Refused and TimedOut bring no reply at all.
enum class Answer { Reply, NotJson, WrongKind, Refused, TimedOut };

// Runs the style's representative request and gives its result as JSON
// ("null" for nothing, true/false for a flag).
Json runStyle(const QString& style)
{
    ApiService api;
    if (style == "retail command")
        return await(api.submitSale(Json{{"total", 10.0}}));
    if (style == "retail read")
        return await(api.fetchDailyStats());
    if (style == "restaurant command")
        return await(api.submitResSale(Json{{"total", 10.0}}));
    if (style == "upload")
        return await(api.syncOfflineResSales(Json::array()));
    // No value becomes a JSON null, so the row can expect "null".
    if (style == "optional read") {
        auto r = await(api.fetchLiveTables());
        return r ? *r : Json();
    }
    if (style == "raw")
        return await(api.updateResTable(4, "T1", "Ground"));
    if (style == "flag")
        return await(api.syncLiveResCart(Json::object()));
    // A misspelt style returns a text that no row expects, so the row fails instead of passing
    // unnoticed.
    return Json("unknown style");
}

// Paths come without "/api", which styles adds. The last return covers the flag style and any
// unknown name.
std::string pathOf(const QString& style)
{
    if (style == "retail command")
        return "/pos/sale";
    if (style == "retail read")
        return "/pos/daily-stats";
    if (style == "restaurant command")
        return "/res/sales";
    if (style == "upload")
        return "/res/sync-sales";
    if (style == "optional read")
        return "/res/live-tables";
    if (style == "raw")
        return "/res/tables/update";
    return "/res/sync-live-cart";
}

std::string verbOf(const QString& style) { return style == "retail read" || style == "optional read" ? "GET" : "POST"; }

}  // namespace

// Lets Answer be used as a test data column. The macro belongs at global scope, outside the
// namespace above.
Q_DECLARE_METATYPE(Answer)

// How each result style turns statuses and failures into results.
class ResultStylesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void styles_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");  // JSON; a text ending in "…" is a prefix

        const QString reply = QString::fromStdString(kReply);
        // Puts the style in front of the name, as in "retail command: 404", because the same
        // statuses recur under each style.
        auto row = [](const QString& style, const char* name, Answer a, int status, const QString& expected) {
            QTest::newRow(qPrintable(style + ": " + name)) << style << a << status << expected;
        };
        const QString sale = "retail command";
        // The flag marks failures that count as a network problem: true for 204, 500 and 503,
        // false for 201, 404 and 409.
        auto serverError = [](int code, bool network) {
            return QStringLiteral(R"({"success":false,"network_error":%1,"message":"Server error: %2"})")
                .arg(network ? "true" : "false")
                .arg(code);
        };
        const QString saleFailure = R"({"success":false,"network_error":true,"message":"Failed to process sale: …"})";
        row(sale, "200", Answer::Reply, 200, reply);
        // Only 200 and 422 hand over the server's reply. Even a 201 with a good body is turned
        // into an error.
        row(sale, "201", Answer::Reply, 201, serverError(201, false));
        row(sale, "204 without a body is queued", Answer::Reply, 204, serverError(204, true));
        row(sale, "404", Answer::Reply, 404, serverError(404, false));
        row(sale, "409", Answer::Reply, 409, serverError(409, false));
        row(sale, "422", Answer::Reply, 422, reply);
        row(sale, "500", Answer::Reply, 500, serverError(500, true));
        row(sale, "503", Answer::Reply, 503, serverError(503, true));
        // An unreadable 200 is handled like a lost connection, with network_error true, and not as
        // a server error.
        row(sale, "not JSON", Answer::NotJson, 200, saleFailure);
        row(sale, "wrong kind", Answer::WrongKind, 200, saleFailure);
        row(sale, "refused", Answer::Refused, 0, saleFailure);
        row(sale, "time-out", Answer::TimedOut, 0, saleFailure);

        const QString read = "retail read";
        auto readError = [](int code) {
            return QStringLiteral(R"({"success":false,"message":"Server error: %1"})").arg(code);
        };
        const QString readFailure = R"({"success":false,"message":"Network error: …"})";
        row(read, "200", Answer::Reply, 200, reply);
        // Here 422 gets no special treatment, unlike the retail command: any status in this list
        // gives the error text, and there is no network_error member.
        for (int code : {201, 204, 404, 409, 422, 500, 503})
            row(read, qPrintable(QString::number(code)), Answer::Reply, code, readError(code));
        row(read, "not JSON", Answer::NotJson, 200, readFailure);
        row(read, "wrong kind", Answer::WrongKind, 200, readFailure);
        row(read, "refused", Answer::Refused, 0, readFailure);

        // Both styles follow the same rules and differ only in the wording for an error status, so
        // they share one set of rows.
        for (const QString& style : {QStringLiteral("restaurant command"), QStringLiteral("upload")}) {
            const bool upload = style == "upload";
            auto error = [upload](int code) {
                return QStringLiteral(R"({"status":false,"message":"%1 %2"})")
                    .arg(upload ? "Sync failed with status" : "Server returned error")
                    .arg(code);
            };
            const QString failure = R"({"status":false,"message":"Network Error: …"})";
            row(style, "200", Answer::Reply, 200, reply);
            row(style, "201", Answer::Reply, 201, reply);
            // 204 passes as a success status, but there is no body to parse. The result is
            // therefore the network failure, not "Server returned error 204".
            row(style, "204 has no body", Answer::Reply, 204, failure);
            for (int code : {404, 409, 422, 500, 503})
                row(style, qPrintable(QString::number(code)), Answer::Reply, code, error(code));
            row(style, "not JSON", Answer::NotJson, 200, failure);
            row(style, "wrong kind", Answer::WrongKind, 200, failure);
            row(style, "refused", Answer::Refused, 0, failure);
            row(style, "time-out", Answer::TimedOut, 0, failure);
        }

        const QString opt = "optional read";
        // Only the "data" member of kReply comes back, not the whole reply.
        row(opt, "200", Answer::Reply, 200, R"({"tables":[]})");
        for (int code : {201, 204, 404, 409, 422, 500, 503})
            row(opt, qPrintable(QString::number(code)), Answer::Reply, code, "null");
        row(opt, "not JSON", Answer::NotJson, 200, "null");
        row(opt, "wrong kind", Answer::WrongKind, 200, "null");
        row(opt, "refused", Answer::Refused, 0, "null");
        row(opt, "time-out", Answer::TimedOut, 0, "null");

        const QString raw = "raw";
        const QString rawFailure = R"({"status":false,"message":"Network Error"})";
        // The status is ignored as long as the body is a JSON object, so even a 503 returns the
        // reply unchanged.
        for (int code : {200, 201, 404, 409, 422, 500, 503})
            row(raw, qPrintable(QString::number(code)), Answer::Reply, code, reply);
        row(raw, "204 has no body", Answer::Reply, 204, rawFailure);
        row(raw, "not JSON", Answer::NotJson, 500, rawFailure);
        row(raw, "wrong kind", Answer::WrongKind, 200, rawFailure);
        row(raw, "refused", Answer::Refused, 0, rawFailure);
        row(raw, "time-out", Answer::TimedOut, 0, rawFailure);

        const QString flag = "flag";
        // Any of these success statuses is enough. The 204 needs no body, and the HTML row below
        // is still true because the body is not looked at.
        for (int code : {200, 201, 204})
            row(flag, qPrintable(QString::number(code)), Answer::Reply, code, "true");
        for (int code : {404, 409, 422, 500, 503})
            row(flag, qPrintable(QString::number(code)), Answer::Reply, code, "false");
        row(flag, "not JSON is not read", Answer::NotJson, 200, "true");
        row(flag, "refused", Answer::Refused, 0, "false");
        row(flag, "time-out", Answer::TimedOut, 0, "false");
    }
    void styles()
    {
        QFETCH(QString, style);
        QFETCH(Answer, answer);
        QFETCH(int, status);
        QFETCH(QString, expected);
        ApiFixture f;
        // Shrinks the time-outs before the call starts, so these rows do not wait for the full
        // period.
        if (answer == Answer::TimedOut)
            RequestFrame::setTimeoutScaleForTest(0.005);
        ScriptedServer::Reply r{status, kReply};
        if (answer == Answer::NotJson) {
            r.body = "<html><body>Bad gateway</body></html>";
            r.contentType = "text/html";
        } else if (answer == Answer::WrongKind) {
            r.body = "[1,2,3]";
        } else if (answer == Answer::TimedOut) {
            r.never = true;
        }
        // A refused row scripts nothing and points the client at a loopback port where no server
        // is expected. The override must come before runStyle makes its call.
        if (answer == Answer::Refused)
            Deployment::overrideApiBaseUrl(QStringLiteral("http://127.0.0.1:9/api"));
        else
            f.server.on(verbOf(style), "/api" + pathOf(style), r);

        const Json actual = runStyle(style);
        QVERIFY2(matchesPattern(actual, parsed(expected.toStdString())), qPrintable(jsonText(actual)));
    }

    // A reply that arrives after the time-out is dropped: the failure stands
    // and nothing of the late reply reaches the caller.
    void lateReplyIsDropped()
    {
        ApiFixture f;
        RequestFrame::setTimeoutScaleForTest(0.005);  // 6 s -> 30 ms
        // The last value delays the reply by 200 ms, well past the shortened time-out of 30 ms but
        // within the wait below.
        f.server.on("POST", "/api/res/sales", ScriptedServer::Reply{200, kReply, "application/json", 200});
        const Json r = await(ApiService().submitResSale(Json::object()));
        QVERIFY((r["status"]) == Json(false));
        QTest::qWait(250);                        // the late reply arrives and is dropped
        RequestFrame::setTimeoutScaleForTest(1);  // a busy machine may take longer than 30 ms to answer
        f.server.on("POST", "/api/res/sales", ScriptedServer::Reply{201, R"({"status":true,"n":2})"});
        // kReply has no "n", so reading 2 proves that this result comes from the second reply and
        // not from the late one. Its 201 is fine, as restaurant commands accept it.
        const Json again = await(ApiService().submitResSale(Json::object()));
        QVERIFY((again["n"]) == Json(2));
    }
};

POS_TEST_CLASS(ResultStylesTest)

#include "test_result_styles.moc"
