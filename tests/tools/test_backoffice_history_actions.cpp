/*
 * Acts as a restaurant till against a running back-office process and checks that a change made by
 * one request shows in the next history reply. A single test carries one till through a pass-code
 * check, a void, a later payment and a suspicious mark. The first history reply supplies the bill
 * and the customer to work on, and fresh replies are then searched for the same bill id and
 * customer key.
 */
#include "support/test_runner.h"
#include "tools/backoffice_process.h"
#include "tools/restaurant_till.h"

#include <QTest>
#include <httplib.h>
#include <nlohmann/json.hpp>

namespace {
using HJson = nlohmann::ordered_json;

}  // namespace

// What the sales history does on the stand-in: the pass code is the sample
// shop's setting, and a void, money received later and a suspicious mark each
// show in the next history reply.
class BackofficeHistoryActionsTest : public QObject {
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

    void passcodeVoidPaymentAndMark()
    {
        RestaurantTill till(_backoffice.port());
        QVERIFY(till.signedIn());
        // A snapshot from before the changes. Later steps pick their bill and customer from it,
        // while results are read from new replies.
        HJson day = till.history();
        QCOMPARE(day["aggregates"]["has_passcode"], HJson(true));
        QCOMPARE(till.send("POST", "/api/res/verify-passcode", {{"passcode", "0000"}}).first, 401);
        QCOMPARE(till.send("POST", "/api/res/verify-passcode", {{"passcode", "1234"}}).first, 200);

        // A void.
        HJson target;
        // Takes the first bill that has an id and is not voided yet; a bill without the is_voided
        // field counts as not voided.
        for (const HJson& s : day["sales"])
            if (s.value("is_voided", HJson(false)) != HJson(true) && s.contains("id")) {
                target = s;
                break;
            }
        QVERIFY(!target.is_null());
        // The id may be text or a number. Calling dump on text would keep the quotation marks and
        // spoil the path, so dump is used only for other values: 12 becomes "12".
        const std::string id = target["id"].is_string() ? target["id"].get<std::string>() : target["id"].dump();
        QCOMPARE(till.send("DELETE", "/api/res/sales/" + id).first, 200);
        // Stays false if the bill is missing from the reply, so a voided bill must remain in the
        // history and carry the mark.
        bool voided = false;
        const HJson afterVoid = till.history();
        for (const HJson& s : afterVoid["sales"])
            if ((s["id"].is_string() ? s["id"].get<std::string>() : s["id"].dump()) == id)
                voided = s["is_voided"] == HJson(true);
        QVERIFY(voided);
        // A bill can be voided once; the second try is refused.
        QCOMPARE(till.send("DELETE", "/api/res/sales/" + id).first, 422);

        // Money received later against a bill names the bill in the day's deposits.
        const HJson balances = day["aggregates"]["customer_balances"];
        QVERIFY(!balances.empty());
        // Balances are keyed by customer id as text. The text is kept for lookups and turned into
        // a number for the requests.
        const std::string customer = balances.begin().key();
        // The invoice is named only inside the description: "Pay later INV-H47" must come back as
        // ref_invoice "INV-H47", and the method "upi" as "UPI".
        const auto [status, reply] = till.send("POST", "/api/res/customer-transaction",
                                               {{"customer_id", std::stoll(customer)},
                                                {"type", "credit"},
                                                {"amount", 150},
                                                {"description", "Pay later INV-H47"},
                                                {"method", "upi"},
                                                {"offline_id", "PAYLATER-h47-1"}});
        QCOMPARE(status, 200);
        QVERIFY(reply["ledger_balance"].is_number());
        const HJson after = till.history();
        // Compared with the reply rather than a fixed amount, since the customer's opening balance
        // comes from the sample data.
        QCOMPARE(after["aggregates"]["customer_balances"][customer].get<double>(),
                 reply["ledger_balance"].get<double>());
        bool deposit = false;
        for (const HJson& d : after["aggregates"]["deposits"])
            deposit = deposit || (d["ref_invoice"] == HJson("INV-H47") && d["method"] == HJson("UPI"));
        QVERIFY(deposit);

        // The suspicious mark, without a reason, then removed.
        QCOMPARE(till.send("POST", "/api/res/customer-suspicious",
                           {{"customer_id", std::stoll(customer)}, {"suspicious", true}, {"note", nullptr}})
                     .first,
                 200);
        QVERIFY(till.history()["aggregates"]["suspicious_customers"].contains(customer));
        QCOMPARE(till.send("POST", "/api/res/customer-suspicious",
                           {{"customer_id", std::stoll(customer)}, {"suspicious", false}, {"note", nullptr}})
                     .first,
                 200);
        // Removing the mark takes the customer's key out of the object; it does not stay there
        // with a false value.
        QVERIFY(!till.history()["aggregates"]["suspicious_customers"].contains(customer));
    }
};

POS_TEST_CLASS(BackofficeHistoryActionsTest)
#include "test_backoffice_history_actions.moc"
