#include "core/money.h"
#include "core/prefs_store.h"
#include "offline/offline_sales_sync.h"
#include "offline/res_queue.h"
#include "order_fixture.h"
#include "platform/clock.h"
#include "restaurant/model/pending_payments.h"
#include "restaurant/model/res_checkout.h"
#include "restaurant/model/restaurant_checkout.h"
#include "support/json_text.h"
#include "support/test_runner.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <limits>

namespace {
const QString kSharedTicket = QStringLiteral("T1");

// Every later write of the store fails (its folder is a directory in the way).
QString blockSharedCheckoutStore()
{
    const QString path = PrefsStore::instance().path();
    const QString blocked = QDir(QFileInfo(path).path()).filePath(QStringLiteral("blocked/preferences.json"));
    QDir().mkpath(blocked);
    const Json kept = PrefsStore::instance().all();
    PrefsStore::instance().openInMemory(blocked);
    for (auto it = kept.begin(); it != kept.end(); ++it)
        PrefsStore::instance().setValue(QString::fromStdString(it.key()), it.value());
    return blocked;
}
}  // namespace

// The rules the order screen, the table board and the pending panel share.
class RestaurantCheckoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The repeat guard: a ticket in progress or tried within 4 s is ignored; the attempt is stamped.
    void admit_data()
    {
        QTest::addColumn<bool>("inProgress");
        QTest::addColumn<int>("lastMsAgo");  // -1: never tried
        QTest::addColumn<bool>("admitted");
        QTest::newRow("first tap") << false << -1 << true;
        QTest::newRow("in progress") << true << -1 << false;
        QTest::newRow("3.9 s after") << false << 3900 << false;
        QTest::newRow("4 s after") << false << 4000 << true;
    }
    void admit()
    {
        QFETCH(bool, inProgress);
        QFETCH(int, lastMsAgo);
        QFETCH(bool, admitted);
        const QDateTime now(QDate(2026, 3, 7), QTime(19, 0));
        Clock::set(now);
        QSet<QString> running;
        if (inProgress)
            running.insert(kSharedTicket);
        QHash<QString, QDateTime> lastAt;
        if (lastMsAgo >= 0)
            lastAt[kSharedTicket] = now.addMSecs(-lastMsAgo);
        const QDateTime before = lastAt.value(kSharedTicket);
        QCOMPARE(RestaurantCheckout::admit(kSharedTicket, running, lastAt), admitted);
        QCOMPARE(lastAt.value(kSharedTicket), admitted ? now : before);
    }

    // A sale of the ticket queued, or on its way, with the same lines is seen by the duplicate guard.
    void saleOnItsWay_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("ticket");
        QTest::addColumn<qint64>("qty");
        QTest::addColumn<bool>("seen");
        QTest::newRow("queued, same lines") << "offline_sales"
                                            << "T1" << qint64(2) << true;
        QTest::newRow("on its way, same lines") << OfflineSalesSync::kInFlightKey << "T1" << qint64(2) << true;
        QTest::newRow("other lines") << OfflineSalesSync::kInFlightKey << "T1" << qint64(3) << false;
        QTest::newRow("other ticket") << "offline_sales"
                                      << "T2" << qint64(2) << false;
    }
    void saleOnItsWay()
    {
        QFETCH(QString, key);
        QFETCH(QString, ticket);
        QFETCH(qint64, qty);
        QFETCH(bool, seen);
        OrderFixture f;
        const Json sale{{"offline_id", "OFF-9"},
                        {"table_name", ticket.toStdString()},
                        {"cart", Json::array({OrderFixture::line(1, qty)})},
                        {"total_amount", 100.0}};
        if (key == ResQueue::oldKey(ResQueue::Sales))
            QCoro::waitFor(ResQueue::enqueue(ResQueue::Sales, sale));
        else
            OfflineSalesSync::beginInFlight(PrefsStore::instance(), sale);
        QCOMPARE(RestaurantCheckout::saleOnItsWayFor(kSharedTicket, Json::array({OrderFixture::line(1, 2)})), seen);
        QCOMPARE(RestaurantCheckout::ticketsWithSaleOnItsWay(), QSet<QString>{ticket});
    }

    // Offline ids: "OFF-", the epoch milliseconds the history reads back, and
    // this till's tag; two sales in one millisecond never share an id.
    void offlineIdsTellSalesApart()
    {
        static const QRegularExpression form(QStringLiteral("^OFF-(\\d+)-(\\d+)(-\\d+)?$"));
        const qint64 ms = 1772900000000;
        const QString first = RestaurantCheckout::newOfflineId(ms);
        const QString second = RestaurantCheckout::newOfflineId(ms);
        const QString later = RestaurantCheckout::newOfflineId(ms - 60000);  // the clock set back
        QCOMPARE(QSet<QString>({first, second, later}).size(), 3);
        for (const QString& id : {first, second, later}) {
            const auto m = form.match(id);
            QVERIFY2(m.hasMatch(), qPrintable(id));
            QCOMPARE(m.captured(1).toLongLong(), id == later ? ms - 60000 : ms);
            QCOMPARE(m.captured(2), form.match(first).captured(2));  // one till, one tag
        }
    }

    // Every road builds the sale with the same keys in the server's order,
    // an old pending entry stored without its sale included.
    void everySaleHasTheSameKeys()
    {
        const QStringList keys{
            "offline_id", "invoice_number", "order_taken_by", "billed_by",   "cart", "total_amount", "paid_amount",
            "discount",   "payment_method", "table_name",     "customer_id", "cgst", "sgst",         "igst"};
        auto keysOf = [](const Json& sale) {
            QStringList out;
            for (auto it = sale.begin(); it != sale.end(); ++it)
                out << QString::fromStdString(it.key());
            return out;
        };
        const Json lines = Json::array({OrderFixture::line(1, 2)});
        const BillFigures f = BillFigures::of(lines, kSharedTicket, Json{{"cgst", 2.5}, {"sgst", 2.5}}, 0, {});
        ResSalePayload sale = RestaurantCheckout::saleOf(f);
        sale.offlineId = QStringLiteral("OFF-1");
        sale.cart = lines;
        sale.paymentMethod = QStringLiteral("CASH");
        const Json built = sale.toJson();
        QCOMPARE(keysOf(built), keys);
        QCOMPARE(built["payment_method"], Json("cash"));
        QCOMPARE(built["total_amount"], Json(f.total));
        const Json entry{{"invoice", "INV-1-101"}, {"table", "T1"}, {"total", 210.0}, {"items", lines}};
        const Json old = PendingPayments::saleFromEntry(entry, 1700000000000);
        QCOMPARE(keysOf(old), keys);
        QVERIFY(json::textOf(old["offline_id"]).startsWith(QStringLiteral("OFF-1700000000000-")));
        QCOMPARE(old["invoice_number"], Json("INV-1-101"));
        QCOMPARE(old["total_amount"], Json(210.0));
        QCOMPARE(old["paid_amount"], Json(210.0));
        QCOMPARE(old["payment_method"], Json("cash"));
    }

    // A bill whose paid amount is below 0 or not a number, or whose total or
    // paid amount is over the bill limit, never leaves the till, paid or
    // pending: the cashier is told and the ticket stays.
    void amountsOutsideTheLimitStayOnTheTicket_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("paid");  // as the field read it; empty: none typed
        QTest::addColumn<bool>("markedPaid");
        QTest::addColumn<QString>("message");
        const QString invalid = QStringLiteral("Enter a valid amount!");
        QTest::newRow("pending, paid -100") << 100.0 << "-100" << false << invalid;
        QTest::newRow("paid, -100") << 100.0 << "-100" << true << invalid;
        QTest::newRow("paid, NaN") << 100.0 << "nan" << true << invalid;
        QTest::newRow("paid, infinite") << 100.0 << "inf" << true << invalid;
        QTest::newRow("paid over the limit") << 100.0 << "2000000000000" << true << money::overBillLimitText();
        QTest::newRow("a scanned price over the limit")
            << 189012345000280.0 << "" << true << money::overBillLimitText();
    }
    void amountsOutsideTheLimitStayOnTheTicket()
    {
        QFETCH(double, price);
        QFETCH(QString, paid);
        QFETCH(bool, markedPaid);
        QFETCH(QString, message);
        OrderFixture f;
        auto& m = f.make();
        f.s().selectedTable.select(kSharedTicket);
        Json line = OrderFixture::line(1, 1);
        line["price"] = price;
        f.s().masterCarts.set(kSharedTicket, Json::array({line}));
        if (markedPaid)
            m.checkout().markPaid(QStringLiteral("CASH"));
        std::optional<double> amount;
        if (paid == QLatin1String("nan"))
            amount = std::numeric_limits<double>::quiet_NaN();
        else if (paid == QLatin1String("inf"))
            amount = std::numeric_limits<double>::infinity();
        else if (!paid.isEmpty())
            amount = paid.toDouble();
        QSignalSpy errors(&f.s(), &ResPosScreenState::errorModal);
        QSignalSpy receipts(&m.checkout(), &ResCheckout::receiptWanted);
        QCoro::waitFor(m.checkout().checkout({}, amount));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), message);
        QCOMPARE(receipts.count(), 0);
        QCOMPARE(f.s().masterCarts.linesOf(kSharedTicket).size(), size_t(1));
        QCOMPARE(f.server.count("POST", "/api/res/sales"), 0);
        QVERIFY(PendingPayments::readStored(PrefsStore::instance()).empty());
        QVERIFY(!m.checkout().screenBusy);
    }

    // The order screen's unpaid bill that cannot be stored: the ticket stays
    // as it was and the cashier is told; nothing is cleared or shown as billed.
    void unstoredPendingBillKeepsTheTicket()
    {
        OrderFixture f;
        auto& m = f.make();
        f.s().selectedTable.select(kSharedTicket);
        f.s().masterCarts.set(kSharedTicket, Json::array({OrderFixture::line(1, 2)}));
        const QString blocked = blockSharedCheckoutStore();
        QSignalSpy errors(&f.s(), &ResPosScreenState::errorModal);
        QSignalSpy receipts(&m.checkout(), &ResCheckout::receiptWanted);
        QCoro::waitFor(m.checkout().checkout({}, std::nullopt));
        QCOMPARE(receipts.count(), 0);
        QCOMPARE(errors.count(), 1);
        QVERIFY(errors.at(0).at(0).toString().startsWith(QStringLiteral("The bill could not be saved as pending")));
        QCOMPARE(f.s().masterCarts.linesOf(kSharedTicket).size(), size_t(1));
        QVERIFY(!f.model->checkout().lastCheckoutAt().contains(kSharedTicket));  // may be tried again at once
        QVERIFY(!m.checkout().screenBusy);
        QCOMPARE(f.server.count("POST", "/api/res/sales"), 0);
        QVERIFY(QDir(QFileInfo(blocked).path()).removeRecursively());
    }

    // The order screen offline with a store it cannot write: the sale is
    // neither booked nor queued, so the ticket stays and the cashier is told.
    void unqueuedSaleKeepsTheTicket()
    {
        OrderFixture f;
        auto& m = f.make();
        f.s().selectedTable.select(kSharedTicket);
        f.s().masterCarts.set(kSharedTicket, Json::array({OrderFixture::line(1, 2)}));
        m.checkout().markPaid(QStringLiteral("CASH"));
        f.s().isOnline = false;
        const QString blocked = blockSharedCheckoutStore();
        QSignalSpy errors(&f.s(), &ResPosScreenState::errorModal);
        QSignalSpy receipts(&m.checkout(), &ResCheckout::receiptWanted);
        QCoro::waitFor(m.checkout().checkout({}, std::nullopt));
        QCOMPARE(receipts.count(), 0);
        QCOMPARE(errors.count(), 1);
        QVERIFY(errors.at(0).at(0).toString().startsWith(QStringLiteral("The sale could not be saved on this till")));
        QCOMPARE(f.s().masterCarts.linesOf(kSharedTicket).size(), size_t(1));
        QVERIFY(f.model->checkout().paidTickets().contains(kSharedTicket));
        QVERIFY(QDir(QFileInfo(blocked).path()).removeRecursively());
    }
};

POS_TEST_CLASS(RestaurantCheckoutTest)
#include "test_restaurant_checkout.moc"
