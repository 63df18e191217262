#include "core/deployment.h"
#include "core/prefs_store.h"
#include "look/navigator.h"
#include "offline/database_helper.h"
#include "offline/offline_sync.h"
#include "offline/retail_cart_store.h"
#include "offline/retail_catalog_cache.h"
#include "offline/retail_journal.h"
#include "platform/app_paths.h"
#include "platform/connectivity.h"
#include "platform/secret_box.h"
#include "retail/cash_out/cash_out_screen.h"
#include "retail/direct_pay/add_payment_screen.h"
#include "retail/sale/model/pos_screen_state.h"
#include "retail/sale/model/retail_sale_receipt.h"
#include "server/api_service.h"
#include "server/request_frame.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/test_session.h"
#include "support/widgets.h"
#include "tools/backoffice_process.h"

#include <QCoro/QCoroTask>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <atomic>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace {

const char* const kSalePath = "/api/pos/sale";
const char* const kPaymentPath = "/api/pos/direct-payment";
const char* const kCashOutPath = "/api/pos/transfer";
const int kToorDal = 202;  // the sample retail shop's "Toor Dal 1 kg"
const int kSunil = 601;    // a customer of the sample retail shop

// One line of Toor Dal at `price` (each case has its own price, so its bookings can be told apart).
Json dalLine(double price)
{
    return Json{
        {"line_id", "L-dal"}, {"id", kToorDal},  {"name", "Toor Dal 1 kg"}, {"price", price},     {"quantity", 1.0},
        {"stock", 60.0},      {"discount", 0.0}, {"unit_mode", "unit"},     {"unit_type", "pcs"}, {"unit_weight", 1.0},
        {"sku", ""}};
}

// A sale screen of the till, mounted, with one line of Toor Dal paid in cash.
std::unique_ptr<PosScreenState> dalSaleScreen(double price)
{
    auto s = std::make_unique<PosScreenState>();
    s->mounted = true;
    s->loading = false;
    auto list = std::make_shared<RetailProductList>();
    list->push_back(Json{{"id", kToorDal},
                         {"name", "Toor Dal 1 kg"},
                         {"unit_type", "pcs"},
                         {"unit_weight", 1},
                         {"selling_price", price},
                         {"stock_quantity", 60}});
    s->products = list;
    s->cart.push_back(dalLine(price));
    s->paymentMethod = QStringLiteral("cash");
    s->receivedCtrl = QString::number(price);
    return s;
}

// Direct Pay: a payment of `amount` in cash from Sunil, confirmed on the screen.
QCoro::Task<> payOnScreen(double amount)
{
    auto nav = std::make_unique<Navigator>();
    auto* screen = new AddPaymentScreen();
    nav->push(screen, QStringLiteral("screen"));
    screen->setSelectedId(QString::number(kSunil));
    screen->setType(QStringLiteral("payment"));
    screen->setPaymentMethod(QStringLiteral("cash"));
    screen->amountField()->setText(QString::number(amount));
    co_await screen->_submitPayment();
}

// Cash Out: `amount` taken from the drawer, confirmed on the screen.
QCoro::Task<> cashOutOnScreen(double amount)
{
    auto nav = std::make_unique<Navigator>();
    auto* screen = new CashOutScreen();
    nav->push(screen, QStringLiteral("screen"));
    screen->amountField()->setText(QString::number(amount));
    co_await screen->_submitCashOut();
}

// The step of a road (its amount `price`) on the till's screen.
QCoro::Task<> takeMoney(const QString& road, double price)
{
    if (road == QLatin1String("payment"))
        co_await payOnScreen(price);
    else
        co_await cashOutOnScreen(price);
}

// Between the till and the stand-in: passes the request on, or holds it
// (the stand-in never sees it), or passes it on and holds the stand-in's reply,
// or answers 503 for a stand-in that is down.
class MoneyRelay {
public:
    enum Mode { Pass, HoldRequest, HoldReply, Down };
    MoneyRelay(Mode mode, quint16 standIn, const char* path) : _mode(mode), _standIn(standIn), _path(path)
    {
        _relay.on("POST", path, [this](const ScriptedServer::Request& r) {
            {
                std::lock_guard lock(_mutex);
                if (const auto body = json::parse(r.body))
                    _ids << json::textOf(json::member(*body, "offline_id"));
            }
            ScriptedServer::Reply reply;
            if (_mode == HoldRequest) {
                reply.never = true;
                return reply;
            }
            if (_mode == Down) {
                reply.status = 503;
                reply.body = R"({"message":"Service unavailable"})";
                return reply;
            }
            httplib::Client standIn("127.0.0.1", _standIn);
            httplib::Headers headers;
            for (const auto& [name, value] : r.headers)
                if (name == "authorization" || name == "accept" || name.rfind("x-", 0) == 0)
                    headers.emplace(name, value);
            const auto answer = standIn.Post(r.target, headers, r.body, "application/json");
            if (!answer) {
                reply.drop = true;
                return reply;
            }
            ++_booked;
            reply.status = answer->status;
            reply.body = answer->body;
            reply.never = _mode == HoldReply;
            return reply;
        });
    }
    QString url() const { return _relay.url(QStringLiteral("/api")); }
    // Requests the stand-in answered (booked, or "already recorded").
    int answered() const { return _booked.load(); }
    // The client ids the till sent, in order.
    QStringList ids() const
    {
        std::lock_guard lock(_mutex);
        return _ids;
    }
    int requests() const { return _relay.count("POST", _path); }

private:
    Mode _mode;
    quint16 _standIn;
    std::string _path;
    std::atomic<int> _booked{0};
    mutable std::mutex _mutex;
    QStringList _ids;
    ScriptedServer _relay;  // last: stopped (its held requests let go) before the rest goes
};

double numberOf(const Json& v)
{
    if (v.is_number())
        return v.get<double>();
    return v.is_string() ? QString::fromStdString(v.get<std::string>()).toDouble() : 0.0;
}

}  // namespace

// A retail cash sale, a Direct Pay payment and a cash-out against the
// stand-in back office, each on a till in a child process killed at one
// instant of the step: just before each write of its record and of the till's
// store, with the request held before the stand-in, with the stand-in's
// booking done and its reply held, just after the answer, and before each
// write with the stand-in down (the step queued). The next start's drain
// recovers what the till left; the stand-in then holds exactly one booking of
// it when its record was written or the stand-in had it, none otherwise, and
// a new bill of the same lines (a new payment or cash-out of the same amount)
// is booked on its own.
class RetailMoneyRoadTest : public QObject {
    Q_OBJECT
    BackofficeProcess _backoffice;
    int _case = 0;

    // The stand-in's bookings of a bill of this total today.
    int bookingsOf(double total, QStringList* invoices = nullptr)
    {
        const Json history = QCoro::waitFor(ApiService().fetchSalesHistory());
        int n = 0;
        for (const Json& sale : json::member(history, "sales"))
            if (qAbs(numberOf(json::member(sale, "total_amount")) - total) < 0.001) {
                ++n;
                if (invoices)
                    *invoices << json::textOf(json::member(sale, "invoice_number"));
            }
        return n;
    }

    // Sunil's balance on the stand-in.
    double sunilsBalance()
    {
        const Json pos = QCoro::waitFor(ApiService().fetchPosData());
        for (const Json& c : json::member(pos, "customers"))
            if (json::textOf(json::member(c, "id")) == QString::number(kSunil))
                return numberOf(json::member(c, "ledger_balance"));
        return -1e9;
    }

    // The drawer's cash today on the stand-in.
    double drawerCash()
    {
        return numberOf(json::member(json::member(QCoro::waitFor(ApiService().fetchDailyStats()), "stats"), "cash"));
    }

    struct Killed {
        bool finished = false;  // the step ran to its end before the kill
        bool reached = false;   // the stand-in answered the till's request
        QString billId;         // the client id the till sent (empty: not sent)
    };

    // Runs the till's step of `road` for `price` in a child killed at `window`.
    Killed runKilled(const TempAppDir& dir, const QString& window, int at, const QString& road, double price)
    {
        Killed k;
        const MoneyRelay::Mode mode = window == QLatin1String("request held") ? MoneyRelay::HoldRequest
            : window == QLatin1String("reply held")                           ? MoneyRelay::HoldReply
            : window == QLatin1String("queued at write")                      ? MoneyRelay::Down
                                                                              : MoneyRelay::Pass;
        MoneyRelay relay(mode, _backoffice.port(),
                         road == QLatin1String("payment")        ? kPaymentPath
                             : road == QLatin1String("cash-out") ? kCashOutPath
                                                                 : kSalePath);
        QProcess till;
        const bool sweep = window.endsWith(QLatin1String("at write"));
        const QString killAt = sweep ? QString::number(at) : QStringLiteral("0");
        till.start(testsupport::selfPath(),
                   {QStringLiteral("--child"), QStringLiteral("retail_money_road_till"), dir.path(), relay.url(),
                    killAt, QString::number(price), road});
        if (!till.waitForStarted())
            return k;
        if (sweep) {
            till.waitForFinished(60000);
        } else {
            const bool held = mode == MoneyRelay::HoldRequest;
            ui::waitUntil([&] { return held ? relay.requests() >= 1 : relay.answered() >= 1; }, 20000);
            if (at > 0)
                QThread::msleep(at);
            till.kill();
            till.waitForFinished();
        }
        k.finished = till.exitStatus() == QProcess::NormalExit && till.exitCode() == 0;
        k.reached = relay.answered() > 0;
        const QStringList ids = relay.ids();
        if (!ids.isEmpty())
            k.billId = ids.first();
        for (const QString& id : ids)
            if (id != k.billId)
                k.billId = QStringLiteral("two ids: ") + ids.join(u' ');
        return k;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!BackofficeProcess::isBuilt())
            QSKIP("quillfern-backoffice is not built");
        QVERIFY(_backoffice.start());
    }
    void cleanupTestCase()
    {
        Connectivity::resetForTest();
        _backoffice.stop();
    }

    void killedMoneyStepIsBookedOnceAfterTheRestart_data()
    {
        QTest::addColumn<QString>("road");  // a sale, a Direct Pay payment or a cash-out
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("ms");  // after the hold or the answer, before the kill
        for (const char* road : {"sale", "payment", "cash-out"}) {
            const QString r = QString::fromLatin1(road);
            QTest::addRow("%s at each write", road) << r << "at write" << 0;
            QTest::addRow("%s queued (stand-in down), at each write", road) << r << "queued at write" << 0;
            QTest::addRow("%s request held before the stand-in", road) << r << "request held" << 0;
            QTest::addRow("%s booked, reply held", road) << r << "reply held" << 0;
            QTest::addRow("%s booked, reply held a while", road) << r << "reply held" << 150;
            QTest::addRow("%s right after the answer", road) << r << "after answer" << 0;
            QTest::addRow("%s just after the answer", road) << r << "after answer" << 5;
        }
    }
    void killedMoneyStepIsBookedOnceAfterTheRestart()
    {
        QFETCH(QString, road);
        QFETCH(QString, window);
        QFETCH(int, ms);
        const bool sweep = window.endsWith(QLatin1String("at write"));
        const bool sale = road == QLatin1String("sale");
        const bool payment = road == QLatin1String("payment");
        auto net = std::make_shared<ManualConnectivity>();
        Connectivity::install(net);
        bool finished = false;
        bool lostAnswer = false;  // the sweep met the write after the booking, the record still there
        bool leftQueued = false;  // the sweep met a kill after the record was queued
        for (int at = 1; at <= 16 && !finished; ++at) {
            const double price = 165 + ++_case;  // its own amount among the stand-in's bookings
            TempAppDir dir;
            DatabaseHelper::resetForTest();
            Deployment::overrideApiBaseUrl(_backoffice.apiUrl());
            QVERIFY(QCoro::waitFor(ApiService().login(QStringLiteral("retail@demo.test"),
                                                      QStringLiteral("demo1234")))["success"] == Json(true));
            QVERIFY(PrefsStore::instance().flush());
            // A payment lowers Sunil's balance by its amount, a cash-out the drawer's cash.
            const auto held = [&] { return sale ? 0 : payment ? sunilsBalance() : drawerCash(); };
            const double before = held();
            const auto taken = [&] { return qRound((before - held()) / price); };

            const Killed k = runKilled(dir, window, sweep ? at : ms, road, price);
            finished = !sweep || k.finished;
            QVERIFY2(!k.billId.startsWith(QLatin1String("two ids")), qPrintable(k.billId));

            // The next start: the store and the queue as the killed till left them.
            QVERIFY(dir.reopenStore());
            DatabaseHelper::resetForTest();
            const auto state = k.billId.isEmpty() ? std::nullopt : RetailJournal::stateOf(k.billId);
            const bool recorded = state.has_value();
            leftQueued = leftQueued || (state == MoneyState::Queued && !k.finished);
            const QString where =
                QStringLiteral("%1 %2: %3, bill %4, %5, %6")
                    .arg(window)
                    .arg(sweep ? at : ms)
                    .arg(k.finished ? QStringLiteral("finished") : QStringLiteral("killed"),
                         k.billId.isEmpty() ? QStringLiteral("never sent") : k.billId,
                         k.reached ? QStringLiteral("answered by the stand-in") : QStringLiteral("not answered"),
                         recorded ? QStringLiteral("its record left") : QStringLiteral("no record"));
            lostAnswer = lostAnswer || (k.reached && recorded && !k.finished);
            if (!k.billId.isEmpty() && !k.reached && !k.finished)
                QVERIFY2(recorded, qPrintable(where));  // sent, so written first
            {
                TestSession session;
                QCoro::waitFor(session.drainer().drain());
                QCoro::waitFor(session.drainer().drain());  // a second drain sends nothing again
            }
            QStringList invoices;
            const int booked = sale ? bookingsOf(price, &invoices) : taken();
            const int expected = k.reached || recorded || k.finished ? 1 : 0;
            QVERIFY2(booked == expected, qPrintable(where + QStringLiteral(": booked %1").arg(booked)));
            if (!k.billId.isEmpty()) {
                const auto left = RetailJournal::stateOf(k.billId);
                QVERIFY2(!left,
                         qPrintable(where + QStringLiteral(": its row is still there, ") +
                                    (left ? moneyStateName(*left) : QString())));
            }

            // A new customer buys the same at the same price (or pays the same): booked on its own.
            if (!sale) {
                {
                    TestSession session;
                    QCoro::waitFor(takeMoney(road, price));
                }
                QVERIFY2(taken() == expected + 1, qPrintable(where));
                DatabaseHelper::resetForTest();
                RequestFrame::dropConnections();
                continue;
            }
            auto screen = dalSaleScreen(price);
            QList<RetailSaleReceipt> receipts;
            connect(screen.get(), &PosScreenState::receiptWanted, this,
                    [&receipts](const RetailSaleReceipt& r) { receipts << r; });
            {
                TestSession session;
                QCoro::waitFor(screen->_checkout());
            }
            QCOMPARE(receipts.size(), 1);
            QStringList after;
            QVERIFY2(bookingsOf(price, &after) == expected + 1, qPrintable(where));
            QVERIFY2(!invoices.contains(receipts[0].invoice) && after.contains(receipts[0].invoice),
                     qPrintable(where + QStringLiteral(": new bill's invoice ") + receipts[0].invoice));
            screen.reset();
            DatabaseHelper::resetForTest();
            RequestFrame::dropConnections();
        }
        QVERIFY(finished);
        if (window == QLatin1String("at write") || window == QLatin1String("reply held"))
            QVERIFY(lostAnswer);
        if (window == QLatin1String("queued at write"))
            QVERIFY(leftQueued);
        Connectivity::resetForTest();
    }
};

// The till: signed in by the parent in the app folder `args[0]`, its back
// office `args[1]`. Sells one Toor Dal at `args[3]` in cash (`args[4]`
// "sale"), takes a Direct Pay payment of `args[3]` from Sunil ("payment") or
// takes `args[3]` out of the drawer ("cash-out"); with `args[2]`
// above 0 it dies (exit code 9) just before its write number `args[2]` (of
// its sale queue or its store) and exits 0 when the sale ended first.
static int retailMoneyRoadTill(const QStringList& args)
{
    AppPaths::setSupportDirOverride(args.value(0));
    SecretBox::setKeyDirOverride(args.value(0));
    PrefsStore::instance().open(PrefsStore::defaultPath());
    Deployment::overrideApiBaseUrl(args.value(1));
    Connectivity::install(std::make_shared<ManualConnectivity>());
    auto* session = new ShopSession;
    ShopSession::setCurrent(session);
    const bool sale = args.value(4) == QLatin1String("sale");
    auto screen = sale ? dalSaleScreen(args.value(3).toDouble()) : nullptr;
    PrefsStore::instance().flush();
    if (const int killAt = args.value(2).toInt(); killAt > 0) {
        auto writes = std::make_shared<std::atomic<int>>(0);
        const auto hook = [writes, killAt] {
            if (++*writes == killAt)
                ::_exit(9);
        };
        PrefsStore::instance().setWriteHookForTest(hook);
        DatabaseHelper::setWriteHookForTest(hook);
    }
    if (sale)
        QCoro::waitFor(screen->_checkout());
    else
        QCoro::waitFor(takeMoney(args.value(4), args.value(3).toDouble()));
    PrefsStore::instance().flush();
    ::_exit(0);
}
POS_TEST_CHILD(retail_money_road_till, retailMoneyRoadTill)

POS_TEST_CLASS(RetailMoneyRoadTest)
#include "test_retail_money_road.moc"
