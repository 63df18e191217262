#include "core/deployment.h"
#include "core/prefs_store.h"
#include "look/blur_barrier.h"
#include "look/navigator.h"
#include "look/theme.h"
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
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace {
// One bill with a customer; till cash above the expenses, so the green till-cash lines and chip show.
const char* kLookDay = R"({"data":{
  "sales":[
    {"id":2,"invoice_number":"INV-2","table_name":"T-2","total_amount":500,"paid_amount":500,"billed_by":"Ravi",
     "customer_id":7,"customer_name":"Anil","customer_mobile":"9876543210",
     "items":[{"name":"Chicken Biryani (Half) Special","qty":2,"price":250}]}],
  "aggregates":{"has_passcode":true,
    "expenses":[{"id":1,"amount":300,"created_by_name":"Ravi"},
                {"id":2,"amount":500,"transaction_type":"cash_in","created_by_name":"Ravi"}]}}})";

struct LookHistory {
    TempAppDir dir;
    ScriptedServer server;
    Navigator nav;
    ResSalesHistoryScreen* screen = nullptr;
    QPalette before = QApplication::palette();
    explicit LookHistory(bool dark)
    {
        theme::darkValue().set(dark);
        theme::applyPalette(theme::palette(dark));
        Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
        SessionKeys::writeToken(QStringLiteral("tok-1"));
        PrefsStore::instance().setString(QStringLiteral("user_name"), QStringLiteral("Ravi"));
        OrderChannels::resetForTest();
        Clock::set(QDateTime(QDate(2026, 3, 7), QTime(19, 0)));
        server.on("GET", "/api/res/sales-history", ScriptedServer::Reply{200, kLookDay});
        Navigator::setAnimationsEnabled(false);
        nav.resize(1366, 768);
        screen = new ResSalesHistoryScreen(QStringLiteral("ravi@shop.in"));
        nav.push(screen, QStringLiteral("history"));
        nav.show();
        ui::waitUntil([&] { return !screen->state()._isLoading; });
        QTest::qWait(20);
    }
    ~LookHistory()
    {
        nav.replaceAll(new QWidget);
        QCoreApplication::processEvents();
        theme::darkValue().set(false);
        theme::applyPalette(before);
        RequestFrame::dropConnections();
    }
    QLabel* labelStarting(const QString& start) const
    {
        for (QLabel* l : screen->findChildren<QLabel*>())
            if (l->isVisible() && l->text().startsWith(start))
                return l;
        return nullptr;
    }
};

// The colour drawn at `at` (in `w`) when `w` is painted with what lies under it.
QColor drawnAt(QWidget* w, QPoint at)
{
    QWidget* host = w->window();
    const QImage img = host->grab().toImage();
    return img.pixelColor(w->mapTo(host, at) * img.devicePixelRatio());
}
}  // namespace

// The sales history's header and bill details as drawn.
class HistoryLookTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The till-cash lines and chip change colour with the figures and keep the clear background of the card
    // they sit on (a sheet of the colour alone gave them an opaque box).
    void recolouredLinesStayClear_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void recolouredLinesStayClear()
    {
        QFETCH(bool, dark);
        LookHistory h(dark);
        for (const char* start : {"+ Till Cash", "TILL CASH", "+₹", "In drawer = "}) {
            QLabel* l = h.labelStarting(QString::fromUtf8(start));
            QVERIFY2(l, start);
            // The label's empty top-left corner shows what is just left of the label, on its parent.
            const QColor inside = drawnAt(l, QPoint(0, 0));
            const QColor beside = drawnAt(l->parentWidget(), l->geometry().topLeft() - QPoint(2, 0));
            QVERIFY2(qAbs(inside.red() - beside.red()) < 12 && qAbs(inside.green() - beside.green()) < 12 &&
                         qAbs(inside.blue() - beside.blue()) < 12,
                     start);
        }
    }

    // ADD EXPENSE then ITEMS SOLD, equal and outlined, then the till-cash chip.
    void headerButtons()
    {
        LookHistory h(false);
        auto* expense = h.screen->findChild<QPushButton*>(QStringLiteral("add-expense"));
        auto* items = h.screen->findChild<QPushButton*>(QStringLiteral("items-sold"));
        QLabel* chip = h.labelStarting(QStringLiteral("TILL CASH"));
        QVERIFY(expense && items && chip);
        QCOMPARE(expense->text(), QStringLiteral("ADD EXPENSE"));
        QCOMPARE(items->text(), QStringLiteral("ITEMS SOLD"));
        const int expenseX = expense->mapTo(h.screen, QPoint()).x();
        const int itemsX = items->mapTo(h.screen, QPoint()).x();
        QVERIFY(expenseX < itemsX);
        QVERIFY(itemsX + items->width() <= chip->mapTo(h.screen, QPoint()).x());
        QVERIFY(qAbs(expense->width() - items->width()) <= 1);
        // Outlined: the middle of the left end shows the card, not a fill.
        const QColor c = drawnAt(expense, QPoint(expense->width() / 12, expense->height() / 2));
        QVERIFY(c.red() > 200 && c.green() > 200);
    }

    // The bill's details: the 48-column receipt fits its paper without a sideways scroll, and the
    // buttons of the action row are of one height.
    void saleDetails_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("1024x600") << QSize(1024, 600);
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }
    void saleDetails()
    {
        QFETCH(QSize, window);
        LookHistory h(false);
        h.nav.resize(window);
        QCoreApplication::processEvents();
        h.screen->_showSaleDetails(0);
        QWidget* card = h.nav.top();
        QVERIFY(card);
        // Over the history blurred and darkened (black at 40 %).
        auto* barrier = qobject_cast<BlurBarrier*>(card);
        QVERIFY(barrier);
        QCOMPARE(barrier->tint().alpha(), 102);
        QCOMPARE(barrier->sigma(), 10.0);
        QVERIFY(barrier->dismissible());
        QCoreApplication::processEvents();
        auto* paper = card->findChild<QPlainTextEdit*>(QStringLiteral("receiptPreview"));
        QVERIFY(paper);
        QVERIFY(paper->toPlainText().contains(QStringLiteral("Chicken Biryani")));
        QCOMPARE(paper->horizontalScrollBar()->maximum(), 0);
        auto* voidButton = qobject_cast<QPushButton*>(ui::findByText(card, QStringLiteral("VOID")));
        auto* reprint = qobject_cast<QPushButton*>(ui::findByText(card, QStringLiteral("REPRINT")));
        QVERIFY(voidButton && reprint);
        QCOMPARE(voidButton->height(), reprint->height());
    }
    // A change of look shows at once on the history on show: its header turns dark with the page.
    void followsTheLook()
    {
        LookHistory h(false);
        QLabel* collected = h.labelStarting(QStringLiteral("COLLECTED"));
        QVERIFY(collected);
        QWidget* header = collected->parentWidget();
        const QPoint blank = collected->geometry().topLeft() - QPoint(4, 0);
        QVERIFY(qGray(drawnAt(header, blank).rgb()) > 200);
        theme::applyPalette(theme::palette(true));
        theme::darkValue().set(true);
        QCoreApplication::processEvents();
        QVERIFY(qGray(drawnAt(header, blank).rgb()) < 60);
    }
};

POS_TEST_CLASS(HistoryLookTest)
#include "test_history_look.moc"
