/*
 * Checks, through the till's own API client, how often a customer is made when the same save
 * reaches the server twice. Every row starts its own backoffice process, points the client at it
 * and signs in, then saves "Asha" twice and compares the number of customers before and after. The
 * process has to be running before its address is handed over, and the address has to be set
 * before the sign-in.
 */
#include "core/deployment.h"
#include "server/api_service.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "tools/backoffice_process.h"
#include "tools/manager_requests.h"

#include <QTest>

// A customer made on the spot, against the stand-in: the till's client id
// makes it once however often its request arrives (a reply lost and sent
// again); without one, each request makes its own.
class BackofficeCustomerTest : public QObject {
    Q_OBJECT
    BackofficeProcess _backoffice;
    std::unique_ptr<TempAppDir> _dir;

    // Counts by reading the retail data directly, without a passcode, so the count does not depend
    // on what the create calls answered.
    static size_t customers()
    {
        const HttpOutcome o =
            managerSend("GET", QStringLiteral("/pos/data"), {}, {.passcode = std::nullopt, .underManager = false});
        return bodyOf(o)["customers"].size();
    }

private Q_SLOTS:
    // Runs before every row, not once per class, so rows can reuse "c-1" and the same mobile
    // without meeting each other's customers.
    void init()
    {
        if (!BackofficeProcess::isBuilt())
            QSKIP("quillfern-backoffice is not built");
        QVERIFY(_backoffice.start());
        _dir = std::make_unique<TempAppDir>();
        Deployment::overrideApiBaseUrl(_backoffice.apiUrl());
        QVERIFY((QCoro::waitFor(ApiService().login("retail@demo.test", "demo1234"))["success"]) == Json(true));
    }
    void cleanup()
    {
        _backoffice.stop();
        _dir.reset();
    }

    // `made` counts new customers from both saves together.
    void sentTwice_data()
    {
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("firstId");
        QTest::addColumn<QString>("secondId");
        QTest::addColumn<int>("made");
        QTest::addColumn<bool>("secondAccepted");
        QTest::newRow("no mobile, one client id") << ""
                                                  << "c-1"
                                                  << "c-1" << 1 << true;
        QTest::newRow("with a mobile, one client id") << "9000000077"
                                                      << "c-1"
                                                      << "c-1" << 1 << true;
        // Without a mobile only the client id tells two saves apart, so equal names still give two
        // customers.
        QTest::newRow("no mobile, two saves") << ""
                                              << "c-1"
                                              << "c-2" << 2 << true;
        // The second save has a new id but a mobile already taken, so it is refused and one
        // customer remains.
        QTest::newRow("with a mobile, two saves") << "9000000077"
                                                  << "c-1"
                                                  << "c-2" << 1 << false;
    }
    void sentTwice()
    {
        QFETCH(QString, mobile);
        QFETCH(QString, firstId);
        QFETCH(QString, secondId);
        QFETCH(int, made);
        QFETCH(bool, secondAccepted);
        const size_t before = customers();
        const ApiService api;
        // waitFor returns once the answer is in, so the two saves run one after the other and do
        // not race.
        const Json first = QCoro::waitFor(api.createCustomer(QStringLiteral("Asha"), mobile, std::nullopt, firstId));
        const Json second = QCoro::waitFor(api.createCustomer(QStringLiteral("Asha"), mobile, std::nullopt, secondId));
        QCOMPARE(first["success"], Json(true));
        QCOMPARE(second["success"], Json(secondAccepted));
        // With one client id the second answer must name the customer already made, not merely
        // report success.
        if (firstId == secondId)
            QCOMPARE(second["customer"]["id"], first["customer"]["id"]);
        QCOMPARE(customers(), before + size_t(made));
    }
};

POS_TEST_CLASS(BackofficeCustomerTest)
#include "test_backoffice_customers.moc"
