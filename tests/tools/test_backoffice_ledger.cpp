/*
 * Books debits and credits for a newly made customer through the API client and follows the
 * balance through the replies into the sales history. The customer starts with nothing owed, so
 * the expected balances can be worked out from the entries alone. Each entry carries its own
 * client id, and the test reuses one to show that a repeat is not booked again.
 */
#include "core/deployment.h"
#include "server/api_service.h"
#include "server/customer_transaction.h"
#include "support/await.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "tools/backoffice_process.h"

#include <QTest>

// The stand-in's customers and their ledgers, as the order screen uses them.
class BackofficeLedgerTest : public QObject {
    Q_OBJECT
    BackofficeProcess _backoffice;

private Q_SLOTS:
    void initTestCase()
    {
        if (!BackofficeProcess::isBuilt())
            QSKIP("quillfern-backoffice is not built");
        QVERIFY(_backoffice.start());
    }
    void cleanupTestCase() { _backoffice.stop(); }

    void entriesAreBookedOncePerClientId()
    {
        // Lives for this test only, and is made before the login.
        TempAppDir dir;
        Deployment::overrideApiBaseUrl(_backoffice.apiUrl());
        ApiService api;
        QVERIFY(await(api.login("restaurant@demo.test", "demo1234"))["success"] == Json(true));
        const Json made = await(api.createCustomer("Ledger Test", "9555500001"));
        QVERIFY(made["success"] == Json(true));
        const qint64 id = made["customer"]["id"].get<qint64>();
        // The name differs and the number is the same, so the mobile number is what identifies a
        // duplicate.
        const Json again = await(api.createCustomer("Someone Else", "9555500001"));
        QCOMPARE(again["success"], Json(false));
        QCOMPARE(again["message"], Json("A customer with this mobile number already exists."));

        const Json debit = await(postCustomerTransactionOnce(id, std::nullopt, "debit", 500, "cash", "LEDGER-1")).reply;
        QCOMPARE(debit["status"], Json(true));
        // A debit raises what the customer owes: 0 + 500 = 500.
        QCOMPARE(debit["ledger_balance"], Json(500.0));
        // The same entry again (a lost reply): the first answer, nothing booked twice.
        const Json repeat =
            await(postCustomerTransactionOnce(id, std::nullopt, "debit", 500, "cash", "LEDGER-1")).reply;
        // Booked twice, this would be 1000.
        QCOMPARE(repeat["ledger_balance"], Json(500.0));
        const Json credit =
            await(postCustomerTransactionOnce(id, QStringLiteral("paid"), "credit", 200, "upi", "LEDGER-2")).reply;
        // A credit lowers the balance: 500 - 200 = 300.
        QCOMPARE(credit["ledger_balance"], Json(300.0));
        // No customer has the id 0, so the entry is refused rather than booked.
        const ServerAnswer nobody =
            await(postCustomerTransactionOnce(0, std::nullopt, "debit", 10, "cash", "LEDGER-3"));
        QCOMPARE(int(nobody.kind), int(ServerAnswer::Refused));

        const auto history = await(api.fetchResSalesHistory());
        QVERIFY(history);
        const Json& aggregates = (*history)["data"]["aggregates"];
        QCOMPARE(aggregates["customer_balances"][std::to_string(id)], Json(300.0));
        // Only money received counts as a deposit. Of the entries booked here the cash debit is
        // left out and the UPI credit is listed, so exactly one is expected.
        int deposits = 0;
        for (const Json& d : aggregates["deposits"])
            if (d["customer_id"] == Json(id)) {
                ++deposits;
                QCOMPARE(d["method"], Json("UPI"));
            }
        QCOMPARE(deposits, 1);
    }
};

POS_TEST_CLASS(BackofficeLedgerTest)

#include "test_backoffice_ledger.moc"
