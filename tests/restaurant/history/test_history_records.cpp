/*
 * Checks how sales and expenses become history records, both from entries queued on the till and
 * from the server's reply. Queued sales are read against a fixed moment, so the expected dates can
 * be written out. A server reply goes through two readers, one for parsed JSON and one for raw
 * bytes, which must agree on the result and on what is refused. Queued and server expenses are
 * built apart and then merged, with the reference number deciding what is a duplicate.
 */
#include "core/prefs_store.h"
#include "platform/clock.h"
#include "restaurant/history/model/history_records.h"
#include "support/json_text.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QTest>

using namespace history;

namespace {
const QDateTime kNow(QDate(2026, 3, 7), QTime(19, 5));
// A moment of March 2026 in local time, as milliseconds since the epoch; the expected texts are
// local times too, so the rows do not depend on the machine's time zone.
qint64 ms(int day, int h, int m) { return QDateTime(QDate(2026, 3, day), QTime(h, m)).toMSecsSinceEpoch(); }
// Builds a queued sale's id, whose digits are a moment in milliseconds: the record's date and time
// are read back out of them.
QString off(qint64 v) { return QStringLiteral("OFF-") + QString::number(v); }
}  // namespace

class HistoryRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void queuedSaleTexts_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("invoice");
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("day");
        const QString id = off(ms(7, 18, 42));
        QTest::newRow("offline id, no invoice")
            << QStringLiteral(R"({"offline_id":"%1"})").arg(id) << id << "2026-03-07 18:42"
            << "2026-03-07";
        QTest::newRow("invoice kept") << QStringLiteral(R"({"offline_id":"%1","invoice_number":"INV-9-123"})").arg(id)
                                      << "INV-9-123"
                                      << "2026-03-07 18:42"
                                      << "2026-03-07";
        // With neither invoice nor id there is no moment to read, so kNow supplies date and time,
        // and PENDING takes the place of the number.
        QTest::newRow("neither: pending, dated now") << "{}"
                                                     << "PENDING"
                                                     << "2026-03-07 19:05"
                                                     << "2026-03-07";
        // The tag after the milliseconds stays in the shown number but must not disturb the time:
        // with "-4711" at its end the id still reads 18:42.
        const QString tills = off(ms(7, 18, 42)) + QStringLiteral("-4711");
        QTest::newRow("offline id with the till's tag")
            << QStringLiteral(R"({"offline_id":"%1"})").arg(tills) << tills << "2026-03-07 18:42"
            << "2026-03-07";
        // offlineDay follows the sale, not kNow: one minute before midnight on the 6th stays on
        // the 6th.
        QTest::newRow("yesterday") << QStringLiteral(R"({"offline_id":"%1"})").arg(off(ms(6, 23, 59)))
                                   << off(ms(6, 23, 59)) << "2026-03-06 23:59"
                                   << "2026-03-06";
    }
    void queuedSaleTexts()
    {
        QFETCH(QString, entry);
        QFETCH(QString, invoice);
        QFETCH(QString, createdAt);
        QFETCH(QString, day);
        const auto r = offlineSaleRecord(J(entry.toStdString()), kNow);
        QVERIFY(r);
        QCOMPARE(r->invoice, invoice);
        QCOMPARE(json::textOf(r->raw["created_at"]), createdAt);
        QCOMPARE(r->offlineDay, day);
        QVERIFY(r->offlinePending);
        QCOMPARE(r->id, -1);
        QCOMPARE(r->method, QStringLiteral("CASH"));
        QCOMPARE(json::textOf(r->raw["customer_name"]), QStringLiteral("Walk-in"));
    }

    void orderTypes_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("shownTable");
        // The type is read out of the table name, ignoring case, while the table name itself is
        // kept as it was written.
        QTest::newRow("aggregator") << "Zomato #4"
                                    << "Zomato"
                                    << "Zomato #4";
        QTest::newRow("aggregator, no blank") << "swiggy#3"
                                              << "Swiggy"
                                              << "swiggy#3";
        // "APP PICKUP 2" also contains "pickup", so the app types have to win over the plain one;
        // otherwise this would come out as Pickup.
        QTest::newRow("app pickup in capitals") << "APP PICKUP 2"
                                                << "App Pickup"
                                                << "APP PICKUP 2";
        QTest::newRow("app order") << "App Order #7"
                                   << "App Order"
                                   << "App Order #7";
        QTest::newRow("delivery word") << "home delivery"
                                       << "Delivery"
                                       << "home delivery";
        QTest::newRow("pickup") << "Pickup #1"
                                << "Pickup"
                                << "Pickup #1";
        QTest::newRow("empty") << ""
                               << "Dine-In"
                               << "N/A";
        QTest::newRow("table") << "T-4"
                               << "Dine-In"
                               << "T-4";
    }
    void orderTypes()
    {
        QFETCH(QString, table);
        QFETCH(QString, type);
        QFETCH(QString, shownTable);
        const auto r = offlineSaleRecord(Json{{"table_name", json::toStd(table)}}, kNow);
        QVERIFY(r);
        QCOMPARE(r->orderType, type);
        QCOMPARE(json::textOf(r->raw["table_name"]), shownTable);
    }

    void lenientFlags_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("voided");
        QTest::addColumn<bool>("passcode");
        // The same value goes into both flags: a bill is voided only by a JSON true, while the
        // passcode flag also takes 1 and the texts "true" and "yes", the latter here with blanks
        // and a capital.
        QTest::newRow("true") << "true" << true << true;
        QTest::newRow("text true") << R"("true")" << false << true;
        QTest::newRow("number 1") << "1" << false << true;
        QTest::newRow("text yes with blanks") << R"(" Yes ")" << false << true;
        QTest::newRow("text no") << R"("no")" << false << false;
        QTest::newRow("empty text") << R"("")" << false << false;
        QTest::newRow("null") << "null" << false << false;
    }
    void lenientFlags()
    {
        QFETCH(QString, value);
        QFETCH(bool, voided);
        QFETCH(bool, passcode);
        const Json v = J(value.toStdString());
        QCOMPARE(ResSaleRecord::fromJson(Json{{"is_voided", v}}).voided, voided);
        QCOMPARE(hasPasscode(Json{{"has_passcode", v}}), passcode);
    }

    // A bill's header as the details dialog and the reprints word it, for
    // keys missing, null, blank or of another kind. In order: the details'
    // invoice, the receipts' invoice, the table (PDF and list), the text
    // receipt's table, the receipts' order type, the total as stored, the
    // method, the receipts' customer and the customer's number ("" for none).
    void headerAnswers_data()
    {
        QTest::addColumn<QString>("bill");
        QTest::addColumn<QStringList>("answers");
        // The nine answers for a bill with no keys, reused wherever a value counts as missing. The
        // trailing blank of "Walk-in " is part of the expected text.
        const QStringList missing{"INV-N/A", "N/A", "N/A", "", "N/A", "0", "CASH", "Walk-in ", ""};
        QTest::newRow("nothing stored") << "{}" << missing;
        QTest::newRow("nulls count as missing")
            << R"({"invoice_number":null,"table_name":null,"order_type":null,"total_amount":null,
                "payment_method":null,"customer_name":null,"customer_mobile":null,"customer_id":null})"
            << missing;
        // A key held as "" is not a missing one, so no fallback such as INV-N/A or CASH steps in;
        // the receipts' customer is the exception and becomes "Walk-in Customer".
        QTest::newRow("blanks stay blank") << R"({"invoice_number":"","table_name":"","order_type":"","total_amount":"",
                "payment_method":"","customer_name":"","customer_mobile":"","customer_id":""})"
                                           << QStringList{"", "", "", "", "", "", "", "Walk-in Customer", ""};
        QTest::newRow("numbers in their text form")
            << R"({"invoice_number":42,"table_name":12,"order_type":7,"total_amount":500.5,
                "payment_method":5,"customer_name":5,"customer_mobile":98765,"customer_id":7})"
            << QStringList{"42", "42", "12", "12", "7", "500.5", "5", "5 (98765)", "7"};
        // mid(0, 8) keeps the first eight answers, so only the ninth differs: the text " 7" is
        // read as customer 7.
        QTest::newRow("customer id as text")
            << R"({"customer_id":" 7"})" << QStringList{missing.mid(0, 8)} + QStringList{"7"};
        // Only a positive whole number counts as a customer: a word, zero, a negative, a fraction
        // and a boolean leave customerNumber empty, and the other answers stay those of a bill
        // with nothing stored.
        for (const char* id : {R"("abc")", "0", "-3", "7.5", "true"})
            QTest::addRow("customer id %s: none", id) << QStringLiteral(R"({"customer_id":%1})").arg(id) << missing;
    }
    void headerAnswers()
    {
        QFETCH(QString, bill);
        QFETCH(QStringList, answers);
        const ResSaleRecord r = ResSaleRecord::fromJson(J(bill.toStdString()));
        // The order must match that of the answers, since the lists are compared place by place;
        // an empty customerNumber is written as "".
        const QStringList got{r.detailsInvoice(),
                              r.receiptInvoice(),
                              r.tableName,
                              r.textReceiptTable(),
                              r.receiptOrderType(),
                              r.totalText,
                              r.method,
                              r.receiptCustomer(),
                              r.customerNumber ? QString::number(*r.customerNumber) : QString()};
        QCOMPARE(got, answers);
    }

    // The queues are read through the typed check: a row this till could not
    // have written is set aside (logged); one that passes but cannot be shown
    // is skipped (and logged); the others stay, in queue order.
    void malformedQueueEntrySkipped()
    {
        TempAppDir dir;
        auto& store = PrefsStore::instance();
        const auto sale = [](const QString& id) {
            return Json{{"offline_id", json::toStd(id)},
                        {"cart", Json::array({Json{{"id", 1}, {"qty", 1}, {"price", 50}}})},
                        {"total_amount", 50}};
        };
        // Only the first and last of the four can be listed: 5 is not an object, and twenty nines
        // exceed the largest qint64, 9223372036854775807, so that id gives no time.
        store.setString(QStringLiteral("offline_sales"),
                        json::toQ(json::dump(
                            Json::array({sale(off(ms(7, 10, 0))), 5, sale(QStringLiteral("OFF-99999999999999999999")),
                                         sale(off(ms(7, 11, 0)))}))));
        store.setString(QStringLiteral("offline_expenses"),
                        QStringLiteral(R"(["x",{"offline_id":"EXP-1","amount":50,"payment_method":"cash"}])"));
        // Each ignoreMessage() covers one message and fails the test if it does not come, so the
        // pair is registered once per queue, and before the first load.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not have written")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("kept aside under")));
        // Both old keys move at the first read.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not have written")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("kept aside under")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("queued sale 1 cannot be shown")));
        const auto sales = loadOfflinePendingSales(kNow);
        QCOMPARE(sales.size(), 2);
        QCOMPARE(sales[1].invoice, off(ms(7, 11, 0)));
        // The "x" row is gone. The one left has its method put in capitals, the missing
        // transaction type set to expense and its offline id used as the reference number.
        const auto expenses = loadOfflinePendingExpenses();
        QCOMPARE(expenses.size(), 1);
        QCOMPARE(json::textOf(expenses[0].raw["payment_method"]), QStringLiteral("CASH"));
        QCOMPARE(json::textOf(expenses[0].raw["transaction_type"]), QStringLiteral("expense"));
        QCOMPARE(expenses[0].referenceNo, QStringLiteral("EXP-1"));
    }

    void serverReply_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("order");  // invoices in list order; "-" = treated as not reached
        // Ids 12, 9, 15 arrive as B, C, A and are listed as 15, 12, 9, which reads A,B,C.
        QTest::newRow("sorted by id, highest first")
            << R"({"data":{"sales":[{"id":12,"invoice_number":"B"},{"id":9,"invoice_number":"C"},{"id":15,"invoice_number":"A"}]}})"
            << "A,B,C";
        // The data wrapper may be absent, an id may be text, and summary is accepted without
        // aggregates.
        QTest::newRow("top level, summary")
            << R"({"sales":[{"id":"3","invoice_number":"X"}],"summary":{"deposits":[]}})"
            << "X";
        // From here on, one part of the wrong kind refuses the whole reply, even beside a proper
        // sales list.
        QTest::newRow("sales not a list") << R"({"sales":{}})"
                                          << "-";
        QTest::newRow("aggregates not an object") << R"({"sales":[],"aggregates":[]})"
                                                  << "-";
        QTest::newRow("expenses not a list") << R"({"sales":[],"aggregates":{"expenses":{}}})"
                                             << "-";
        QTest::newRow("business not an object") << R"({"sales":[],"business":"x"})"
                                                << "-";
    }
    void serverReply()
    {
        QFETCH(QString, reply);
        QFETCH(QString, order);
        const auto p = readHistoryReply(J(reply.toStdString()));
        QCOMPARE(!p, order == QLatin1String("-"));
        // The reply's bytes read on a worker (bills taken out, not copied) give the same day.
        const auto d = decodeHistoryReply(reply.toUtf8());
        QCOMPARE(!d, !p);
        // Both readers have refused by now, so there is no value in p or d for the lines below to
        // read.
        if (!p)
            return;
        QStringList got;
        for (const auto& s : p->sales)
            got << s.invoice;
        QCOMPARE(got.join(QLatin1Char(',')), order);
        // Sizes come first: a mismatch ends the test here, before the loop indexes d->sales by the
        // length of p->sales.
        QCOMPARE(d->sales.size(), p->sales.size());
        for (qsizetype i = 0; i < p->sales.size(); ++i) {
            QCOMPARE(d->sales[i].raw, p->sales[i].raw);
            QCOMPARE(d->sales[i].searchText, p->sales[i].searchText);
        }
        QCOMPARE(d->aggregates, p->aggregates);
        QCOMPARE(d->business, p->business);
    }

    void unreadableReply_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("html") << QByteArray("<html>502 Bad Gateway</html>");
        QTest::newRow("cut short") << QByteArray(R"({"data":{"sales":[{"id":1},)");
        // Well-formed JSON, yet refused: the reply has to be an object.
        QTest::newRow("a list") << QByteArray("[]");
        QTest::newRow("empty") << QByteArray();
    }
    void unreadableReply()
    {
        QFETCH(QByteArray, body);
        QVERIFY(!decodeHistoryReply(body));
    }

    void serverOrderTypes()
    {
        // Ids rise here while the result is sorted highest first, so the records come out in
        // reverse: id 3 is p->sales[0].
        const Json sales = Json::array({Json{{"id", 1}, {"table_name", "Swiggy #3"}, {"order_type", "Dine-In"}},
                                        Json{{"id", 2}, {"table_name", "Swiggy #4"}, {"order_type", "Delivery"}},
                                        Json{{"id", 3}, {"table_name", "home delivery"}}});
        const auto p = readHistoryReply(Json{{"sales", sales}});
        QVERIFY(p);
        QCOMPARE(p->sales[0].orderType, QStringLiteral("Delivery"));  // id 3: derived
        QCOMPARE(p->sales[1].orderType, QStringLiteral("Delivery"));  // kept
        // For id 1 the stored Dine-In gives way to the type its table name tells, whereas the
        // Delivery of id 2 stands although its table also says Swiggy.
        QCOMPARE(p->sales[2].orderType, QStringLiteral("Swiggy"));
    }

    // A queued entry the server already lists (by reference_no) shows once.
    void mergedExpenses()
    {
        const QList<ExpenseRecord> server{ExpenseRecord::fromJson(J(R"({"id":4,"amount":80,"reference_no":"EXP-1"})"))};
        QList<ExpenseRecord> queued;
        // EXP-1 is already with the server and drops out, EXP-2 is new, and the third has no id to
        // match by and must stay.
        for (const char* e :
             {R"({"offline_id":"EXP-1","amount":80})", R"({"offline_id":"EXP-2","amount":20})", R"({"amount":5})"})
            queued.push_back(*offlineExpenseRecord(J(e)));
        const auto merged = mergeExpenseLists(server, queued);
        // One server entry and three queued, less one duplicate, make 3: the queued ones first in
        // their own order, the server's last.
        QCOMPARE(merged.size(), 3);
        QCOMPARE(merged[0].referenceNo, QStringLiteral("EXP-2"));
        QVERIFY(merged[1].offlinePending);
        QCOMPARE(idOf(merged[2].raw["id"]), 4);
    }
};

POS_TEST_CLASS(HistoryRecordsTest)
#include "test_history_records.moc"
