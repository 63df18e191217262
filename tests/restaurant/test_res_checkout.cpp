#include "restaurant/kill_at_write.h"
#include "core/files.h"
#include "core/money.h"
#include "offline/database_helper.h"
#include "offline/money_journal.h"
#include "offline/offline_sales_sync.h"
#include "offline/outbox.h"
#include "order_fixture.h"
#include "platform/app_paths.h"
#include "platform/secret_box.h"
#include "printing/printer_paper.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/offline_upload.h"
#include "restaurant/model/peer_link.h"
#include "restaurant/model/pending_payments.h"
#include "restaurant/model/res_checkout.h"
#include "restaurant/model/res_receipt.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/restaurant_checkout.h"
#include "restaurant/model/sale_recovery.h"
#include "restaurant/order/receipt_view.h"
#include "support/json_text.h"
#include "support/pdf_text.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/widgets.h"
#include "support/write_gate.h"

#include <QCoro/QCoroTask>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {
const QString ResCheckoutT1 = QStringLiteral("T1");

Json priced(qint64 id, double price, qint64 qty, const char* name = "Item")
{
    return Json{{"id", id}, {"name", name}, {"price", price}, {"qty", qty}, {"sent_qty", 0}};
}

// A marked-paid ticket T1 with the given lines, ready to check out.
ResCheckout& ready(OrderFixture& f, const Json& lines, bool paidMarked = true)
{
    auto& m = f.make();
    auto& s = f.s();
    s.selectedTable.select(ResCheckoutT1);
    s.masterCarts.set(ResCheckoutT1, lines);
    if (paidMarked)
        m.checkout().markPaid(QStringLiteral("CASH"));
    return m.checkout();
}

Json resCheckoutOfflineSales() { return ResQueue::rows(ResQueue::Sales); }

std::vector<ScriptedServer::Request> salePosts(const ScriptedServer& server)
{
    std::vector<ScriptedServer::Request> out;
    for (const auto& r : server.requests())
        if (r.method == "POST" && r.path == "/api/res/sales")
            out.push_back(r);
    return out;
}

}  // namespace

class ResCheckoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The bill's money, the discount field and its two modes.
    void totals_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("rates");  // cgst,sgst
        QTest::addColumn<QString>("steps");  // ';'-separated: pct:N flat:N toggle total:N
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("pct");
        QTest::addColumn<QString>("fieldText");
        QTest::newRow("99 with 2.5 + 2.5") << 99.0 << "2.5,2.5"
                                           << "" << 104.0 << 0.0 << "";
        QTest::newRow("typed total 945 on 1000 at 5 %") << 1000.0 << "2.5,2.5"
                                                        << "total:945" << 945.0 << 10.0 << "10";
        QTest::newRow("10 % of 255 to flat") << 255.0 << "0,0"
                                             << "pct:10;toggle" << 229.0 << (26.0 / 255 * 100) << "26";
        QTest::newRow("and back to percent") << 255.0 << "0,0"
                                             << "pct:10;toggle;toggle" << 229.0 << (26.0 / 255 * 100) << "10.20";
        QTest::newRow("150 % capped") << 200.0 << "0,0"
                                      << "pct:150" << 0.0 << 100.0 << "100";
        QTest::newRow("flat above subtotal") << 200.0 << "0,0"
                                             << "toggle;flat:500" << 0.0 << 100.0 << "200";
        QTest::newRow("negative percent") << 200.0 << "0,0"
                                          << "pct:-5" << 200.0 << 0.0 << "";
        QTest::newRow("unparsable rate counts 0") << 100.0 << "x,5"
                                                  << "" << 105.0 << 0.0 << "";
    }
    void totals()
    {
        QFETCH(double, price);
        QFETCH(QString, rates);
        QFETCH(QString, steps);
        OrderFixture f;
        auto& c = ready(f, Json::array({priced(1, price, 1)}), false);
        auto& s = f.s();
        const QStringList r = rates.split(QLatin1Char(','));
        s.shopData.setTaxRatesForTest(Json{{"cgst", json::toStd(r[0])}, {"sgst", json::toStd(r[1])}, {"igst", 0}});
        for (const QString& step : steps.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString arg = step.section(QLatin1Char(':'), 1);
            if (step.startsWith(QLatin1String("pct")) || step.startsWith(QLatin1String("flat")))
                c._applyDiscountInput(arg);
            else if (step == QLatin1String("toggle"))
                c._toggleDiscountMode();
            else if (step.startsWith(QLatin1String("total")))
                c.applyBillTotal(arg.toDouble());
        }
        QTEST(c.total(), "total");
        QVERIFY(qAbs(c.discountPercent() - [] {
                    QFETCH(double, pct);
                    return pct;
                }()) < 1e-9);
        QTEST(c._discountFieldText(), "fieldText");
    }

    void ledgerLabels_data()
    {
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("label");
        QTest::newRow("0.4") << "0.4"
                             << "Settled";
        QTest::newRow("250") << "250"
                             << "Due ₹250";
        QTest::newRow("-99.6") << "-99.6"
                               << "Adv ₹100";
        QTest::newRow("text 100") << "\"100\""
                                  << "Due ₹100";
        QTest::newRow("missing") << "null"
                                 << "Settled";
    }
    void ledgerLabels()
    {
        QFETCH(QString, balance);
        OrderFixture f;
        auto& c = ready(f, Json::array());
        auto& s = f.s();
        s.selectedCustomer = Json{{"id", 7}, {"name", "Old copy"}, {"ledger_balance", 0}};
        // The shop's list holds the current balance.
        s.shopData.setCustomersForTest(Json::array({Json{{"id", "7"}, {"ledger_balance", J(balance.toStdString())}}}));
        QTEST(c._ledgerBalanceText(), "label");
    }

    void suspiciousFlag_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<bool>("warns");
        for (const char* yes : {"true", "1", "\"1\"", "\"true\""})
            QTest::newRow(yes) << yes << true;
        for (const char* no : {"false", "0", "\"0\"", "\"yes\"", "null"})
            QTest::newRow(no) << no << false;
    }
    void suspiciousFlag()
    {
        QFETCH(QString, flag);
        OrderFixture f;
        auto& c = ready(f, Json::array());
        Json customer{{"id", 3}, {"name", "A"}, {"is_suspicious", J(flag.toStdString())}};
        QTEST(c._isSuspicious(customer), "warns");
        // The shop's entry of the same id wins, note included.
        f.s().shopData.setCustomersForTest(
            Json::array({Json{{"id", "3"}, {"is_suspicious", true}, {"suspicious_note", "  bounced  "}}}));
        customer["is_suspicious"] = false;
        QVERIFY(c._isSuspicious(customer));
        QCOMPARE(c._suspiciousNoteOf(customer), QStringLiteral("bounced"));
    }

    // DUE keeps 0 in the PAID field while lines change; PAID and an empty cart let it follow the total.
    void paidFieldFollowsTotal()
    {
        OrderFixture f;
        auto& c = ready(f, Json::array({priced(1, 500, 1)}));
        auto& s = f.s();
        c.syncFooterFields();
        QCOMPARE(c.paidText(), QStringLiteral("500"));
        c.setPayStatus(QStringLiteral("UNPAID"));
        s.masterCarts.set(ResCheckoutT1, Json::array({priced(1, 500, 2)}));
        c.syncFooterFields();
        QCOMPARE(c.paidText(), QStringLiteral("0"));
        c.setPayStatus(QStringLiteral("PAID"));
        c.syncFooterFields();
        QCOMPARE(c.paidText(), QStringLiteral("1000"));
        s.selectedTable.select(QStringLiteral("T2"));
        c.typePaid(c.paidText());
        c.syncFooterFields();  // another ticket: reset
        QCOMPARE(c.payStatus(), QStringLiteral("PAID"));
        QCOMPARE(c.paidText(), QStringLiteral("0"));
    }

    // A table holding an app order's lines paid online (₹260): PAID offers only
    // the rest, and the sale books the online part under its own method.
    void onlinePartOfTheBill_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("typed");  // "" : what PAID offers
        QTest::addColumn<QString>("offered");
        QTest::addColumn<double>("paid");
        QTest::addColumn<QString>("booked");
        QTest::newRow("the rest in cash") << "CASH" << "" << "756" << 1016.0 << "split:cash=756.00|online=260.00";
        QTest::newRow("the rest by card") << "CARD" << "" << "756" << 1016.0 << "split:card=756.00|online=260.00";
        QTest::newRow("part of the rest") << "CASH" << "500" << "756" << 760.0 << "split:cash=500.00|online=260.00";
        QTest::newRow("nothing left") << "CASH" << "0" << "756" << 260.0 << "online";
    }
    void onlinePartOfTheBill()
    {
        QFETCH(QString, method);
        QFETCH(QString, typed);
        QFETCH(QString, offered);
        QFETCH(double, paid);
        QFETCH(QString, booked);
        OrderFixture f;
        f.server.on("POST", "/api/res/sales", ScriptedServer::Reply{200, R"({"status":true})"});
        Json online = priced(2, 130, 2);
        online["paid_online"] = 260.0;
        auto& c = ready(f, Json::array({priced(107, 240, 3), online}), false);
        c.markPaid(method);
        f.s().shopData.setTaxRatesForTest(Json{{"cgst", 2.5}, {"sgst", 2.5}, {"igst", 0}});
        c.syncFooterFields();
        QCOMPARE(c.paidText(), offered);
        if (!typed.isEmpty())
            c.typePaid(typed);
        QCoro::waitFor(c.checkout({}, c.typedPaidAmount()));
        const auto posts = salePosts(f.server);
        QCOMPARE(posts.size(), size_t(1));
        const Json body = J(posts[0].body);
        QCOMPARE(body["total_amount"], Json(1016.0));
        QCOMPARE(body["paid_amount"].get<double>(), paid);
        QCOMPARE(body["payment_method"], Json(booked.toStdString()));
        QCOMPARE(std::round(body["cgst"].get<double>() * 100) / 100, 24.19);
        // The online part left with its lines.
        QVERIFY(f.s().masterCarts.linesOf(ResCheckoutT1).empty());
    }

    // What the server gets: its keys in order, whole rupees as 945.0, the typed paid amount.
    void saleBody_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("paid");
        QTest::newRow("450 typed") << "450" << 450.0;
        QTest::newRow("empty gives the total") << "" << 945.0;
    }
    void saleBody()
    {
        QFETCH(QString, typed);
        OrderFixture f;
        f.server.on("POST", "/api/res/sales", ScriptedServer::Reply{200, R"({"status":true,"invoice":"INV-S-1"})"});
        Json line = priced(1, 1000, 1);
        line["added_by"] = "Ravi";
        auto& c = ready(f, Json::array({line}));
        auto& s = f.s();
        s.currentUserName = QStringLiteral("Asha");
        s.shopData.setTaxRatesForTest(Json{{"cgst", 2.5}, {"sgst", 2.5}, {"igst", 0}});
        s.selectedCustomer = Json{{"id", 42}, {"name", "Meera"}, {"ledger_balance", 0}};
        c.applyBillTotal(945);
        c.typePaid(typed);
        QSignalSpy receipts(&c, &ResCheckout::receiptWanted);
        QCoro::waitFor(c.checkout({}, c.typedPaidAmount()));
        const auto posts = salePosts(f.server);
        QCOMPARE(posts.size(), size_t(1));
        const Json body = J(posts[0].body);
        QStringList keys;
        for (auto it = body.begin(); it != body.end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(
            keys.join(QLatin1Char(',')),
            QStringLiteral("offline_id,invoice_number,order_taken_by,billed_by,cart,total_amount,paid_amount,discount,"
                           "payment_method,table_name,customer_id,cgst,sgst,igst"));
        QVERIFY(QString::fromStdString(posts[0].body).contains(QStringLiteral("\"total_amount\":945.0")));
        QCOMPARE(body["paid_amount"].get<double>(), [] {
            QFETCH(double, paid);
            return paid;
        }());
        QCOMPARE(body["order_taken_by"], Json("Ravi"));
        QCOMPARE(body["billed_by"], Json("Asha"));
        QCOMPARE(body["payment_method"], Json("cash"));
        QCOMPARE(body["customer_id"], Json(42));
        QVERIFY(QString::fromStdString(body["offline_id"].get<std::string>()).startsWith(QStringLiteral("OFF-")));
        QCOMPARE(receipts.count(), 1);
        const auto r = receipts.at(0).at(0).value<ResReceipt>();
        QCOMPARE(r.invoice, QStringLiteral("INV-S-1"));
        QVERIFY(resCheckoutOfflineSales().empty());
        QVERIFY(s.masterCarts.linesOf(ResCheckoutT1).empty());
        QVERIFY(!f.model->checkout().paidTickets().contains(ResCheckoutT1));
        QCOMPARE(s.bill.percentDiscount(), 0.0);
        QVERIFY(!c.screenBusy);
        QVERIFY(!PrefsStore::instance().contains(QString::fromLatin1(OfflineSalesSync::kInFlightKey)));
    }

    // Two taps within 4 s against a slow server: one POST; the first still books.
    void twoTapsOnePost()
    {
        OrderFixture f;
        ScriptedServer::Reply slow{200, R"({"status":true})"};
        slow.delayMs = 1500;
        f.server.on("POST", "/api/res/sales", slow);
        auto& c = ready(f, Json::array({priced(1, 100, 1)}));
        auto first = c.checkout({}, std::nullopt);
        QVERIFY(f.model->checkout().screenBusy);
        QCoro::waitFor(c.checkout({}, std::nullopt));  // in flight: ignored
        QCoro::waitFor(std::move(first));
        f.s().masterCarts.set(ResCheckoutT1, Json::array({priced(1, 100, 1)}));
        c.markPaid(QStringLiteral("CASH"));
        Clock::advance(3000);
        QCoro::waitFor(c.checkout({}, std::nullopt));  // 3 s after the first: ignored
        QCOMPARE(salePosts(f.server).size(), size_t(1));
        Clock::advance(1500);
        QCoro::waitFor(c.checkout({}, std::nullopt));
        QCOMPARE(salePosts(f.server).size(), size_t(2));
    }

    // A till that never had the shop's rates says so and books nothing; once
    // the rates were loaded (by any screen) a bill uses them, also when the
    // screen's own reply came without them.
    void billsUseTheLastLoadedRates()
    {
        OrderFixture f;
        f.server.on("POST", "/api/res/sales", ScriptedServer::Reply{200, R"({"status":true})"});
        auto& c = ready(f, Json::array({priced(1, 100, 2)}));
        f.s().shopData.setTaxRatesForTest(Json());
        PrefsStore::instance().remove(QStringLiteral("cache_tax"));
        QSignalSpy errors(&f.s(), &ResPosScreenState::errorModal);
        QSignalSpy receipts(&c, &ResCheckout::receiptWanted);
        QCoro::waitFor(c.checkout({}, std::nullopt));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), QString::fromLatin1(RestaurantCheckout::kNoTaxRatesText));
        QVERIFY(salePosts(f.server).empty());
        QVERIFY(resCheckoutOfflineSales().empty());
        QVERIFY(f.s().masterCarts.hasLines(ResCheckoutT1));
        PrefsStore::instance().setString(QStringLiteral("cache_tax"), QStringLiteral(R"({"cgst":2.5,"sgst":2.5})"));
        QCOMPARE(c.total(), 210.0);
        QCoro::waitFor(c.checkout({}, std::nullopt));  // at once: the refusal left no 4 s mark
        QCOMPARE(receipts.count(), 1);
        const auto posts = salePosts(f.server);
        QCOMPARE(posts.size(), size_t(1));
        QCOMPARE(J(posts[0].body)["cgst"], Json(5.0));
        QCOMPARE(J(posts[0].body)["total_amount"], Json(210.0));
    }

    // An unsigned "billed" notice (maybe forged) for these very lines: the
    // checkout asks, saying it is not confirmed; "no" books nothing, "yes" bills.
    void unconfirmedBilledNoticeAsks_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }
    void unconfirmedBilledNoticeAsks()
    {
        QFETCH(bool, yes);
        OrderFixture f;
        f.okPush();
        f.server.on("POST", "/api/res/sales", ScriptedServer::Reply{200, R"({"status":true})"});
        const Json lines = Json::array({priced(1, 100, 2)});
        auto& c = ready(f, lines);
        f.s().masterCarts.peerLink().markUnconfirmedBilled(ResCheckoutT1, cart::signature(lines));
        QList<RestaurantCheckout::Duplicate> asked;
        c.confirmDuplicateBill = [&asked, yes](RestaurantCheckout::Duplicate why) -> QCoro::Task<bool> {
            asked << why;
            co_return yes;
        };
        QCoro::waitFor(c.checkout({}, std::nullopt));
        QCOMPARE(asked, QList<RestaurantCheckout::Duplicate>{RestaurantCheckout::Duplicate::UnconfirmedNotice});
        QVERIFY(RestaurantCheckout::duplicateBillText(asked[0]).startsWith(
            QStringLiteral("Another till may have billed this; not confirmed.")));
        QCOMPARE(salePosts(f.server).size(), size_t(yes ? 1 : 0));
        QCOMPARE(f.s().masterCarts.hasLines(ResCheckoutT1), !yes);
    }

    // Not reached (no server, a dropped reply, a 5xx): queued with the same
    // client id, the receipt shows the local invoice.
    void queuedWhenNotReached_data()
    {
        QTest::addColumn<int>("how");  // 0 offline, 1 dropped reply, 2 502
        QTest::newRow("offline") << 0;
        QTest::newRow("dropped reply") << 1;
        QTest::newRow("gateway error") << 2;
    }
    void queuedWhenNotReached()
    {
        QFETCH(int, how);
        OrderFixture f;
        ScriptedServer::Reply reply{502, "<html>bad gateway</html>", "text/html"};
        reply.drop = how == 1;
        f.server.on("POST", "/api/res/sales", reply);
        auto& c = ready(f, Json::array({priced(1, 100, 2)}));
        f.s().isOnline = how != 0;
        QSignalSpy receipts(&c, &ResCheckout::receiptWanted);
        QSignalSpy errors(&f.s(), &ResPosScreenState::errorModal);
        QCoro::waitFor(c.checkout({}, std::nullopt));
        const Json queue = resCheckoutOfflineSales();
        QCOMPARE(queue.size(), size_t(1));
        // Qt may resend a request whose connection closed; every copy carries the queued sale's id.
        const auto posts = salePosts(f.server);
        QVERIFY(how == 0 ? posts.empty() : !posts.empty() && posts.size() <= 2);
        for (const auto& p : posts)
            QCOMPARE(queue[0]["offline_id"], J(p.body)["offline_id"]);
        QCOMPARE(errors.count(), 0);
        QCOMPARE(receipts.count(), 1);
        QCOMPARE(receipts.at(0).at(0).value<ResReceipt>().invoice,
                 QString::fromStdString(queue[0]["invoice_number"].get<std::string>()));
        QVERIFY(f.s().offlineQueuedTickets.contains(ResCheckoutT1));
        QVERIFY(!f.model->checkout().screenBusy);
        // The same lines again: the duplicate question, answered no.
        f.s().masterCarts.set(ResCheckoutT1, Json::array({priced(1, 100, 2)}));
        c.markPaid(QStringLiteral("CASH"));
        Clock::advance(5000);
        int asked = 0;
        c.confirmDuplicateBill = [&asked](RestaurantCheckout::Duplicate why) -> QCoro::Task<bool> {
            if (why == RestaurantCheckout::Duplicate::QueuedHere)
                ++asked;
            co_return false;
        };
        QCoro::waitFor(c.checkout({}, std::nullopt));
        QCOMPARE(asked, 1);
        QCOMPARE(resCheckoutOfflineSales().size(), size_t(1));
        QCoro::waitFor(c.checkout({}, std::nullopt));  // a declined question does not block the next tap
        QCOMPARE(asked, 2);
    }

    // A customer made on this till has no server id: the sale is not posted
    // (its due would reach no account) but queued with the customer's mobile,
    // and the customer's upload writes the new id into it.
    void customerWithoutServerIdWaitsInTheQueue()
    {
        OrderFixture f;
        f.server.on("POST", "/api/res/sales", ScriptedServer::Reply{200, R"({"status":true})"});
        auto& c = ready(f, Json::array({priced(1, 100, 2)}));
        f.s().selectedCustomer = Json{{"id", nullptr}, {"name", "New Guest"}, {"mobile", "9800011122"}};
        QCoro::waitFor(c.checkout({}, 150.0));
        QVERIFY(salePosts(f.server).empty());
        Json queue = resCheckoutOfflineSales();
        QCOMPARE(queue.size(), size_t(1));
        QCOMPARE(queue[0]["customer_id"], Json());
        QCOMPARE(queue[0]["customer_mobile"], Json("9800011122"));
        offlineupload::patchStoredSales(PrefsStore::instance(), QStringLiteral("9800011122"),
                                        Json{{"id", 912}, {"name", "New Guest"}});
        QCOMPARE(resCheckoutOfflineSales()[0]["customer_id"], Json(912));
    }

    // The server says no: its reason is shown, the ticket stays, nothing is queued.
    void refusalIsShown_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::newRow("status false") << 200 << R"({"status":false,"message":"Customer account is on hold"})";
        QTest::newRow("422 with message") << 422 << R"({"status":false,"message":"Customer account is on hold"})";
    }
    void refusalIsShown()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        OrderFixture f;
        f.server.on("POST", "/api/res/sales", ScriptedServer::Reply{status, body.toStdString()});
        auto& c = ready(f, Json::array({priced(1, 100, 1)}));
        QSignalSpy errors(&f.s(), &ResPosScreenState::errorModal);
        QSignalSpy receipts(&c, &ResCheckout::receiptWanted);
        QCoro::waitFor(c.checkout({}, std::nullopt));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Customer account is on hold"));
        QCOMPARE(receipts.count(), 0);
        QVERIFY(resCheckoutOfflineSales().empty());
        QCOMPARE(f.s().masterCarts.linesOf(ResCheckoutT1).size(), size_t(1));
        QVERIFY(f.model->checkout().paidTickets().contains(ResCheckoutT1));
        QVERIFY(!f.model->checkout().screenBusy);
        QVERIFY(!f.model->checkout().checkoutsInFlight().contains(ResCheckoutT1));
    }

    // The bill's client id stays with the ticket until the bill lands: the
    // same bill confirmed again after a refusal goes with it (kept on disk
    // beside the ticket, never pushed), and the ticket's next bill gets a new one.
    void sameBillKeepsItsIdNextBillGetsANewOne()
    {
        OrderFixture f;
        auto answers = std::make_shared<std::atomic<int>>(0);
        f.server.on("POST", "/api/res/sales", [answers](const ScriptedServer::Request&) {
            return ++*answers == 1 ? ScriptedServer::Reply{422, R"({"status":false,"message":"Try again"})"}
                                   : ScriptedServer::Reply{200, R"({"status":true,"invoice":"INV-1"})"};
        });
        auto& c = ready(f, Json::array({priced(1, 100, 1)}));
        auto& s = f.s();
        const auto idOfPost = [&](size_t n) { return json::textOf(J(salePosts(f.server).at(n).body)["offline_id"]); };
        QCoro::waitFor(c.checkout({}, std::nullopt));
        QCOMPARE(salePosts(f.server).size(), size_t(1));
        const QString first = idOfPost(0);
        QCOMPARE(s.masterCarts.billIdOf(ResCheckoutT1), first);
        QCOMPARE(json::textOf(PrefsStore::instance().value(
                     QString::fromLatin1(MasterCarts::kBillIdsKey))[json::toStd(ResCheckoutT1)]),
                 first);

        QCoro::waitFor(c.checkout({}, std::nullopt));  // confirmed again: booked with the same id
        QCOMPARE(salePosts(f.server).size(), size_t(2));
        QCOMPARE(idOfPost(1), first);
        QVERIFY(s.masterCarts.linesOf(ResCheckoutT1).empty());
        QVERIFY(s.masterCarts.billIdOf(ResCheckoutT1).isEmpty());

        s.masterCarts.set(ResCheckoutT1, Json::array({priced(2, 50, 1)}));
        f.model->checkout().markPaid(QStringLiteral("CASH"));
        Clock::advance(5000);  // past the guard against a second tap
        QCoro::waitFor(c.checkout({}, std::nullopt));
        QCOMPARE(salePosts(f.server).size(), size_t(3));
        QVERIFY(idOfPost(2) != first);
    }

    // A ticket emptied or removed, here or by the server's copy, loses its bill id.
    void emptiedTicketLosesItsBillId()
    {
        OrderFixture f;
        auto& carts = f.make().state().masterCarts;
        for (const char* t : {"T1", "T2", "T3"}) {
            carts.set(QString::fromLatin1(t), Json::array({priced(1, 100, 1)}));
            QVERIFY(!RestaurantCheckout::billIdOf(carts, QString::fromLatin1(t)).isEmpty());
        }
        const QString kept = carts.billIdOf(QStringLiteral("T3"));
        carts.set(QStringLiteral("T1"), Json::array());
        carts.remove(QStringLiteral("T2"));
        QVERIFY(carts.billIdOf(QStringLiteral("T1")).isEmpty());
        QVERIFY(carts.billIdOf(QStringLiteral("T2")).isEmpty());
        QVERIFY(carts.save());
        MasterCarts reread;
        QVERIFY(reread.load());
        QCOMPARE(reread.billIdOf(QStringLiteral("T3")), kept);
        reread.assign(Json{{"T3", Json::array()}});
        QVERIFY(reread.billIdOf(QStringLiteral("T3")).isEmpty());
        // A ticket without lines here gets a fresh id each time, kept nowhere.
        QVERIFY(RestaurantCheckout::billIdOf(carts, QStringLiteral("T9")) !=
                RestaurantCheckout::billIdOf(carts, QStringLiteral("T9")));
    }

    // A damaged queue is kept aside; the sale still queues and the button stops spinning.
    void damagedQueueIsKeptAside()
    {
        OrderFixture f;
        auto& c = ready(f, Json::array({priced(1, 100, 1)}));
        f.s().isOnline = false;
        auto& store = PrefsStore::instance();
        store.setString(QStringLiteral("offline_sales"), QStringLiteral("[{\"offline_id\":\"OFF-1\""));
        QSignalSpy receipts(&c, &ResCheckout::receiptWanted);
        QCoro::waitFor(c.checkout({}, std::nullopt));
        QCOMPARE(resCheckoutOfflineSales().size(), size_t(1));
        const auto aside = MoneyJournal::entries(MoneyJournal::State::SetAside, QStringLiteral("offline_sales"));
        QCOMPARE(aside.size(), 1);
        QCOMPARE(aside.first().body, Json("[{\"offline_id\":\"OFF-1\""));
        QVERIFY(!store.contains(aside.first().clientId));
        QCOMPARE(receipts.count(), 1);
        QVERIFY(!f.model->checkout().screenBusy);
    }

    // Lines added while the post is on its way stay on the ticket; the receipt
    // holds what was billed even when the operator switched tickets.
    void linesAddedInFlightStay()
    {
        OrderFixture f;
        ScriptedServer::Reply slow{200, R"({"status":true})"};
        slow.delayMs = 600;
        f.server.on("POST", "/api/res/sales", slow);
        auto& c = ready(f, Json::array({priced(1, 100, 2), priced(2, 50, 1)}));
        auto& s = f.s();
        QSignalSpy receipts(&c, &ResCheckout::receiptWanted);
        QTimer::singleShot(150, [&s] {
            s.masterCarts.set(ResCheckoutT1, Json::array({priced(1, 100, 3), priced(2, 50, 1), priced(9, 10, 1)}));
            s.masterCarts.set(QStringLiteral("T2"), Json::array({priced(5, 70, 1)}));
            s.selectedTable.select(QStringLiteral("T2"));
        });
        QCoro::waitFor(c.checkout({}, std::nullopt));
        const Json left = s.masterCarts.linesOf(ResCheckoutT1);
        QCOMPARE(left.size(), size_t(2));
        QCOMPARE(left[0]["id"], Json(1));
        QCOMPARE(left[0]["qty"], Json(1));
        QCOMPARE(left[1]["id"], Json(9));
        QCOMPARE(receipts.count(), 1);
        const auto r = receipts.at(0).at(0).value<ResReceipt>();
        QCOMPARE(r.lines.size(), 2);
        QCOMPARE(r.billAmount, 250.0);
        QCOMPARE(r.ticketText, ResCheckoutT1);
        QCOMPARE(s.selectedTable.name(), QStringLiteral("T2"));
    }

    // No payment method chosen: nothing posted or queued, a pending bill, PENDING on the receipt.
    void unmarkedTicketBecomesPending()
    {
        OrderFixture f;
        auto& c = ready(f, Json::array({priced(1, 500, 1)}), false);
        f.s().selectedCustomer = Json{{"id", 8}, {"name", "Arjun"}, {"ledger_balance", 120}};
        f.s().shopData.setCustomersForTest(Json::array({f.s().selectedCustomer}));
        QSignalSpy receipts(&c, &ResCheckout::receiptWanted);
        QCoro::waitFor(c.checkout({}, 300.0));
        QCOMPARE(salePosts(f.server).size(), size_t(0));
        QVERIFY(resCheckoutOfflineSales().empty());
        const auto stored =
            json::parse(PrefsStore::instance().getString(QStringLiteral("pending_payment_sales")).value_or(QString()));
        QVERIFY(stored && stored->size() == 1);
        QCOMPARE((*stored)[0]["payload"]["paid_amount"], Json(300.0));
        const auto r = receipts.at(0).at(0).value<ResReceipt>();
        QCOMPARE(r.paidLabel(), QStringLiteral("Paid (PENDING):"));
        QCOMPARE(r.previousBalance, 120.0);
        QCOMPARE(r.newBalance, 320.0);
        QCOMPARE(f.s().shopData.customers()[0]["ledger_balance"], Json(120));  // a pending bill books no due
    }

    // The ticket keeps its copy of the customer from the pick; the receipt and
    // the estimate take the balance from the shop's list, which the bills since
    // have moved on. A customer the list lacks keeps its own.
    void balanceComesFromTheShopList_data()
    {
        QTest::addColumn<bool>("estimate");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<double>("previous");
        QTest::newRow("receipt") << false << true << 1430.40;
        QTest::newRow("estimate") << true << true << 1430.40;
        QTest::newRow("receipt, not in the list") << false << false << 1325.40;
    }
    void balanceComesFromTheShopList()
    {
        QFETCH(bool, estimate);
        QFETCH(bool, listed);
        QFETCH(double, previous);
        OrderFixture f;
        auto& c = ready(f, Json::array({priced(1, 500, 1)}), false);
        auto& s = f.s();
        s.selectedCustomer = J(R"({"id":7,"name":"Asha","ledger_balance":1325.40})");
        s.shopData.setCustomersForTest(listed ? J(R"([{"id":7,"name":"Asha","ledger_balance":"1430.40"}])")
                                              : J(R"([{"id":8,"name":"Ravi","ledger_balance":50}])"));
        std::optional<ResReceipt> r;
        if (estimate) {
            r = c.estimate(300.0);
        } else {
            QSignalSpy receipts(&c, &ResCheckout::receiptWanted);
            QCoro::waitFor(c.checkout({}, 300.0));
            QCOMPARE(receipts.count(), 1);
            r = receipts.at(0).at(0).value<ResReceipt>();
        }
        QVERIFY(r);
        QCOMPARE(r->previousBalance, previous);
        QCOMPARE(r->newBalance, previous + 200);
    }

    // A kill right after the receipt shows finds the file already holding the
    // emptied ticket with its removal for the server, and what marks the bill:
    // no sale left in flight, the queued sale, or the pending bill.
    void billedTicketIsWrittenBeforeTheReceipt_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("posted") << "posted";
        QTest::newRow("queued offline") << "queued";
        QTest::newRow("pending") << "pending";
    }
    void billedTicketIsWrittenBeforeTheReceipt()
    {
        QFETCH(QString, road);
        OrderFixture f;
        f.server.on("POST", "/api/res/sales", ScriptedServer::Reply{200, R"({"status":true})"});
        auto& c = ready(f, Json::array({priced(1, 100, 2)}), road != QLatin1String("pending"));
        f.s().isOnline = road != QLatin1String("queued");
        Json atReceipt;
        connect(&c, &ResCheckout::receiptWanted, &c, [&atReceipt] { atReceipt = storedOnDisk(); });
        // The disk is waited for off the interface thread.
        WriteGate gate(PrefsStore::instance());
        gate.openForGood();
        QCoro::waitFor(c.checkout({}, std::nullopt));
        QCOMPARE(gate.onInterfaceThread(), 0);
        QVERIFY(atReceipt.is_object());
        const Json carts = storedText(atReceipt, MasterCarts::kKey);
        QVERIFY(json::member(carts, "T1").is_array() && json::member(carts, "T1").empty());
        QVERIFY(json::toStringList(atReceipt[MasterCarts::kUnpushedKey]["removed"]).contains(ResCheckoutT1));
        QVERIFY(!atReceipt.contains(OfflineSalesSync::kInFlightKey));
        QCOMPARE(storedText(atReceipt, "pending_payment_sales").size(),
                 size_t(road == QLatin1String("pending") ? 1 : 0));
        if (road == QLatin1String("queued"))
            QCOMPARE(resCheckoutOfflineSales().size(), size_t(1));
    }

    // A delivery or pickup ticket (its name begins with the word) without a
    // customer opens the customer sheet and bills nothing; a table that only
    // holds the word in its name bills at once.
    void deliveryNeedsCustomer_data()
    {
        QTest::addColumn<QString>("ticket");
        QTest::addColumn<bool>("asks");
        QTest::newRow("Delivery #3") << "Delivery #3" << true;
        QTest::newRow("pickup 2") << "pickup 2" << true;
        QTest::newRow("table named Counter Pickup") << "Counter Pickup" << false;
    }
    void deliveryNeedsCustomer()
    {
        QFETCH(QString, ticket);
        QFETCH(bool, asks);
        OrderFixture f;
        auto& m = f.make();
        auto& s = f.s();
        s.selectedTable.select(ticket);
        s.masterCarts.set(s.selectedTable.name(), Json::array({priced(1, 100, 1)}));
        m.checkout().markPaid(QStringLiteral("UPI"));
        QSignalSpy sheet(&m.checkout(), &ResCheckout::customerSheetWanted);
        QCoro::waitFor(m.checkout().checkout({}, std::nullopt));
        QCOMPARE(sheet.count(), asks ? 1 : 0);
        if (asks)
            QCOMPARE(salePosts(f.server).size(), size_t(0));
        else
            QVERIFY(ui::waitUntil([&] { return salePosts(f.server).size() == 1; }));
    }

    // A delivery billed and closed: the ticket the screen falls back to shows
    // its own customer, so that its bill names them.
    void closedTicketHandsOverToTheNextTicketsCustomer()
    {
        OrderFixture f;
        f.server.on("POST", "/api/res/sales", ScriptedServer::Reply{200, R"({"status":true})"});
        auto& m = f.make();
        auto& s = f.s();
        const QString delivery = QStringLiteral("Delivery #1");
        const QString pickup = QStringLiteral("Pickup #1");
        const Json asha = Json{{"id", 7}, {"name", "Asha"}, {"mobile", "98450"}};
        s.masterCarts.set(pickup, Json::array({priced(2, 80, 1)}));
        s.tableCustomers[pickup.toStdString()] = asha;
        s.selectedTable.select(delivery);
        s.masterCarts.set(delivery, Json::array({priced(1, 100, 1)}));
        s.selectedCustomer = Json{{"id", 5}, {"name", "Meera"}, {"mobile", "98451"}};
        m.checkout().markPaid(QStringLiteral("CASH"));
        QCoro::waitFor(m.checkout().checkout({}, 100.0));
        QVERIFY(ui::waitUntil([&] { return s.selectedTable.name() == pickup; }));
        QCOMPARE(s.selectedCustomer, asha);
    }

    // The receipt: merged lines, the shop's name or HEARTHOLM, the balances; the PDF says the same.
    void receiptRowsAndPdf()
    {
        OrderFixture f;
        auto& c = ready(f,
                        Json::array({priced(1, 100, 1, "Paneer Tikka"), priced(1, 100, 1, "Paneer Tikka"),
                                     priced(2, 40, 1, "Roti")}));
        auto& s = f.s();
        s.selectedCustomer = Json{{"id", 5}, {"name", "Meera"}, {"mobile", "98450"}, {"ledger_balance", 200}};
        auto r = c.estimate(200.0);
        QVERIFY(r);
        QCOMPARE(r->businessName, QStringLiteral("HEARTHOLM"));
        QCOMPARE(r->lines.size(), 2);
        QCOMPARE(r->lines[0].toJson()["qty"], Json(2));
        QCOMPARE(r->customerText(), QStringLiteral("Meera (98450)"));
        QCOMPARE(r->billAmount, 240.0);
        QCOMPARE(r->previousBalance, 200.0);
        QCOMPARE(r->newBalance, 240.0);
        QCOMPARE(r->currentDue(), 40.0);
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext is not installed");
        const QString text = pdfText(r->pdf(PrinterPaper::of(80)), "-raw").value_or(QString());
        for (const char* want : {"HEARTHOLM", "RECEIPT", "Receipt: ESTIMATE", "Customer: Meera (98450)", "Paneer Tikka",
                                 "2 x 100 200.00", "Bill Amount: 240.00", "Current Due: 40.00",
                                 "Previous Balance: 200.00", "New Balance: 240.00", "Thanks Visit Again"})
            QVERIFY2(text.contains(QString::fromUtf8(want)), want);
        s.shopData.setBusinessDetailsForTest(Json{{"name", "Spice Route"}, {"phone", 2024}, {"gst", "27AB"}});
        r = c.estimate(std::nullopt);
        QCOMPARE(r->businessName, QStringLiteral("Spice Route"));
        QCOMPARE(r->phone, QStringLiteral("2024"));
        QCOMPARE(r->newBalance, 200.0);  // paid in full: no new due
        f.s().masterCarts.set(ResCheckoutT1, Json::array());
        QSignalSpy errors(&s, &ResPosScreenState::errorModal);
        QVERIFY(!c.estimate(std::nullopt));
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Cart is empty! Nothing to print."));
    }

    // On a ticket whose prices hold the tax, the estimate's tax rows lie inside the bill amount.
    void taxInclusiveEstimateRowsAgree()
    {
        ResReceipt r;
        r.setLines(Json::array({priced(1, 105, 1)}));
        r.billAmount = 105;
        r.derive(Json(), Json{{"cgst", 2.5}, {"sgst", 2.5}}, true);
        QVERIFY(r.taxIncluded);
        QVERIFY(qAbs(*r.cgst - 2.5) < 1e-9);
        QCOMPARE(ResReceipt::taxLabel("CGST", r.taxIncluded), QStringLiteral("CGST (incl.):"));
        r = ResReceipt();
        r.setLines(Json::array({priced(1, 100, 1)}));
        r.derive(Json(), Json{{"cgst", 2.5}, {"sgst", 2.5}}, false);
        QVERIFY(!r.taxIncluded);
        QCOMPARE(*r.cgst, 2.5);
    }

    // A receipt row shows the quantity as billed: a fraction left by merging
    // kept, "quantity" read when there is no "qty"; the row, the subtotal and
    // the PDF agree.
    void receiptLineRows_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("combo");
        // Merged after each line is counted as the bill counts it: no "3 x 60" row of ₹150.
        QTest::newRow("fraction counts 1 before the merge")
            << R"([{"id":1,"name":"Lassi","qty":1.5,"price":60},{"id":1,"name":"Lassi","qty":1,"price":60}])"
            << "Lassi"
            << "2 x 60"
            << "120.00"
            << "";
        QTest::newRow("quantity without qty") << R"([{"id":2,"name":"Tea","quantity":3,"price":10}])"
                                              << "Tea"
                                              << "3 x 10"
                                              << "30.00"
                                              << "";
        QTest::newRow("variant already in the name")
            << R"x([{"id":3,"name":"Pizza (Large)","variant":"Large","qty":"2","price":"100"}])x"
            << "Pizza (Large)"
            << "2 x 100"
            << "200.00"
            << "";
        QTest::newRow("unreadable quantity") << R"([{"id":4,"name":"Dal","qty":"two","price":90}])"
                                             << "Dal"
                                             << "1 x 90"
                                             << "90.00"
                                             << "";
        QTest::newRow("combo") << R"([{"id":5,"name":"Meal","variant":"combo deal","qty":2,"price":99,)"
                                  R"("combo_items":[{"name":"Burger","qty":1},{"name":"Coke","qty":"2"}]}])"
                               << "Meal"
                               << "2 x 99"
                               << "198.00"
                               << "1 x Burger + 2 x Coke";
    }
    void receiptLineRows()
    {
        QFETCH(QString, lines);
        QFETCH(QString, name);
        QFETCH(QString, row);
        QFETCH(QString, total);
        QFETCH(QString, combo);
        ResReceipt r;
        r.invoice = QStringLiteral("INV-1");
        r.setLines(J(lines.toStdString()));
        QCOMPARE(r.lines.size(), 1);
        r.billAmount = r.subTotal();
        r.cgst = r.sgst = r.igst = 0.0;
        r.derive(Json(), Json(), false);
        QCOMPARE(money::fixed(r.subTotal(), 2), total);
        ReceiptCard card(r, 400);
        const QStringList texts = card.texts();
        for (const QString& want : {name, row, total})
            QVERIFY2(texts.contains(want), qPrintable(want + QStringLiteral(" in ") + texts.join(QLatin1Char('|'))));
        if (!combo.isEmpty())
            QVERIFY(texts.contains(combo));
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext is not installed");
        const QString text = pdfText(r.pdf(PrinterPaper::of(80)), "-raw").value_or(QString());
        QVERIFY2(text.contains(row + QLatin1Char(' ') + total), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Bill Amount: ") + total));
        if (!combo.isEmpty())
            QVERIFY(text.contains(QStringLiteral("> 1 x Burger")));
    }

    // A bill on the order screen, the till killed just before each write of
    // the step in turn (the settings file's and the offline database's), then
    // started again (the shop session's recovery, twice: a kill during the
    // first one). Unpaid ("PLACE ORDER" without payment): the file holds the
    // ticket with its lines and no pending bill, or the ticket billed and its
    // pending bill, never both. Paid: the ticket keeps its lines only when the
    // sale reached neither the server nor the queue; billed, the sale is
    // booked or queued once with its id. Nothing is left to bill twice.
    // With a power cut the settings file is as at its last sync, before the
    // bill: the ticket, its bill id and the sale's record come back together.
    void billKilledAtEveryWrite_data()
    {
        QTest::addColumn<bool>("paid");
        QTest::addColumn<bool>("serverDown");
        QTest::addColumn<bool>("powerCut");
        QTest::newRow("unpaid bill") << false << false << false;
        QTest::newRow("paid bill") << true << false << false;
        QTest::newRow("paid bill, server down: queued") << true << true << false;
        QTest::newRow("unpaid bill, power cut") << false << false << true;
        QTest::newRow("paid bill, power cut") << true << false << true;
        QTest::newRow("paid bill, server down: queued, power cut") << true << true << true;
    }
    void billKilledAtEveryWrite()
    {
        QFETCH(bool, paid);
        QFETCH(bool, serverDown);
        QFETCH(bool, powerCut);
        ScriptedServer server;
        ScriptedServer::Reply never;
        never.never = true;
        server.on("POST", "/api/res/sync-live-cart", never);
        if (serverDown)
            server.on("POST", "/api/res/sales", ScriptedServer::Reply{503, R"({"message":"down"})"});
        else
            server.on("POST", "/api/res/sales", ScriptedServer::Reply{200, R"({"status":true,"invoice":"INV-1"})"});
        bool finished = false;
        for (int at = 1; at <= 20 && !finished; ++at) {
            TempAppDir dir;
            const int posted = server.count("POST", "/api/res/sales");
            QProcess child;
            child.start(testsupport::selfPath(),
                        {QStringLiteral("--child"), QStringLiteral("res_bill_killed_at_write"), dir.file(QString()),
                         server.url(QStringLiteral("/api")), QString::number(at), paid ? "paid" : "unpaid"});
            QVERIFY(child.waitForStarted());
            QVERIFY(child.waitForFinished(60000));
            finished = child.exitCode() == 0;
            if (!finished)
                QCOMPARE(child.exitCode(), 9);
            const bool reached = server.count("POST", "/api/res/sales") > posted && !serverDown;
            if (powerCut) {
                const QString file = PrefsStore::defaultPath();
                QVERIFY(files::copyReplacing(file + QStringLiteral(".synced"), file));
            }
            QVERIFY(dir.reopenStore());
            for (int start = 0; start < 2; ++start) {
                MasterCarts atStart;  // as a new session's store holds it
                atStart.loadUnpushed();
                salerecovery::recoverKilledSales(atStart);
            }
            MasterCarts carts;
            carts.load();
            const size_t lines = carts.linesOf(ResCheckoutT1).size();
            const size_t pending = PendingPayments::readStored(PrefsStore::instance()).size();
            const size_t queued = resCheckoutOfflineSales().size();
            const QString where = QStringLiteral("killed at write %1: %2 line(s), %3 pending, %4 queued, posted %5")
                                      .arg(at)
                                      .arg(lines)
                                      .arg(pending)
                                      .arg(queued)
                                      .arg(reached);
            if (paid && serverDown) {
                QVERIFY2(pending == 0 && (lines == 1 ? queued == 0 : queued == 1), qPrintable(where));
            } else if (paid) {
                QVERIFY2(pending == 0 && queued <= 1, qPrintable(where));
                QVERIFY2(lines == 1 ? !reached && queued == 0 : reached || queued == 1, qPrintable(where));
            } else {
                QVERIFY2((lines == 1 && pending == 0) || (lines == 0 && pending == 1), qPrintable(where));
            }
            if (finished)
                QVERIFY2(lines == 0, qPrintable(where));
            // A billed ticket keeps no bill id: its next bill gets a new one.
            if (lines == 0)
                QVERIFY2(json::member(PrefsStore::instance().value(QString::fromLatin1(MasterCarts::kBillIdsKey)),
                                      json::toStd(ResCheckoutT1))
                             .is_null(),
                         qPrintable(where));
            ResQueue::resetForTest();
        }
        QVERIFY(finished);
    }

    // The till is killed while the post is unanswered: the sale waits in
    // flight and is queued, with the same client id, when the next shop session starts.
    void killDuringPostQueuesOnRestart()
    {
        TempAppDir dir;
        ScriptedServer server;
        ScriptedServer::Reply never;
        never.never = true;
        server.on("POST", "/api/res/sales", never);
        QProcess child;
        child.start(testsupport::selfPath(),
                    {QStringLiteral("--child"), QStringLiteral("res_checkout_poster"), dir.file(QString()),
                     server.url(QStringLiteral("/api"))});
        QVERIFY(child.waitForStarted());
        QVERIFY(ui::waitUntil([&] { return server.count("POST", "/api/res/sales") == 1; }, 15000));
        child.kill();
        child.waitForFinished();
        QVERIFY(dir.reopenStore());
        const QString sent =
            QString::fromStdString(J(server.last("POST", "/api/res/sales").body)["offline_id"].get<std::string>());
        QVERIFY(PrefsStore::instance().contains(QString::fromLatin1(OfflineSalesSync::kInFlightKey)));
        Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
        {
            ResPosScreenModel model;  // a screen alone does not touch it
        }
        QVERIFY(PrefsStore::instance().contains(QString::fromLatin1(OfflineSalesSync::kInFlightKey)));
        QCOMPARE(Outbox::recoverRestaurantInFlight(), 1);  // the next shop session starts
        const Json queue = resCheckoutOfflineSales();
        QCOMPARE(queue.size(), size_t(1));
        QCOMPARE(QString::fromStdString(queue[0]["offline_id"].get<std::string>()), sent);
        QVERIFY(!PrefsStore::instance().contains(QString::fromLatin1(OfflineSalesSync::kInFlightKey)));
    }
};

// Checks out one ticket against the given server and waits for ever.
static int resCheckoutPoster(const QStringList& args)
{
    openChildTill(args);
    auto* model = new ResPosScreenModel;
    auto& s = model->state();
    s.shopData.setTaxRatesForTest(Json::object());  // loaded before: a shop without GST
    s.selectedTable.select(QStringLiteral("T1"));
    s.masterCarts.set(s.selectedTable.name(),
                      Json::array({Json{{"id", 1}, {"name", "Dal"}, {"price", 120.0}, {"qty", 1}}}));
    model->checkout().markPaid(QStringLiteral("CASH"));
    auto task = model->checkout().checkout({}, std::nullopt);
    QCoro::waitFor(std::move(task));
    return 0;
}
POS_TEST_CHILD(res_checkout_poster, resCheckoutPoster)

// Bills T1 (marked paid in cash when `args[3]` is "paid") and dies (exit
// code 9) just before write number `args[2]` of the preference store or the
// offline database; exits 0 when the bill finished first.
static int resBillKilledAtWrite(const QStringList& args)
{
    openChildTill(args);
    auto* model = new ResPosScreenModel;
    auto& s = model->state();
    s.selectedTable.select(QStringLiteral("T1"));
    s.isOnline = true;
    s.shopData.setTaxRatesForTest(Json::object());  // loaded before: a shop without GST
    s.masterCarts.set(s.selectedTable.name(),
                      Json::array({Json{{"id", 1}, {"name", "Dal"}, {"price", 120.0}, {"qty", 1}}}));
    s.masterCarts.save();
    PrefsStore::instance().flush();
    // The settings file as at its last sync, for a power cut.
    const QString file = PrefsStore::defaultPath();
    if (!files::copyReplacing(file, file + QStringLiteral(".synced")))
        ::_exit(2);
    if (args.value(3) == QLatin1String("paid"))
        model->checkout().markPaid(QStringLiteral("CASH"));
    killAtWrite(args.value(2).toInt());
    auto task = model->checkout().checkout({}, std::nullopt);
    QCoro::waitFor(std::move(task));
    PrefsStore::instance().flush();
    ::_exit(0);
}
POS_TEST_CHILD(res_bill_killed_at_write, resBillKilledAtWrite)

POS_TEST_CLASS(ResCheckoutTest)
#include "test_res_checkout.moc"
