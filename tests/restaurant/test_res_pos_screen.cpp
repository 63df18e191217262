/*
 * Drives the whole order screen against a scripted server and reads back what a cashier would see.
 * A test scripts its replies first, then shows the screen, waits until loading ends, and clicks
 * pills, buttons and dialogs while checking labels, the selected ticket, the stored carts and the
 * jobs a printer received. Tests that open dialogs push the screen into a Navigator and follow the
 * name of its top route; the others show the screen alone. Much of the screen updates through the
 * event loop, so such checks wait with a time limit instead of looking once.
 */
#include "core/prefs_store.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/theme.h"
#include "offline/offline_sales_sync.h"
#include "offline/res_queue.h"
#include "order_fixture.h"
#include "printing/kot_default_printer.h"
#include "printing/kot_settings.h"
#include "restaurant/model/held_carts.h"
#include "restaurant/model/res_checkout.h"
#include "restaurant/model/ticket_sync.h"
#include "restaurant/order/browse_bar.h"
#include "restaurant/order/cart_footer_view.h"
#include "restaurant/order/cart_sheet.h"
#include "restaurant/order/customer_sheet.h"
#include "restaurant/order/held_rail_view.h"
#include "restaurant/order/product_photo.h"
#include "restaurant/order/res_pos_screen.h"
#include "restaurant/order/ticket_rail_view.h"
#include "support/fake_printer.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QPushButton>

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

// In each test the fixture is declared before the screen or navigator. Locals are destroyed in
// reverse order, so the scripted server outlives the widgets that talk to it.
class ResPosScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The dish search takes the typing when the screen shows, when a dialog
    // over it closes and after a bill; on a narrow window it does not (the
    // keyboard would cover the menu).
    void searchTakesTheTyping_data()
    {
        // 1280 lies above and 500 below the 600 at which the layout stops counting as narrow.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("takes");
        QTest::newRow("wide") << 1280 << true;
        QTest::newRow("narrow") << 500 << false;
    }
    void searchTakesTheTyping()
    {
        QFETCH(int, width);
        QFETCH(bool, takes);
        OrderFixture f;
        f.okPush();
        f.server.on(
            "GET", "/api/res/pos-data",
            ScriptedServer::Reply{
                200, OrderFixture::posData(J(R"({"products":[{"id":1,"name":"Tea"}],"tables":[{"name":"T-1"}]})"))});
        // This is a static switch, so it stays off for tests that run later in the same process as
        // well.
        Navigator::setAnimationsEnabled(false);
        Navigator nav;
        // The width goes through look::dpi, so the window falls on the intended side of the layout
        // limit on a scaled display too.
        nav.resize(look::dpi(width), 800);
        auto* screen = new ResPosScreen(nullptr);
        nav.push(screen, QStringLiteral("pos"));
        nav.show();
        // QApplication::focusWidget() gives a widget only while a window of the application is
        // active, so without this step and the wait below no focus check could succeed.
        QApplication::setActiveWindow(&nav);
        QVERIFY(QTest::qWaitForWindowActive(&nav));
        QVERIFY(ui::waitUntil([&] { return !screen->state().isLoading; }));
        QLineEdit* field = screen->browseBar()->searchBox();
        // Polls for up to two seconds, because focus may arrive on a later turn of the event loop.
        // In the narrow case the full two seconds must pass before "no focus" is believed.
        auto hasTheFocus = [&] { return ui::waitUntil([&] { return QApplication::focusWidget() == field; }, 2000); };
        if (!takes) {
            QVERIFY(!hasTheFocus());
            return;
        }
        QVERIFY(hasTheFocus());
        // The keys go to whichever widget has the focus, so the text arriving in the search field
        // shows that typing without a click ends up there.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("te"));
        QCOMPARE(field->text(), QStringLiteral("te"));

        // A dialog over the screen closes: the last search is selected, so the next key starts a new one.
        auto* dialog = new QPushButton(QStringLiteral("OK"));
        nav.pushRoute(dialog, RouteOptions::dialog(QColor(0, 0, 0, 138), false));
        // The dialog takes the focus away first; otherwise its return after closing would prove
        // nothing.
        dialog->setFocus();
        QVERIFY(QApplication::focusWidget() != field);
        Navigator::popOnce(dialog);
        QVERIFY(hasTheFocus());
        QTest::keyClicks(field, QStringLiteral("co"));
        // The field held "te". Reading "co" and not "teco" shows that the old text was selected
        // and replaced.
        QCOMPARE(field->text(), QStringLiteral("co"));

        // After a bill the field has it again, wherever the tap left it.
        field->clearFocus();
        // The signal is emitted by hand in place of a real bill, since the focus after it is all
        // that matters here.
        Q_EMIT screen->model().checkout().checkoutFinished(QStringLiteral("T-1"));
        QVERIFY(hasTheFocus());

        // A tap on the pill that starts a pickup ticket leaves the typing in the search.
        QWidget* pickup = nullptr;
        // The pill can be created and shown a little after loading ends, so its pointer is looked
        // up again on each try.
        QVERIFY(ui::waitUntil([&] {
            pickup = ui::findByText(screen->ticketRail(), QStringLiteral("Pickup"));
            return pickup && pickup->isVisible();
        }));
        QTest::mouseClick(pickup, Qt::LeftButton);
        // No pickup ticket exists yet, so the tap creates number 1 and selects it.
        QCOMPARE(screen->state().selectedTable.name(), QStringLiteral("Pickup #1"));
        QVERIFY(hasTheFocus());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("tea"));
        // The search held "co" before the tap, so "tea" alone shows that the earlier text was
        // replaced once more.
        QCOMPARE(field->text(), QStringLiteral("tea"));
    }

    void loadsAndShowsTheTicket()
    {
        OrderFixture f;
        f.server.on(
            "GET", "/api/res/pos-data",
            ScriptedServer::Reply{200,
                                  OrderFixture::posData(J(
                                      R"({"products":[{"id":1,"name":"Tea","sku":"DRINK"}],"tables":[{"name":"T-1"}],
                                                       "live_carts":{"T-1":[{"id":1,"name":"Tea","qty":2}]}})"))});
        ResPosScreen screen(nullptr);
        screen.resize(1280, 800);
        screen.show();
        // Checked before the event loop has had a turn to deliver the reply, so the loader must be
        // up as soon as the screen shows.
        QVERIFY(screen.productLoader()->isVisible());
        QVERIFY(ui::waitUntil([&] { return !screen.state().isLoading; }));
        QVERIFY(!screen.productLoader()->isVisible());
        // Nobody picked a ticket: loading selects T-1 by itself, and its title follows.
        QCOMPARE(screen.subtitle()->text(), QStringLiteral("Billing · T-1"));
        QVERIFY(!screen.offlineBadge()->isVisible());
        QVERIFY(screen.liveCartPanel()->isVisible());
        QVERIFY(ui::waitUntil([&] { return ui::showsText(screen.liveCartPanel(), QStringLiteral("Tea")); }));
        QVERIFY(ui::showsText(&screen, QStringLiteral("Tickets")));
        // 900 is below the 1024 needed for the wide layout, so the cart panel at the side has to
        // give way. The panel is hidden through the resize, hence the wait.
        screen.resize(900, 800);
        QVERIFY(ui::waitUntil([&] { return !screen.liveCartPanel()->isVisible(); }));
    }

    void offlineShowsTheBadge()
    {
        OrderFixture f;  // nothing scripted: every read answers 404
        ResPosScreen screen(nullptr);
        screen.resize(1000, 700);
        screen.show();
        // Loading must end on a failed read as well, or the loader would stay up for good when
        // there is no connection.
        QVERIFY(ui::waitUntil([&] { return !screen.state().isLoading; }));
        QVERIFY(screen.offlineBadge()->isVisible());
        // Without an answer there are no tables and no carts, so there is no ticket for the load
        // to select.
        QCOMPARE(screen.subtitle()->text(), QStringLiteral("No ticket selected"));
    }

    void enterOpensTheCartSheetOnlyWhenFree()
    {
        OrderFixture f;
        ResPosScreen screen(nullptr);
        screen.show();
        int asked = 0;
        // The handler only asks for the sheet through this signal, so counting the signals tells
        // how many key events were acted on.
        connect(&screen, &ResPosScreen::cartSheetRequested, this, [&] { ++asked; });
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QVERIFY(screen._handleGlobalEnter(&enter));
        // The last argument marks the event as an auto-repeat. A key held down sends many of
        // these, and they must not ask for the sheet again.
        QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QVERIFY(!screen._handleGlobalEnter(&held));
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Enter, Qt::NoModifier);
        QVERIFY(!screen._handleGlobalEnter(&up));
        // While the search has the focus, Enter belongs to the search, so the very event that was
        // accepted above is now refused.
        screen.state().searchFocus = true;
        QVERIFY(!screen._handleGlobalEnter(&enter));
        // One request from four calls: the repeat, the release and the press during a search asked
        // for nothing.
        QCOMPARE(asked, 1);
    }

    // A ticket whose sale waits in the queue or is on its way says so on its pill, until the sale is taken.
    void railMarksATicketWhoseSaleWaits_data()
    {
        // Two places can hold a waiting sale: the stored queue, and the record of a sale being
        // sent. The pill must read the same for both.
        QTest::addColumn<bool>("queued");
        QTest::newRow("queued") << true;
        QTest::newRow("on its way") << false;
    }
    void railMarksATicketWhoseSaleWaits()
    {
        QFETCH(bool, queued);
        OrderFixture f;
        f.server.on("GET", "/api/res/pos-data",
                    ScriptedServer::Reply{200, OrderFixture::posData(J(R"({"products":[{"id":1,"name":"Tea"}],
                                                       "tables":[{"name":"T-1"},{"name":"T-2"}]})"))});
        // "table_name" ties the sale to the pill of T-2, and "offline_id" is the key by which it
        // is taken out again further down.
        const Json sale{
            {"offline_id", "OFF-1"}, {"table_name", "T-2"}, {"cart", J(R"([{"id":1,"qty":1}])")}, {"total_amount", 10}};
        auto& store = PrefsStore::instance();
        if (queued)
            QVERIFY(QCoro::waitFor(ResQueue::enqueue(ResQueue::Sales, sale)));
        else
            OfflineSalesSync::beginInFlight(store, sale);
        // Made after the sale is stored, so the marker has to come from what the screen reads on
        // loading and not from a change it happened to watch.
        ResPosScreen screen(nullptr);
        screen.resize(1280, 800);
        screen.show();
        QVERIFY(ui::waitUntil([&] { return !screen.state().isLoading; }));
        const auto markerOf = [&](const char* ticket) {
            // A missing pill gives its own text. An empty string would look the same as a pill
            // without a marker, and the last check could pass with no pill there.
            RailPill* p = screen.ticketRail()->pillFor(QString::fromLatin1(ticket));
            return p ? p->look().marker : QStringLiteral("(no pill)");
        };
        QVERIFY(ui::waitUntil([&] { return markerOf("T-2") == QLatin1String("Sale queued"); }));
        QCOMPARE(screen.ticketRail()->pillFor(QStringLiteral("T-2"))->toolTip(), QStringLiteral("Sale queued"));
        // T-1 has no sale waiting, so its marker is empty: the mark belongs to one ticket, not to
        // the whole rail.
        QCOMPARE(markerOf("T-1"), QString());
        // The sale taken by the server: the marker goes.
        if (queued)
            QCoro::waitFor(ResQueue::remove(ResQueue::Sales, {QStringLiteral("OFF-1")}));
        else
            OfflineSalesSync::endInFlight(store, QStringLiteral("OFF-1"));
        // The sale was removed behind the screen's back, so the checkout model is told to read the
        // waiting tickets again.
        screen.model().checkout()._loadPendingOfflineTables();
        QVERIFY(ui::waitUntil([&] { return markerOf("T-2").isEmpty(); }));
    }

    void railChoosesOpensAndRemovesTickets()
    {
        OrderFixture f;
        f.okPush();
        f.server.on(
            "GET", "/api/res/pos-data",
            ScriptedServer::Reply{
                200,
                OrderFixture::posData(J(
                    R"({"products":[{"id":1,"name":"Tea"}],"tables":[{"name":"T-10"},{"name":"B1"},{"name":"T-2"}],
                                                       "live_carts":{"T-2":[{"id":1,"name":"Tea","qty":2},{"id":2,"name":"Bun"}]}})"))});
        ResPosScreen screen(nullptr);
        screen.resize(1280, 800);
        screen.show();
        QVERIFY(ui::waitUntil([&] { return !screen.state().isLoading; }));
        auto pillTexts = [&] { return screen.ticketRail()->ticketNames(); };
        // The result of this wait is ignored on purpose: if the names do not settle, the
        // comparison below fails and prints the list it found.
        ui::waitUntil([&] { return pillTexts() == QStringList({"T-2", "T-10", "B1"}); });
        // T-2 stands before T-10 and B1 comes last. Sorting the names as plain text would give B1,
        // T-10, T-2.
        QCOMPARE(pillTexts(), QStringList({"T-2", "T-10", "B1"}));
        // Two teas and one bun. The bun has no quantity and so counts 1, giving 3.
        QCOMPARE(screen.ticketRail()->pillFor(QStringLiteral("T-2"))->look().count, 3);
        // Pills added to a shown rail show on the next turn of the event loop.
        QVERIFY(ui::waitUntil([&] { return ui::findByText(screen.ticketRail(), QStringLiteral("T-10")); }));
        QVERIFY(ui::click(screen.ticketRail(), QStringLiteral("T-10")));
        QCOMPARE(screen.state().selectedTable.name(), QStringLiteral("T-10"));
        QVERIFY(ui::waitUntil([&] { return ui::findByText(screen.ticketRail(), QStringLiteral("Delivery")); }));
        QVERIFY(ui::click(screen.ticketRail(), QStringLiteral("Delivery")));
        // A tap on the Delivery pill creates a ticket with the first number and selects it at
        // once, and its pill then takes the first place on the rail.
        QCOMPARE(screen.state().selectedTable.name(), QStringLiteral("Delivery #1"));
        QVERIFY(ui::waitUntil([&] { return pillTexts().first() == QLatin1String("Delivery #1"); }));
        RailPill* open = screen.ticketRail()->pillFor(QStringLiteral("Delivery #1"));
        // The new delivery ticket can be closed from its pill, while the table T-2 has no close
        // button: a table stays on the rail.
        QVERIFY(open->look().selected && open->closeButton());
        QVERIFY(!screen.ticketRail()->pillFor(QStringLiteral("T-2"))->closeButton());
        open->closeButton()->click();  // empty: goes without a passcode
        QVERIFY(ui::waitUntil([&] { return !pillTexts().contains(QStringLiteral("Delivery #1")); }));
        // A hold shows its card on the held rail.
        screen.state().selectedTable.select(QStringLiteral("T-2"));
        // The held rail takes no room until something is held, so its panel must be hidden before
        // the hold and visible after it.
        QVERIFY(!screen.heldRailPanel()->isVisible());
        screen.model().held()._holdCart();
        QVERIFY(ui::waitUntil([&] { return screen.heldRailPanel()->isVisible(); }));
        const auto cards = screen.heldRail()->cards();
        QCOMPARE(cards.size(), 1);
        QCOMPARE(cards[0]->text(), QStringLiteral("T-2"));
        // No customer was chosen. A table may be held like this and shows as "Walk-in", whereas a
        // delivery ticket asks for a customer first, as holdAsksForTheCustomerThenHolds checks.
        QCOMPARE(cards[0]->customerText(), QStringLiteral("Walk-in"));
    }

    // A poll that brings nothing new changes nothing on screen: the rail keeps
    // its very pills. A changed ticket's pill is updated in place, a new
    // ticket's pill comes, a gone ticket's pill goes; the others stay.
    void railKeepsItsPillsAcrossPolls()
    {
        OrderFixture f;
        f.okPush();
        // Scripts the reply anew with other live carts. The same path is set again later in the
        // test, so the next poll sees a changed restaurant.
        const auto posData = [&](const Json& liveCarts) {
            Json data =
                J(R"({"products":[{"id":1,"name":"Tea"}],"tables":[{"name":"T-1"},{"name":"T-2"},{"name":"T-3"}]})");
            data["live_carts"] = liveCarts;
            f.server.on("GET", "/api/res/pos-data", ScriptedServer::Reply{200, OrderFixture::posData(data)});
        };
        const auto tea = [](int qty) { return Json::array({Json{{"id", 1}, {"name", "Tea"}, {"qty", qty}}}); };
        posData(Json{{"T-1", tea(2)}, {"T-2", tea(1)}, {"Delivery #1", tea(1)}});
        // This second read brings the held cart of T-3, which the model keeps apart from the live
        // carts.
        f.server.on(
            "GET", "/api/res/live-tables",
            ScriptedServer::Reply{
                200,
                json::dump(
                    Json{{"status", true},
                         {"data", {{"hold_carts", Json::array({Json{{"table_name", "T-3"}, {"cart", tea(1)}}})}}}})});
        ResPosScreen screen(nullptr);
        screen.resize(1280, 800);
        screen.show();
        QVERIFY(ui::waitUntil([&] { return !screen.state().isLoading; }));
        screen.model().pollTimer()->stop();  // the test polls
        // One poll runs before anything is counted, so that the held cart has arrived and the
        // polls after it have nothing new to bring.
        QCoro::waitFor(screen.model().sync()._pollLiveCarts());
        TicketRailView* rail = screen.ticketRail();
        QCOMPARE(rail->ticketNames(), QStringList({"Delivery #1", "T-1", "T-2", "T-3"}));
        QCOMPARE(screen.model().held().heldCarts().size(), size_t(1));
        // A QPointer turns null when its widget is destroyed. That tells a pill that was kept from
        // one that was deleted and made again.
        const QPointer<RailPill> delivery = rail->pillFor(QStringLiteral("Delivery #1"));
        const QPointer<RailPill> t1 = rail->pillFor(QStringLiteral("T-1"));
        const QPointer<RailPill> t2 = rail->pillFor(QStringLiteral("T-2"));
        const QPointer<RailPill> action = qobject_cast<RailPill*>(ui::findByText(rail, QStringLiteral("Pickup")));
        QVERIFY(delivery && t1 && t2 && action);
        int changes = 0;
        // Both signals feed one counter, since either of them would make views refresh. An idle
        // poll has to leave it at 0.
        connect(&screen.state(), &ResPosScreenState::changed, this, [&] { ++changes; });
        connect(&screen.state(), &ResPosScreenState::cartVersionChanged, this, [&] { ++changes; });

        QCoro::waitFor(screen.model().sync()._pollLiveCarts());
        QCOMPARE(changes, 0);
        screen.state().rebuild();  // a rebuild for another reason keeps them too
        // The rebuild may itself raise the counter, so it is set back before the poll that really
        // brings changes.
        changes = 0;
        // Gives the rail a turn to carry out a pending refresh; comparing the pills at once could
        // pass before it had done anything.
        QCoreApplication::processEvents();
        QCOMPARE(rail->pillFor(QStringLiteral("Delivery #1")), delivery.data());
        QCOMPARE(rail->pillFor(QStringLiteral("T-1")), t1.data());
        QCOMPARE(rail->pillFor(QStringLiteral("T-2")), t2.data());

        // T-1 goes from 2 to 5 teas, T-2 is unchanged, Delivery #1 is gone and Pickup #1 is new,
        // so one poll covers each kind of change.
        posData(Json{{"T-1", tea(5)}, {"T-2", tea(1)}, {"Pickup #1", tea(1)}});
        QCoro::waitFor(screen.model().sync()._pollLiveCarts());
        QVERIFY(changes > 0);
        QCOMPARE(rail->ticketNames(), QStringList({"Pickup #1", "T-1", "T-2", "T-3"}));
        // The same widget must now show 5: the pill was updated, not replaced.
        QCOMPARE(rail->pillFor(QStringLiteral("T-1")), t1.data());
        QCOMPARE(t1->look().count, 5);
        QCOMPARE(rail->pillFor(QStringLiteral("T-2")), t2.data());
        QCOMPARE(t2->look().count, 1);
        QVERIFY(action);
        // The pill has already left the list of names, but the widget may be destroyed on a later
        // turn of the event loop, so this waits for the pointer to turn null.
        QVERIFY(ui::waitUntil([&] { return delivery.isNull(); }));
        QVERIFY(rail->pillFor(QStringLiteral("Pickup #1"))->closeButton());
    }

    // KOT from the footer: no default printer, so the chooser; the ticket reaches the printer, the dialog says so.
    void kotFromTheFooterReachesTheChosenPrinter()
    {
        OrderFixture f;
        f.okPush();
        // The KOT settings and the default printer outlive a single test. A default left by
        // another one would send the ticket directly, and the chooser expected below would not
        // open.
        KotSettings::resetForTest();
        KotDefaultPrinter::resetForTest();
        FakePrinter kitchen;
        f.server.on("GET", "/api/res/pos-data",
                    ScriptedServer::Reply{200,
                                          OrderFixture::posData(J(
                                              R"({"products":[{"id":1,"name":"Tea"}],"tables":[{"name":"T-1"}],
                                                       "live_carts":{"T-1":[{"id":1,"name":"Tea","qty":2}]}})"))});
        // The printer list is a reply of its own, and its port, sent as text, is the one the fake
        // printer listens on.
        f.server.on("GET", "/api/res/printers",
                    ScriptedServer::Reply{
                        200,
                        json::dump(Json{{"status", true},
                                        {"printers",
                                         Json::array({Json{{"id", 1},
                                                           {"name", "Kitchen"},
                                                           {"ip", "127.0.0.1"},
                                                           {"port", std::to_string(kitchen.port())}}})}})});
        Navigator::setAnimationsEnabled(false);
        Navigator nav;
        nav.resize(1280, 800);
        auto* screen = new ResPosScreen(nullptr);
        nav.push(screen, QStringLiteral("pos"));
        nav.show();
        // Tables and printers come from separate reads that can finish in either order, so both
        // are awaited before the button is pressed.
        QVERIFY(ui::waitUntil(
            [&] { return !screen->state().isLoading && screen->model().printerSettings().printers().size() == 1; }));
        screen->state().selectedTable.select(QStringLiteral("T-1"));
        // Refreshes the screen after the selection, so that the state of the buttons read next
        // belongs to T-1.
        screen->state().rebuild();
        QVERIFY(screen->kotButton()->isEnabled());
        QVERIFY(screen->deviceButton()->isEnabled());
        screen->kotButton()->click();
        QVERIFY(ui::waitUntil([&] { return nav.topName() == QLatin1String("kot_printer_chooser"); }));
        QVERIFY(ui::showsText(nav.top(), QStringLiteral("Select KOT Printer")));
        QVERIFY(ui::click(nav.top(), QStringLiteral("Kitchen")));
        // Waits for the bytes to arrive at the printer itself, so the test does not rest on the
        // dialog's word alone.
        QVERIFY(kitchen.waitForJobs(1));
        QVERIFY(kitchen.jobs().first().contains("KOT - 1"));
        QVERIFY(ui::waitUntil([&] { return nav.topName() == QLatin1String("kot_sent"); }));
        QVERIFY(ui::showsText(nav.top(), QStringLiteral("KOT Sent")));
        // The dialog lists what was sent: the two teas of T-1.
        QVERIFY(ui::showsText(nav.top(), QStringLiteral("2x Tea")));
        QVERIFY(screen->kotTickOverlay()->isVisible());
        // Everything on the ticket has now been sent, so nothing is due and the button must be off
        // until the cart changes.
        QVERIFY(!screen->kotButton()->isEnabled());
        // Nothing is clicked here: the dialog has to close by itself within five seconds, and the
        // tick over the button after it.
        QVERIFY(ui::waitUntil([&] { return nav.topName() == QLatin1String("pos"); }, 5000));
        QVERIFY(ui::waitUntil([&] { return !screen->kotTickOverlay()->isVisible(); }, 3000));
    }

    void dialogsPickSwapAndReportErrors()
    {
        OrderFixture f;
        f.okPush();
        // Three tables for two sections: T-1 and T-2 share the letter T, while the bare "12" has
        // no letter and falls under OTHER.
        f.server.on(
            "GET", "/api/res/pos-data",
            ScriptedServer::Reply{
                200,
                OrderFixture::posData(J(
                    R"({"products":[{"id":1,"name":"Tea"}],"tables":[{"name":"T-1"},{"name":"T-2"},{"name":"12"}],
                                                       "live_carts":{"T-1":[{"id":1,"name":"Tea","qty":2}]}})"))});
        Navigator::setAnimationsEnabled(false);
        Navigator nav;
        nav.resize(1280, 800);
        auto* screen = new ResPosScreen(nullptr);
        nav.push(screen, QStringLiteral("pos"));
        nav.show();
        QVERIFY(ui::waitUntil([&] { return !screen->state().isLoading; }));
        screen->state().selectedTable.select(QStringLiteral("T-1"));

        // The picker: sections, and a tile that selects its ticket.
        screen->_showAllTablesPicker();
        QVERIFY(ui::waitUntil([&] { return nav.topName() == QLatin1String("all_tables"); }));
        QVERIFY(ui::showsText(nav.top(), QStringLiteral("DINE-IN · T")));
        QVERIFY(ui::showsText(nav.top(), QStringLiteral("DINE-IN · OTHER")));
        // Choosing a tile both selects the ticket and closes the picker, so no separate close is
        // needed.
        QVERIFY(ui::click(nav.top(), QStringLiteral("T-2")));
        QVERIFY(ui::waitUntil([&] { return nav.topName() == QLatin1String("pos"); }));
        QCOMPARE(screen->state().selectedTable.name(), QStringLiteral("T-2"));

        // The swap: every other ticket, T-1 occupied; choosing it merges and selects it.
        screen->state().masterCarts.set(QStringLiteral("T-2"), Json::array({OrderFixture::line(1, 1)}));
        // Counts how often the screen asks for the cart sheet, to show that the swap does so
        // exactly once.
        int sheets = 0;
        connect(screen, &ResPosScreen::cartSheetRequested, this, [&] { ++sheets; });
        screen->_showSwapModal();
        QVERIFY(ui::waitUntil([&] { return nav.topName() == QLatin1String("swap"); }));
        QVERIFY(ui::showsText(nav.top(), QStringLiteral("Occupied")));
        QVERIFY(ui::click(nav.top(), QStringLiteral("T-1")));
        // The cart sheet opens again after a swap.
        QVERIFY(ui::waitUntil([&] { return nav.topName() == QLatin1String("cart_sheet"); }));
        // The reopened sheet is closed by hand, so that the error dialog later on opens over the
        // order screen.
        nav.pop();
        QVERIFY(ui::waitUntil([&] { return nav.topName() == QLatin1String("pos"); }));
        QCOMPARE(screen->state().selectedTable.name(), QStringLiteral("T-1"));
        // T-2 brought one of product 1 and T-1 already had two, so the merged line reads 1 + 2 = 3
        // and not two separate lines.
        QCOMPARE(screen->state().masterCarts.linesOf(QStringLiteral("T-1"))[0]["qty"], Json(3));
        QCOMPARE(sheets, 1);

        // An error shows in the screen's dialog until CLOSE.
        screen->state()._showErrorModal(QStringLiteral("You can only hold up to 5 carts at a time."));
        // The state only reports the error; the screen turns it into a dialog, and the message
        // must appear word for word.
        QVERIFY(ui::waitUntil([&] { return nav.topName() == QLatin1String("order_error"); }));
        QVERIFY(ui::showsText(nav.top(), QStringLiteral("Error")));
        QVERIFY(ui::showsText(nav.top(), QStringLiteral("You can only hold up to 5 carts at a time.")));
        QVERIFY(ui::click(nav.top(), QStringLiteral("CLOSE")));
        QVERIFY(ui::waitUntil([&] { return nav.topName() == QLatin1String("pos"); }));
    }

    // HOLD on a delivery ticket without a customer opens the customer sheet
    // over the order screen (the cart sheet closes first); the pick holds the
    // ticket with that customer.
    void holdAsksForTheCustomerThenHolds_data()
    {
        // HOLD can be pressed in two places, and both must lead to the same customer sheet and the
        // same held cart.
        QTest::addColumn<bool>("fromCartSheet");
        QTest::newRow("footer HOLD") << false;
        QTest::newRow("cart sheet HOLD CART") << true;
    }
    void holdAsksForTheCustomerThenHolds()
    {
        QFETCH(bool, fromCartSheet);
        OrderFixture f;
        f.okPush();
        f.server.on("POST", "/api/res/hold-cart", ScriptedServer::Reply{200, R"({"status":true})"});
        f.server.on("GET", "/api/res/pos-data",
                    ScriptedServer::Reply{200,
                                          OrderFixture::posData(J(
                                              R"({"products":[{"id":1,"name":"Tea"}],"tables":[{"name":"T-1"}],
                                                       "customers":[{"id":4,"name":"Asha","mobile":"9800000004"}]})"))});
        Navigator::setAnimationsEnabled(false);
        Navigator nav;
        nav.resize(1280, 800);
        auto* screen = new ResPosScreen(nullptr);
        nav.push(screen, QStringLiteral("pos"));
        nav.show();
        QVERIFY(ui::waitUntil([&] { return !screen->state().isLoading; }));
        auto& s = screen->state();
        const QString ticket = QStringLiteral("Delivery #1");
        s.selectedTable.select(ticket);
        s.masterCarts.set(ticket, Json::array({OrderFixture::line(1, 2)}));
        // The lines were written straight into the stored carts, so rebuild() and
        // bumpCartVersion() let the views know before a button is pressed.
        s.rebuild();
        s.bumpCartVersion();
        if (fromCartSheet) {
            cartsheet::_showCartModal(screen);
            QVERIFY(ui::waitUntil([&] { return nav.topName() == QLatin1String("cart_sheet"); }));
            QVERIFY(ui::click(nav.top(), QStringLiteral("HOLD CART")));
        } else {
            auto* footer = screen->liveCartPanel()->findChild<CartFooterView*>();
            // The button turns on once the footer has taken in the new cart; a click before that
            // would be ignored.
            QVERIFY(ui::waitUntil([&] { return footer->holdButton()->isEnabled(); }));
            footer->holdButton()->click();
        }
        QVERIFY(ui::waitUntil([&] { return nav.topName() == QLatin1String("customer_sheet"); }));
        // Nothing may be held yet: the hold waits for the customer, and closing the sheet without
        // a pick must find the ticket as it was.
        QVERIFY(screen->model().held().heldCarts().empty());
        // The top route may be the sheet itself or a widget that contains it, so both are tried
        // before the rows are read.
        auto* sheet = qobject_cast<CustomerSheet*>(nav.top());
        if (!sheet)
            sheet = nav.top()->findChild<CustomerSheet*>();
        QVERIFY(sheet && !sheet->rows().isEmpty());
        // Asha is the one customer in the scripted data, so the first row is hers.
        sheet->rows()[0]->click();
        QVERIFY(ui::waitUntil([&] { return screen->model().held().heldCarts().size() == 1; }));
        QCOMPARE(screen->model().held().heldCarts()[0]["customer"]["name"], Json("Asha"));
        QCOMPARE(screen->model().held().heldCarts()[0]["table"], Json("Delivery #1"));
        // A held cart moves and is not copied: the lines leave the ticket, or the same order could
        // be billed twice.
        QVERIFY(s.masterCarts.linesOf(ticket).empty());
        QVERIFY(ui::waitUntil([&] { return nav.topName() == QLatin1String("pos"); }));
    }

    void darkLookRecoloursEveryText()
    {
        OrderFixture f;
        f.server.on(
            "GET", "/api/res/pos-data",
            ScriptedServer::Reply{200,
                                  OrderFixture::posData(J(
                                      R"({"products":[{"id":1,"name":"Tea","sku":"DRINK"}],"tables":[{"name":"T-1"}],
                                                       "live_carts":{"T-1":[{"id":1,"name":"Tea","qty":2}]}})"))});
        // The look is one setting for the whole application, so the test sets the light one itself
        // instead of relying on what ran before.
        theme::darkValue().set(false);
        ResPosScreen screen(nullptr);
        screen.resize(1280, 800);
        screen.show();
        QVERIFY(ui::waitUntil([&] { return ui::showsText(screen.liveCartPanel(), QStringLiteral("Tea")); }));
        theme::darkValue().set(true);
        // No label of the body keeps the light look's dark text on the dark background.
        for (QLabel* l : screen.findChildren<QLabel*>()) {
            // Hidden and empty labels show no text to judge, and the top bar is left out of this
            // check, which is about the body of the screen.
            if (!l->isVisibleTo(&screen) || l->text().isEmpty() || screen.topBar()->isAncestorOf(l))
                continue;
            const QColor c = l->palette().color(QPalette::WindowText);
            // Lightness runs from 0 to 255, so above 128 means the lighter half. The labels are
            // read straight after the switch, with no wait, so the recolouring has to be
            // immediate. On failure the label's text and colour are printed.
            QVERIFY2(c.lightness() > 128, qPrintable(l->text() + QLatin1Char(' ') + c.name(QColor::HexArgb)));
        }
        // Puts the light look back for the tests that follow.
        theme::darkValue().set(false);
    }

    void cartThumbCastsItsShadowDownwards()
    {
        OrderFixture f;
        // Only product 1 has a picture address, which is what separates the two thumbs below.
        ProductImages::urls().set({{QStringLiteral("1"), f.server.url(QStringLiteral("/pic.png"))}});
        CartItemThumb none(Json(2), 34, true);
        // Without a picture the thumb asks for no space, so a cart row shows no empty frame.
        QCOMPARE(none.sizeHint(), QSize(0, 0));
        CartItemThumb thumb(Json(1), 34, true);
        // No layout holds this widget, so it is given the size it asks for before it is drawn.
        thumb.resize(thumb.sizeHint());
        const QImage img = thumb.grab().toImage();
        const QRect box = thumb.box().toRect();
        // The square must leave room at the top, at the left and at least five pixels below it, or
        // the shadow would be cut off and the pixels read next would lie outside the image.
        QVERIFY(box.top() > 0 && box.left() > 0 && img.height() > box.bottom() + 4);
        const int x = box.center().x();
        // Over the window's light background the shadow darkens more below the square than above it.
        const int below = qGray(img.pixel(x, box.bottom() + 3));
        // Read at the same distance as the sample below, three pixels from the square, so the two
        // differ by the shadow's direction alone. The corner at 0, 0 stands for the bare
        // background.
        const int above = qGray(img.pixel(x, box.top() - 3));
        const int aside = qGray(img.pixel(0, 0));
        // The margins, 5 grey levels against above and 15 against the corner, keep small drawing
        // differences from deciding the result.
        QVERIFY2(below < above - 5 && below < aside - 15,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(below).arg(above).arg(aside)));
    }

    void signOutFlushGoesOutWithTheToken()
    {
        OrderFixture f;
        f.okPush();
        ResPosScreen screen(nullptr);
        auto& s = screen.state();
        s.masterCarts.set(QStringLiteral("T-1"), Json::array({OrderFixture::line(1, 1)}));
        // The ticket is marked dirty by hand, because the line was set directly and the last push
        // is there for changes not yet sent.
        s.masterCarts.dirtyTickets.insert(QStringLiteral("T-1"));
        QVERIFY(QCoro::waitFor(TicketSync::lastPush(&s.masterCarts)));
        // One dirty ticket must give one push, with no second attempt beside it.
        QCOMPARE(f.pushes(), 1);
        // The push has to carry the session's token, so it must go out before signing out clears
        // it. Other requests in the list are passed over.
        for (const auto& r : f.server.requests())
            if (r.path == "/api/res/sync-live-cart")
                QCOMPARE(r.header("authorization"), std::string("Bearer tok-1"));
        // After a push that succeeded the ticket is no longer dirty, so it is not sent again.
        QVERIFY(s.masterCarts.dirtyTickets.isEmpty());
    }
};

POS_TEST_CLASS(ResPosScreenTest)
#include "test_res_pos_screen.moc"
