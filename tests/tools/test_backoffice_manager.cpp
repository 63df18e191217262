/*
 * Checks how the manager routes treat the pass code: in the body of the unlock request, and in a
 * header on the reads. Each test gets a newly started process and a new sign-in, because wrong
 * tries are counted inside the process and would otherwise carry over from one test to the next.
 * The helpers wrap managerSend, and the tests judge the status, the message and a few fields of
 * the reply.
 */
#include "core/deployment.h"
#include "server/api_service.h"
#include "server/request_frame.h"
#include "server/session_keys.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "tools/backoffice_process.h"
#include "tools/manager_requests.h"

#include <QTest>

namespace {

// An empty passcode means that none is given, which differs from giving a wrong one.
HttpOutcome send(const QByteArray& verb, const QString& path, const std::optional<QString>& passcode,
                 const QByteArray& body = {})
{
    return managerSend(verb, path, body, {.passcode = passcode});
}

// The code goes in the body and not in the header. It is put into the JSON text as it is, so it
// must hold no quotation marks or backslashes.
HttpOutcome unlock(const QString& code)
{
    return send("POST", QStringLiteral("/unlock"), std::nullopt,
                QStringLiteral(R"({"passcode":"%1"})").arg(code).toUtf8());
}

}  // namespace

// The stand-in's manager routes: the sample pass code unlocks, a wrong one is
// refused, five wrong tries within a minute lock the unlock out, and the
// manager reads check the pass-code header.
class BackofficeManagerTest : public QObject {
    Q_OBJECT
    BackofficeProcess _backoffice;
    // Replaced for each test and released after the process has stopped.
    std::unique_ptr<TempAppDir> _dir;

private Q_SLOTS:
    // Runs before each test function. The base URL is overridden before the login so that the
    // session belongs to the process just started.
    void init()
    {
        if (!BackofficeProcess::isBuilt())
            QSKIP("quillfern-backoffice is not built");
        QVERIFY(_backoffice.start());  // a fresh stand-in: no wrong tries counted yet
        _dir = std::make_unique<TempAppDir>();
        Deployment::overrideApiBaseUrl(_backoffice.apiUrl());
        QVERIFY((QCoro::waitFor(ApiService().login("retail@demo.test", "demo1234"))["success"]) == Json(true));
    }
    void cleanup()
    {
        _backoffice.stop();
        _dir.reset();
    }

    void unlockAndRead()
    {
        const HttpOutcome ok = unlock(QStringLiteral("2468"));
        QCOMPARE(ok.status, 200);
        QCOMPARE(bodyOf(ok)["business"], Json("Shah General Store"));

        const HttpOutcome products = send("GET", QStringLiteral("/products"), QStringLiteral("2468"));
        QCOMPARE(products.status, 200);
        const Json catalogue = bodyOf(products);
        QVERIFY(catalogue["products"].is_array() && !catalogue["products"].empty());
        // The retail account is not in restaurant mode.
        QCOMPARE(catalogue["restaurant_mode"], Json(false));

        // The search text must match at least one of today's bills, since the list is checked for
        // being non-empty below.
        const HttpOutcome overview =
            send("GET", QStringLiteral("/overview?range=today&q=RTL&page=1"), QStringLiteral("2468"));
        QCOMPARE(overview.status, 200);
        const Json o = bodyOf(overview);
        QCOMPARE(o["range"]["preset"], Json("today"));
        QVERIFY(o["kpi"]["sales"].is_number());
        QVERIFY(o["bills"]["data"].is_array() && !o["bills"]["data"].empty());

        // A missing code and a wrong one get the same status and the same message.
        for (const std::optional<QString>& code :
             {std::optional<QString>(), std::optional<QString>(QStringLiteral("1111"))}) {
            const HttpOutcome refused = send("GET", QStringLiteral("/products"), code);
            QCOMPARE(refused.status, 403);
            QCOMPARE(bodyOf(refused)["message"], Json("Wrong manager passcode."));
        }
    }

    // The fifth wrong try is still answered with 403; the lock shows from the sixth request on,
    // whatever code it brings.
    void fiveWrongTriesThenTooMany()
    {
        for (int i = 0; i < 5; ++i)
            QCOMPARE(unlock(QStringLiteral("0000")).status, 403);
        // Even the right code waits out the minute.
        QCOMPARE(unlock(QStringLiteral("2468")).status, 429);
        QCOMPARE(unlock(QStringLiteral("0000")).status, 429);
    }

    // There are eight wrong tries in all, more than the limit of five. If the right code did not
    // clear the count, the second loop would reach five on its first try and get 429 on its next.
    void rightCodeResetsTheCount()
    {
        for (int i = 0; i < 4; ++i)
            QCOMPARE(unlock(QStringLiteral("0000")).status, 403);
        QCOMPARE(unlock(QStringLiteral("2468")).status, 200);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(unlock(QStringLiteral("0000")).status, 403);
        QCOMPARE(unlock(QStringLiteral("2468")).status, 200);
    }

    void unlockNeedsSignIn()
    {
        // Drops the session made in init. The code is right, so 401 shows that a sign-in is needed
        // before the pass code can count.
        QVERIFY(SessionKeys::removeAll());
        QCOMPARE(unlock(QStringLiteral("2468")).status, 401);
    }
};

POS_TEST_CLASS(BackofficeManagerTest)
#include "test_backoffice_manager.moc"
