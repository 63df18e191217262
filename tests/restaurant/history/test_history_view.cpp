/*
 * Opens the sales history screen in a real window, backed by a scripted HTTP server, and checks
 * what a cashier sees and what is sent back. A fixture points the application's static settings
 * (server address, token, user name, clock) at test values, scripts the day's reply and only then
 * builds the screen, which reads them. Each test waits for the day to load, finds a tile or
 * dialog, and sends it clicks, keys or wheel events. Replies to later requests must be scripted
 * before the click that triggers them.
 */
#include "core/deployment.h"
#include "core/prefs_store.h"
#include "look/lazy_rows.h"
#include "look/navigator.h"
#include "platform/clock.h"
#include "restaurant/history/history_dialogs.h"
#include "restaurant/history/model/res_sales_history_state.h"
#include "restaurant/history/res_sales_history_screen.h"
#include "restaurant/model/order_channels.h"
#include "server/request_frame.h"
#include "server/session_keys.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QWheelEvent>

namespace {
// INV-2 carries the account case: 500 less 200 paid leaves 300, and the 100 deposit naming that
// invoice brings the due to 200. The %1 stands unquoted so that it becomes a JSON boolean.
const char* kViewDay = R"({"data":{"sales":[
    {"id":2,"invoice_number":"INV-2","table_name":"T-2","total_amount":500,"paid_amount":200,"billed_by":"Ravi",
     "customer_id":7,"customer_name":"Anil","customer_mobile":"98765"},
    {"id":1,"invoice_number":"INV-1","table_name":"T-1","total_amount":300,"billed_by":"Meena"}],
  "aggregates":{"has_passcode":%1,"deposits":[{"ref_invoice":"INV-2","amount":100,"method":"CASH"}],
    "suspicious_customers":{"7":"bounced"}}}})";

// Owns the temporary directory, the server and the window for one test. The server is declared
// before the window, so it outlives it.
struct ViewFixture {
    TempAppDir dir;
    ScriptedServer server;
    std::unique_ptr<Navigator> nav;
    // Handed to the navigator in the constructor; the fixture itself never deletes it.
    ResSalesHistoryScreen* screen = nullptr;
    ViewFixture(bool hasPasscode)
    {
        Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
        SessionKeys::writeToken(QStringLiteral("tok-1"));
        PrefsStore::instance().setString(QStringLiteral("user_name"), QStringLiteral("Ravi"));
        OrderChannels::resetForTest();
        // A fixed time keeps everything that depends on "today" the same on every run.
        Clock::set(QDateTime(QDate(2026, 3, 7), QTime(19, 0)));
        const QString day = QString::fromLatin1(kViewDay).arg(hasPasscode ? "true" : "false");
        // Scripted before the screen is created, so that its first request already finds the day.
        server.on("GET", "/api/res/sales-history", ScriptedServer::Reply{200, day.toStdString()});
        nav = std::make_unique<Navigator>();
        nav->resize(1100, 900);
        screen = new ResSalesHistoryScreen(QStringLiteral("ravi@shop.in"));
        nav->replaceAll(screen, QStringLiteral("history"));
        nav->show();
        QApplication::setActiveWindow(nav.get());
    }
    ~ViewFixture()
    {
        // The window goes first, while the server is still alive; the connections are dropped once
        // no screen is left to use them.
        nav.reset();
        RequestFrame::dropConnections();
    }
    // Needs both conditions: the loading flag alone could read false before a load has begun. A
    // day without rows therefore never counts as loaded.
    bool loaded() const
    {
        return ui::waitUntil([&] { return !screen->state()._isLoading && !screen->rows()->rows().isEmpty(); });
    }
    // Matches on the tile's own row number, not its place in the list, because the list may hold
    // widgets that are not sale tiles. Gives null when no tile has that row.
    SaleTile* tile(int row) const
    {
        for (QWidget* w : screen->rows()->rows())
            if (auto* t = qobject_cast<SaleTile*>(w); t && t->row() == row)
                return t;
        return nullptr;
    }
    // Searches the whole window, so dialogs are found as well as the screen's own widgets. Hidden
    // widgets with the same name are passed over, and null lets callers poll until one shows.
    template <typename T> T* find(const QString& name) const
    {
        for (T* w : nav->findChildren<T*>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
};
}  // namespace

// Each test builds its own fixture, so request counts and the unlocked state start afresh.
class HistoryViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The tile of a bill on account with money received today; the details
    // dialog shows the text receipt and the FLAGGED customer.
    void tileAndDetails()
    {
        ViewFixture f(true);
        QVERIFY(f.loaded());
        SaleTile* t = f.tile(0);
        QVERIFY(t);
        QCOMPARE(t->chipTexts(), (QStringList{"PAY LATER", "DUE ₹200", "CASH"}));
        QVERIFY(ui::showsText(t, QStringLiteral("₹100 received for this bill today (ref)")));
        QVERIFY(ui::showsText(t, QStringLiteral("⚠ Anil • 98765")));

        // A click on the tile itself opens the details, whereas its PAY LATER chip opens the
        // payment dialog.
        QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(5, 5));
        QPlainTextEdit* preview = nullptr;
        QVERIFY(ui::waitUntil([&] { return (preview = f.find<QPlainTextEdit>(QStringLiteral("receiptPreview"))); }));
        QVERIFY(preview->toPlainText().contains(QStringLiteral("ITEM                   QTY     PRICE     TOTAL")));
        QVERIFY(preview->toPlainText().contains(QStringLiteral("PAID LATER (today):")));
        // 0x1D is an ASCII control character; the on-screen receipt must be readable text without
        // it.
        QVERIFY(!preview->toPlainText().contains(QChar(0x1D)));
        QWidget* details = f.find<QWidget>(QStringLiteral("history-sale-details"));
        QVERIFY(ui::showsText(details, QStringLiteral("FLAGGED")));
        // The header from the bill's record: its invoice, its total as stored, its method.
        QVERIFY(ui::showsText(details, QStringLiteral("INV-2")));
        QVERIFY(ui::showsText(details, QStringLiteral("₹500")));
    }

    // The lock: no pass code set gives the orange message; one set asks for it.
    void lockButton_data()
    {
        QTest::addColumn<bool>("hasPasscode");
        QTest::newRow("no pass code") << false;
        QTest::newRow("pass code") << true;
    }
    void lockButton()
    {
        QFETCH(bool, hasPasscode);
        ViewFixture f(hasPasscode);
        QVERIFY(f.loaded());
        QVERIFY(!f.screen->billerBox()->isVisible());
        QTest::mouseClick(f.screen->lockButton(), Qt::LeftButton);
        QWidget* dialog = nullptr;
        // The result is ignored on purpose: without a pass code the wait is expected to run out,
        // and the pointer decides the next check.
        ui::waitUntil([&] { return (dialog = f.find<QWidget>(QStringLiteral("history-pin-dialog"))); }, 500);
        QCOMPARE(dialog != nullptr, hasPasscode);
        if (!hasPasscode)
            return;
        QVERIFY(ui::showsText(dialog, QStringLiteral("SHOW ALL SALES")));
        f.server.on("POST", "/api/res/verify-passcode", ScriptedServer::Reply{200, R"({"success":true})"});
        QTest::keyClicks(dialog->findChild<QLineEdit*>(), QStringLiteral("1234"));
        QVERIFY(ui::click(dialog, QStringLiteral("SHOW ALL SALES")));
        QVERIFY(ui::waitUntil([&] { return f.screen->state()._adminUnlocked; }));
        QVERIFY(f.screen->billerBox()->isVisible());
        QCOMPARE(f.screen->billerBox()->itemText(0), QStringLiteral("All Billers"));
        // Unlocked, the list takes in Meena's bill as well as that of the signed-in Ravi.
        QCOMPARE(f.screen->rows()->count(), 2);
    }

    // Three wheel notches upwards at the top of the list reload the day.
    void pullToRefresh()
    {
        ViewFixture f(true);
        QVERIFY(f.loaded());
        // Read after loading, so that the first request is already counted and only a new one can
        // raise the number.
        const int before = f.server.count("GET", "/api/res/sales-history");
        // Direct children only, so that a scroll area nested deeper in the screen is not picked by
        // mistake.
        auto* area = f.screen->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(area);
        QWidget* vp = area->viewport();
        for (int i = 0; i < 3; ++i) {
            // Qt counts wheel angles in eighths of a degree: 120 is one notch of 15 degrees, and a
            // positive y scrolls up.
            QWheelEvent ev(QPointF(10, 10), vp->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(vp, &ev);
        }
        QVERIFY(ui::waitUntil([&] { return f.server.count("GET", "/api/res/sales-history") > before; }));
    }

    // RECEIVE PAYMENT as the cashier meets it: UPI picked, CANCEL inert while
    // the payment is on its way, the dialog closed once it is booked.
    void payLaterDialog()
    {
        ViewFixture f(true);
        QVERIFY(f.loaded());
        ScriptedServer::Reply slow{200, R"({"status":true,"previous_balance":700,"ledger_balance":500})"};
        // Keeps the payment under way long enough to see CANCEL disabled and to press it.
        slow.delayMs = 400;
        f.server.on("POST", "/api/res/customer-transaction", slow);
        SaleTile* t = f.tile(0);
        QVERIFY(t);
        QVERIFY(ui::click(t, QStringLiteral("PAY LATER")));
        QWidget* dialog = nullptr;
        QVERIFY(ui::waitUntil([&] { return (dialog = f.find<QWidget>(QStringLiteral("history-pay-later"))); }));
        // Turns null if the dialog is deleted, so the later checks never touch a dangling pointer.
        QPointer<QWidget> open(dialog);
        QVERIFY(ui::click(dialog, QStringLiteral("UPI")));
        auto* cancel = qobject_cast<QPushButton*>(ui::findByText(dialog, QStringLiteral("CANCEL")));
        QVERIFY(cancel);
        QVERIFY(ui::click(dialog, QStringLiteral("RECEIVE PAYMENT")));
        QVERIFY(ui::waitUntil([&] { return !cancel->isEnabled(); }));
        // Qt ignores click() on a disabled button, so the dialog must still exist afterwards.
        cancel->click();
        QVERIFY(open);
        // Closing may either hide the dialog or delete it, and both count.
        QVERIFY(ui::waitUntil([&] { return open.isNull() || !open->isVisible(); }));
        QCOMPARE(f.server.count("POST", "/api/res/customer-transaction"), 1);
        const Json body = *json::parse(f.server.last("POST", "/api/res/customer-transaction").body);
        // The button reads UPI, but the request carries the method in lower case.
        QCOMPARE(body["method"], Json("upi"));
        QCOMPARE(body["amount"].get<double>(), 200.0);  // the due left after today's ₹100
    }
};

POS_TEST_CLASS(HistoryViewTest)
#include "test_history_view.moc"
