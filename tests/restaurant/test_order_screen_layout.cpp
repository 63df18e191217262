// The order screen as a till shows it inside the restaurant home (its app bar
// and bottom bar take 124 px): what a waiter needs stays in sight and whole.
#include "look/navigator.h"
#include "order_fixture.h"
#include "restaurant/model/held_carts.h"
#include "restaurant/model/pending_payments.h"
#include "restaurant/order/browse_bar.h"
#include "restaurant/order/cart_footer_view.h"
#include "restaurant/order/live_cart_panel.h"
#include "restaurant/order/pending_panel.h"
#include "restaurant/order/product_grid_view.h"
#include "restaurant/order/res_pos_screen.h"
#include "restaurant/order/split_payment_dialog.h"
#include "restaurant/order/ticket_rail_view.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {
// Taken off the height alone, so a 1024x600 window leaves 1024x476 for the screen and a 1366x768
// window leaves 1366x644.
constexpr int kHomeChrome = 124;

// Puts the real screen in a navigator of the given size and waits in the constructor for the menu
// load, so tests measure a filled screen. The member order matters: the fixture comes first, so
// its server is up before the screen exists and goes away after the navigator.
struct LaidOutScreen {
    OrderFixture f;
    Navigator nav;
    ResPosScreen* screen = nullptr;
    explicit LaidOutScreen(QSize window)
    {
        f.okPush();
        // The replies have to be in place before the screen is created, because the screen loads
        // the menu without the test asking for it.
        f.server.on("GET", "/api/res/pos-data", ScriptedServer::Reply{200, OrderFixture::posData(menu())});
        // Sized before the screen is pushed and shown, so the first layout already has the
        // measurements under test.
        nav.resize(window.width(), window.height() - kHomeChrome);
        screen = new ResPosScreen(nullptr);
        nav.push(screen, QStringLiteral("pos"));
        nav.show();
        ui::waitUntil([&] { return !screen->state().isLoading; });
    }
    ResPosScreenState& s() { return screen->state(); }
    // Sixteen tables, so the rail scrolls, and a category of six dishes.
    static Json menu()
    {
        Json tables = Json::array(), products = Json::array();
        for (int i = 1; i <= 16; ++i)
            tables.push_back(Json{{"name", "T-" + std::to_string(i)}});
        // The six dishes share the sku MAIN, which the tests then choose as the category, so the
        // filter has enough cards to fill a row.
        for (int i = 1; i <= 6; ++i)
            products.push_back(Json{
                {"id", i}, {"name", "Dish number " + std::to_string(i)}, {"sku", "MAIN"}, {"selling_price", 100 + i}});
        return Json{{"products", products}, {"tables", tables}};
    }
    // Replaces the cart of the selected ticket and does not append to it: addLines(2) followed by
    // addLines(5) leaves five lines. Select the ticket first, as the name is read at the time of
    // the call.
    void addLines(int n)
    {
        Json lines = Json::array();
        for (int i = 1; i <= n; ++i)
            lines.push_back(OrderFixture::line(i, i, "Dish"));
        s().masterCarts.set(s().selectedTable.name(), lines);
        // The version is raised after the cart is written, so whatever reacts to it finds the new
        // lines. Running the event loop next lets posted layout work finish before a test measures
        // anything.
        s().bumpCartVersion();
        QCoreApplication::processEvents();
    }
    // Gives the widget's rectangle in screen coordinates, so widgets with different parents can be
    // compared. The widget must be a descendant of the screen, as mapTo() requires. The size is
    // the full one even where a parent clips the widget, so this alone does not prove that it can
    // be seen.
    QRect inScreen(const QWidget* w) const { return QRect(w->mapTo(screen, QPoint()), w->size()); }
};
}  // namespace

class OrderScreenLayoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. With animations off, a
    // pushed route is measured at its final place and not on its way there.
    void init() { Navigator::setAnimationsEnabled(false); }

    void waiterSeesWhatOrdersNeed_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("special");
        // Three sizes, each with and without a held cart, make six rows. The separate row below
        // adds the delivery ticket, which brings the floating customer button into play.
        for (const QSize& size : {QSize(1024, 600), QSize(1366, 768), QSize(1920, 1080)})
            for (bool held : {false, true})
                QTest::addRow("%dx%d%s", size.width(), size.height(), held ? ", a held cart" : "")
                    << size << held << false;
        QTest::newRow("1366x768, a held cart, a delivery ticket") << QSize(1366, 768) << true << true;
    }
    // A row of whole dish cards (clear of the floating customer button), several
    // cart lines and PLACE ORDER, all in sight.
    void waiterSeesWhatOrdersNeed()
    {
        QFETCH(QSize, window);
        QFETCH(bool, held);
        QFETCH(bool, special);
        LaidOutScreen sc(window);
        auto& s = sc.s();
        s.selectedTable.select(QStringLiteral("T-2"));
        if (held) {
            sc.addLines(2);
            sc.screen->model().held()._holdCart();
            // The held rail's height limit is lifted to QWIDGETSIZE_MAX, Qt's value for no limit,
            // once it has opened. Measuring before that would credit the dishes with room that the
            // rail is about to take.
            QVERIFY(ui::waitUntil([&] { return sc.screen->heldRailPanel()->maximumHeight() == QWIDGETSIZE_MAX; }));
        }
        // Switched after the hold, so the held cart comes from T-2 while the five lines below go
        // to the delivery ticket.
        if (special)
            s.selectedTable.select(QStringLiteral("Delivery #1"));
        sc.addLines(5);
        s.selectedCategory = QStringLiteral("MAIN");
        // Setting the category only changes the state; the product list follows when the filter is
        // run.
        s._filterProducts();
        QCoreApplication::processEvents();

        ProductGridView* grid = sc.screen->productGrid();
        QVERIFY(grid->isVisible());
        const QRect port(grid->viewport()->mapTo(sc.screen, QPoint()), grid->viewport()->size());
        QWidget* fab = sc.screen->findChild<QWidget*>(QStringLiteral("select-customer-fab"));
        // The button belongs to the delivery row and must not show for T-2; a missing button
        // counts as hidden. Passing this check also means that fab is not null where the loop
        // below uses it.
        QCOMPARE(fab && fab->isVisible(), special);
        // The first columns() cells make up the first row, so the loop adapts to however many
        // cards fit at each window size.
        for (int i = 0; i < grid->columns(); ++i) {
            // cellRect() answers in viewport coordinates with fractions, so the card is moved by
            // the viewport's corner. toAlignedRect() rounds outwards, which means that a card cut
            // by part of a pixel counts as cut.
            const QRect card = grid->cellRect(false, i).toAlignedRect().translated(port.topLeft());
            QVERIFY2(port.contains(card), qPrintable(QStringLiteral("card %1 cut").arg(i)));
            if (special)
                QVERIFY2(!card.intersects(sc.inScreen(fab)),
                         qPrintable(QStringLiteral("card %1 under the button").arg(i)));
        }

        auto* panel = static_cast<LiveCartPanel*>(sc.screen->liveCartPanel());
        // Two of the five lines have to fit. Each row is compared whole against the scroll area's
        // viewport, so a line shown by half fails.
        for (int i = 0; i < 2; ++i) {
            const QRect row(panel->row(i)->mapTo(panel->lineScroll()->viewport(), QPoint()), panel->row(i)->size());
            QVERIFY2(panel->lineScroll()->viewport()->rect().contains(row),
                     qPrintable(QStringLiteral("line %1 hidden").arg(i)));
        }
        QPushButton* place = panel->footer()->placeOrderButton();
        QVERIFY(place->isVisible());
        QVERIFY(sc.screen->rect().contains(sc.inScreen(place)));
        // What it books is whole in sight beside it.
        CartFooterView* footer = panel->footer();
        // isVisible() stays true for a widget that a parent clips or another widget covers.
        // Comparing the visible region with the full rectangle catches both.
        for (QWidget* w : {static_cast<QWidget*>(footer->totalLabel()), static_cast<QWidget*>(footer->paidField()),
                           static_cast<QWidget*>(footer->payButton(QStringLiteral("CASH"))),
                           static_cast<QWidget*>(footer->payButton(QStringLiteral("UPI"))),
                           static_cast<QWidget*>(footer->payButton(QStringLiteral("CARD")))})
            QVERIFY2(w->isVisible() && w->visibleRegion().boundingRect() == w->rect() &&
                         sc.screen->rect().contains(sc.inScreen(w)),
                     qPrintable(w->objectName()));
    }

    // Each add rebuilds the rail; the selected ticket's pill stays in sight.
    void railKeepsTheSelectedTicketInSight()
    {
        LaidOutScreen sc(QSize(1366, 768));
        auto& s = sc.s();
        // T-14 stands near the end of the sixteen tables, so a rebuild that put the rail back at
        // its start would lose sight of it.
        s.selectedTable.select(QStringLiteral("T-14"));
        sc.screen->ticketRail()->refresh();
        QScrollArea* area = sc.screen->ticketRail()->scrollArea();
        // Looks the pill up again on each call, because a rebuild may have replaced the one found
        // before. A ticket without a pill counts as not in sight.
        auto inSight = [&] {
            RailPill* pill = sc.screen->ticketRail()->pillFor(s.selectedTable.name());
            if (!pill)
                return false;
            const QRect r(pill->mapTo(area->viewport(), QPoint()), pill->size());
            return area->viewport()->rect().contains(r);
        };
        QVERIFY(inSight());
        for (int n = 1; n <= 3; ++n) {
            sc.addLines(n);
            QVERIFY2(inSight(), qPrintable(QStringLiteral("after add %1").arg(n)));
        }
        // A ticket at the start of the rail brings the rail back to it.
        s.selectedTable.select(QStringLiteral("T-1"));
        sc.addLines(1);
        QVERIFY(inSight());
    }

    // The pending-payment pill never covers the title; opened, the panel
    // stands beside the menu, clear of the rails, the held carts and the
    // dishes, with every button of the open bill whole.
    void pendingPanelCoversNoPartOfTheScreen_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("1024x600") << QSize(1024, 600);
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }
    void pendingPanelCoversNoPartOfTheScreen()
    {
        QFETCH(QSize, window);
        LaidOutScreen sc(window);
        auto& s = sc.s();
        s.selectedTable.select(QStringLiteral("T-2"));
        sc.addLines(2);
        sc.screen->model().held()._holdCart();
        // The held rail has to be fully open first, since the pending panel is checked against its
        // final rectangle.
        QVERIFY(ui::waitUntil([&] { return sc.screen->heldRailPanel()->maximumHeight() == QWIDGETSIZE_MAX; }));
        PendingPayments& pending = sc.screen->model().pending();
        // The bill is for T-3 while T-2 stays selected, so what the panel shows does not depend on
        // the open ticket.
        QVERIFY(pending._addPendingPaymentReminder(QStringLiteral("Walk-in"), QStringLiteral("INV-1"),
                                                   J(R"([{"name":"Dal","qty":1,"price":100}])"),
                                                   J(R"({"offline_id":"OFF-1"})"), QStringLiteral("T-3"), 0, 100));
        PendingPaymentsPanel* panel = sc.screen->pendingPanel();
        pending.setMinimized(true);
        QCoreApplication::processEvents();
        QVERIFY(panel->isVisible());
        // geometry() is relative to the panel's parent. Comparing it with inScreen() therefore
        // relies on the panel being a direct child of the screen.
        QVERIFY(!panel->geometry().intersects(sc.inScreen(sc.screen->titleBlock())));
        pending.setMinimized(false);
        QCoreApplication::processEvents();
        QVERIFY(panel->isVisible());
        for (QWidget* part : {sc.screen->heldRailPanel(), static_cast<QWidget*>(sc.screen->ticketRail()),
                              static_cast<QWidget*>(sc.screen->browseBar()), sc.screen->titleBlock()})
            QVERIFY2(!panel->geometry().intersects(sc.inScreen(part)), part->metaObject()->className());
        QVERIFY(sc.screen->rect().contains(panel->geometry()));
        // The category is chosen while the panel is open, so the dishes are laid out in the
        // narrower space beside it.
        s.selectedCategory = QStringLiteral("MAIN");
        s._filterProducts();
        QCoreApplication::processEvents();
        ProductGridView* grid = sc.screen->productGrid();
        QVERIFY(grid->isVisible());
        QVERIFY(!panel->geometry().intersects(sc.inScreen(grid->viewport())));
        // A button that is missing, hidden, clipped or reaching past the panel's edge fails here,
        // and the failure names its label.
        for (const char* label : {"CASH", "UPI", "CARD", "SPLIT PAYMENT", "UNPAID", "PARTIAL PAID"}) {
            QPushButton* b = panel->rowButton(QString::fromLatin1(label));
            QVERIFY2(b && b->isVisible() && b->visibleRegion().boundingRect() == b->rect() &&
                         panel->rect().contains(QRect(b->mapTo(panel, QPoint()), b->size())),
                     label);
        }
        // Minimised, the menu has its whole width again.
        const int openLeft = sc.inScreen(grid).left();
        // The panel stands to the left of the menu, so giving its width back has to move the
        // grid's left edge further left than openLeft, which was read while the panel was open.
        pending.setMinimized(true);
        QCoreApplication::processEvents();
        QVERIFY(sc.inScreen(grid).left() < openLeft);
    }

    // The split dialog shows its remaining box and bar whole, without an inner
    // scroll bar, wherever the window has the room.
    void splitPaymentShowsItsRemainingBoxWhole_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("1024x600") << QSize(1024, 600);
        QTest::newRow("1366x768") << QSize(1366, 768);
    }
    void splitPaymentShowsItsRemainingBoxWhole()
    {
        QFETCH(QSize, window);
        LaidOutScreen sc(window);
        _showSplitPaymentDialog(sc.screen, 1292);
        // The dialog is a route on the navigator, so top() is used only after the route's name has
        // arrived there.
        QVERIFY(ui::waitUntil([&] { return sc.nav.topName() == QLatin1String("split_payment"); }));
        QWidget* dialog = sc.nav.top();
        QCoreApplication::processEvents();
        QWidget* status = dialog->findChild<QWidget*>(QStringLiteral("split-status"));
        QVERIFY(status && status->isVisible());
        QScrollArea* area = nullptr;
        // Walks up from the status box to the nearest scroll area around it, the one whose scroll
        // bar and viewport could hide part of the box.
        for (QWidget* p = status->parentWidget(); p && !area; p = p->parentWidget())
            area = qobject_cast<QScrollArea*>(p);
        QVERIFY(area);
        // The route lays the dialog out again once its content has settled.
        QVERIFY(ui::waitUntil([&] { return !area->verticalScrollBar()->isVisible(); }, 2000));
        // Two checks are needed: the box must fit in the scroll area and the dialog must fit in
        // the navigator. The first alone would pass for a dialog that hangs over the window's
        // edge.
        const QRect box(status->mapTo(area->viewport(), QPoint()), status->size());
        QVERIFY(area->viewport()->rect().contains(box));
        QVERIFY(sc.nav.rect().contains(QRect(dialog->mapTo(&sc.nav, QPoint()), dialog->size())));
        Navigator::popOnce(dialog);
    }
};

POS_TEST_CLASS(OrderScreenLayoutTest)
#include "test_order_screen_layout.moc"
