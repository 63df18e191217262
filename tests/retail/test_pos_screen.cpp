#include "look/metrics.h"
#include "look/navigator.h"
#include "look/retail_manager_pin.h"
#include "look/side_drawer.h"
#include "look/text_field.h"
#include "offline/retail_cart_mode.h"
#include "offline/retail_cart_store.h"
#include "platform/clock.h"
#include "retail/sale/barcode_status_tab.h"
#include "retail/sale/checkout_dialog.h"
#include "retail/sale/model/pos_screen_state.h"
#include "retail/sale/model/retail_barcode_scanner.h"
#include "retail/sale/model/retail_cart_line.h"
#include "retail/sale/pos_screen.h"
#include "retail/sale/product_finder.h"
#include "retail/sale/product_grid.h"
#include "retail/sale/quantity_dialog.h"
#include "retail/sale/sale_cart_panel.h"
#include "retail/sale/sale_motion.h"
#include "retail/sale/sale_receipt_view.h"
#include "support/test_runner.h"
#include "test_direct_pay_fixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWindow>
#include <atomic>

namespace {

std::string posScreenPosData(const std::vector<std::string>& names)
{
    Json products = Json::array();
    int id = 1;
    for (const auto& n : names)
        products.push_back({{"id", id},
                            {"name", n},
                            {"sku", id % 2 ? "ODD" : "EVEN"},
                            {"barcode", "89" + std::to_string(id)},
                            {"unit_type", "packet"},
                            {"selling_price", 10 * id},
                            {"stock_quantity", 5},
                            {"allow_loose_sale", 0}}),
            ++id;
    return Json{{"success", true}, {"products", products}, {"customers", Json::array()}, {"business", Json::object()}}
        .dump();
}

struct PosFixture : MoneyScreenFixture {
    PosFixture()
    {
        RetailBarcodeScanner::resetForTest();
        nav->resize(1280, 800);
    }
    PosScreen* open()
    {
        auto* s = new PosScreen(*session);
        nav->replaceAll(s, QStringLiteral("pos"));
        return s;
    }
    static void loaded(PosScreen* s)
    {
        QVERIFY(ui::waitUntil([&] { return !s->state().loading; }));
        QCoreApplication::processEvents();
    }
};

// A shop with whole barcodes: a packet sold whole and a bag sold loose too.
std::string barcodeShop()
{
    Json products = Json::array({Json{{"id", 1},
                                      {"name", "Toor Dal 1 kg"},
                                      {"sku", "DAL"},
                                      {"barcode", "8901234500028"},
                                      {"unit_type", "packet"},
                                      {"selling_price", 165},
                                      {"stock_quantity", 40},
                                      {"allow_loose_sale", 0}},
                                 Json{{"id", 2},
                                      {"name", "Sona Rice 25 kg"},
                                      {"sku", "RICE"},
                                      {"barcode", "8901234500035"},
                                      {"unit_type", "bag"},
                                      {"unit_weight", 25},
                                      {"selling_price", 1400},
                                      {"price_per_sub_unit", 58},
                                      {"stock_quantity", 12},
                                      {"allow_loose_sale", 1}}});
    return Json{{"success", true}, {"products", products}, {"customers", Json::array()}, {"business", Json::object()}}
        .dump();
}

// Keys into the window while nothing has the focus, each stamped with its
// press time as the platform does, `gapMs` apart (Enter `enterGapMs` after).
void scanIntoTheWindow(QWidget* window, const QString& code, int gapMs, int enterGapMs)
{
    QWindow* w = window->windowHandle();
    ulong pressed = 1'000'000;
    for (const QChar c : code) {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_0 + (c.unicode() - '0'), {}, QString(c));
        e.setTimestamp(pressed);
        QCoreApplication::sendEvent(w, &e);
        pressed += ulong(gapMs);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, {}, QStringLiteral("\r"));
    enter.setTimestamp(pressed - ulong(gapMs) + ulong(enterGapMs));
    QCoreApplication::sendEvent(w, &enter);
}

// Types `text` into the focused widget, a key every `gapMs` on the test clock.
void typeAtPace(const QString& text, int gapMs)
{
    for (const QChar c : text) {
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        Clock::advance(gapMs);
    }
}
}  // namespace

// The sale screen on the real widgets: loading, layouts, chips, the scanner.
class PosScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { Clock::reset(); }

    // Reducing, removing and clearing a line wait for the manager PIN; a
    // screen closed while the back office checks the PIN is left alone.
    void cartRemovalWaitsForTheManagerPin_data()
    {
        QTest::addColumn<int>("action");  // 0 reduce, 1 remove, 2 clear
        QTest::addColumn<bool>("closedMeanwhile");
        QTest::addColumn<double>("quantityLeft");  // -1: no line left
        QTest::newRow("reduce") << 0 << false << 1.0;
        QTest::newRow("remove") << 1 << false << -1.0;
        QTest::newRow("clear") << 2 << false << -1.0;
        QTest::newRow("reduce, screen closed") << 0 << true << 0.0;
        QTest::newRow("remove, screen closed") << 1 << true << 0.0;
        QTest::newRow("clear, screen closed") << 2 << true << 0.0;
    }
    void cartRemovalWaitsForTheManagerPin()
    {
        QFETCH(int, action);
        QFETCH(bool, closedMeanwhile);
        QFETCH(double, quantityLeft);
        RetailManagerPin::endGrace();
        auto graceEnds = qScopeGuard([] { RetailManagerPin::endGrace(); });
        PosFixture f;
        f.reply("GET", "/pos/data", 200, posScreenPosData({"Salt", "Sugar"}));
        f.reply("POST", "/res/verify-passcode", 200, R"({"success":true})", closedMeanwhile ? 300 : 0);
        QPointer<PosScreen> s = f.open();
        PosFixture::loaded(s);
        s->state()._addToCart(s->state().products->front(), QStringLiteral("unit"), 2);
        QCOMPARE(s->state().cart.size(), size_t(1));
        const QString key = retail_cart::lineKey(s->state().cart.front());
        if (action == 0)
            s->_removeFromCart(key);
        else if (action == 1)
            s->_deleteCartLine(key);
        else
            s->_clearCart();
        RetailManagerPinDialog* prompt = nullptr;
        QVERIFY(ui::waitUntil([&] { return (prompt = f.nav->findChild<RetailManagerPinDialog*>()) != nullptr; }));
        QCOMPARE(s->state().cart.size(), size_t(1));  // nothing changes before the PIN
        QTest::keyClicks(prompt->field(), QStringLiteral("4321"));
        QVERIFY(ui::click(prompt, QStringLiteral("UNLOCK")));
        if (closedMeanwhile) {
            QVERIFY(ui::waitUntil([&] { return f.server.count("POST", "/api/res/verify-passcode") == 1; }));
            f.nav->replaceAll(new QWidget, QStringLiteral("elsewhere"));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(ui::waitUntil([&] { return !s; }));
            QTest::qWait(400);  // the answer comes for a screen that has gone
            return;
        }
        if (quantityLeft < 0) {
            QVERIFY(ui::waitUntil([&] { return s->state().cart.empty(); }));
            return;
        }
        QVERIFY(ui::waitUntil(
            [&] { return json::doubleOr(json::member(s->state().cart.front(), "quantity")) == quantityLeft; }));
    }

    void loadsAndSearches()
    {
        PosFixture f;
        f.reply("GET", "/pos/data", 200, posScreenPosData({"Salt", "Rock Salt 1kg", "Sugar"}));
        PosScreen* s = f.open();
        PosFixture::loaded(s);
        QCOMPARE(s->state().products->size(), size_t(3));
        QCOMPARE(s->finder()->bodyView(), 0);  // welcome
        s->finder()->searchField()->setText(QStringLiteral("sal"));
        QCOMPARE(s->finder()->bodyView(), 1);
        QCOMPARE(s->countChip()->text(), QStringLiteral("2 items"));
        QCOMPARE(s->finder()->resultCountText(), QStringLiteral("2 products"));
        QCOMPARE(s->finder()->resultChips(), (QStringList{"“sal”", "Enter adds the first"}));
        QCOMPARE(s->finder()->grid()->tileText(0).name, QStringLiteral("Salt"));
        // Enter adds the first product and keeps the focus.
        s->finder()->searchField()->setFocus();
        QTest::keyClick(s->finder()->searchField(), Qt::Key_Return);
        QCOMPARE(s->state().cart.size(), size_t(1));
        QCOMPARE(s->finder()->grid()->tileText(0).cartBadge, QStringLiteral("1 Packet"));
        s->finder()->searchField()->setText(QStringLiteral("zzzz"));
        QCOMPARE(s->finder()->bodyView(), 2);  // no results
        QVERIFY(ui::click(s, QStringLiteral("Clear filters")));
        QCOMPARE(s->finder()->searchField()->text(), QString());
        QCOMPARE(s->finder()->bodyView(), 0);
    }

    // Quick taps (Qt makes every second one a double-click) on a tile and on
    // the cart's plus all count (the minus steps ask for the manager PIN).
    void everyFastTapCounts()
    {
        PosFixture f;
        RetailCartMode::separateLines().set(false);  // one line that each tap adds to
        const auto restore = qScopeGuard([] { RetailCartMode::resetForTest(); });
        f.reply("GET", "/pos/data", 200, posScreenPosData({"Salt", "Sugar"}));
        PosScreen* s = f.open();
        PosFixture::loaded(s);
        s->finder()->searchField()->setText(QStringLiteral("salt"));
        ProductGrid* grid = s->finder()->grid();
        QVERIFY(ui::waitUntil([&] { return grid->isVisible() && grid->risingTiles() == 0; }));
        const auto qty = [&] {
            return s->state().cart.empty() ? 0.0 : json::doubleOr(s->state().cart[0]["quantity"], -1);
        };
        const auto inView = [&](const QRectF& r) {
            return r.center().toPoint() - QPoint(0, grid->verticalScrollBar()->value());
        };
        ui::fingerTaps(grid->viewport(), inView(grid->tileRect(0)), 3);
        QCOMPARE(s->state().cart.size(), size_t(1));
        QCOMPARE(qty(), 3.0);
        auto* up = s->cartPanel()->findChild<QToolButton*>(QStringLiteral("stepUp"));
        QVERIFY(up && up->isVisible());
        ui::fingerTaps(up, up->rect().center(), 2);
        QCOMPARE(qty(), 5.0);
    }

    // The catalogue loaded again after a sale: the grid, hidden behind the
    // welcome or the no-result panel, lets go of the list it showed last.
    void aHiddenGridLetsGoOfTheOldList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("welcome") << QString();
        QTest::newRow("no results") << QStringLiteral("zzzz");
    }
    void aHiddenGridLetsGoOfTheOldList()
    {
        QFETCH(QString, text);
        PosFixture f;
        f.reply("GET", "/pos/data", 200, posScreenPosData({"Salt", "Rock Salt 1kg", "Sugar"}));
        PosScreen* s = f.open();
        PosFixture::loaded(s);
        s->finder()->searchField()->setText(QStringLiteral("sal"));
        QCOMPARE(s->finder()->grid()->tileText(0).name, QStringLiteral("Salt"));
        s->finder()->searchField()->setText(text);
        const std::weak_ptr<const RetailProductList> old = s->state().products;
        f.reply("GET", "/pos/data", 200, posScreenPosData({"Salt", "Rock Salt 1kg", "Sugar", "Tea"}));
        s->state()._loadData();
        QVERIFY(ui::waitUntil([&] { return s->state().products->size() == 4; }));
        QVERIFY(ui::waitUntil([&] { return old.expired(); }));
        s->finder()->searchField()->setText(QStringLiteral("sal"));
        QCOMPARE(s->finder()->resultCountText(), QStringLiteral("2 products"));
        QCOMPARE(s->finder()->grid()->tileText(0).name, QStringLiteral("Salt"));
    }

    // Small catalogues are indexed on the UI thread, long ones on a worker:
    // either way a late answer to an older load changes nothing.
    void olderLoadNeverOverwritesANewerOne_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("small") << 1;
        QTest::newRow("long, on the worker") << 2500;
    }
    void olderLoadNeverOverwritesANewerOne()
    {
        QFETCH(int, count);
        auto names = [count](const char* prefix, int extra) {
            std::vector<std::string> out;
            for (int i = 0; i < count + extra; ++i)
                out.push_back(count == 1 && extra == 0 ? std::string(prefix)
                                                       : std::string(prefix) + " " + std::to_string(i));
            return out;
        };
        const std::string older = posScreenPosData(names("Old", 1));
        const std::string newer = posScreenPosData(names("New", 0));
        PosFixture f;
        std::atomic<int> calls{0};
        f.server.on("GET", "/api/pos/data", [&](const ScriptedServer::Request&) {
            // The first load answers late with the older catalogue.
            if (calls++ == 0)
                return ScriptedServer::Reply{200, older, "application/json", 800};
            return ScriptedServer::Reply{200, newer, "application/json", 0};
        });
        PosScreen* s = f.open();
        QVERIFY(ui::waitUntil([&] { return calls == 1; }));
        s->state()._loadData();
        QVERIFY(ui::waitUntil([&] { return s->state().products->size() == size_t(count); }));
        QTest::qWait(1200);
        QCOMPARE(s->state().products->size(), size_t(count));
        QVERIFY(json::textOf(json::member(s->state().products->front(), "name")).startsWith(QLatin1String("New")));
        QVERIFY(s->state().searchIndex->products() == s->state().products);
    }

    // The entrance and the switches play on live widgets: typing goes on
    // while they run, and each one ends at rest.
    void motionsPlayWithoutBlockingAndSettle()
    {
        Navigator::setAnimationsEnabled(true);
        auto off = qScopeGuard([] { Navigator::setAnimationsEnabled(false); });
        PosFixture f;
        f.reply("GET", "/pos/data", 200, posScreenPosData({"Salt", "Rock Salt 1kg", "Sugar"}));
        PosScreen* s = f.open();
        PosFixture::loaded(s);
        ProductFinder* finder = s->finder();
        auto running = [s] { return s->findChildren<QVariantAnimation*>(QLatin1String(sale_motion::kName)).size(); };
        auto atRest = [&] {
            return running() == 0 && !finder->header()->graphicsEffect() && !finder->searchBlock()->graphicsEffect() &&
                !s->cartPanel()->graphicsEffect() && !s->emptyCartStage()->graphicsEffect();
        };
        // Entrance: the header, search block, SKU filter and welcome panel rise in,
        // and the empty-cart stage with them.
        QVERIFY(running() > 0);
        QVERIFY(s->emptyCartStage()->graphicsEffect());
        QVERIFY(finder->searchField()->isVisible());
        QVERIFY(ui::waitUntil(atRest, 3000));

        // Idle to finding: margins, header, body and glow move; typing goes on.
        const QMargins idle = finder->parentWidget()->layout()->contentsMargins();
        QTest::keyClicks(finder->searchField(), QStringLiteral("sa"));
        QVERIFY(running() > 0);
        QVERIFY(finder->searchField()->isVisible());
        QTest::keyClicks(finder->searchField(), QStringLiteral("lt"));
        QCOMPARE(s->state().searchCtrl, QStringLiteral("salt"));
        QCOMPARE(finder->bodyView(), 1);
        QVERIFY(ui::waitUntil([&] { return finder->grid()->risingTiles() > 0; }, 1000));
        QVERIFY(ui::waitUntil(atRest, 3000));
        QVERIFY(ui::waitUntil([&] { return finder->grid()->risingTiles() == 0; }, 3000));
        QCOMPARE(finder->parentWidget()->layout()->contentsMargins(), look::dpMargins(20, 14, 20, 0));
        QVERIFY(finder->parentWidget()->layout()->contentsMargins() != idle);
        QVERIFY(!finder->header()->isVisible());
        QVERIFY(finder->glowColour().alpha() > 0);

        // The cart column switches from the empty stage to the panel; the
        // tile of the product fades into its in-cart look, and the next tile
        // takes a tap meanwhile.
        s->state()._addToCart(s->state().products->front(), QStringLiteral("unit"), 1);
        QVERIFY(running() > 0);
        QVERIFY(s->cartPanel()->isVisible());
        ProductGrid* grid = finder->grid();
        QVERIFY(ui::waitUntil([&] { return grid->fadingTiles() == 1; }, 500));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->tileRect(1).center().toPoint() - QPoint(0, grid->verticalScrollBar()->value()));
        QCOMPARE(s->state().cart.size(), size_t(2));
        QVERIFY(ui::waitUntil([&] { return atRest() && grid->fadingTiles() == 0; }, 3000));
        QVERIFY(!s->emptyCartStage()->isVisible());
        QVERIFY(grid->tileText(1).inCart);

        // Back to idle: the header comes back whole, the glow goes.
        finder->searchField()->clear();
        QVERIFY(ui::waitUntil(atRest, 3000));
        QVERIFY(finder->header()->isVisible());
        QCOMPARE(finder->header()->maximumHeight(), QWIDGETSIZE_MAX);
        QCOMPARE(finder->glowColour().alpha(), 0);
        QCOMPARE(finder->parentWidget()->layout()->contentsMargins(), idle);
    }

    void layoutBreakpoints_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<int>("panel");
        QTest::newRow("819") << 819 << false << 344;
        QTest::newRow("820") << 820 << true << 344;
        QTest::newRow("1250") << 1250 << true << 384;
    }
    void layoutBreakpoints()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        QFETCH(int, panel);
        PosFixture f;
        f.reply("GET", "/pos/data", 200, posScreenPosData({"Salt", "Sugar"}));
        f.nav->resize(look::dpi(width), 800);
        PosScreen* s = f.open();
        PosFixture::loaded(s);
        s->state()._addToCart(s->state().products->front(), QStringLiteral("unit"), 1);
        QCoreApplication::processEvents();
        QCOMPARE(qRound(s->layoutWidth()), width);
        QCOMPARE(s->basketButton()->isVisible(), !wide);
        QCOMPARE(s->floatingBar()->isVisible(), !wide);
        QCOMPARE(s->rightColumn()->isVisible(), wide);
        if (wide) {
            QCOMPARE(s->rightColumn()->width(), look::dpi(panel + 12));
            QVERIFY(s->cartPanel()->isVisible());
        } else {
            QVERIFY(ui::showsTextContaining(s->floatingBar(), QStringLiteral("CHECKOUT")));
            s->openDrawer();
            QVERIFY(ui::waitUntil([&] { return s->drawer()->isOpen(); }));
        }
        // The line's card stands whole in the panel shown (beside the finder or in the drawer).
        SaleCartPanel* shown = wide ? s->cartPanel() : nullptr;
        if (!wide)
            for (SaleCartPanel* p : s->drawer()->findChildren<SaleCartPanel*>())
                if (p->inDrawer() && p->isVisible())
                    shown = p;
        QVERIFY(shown);
        QVERIFY(ui::waitUntil([&] {
            SaleCartLineCard* c = shown->cards().value(0);
            return c && c->parentWidget()->height() >= c->minimumSizeHint().height() &&
                c->parentWidget()->width() >= shown->scroll()->viewport()->width() - look::dpi(4);
        }));
    }

    void syncChip()
    {
        PosFixture f;
        PosScreen* s = f.open();
        auto& sync = SignedInShop::current()->drainer();
        QVERIFY(!s->syncChip()->isVisibleTo(s));
        sync.pendingCount.set(3);
        QVERIFY(s->syncChip()->isVisibleTo(s));
        QCOMPARE(s->syncChip()->text(), QStringLiteral("3 to sync"));
        sync.isSyncing.set(true);
        QCOMPARE(s->syncChip()->text(), QStringLiteral("Syncing…"));
        sync.isSyncing.set(false);
        sync.pendingCount.set(0);
        QVERIFY(!s->syncChip()->isVisibleTo(s));
    }

    // A code typed (or scanned slowly) and its Enter pressed apart, after the
    // burst's gap: the catalogue is loaded again and its index swapped in
    // between. Enter adds the first match of the text against the catalogue
    // as it is then.
    void enterAfterAReloadAddsTheTypedCode_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("renamed");
        QTest::newRow("stock only, the same index") << 3 << QString();
        QTest::newRow("renamed, a new index") << 3 << QStringLiteral("New ");
        QTest::newRow("long list, indexed on the worker") << 2500 << QStringLiteral("New ");
    }
    void enterAfterAReloadAddsTheTypedCode()
    {
        QFETCH(int, count);
        QFETCH(QString, renamed);
        auto catalogue = [&](const QString& prefix, int stock) {
            Json products = Json::array();
            for (int id = 1; id <= count; ++id)
                products.push_back({{"id", id},
                                    {"name", (prefix + QStringLiteral("Item %1").arg(id)).toStdString()},
                                    {"sku", "S" + std::to_string(id)},
                                    {"barcode", "8900" + std::to_string(1000 + id)},
                                    {"unit_type", "packet"},
                                    {"selling_price", 10 * id},
                                    {"stock_quantity", stock},
                                    {"allow_loose_sale", 0}});
            return Json{{"products", products}, {"customers", Json::array()}};
        };
        PosFixture f;
        Json first = catalogue(QString(), 5);
        first["success"] = true;
        f.reply("GET", "/pos/data", 200, first.dump());
        PosScreen* s = f.open();
        PosFixture::loaded(s);
        QVERIFY(ui::waitUntil([&] { return s->state().searchIndex && !s->state().indexing(); }));
        QApplication::setActiveWindow(f.nav.get());
        QVERIFY(QTest::qWaitForWindowActive(f.nav.get()));
        TextField* field = s->finder()->searchField();
        field->setFocus();
        Clock::set(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        auto typeCode = [](const QString& code) { typeAtPace(code, 8); };
        auto slowEnter = [&] {
            Clock::advance(120);  // past the burst's gap: the field's own Enter
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        };
        typeCode(QStringLiteral("89001002"));
        const auto shownIndex = s->state().searchIndex;
        s->state()._applyCatalogue(catalogue(renamed, 40));
        QVERIFY(s->state().searchIndex != shownIndex || renamed.isEmpty());
        slowEnter();
        QCOMPARE(s->state().cart.size(), size_t(1));
        const Json& line = s->state().cart.front();
        QCOMPARE(json::textOf(json::member(line, "name")), renamed + QStringLiteral("Item 2"));
        QCOMPARE(json::doubleOr(json::member(line, "stock")), 40.0);
        // The code left the field, as a scan's does: the next one is not typed onto it.
        QCOMPARE(field->text(), QString());
        QCOMPARE(QApplication::focusWidget(), field);
        typeCode(QStringLiteral("89001003"));
        s->state()._applyCatalogue(catalogue(QString(), 41));
        slowEnter();
        QCOMPARE(s->state().cart.size(), size_t(2));
        QCOMPARE(json::textOf(json::member(s->state().cart.back(), "name")), QStringLiteral("Item 3"));
        QCOMPARE(field->text(), QString());
    }

    void scannerOnTheScreen()
    {
        PosFixture f;
        f.reply("GET", "/pos/data", 200, posScreenPosData({"Salt", "Sugar", "Rice"}));
        PosScreen* s = f.open();
        PosFixture::loaded(s);
        QCOMPARE(s->finder()->statusTab()->text(), QStringLiteral("Disconnected"));
        QApplication::setActiveWindow(f.nav.get());
        QVERIFY(QTest::qWaitForWindowActive(f.nav.get()));
        TextField* field = s->finder()->searchField();
        field->setFocus();
        Clock::set(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        auto scan = [&](const QString& code) {
            typeAtPace(code, 20);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            Clock::advance(500);
        };
        scan(QStringLiteral("892"));  // the barcode of Sugar
        QCOMPARE(s->state().cart.size(), size_t(1));
        QCOMPARE(json::textOf(json::member(s->state().cart.front(), "name")), QStringLiteral("Sugar"));
        QCOMPARE(field->text(), QString());
        QCOMPARE(s->finder()->statusTab()->text(), QStringLiteral("Connected"));
        QCOMPARE(f.messages().value(0), QStringLiteral("Scanned · Sugar"));
        scan(QStringLiteral("999"));
        QVERIFY(f.messages().contains(QStringLiteral("No product with barcode or SKU \"999\"")));

        // With the quantity dialog over the screen, a scan is dropped.
        s->state()._showQuantityModal(s->state().products->front());
        QVERIFY(ui::waitUntil([&] { return f.nav->depth() == 2 || Navigator::root()->depth() == 2; }));
        auto* dialog = Navigator::root()->top()->findChild<QuantityDialog*>();
        QVERIFY(dialog);
        dialog->field()->setFocus();
        scan(QStringLiteral("891"));
        QCOMPARE(s->state().cart.size(), size_t(1));

        // Closed and opened again, the tab still shows the scanner.
        f.nav->replaceAll(new QLabel(QStringLiteral("other")), QStringLiteral("other"));
        PosScreen* again = f.open();
        QCOMPARE(again->finder()->statusTab()->text(), QStringLiteral("Connected"));
    }

    // The search field takes the typing: when the screen shows (not on a
    // compact window), after Enter, after a scan and when the quantity
    // dialog, the checkout and the receipt close. A slow scanner's code is
    // added wherever the focus is.
    void searchTakesTheTyping_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("takes");
        QTest::newRow("wide") << 1280 << true;
        QTest::newRow("narrow") << 700 << true;
        QTest::newRow("compact") << 560 << false;
    }
    void searchTakesTheTyping()
    {
        QFETCH(int, width);
        QFETCH(bool, takes);
        PosFixture f;
        f.nav->resize(look::dpi(width), 800);
        f.reply("GET", "/pos/data", 200, barcodeShop());
        f.reply("POST", "/pos/sale", 200, R"({"success":true,"invoice":"RTL-9"})");
        QApplication::setActiveWindow(f.nav.get());
        QVERIFY(QTest::qWaitForWindowActive(f.nav.get()));
        PosScreen* s = f.open();
        PosFixture::loaded(s);
        TextField* field = s->finder()->searchField();
        auto hasTheFocus = [&] { return ui::waitUntil([&] { return QApplication::focusWidget() == field; }, 2000); };
        Clock::set(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        if (!takes) {
            QVERIFY(!hasTheFocus());
            scanIntoTheWindow(f.nav.get(), QStringLiteral("8901234500028"), 5, 120);
            QCOMPARE(s->state().cart.size(), size_t(1));
            QVERIFY(QApplication::focusWidget() != field);
            return;
        }
        QVERIFY(hasTheFocus());
        typeAtPace(QStringLiteral("dal"), 150);
        QCOMPARE(field->text(), QStringLiteral("dal"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(s->state().cart.size(), size_t(1));
        QVERIFY(hasTheFocus());
        // The next search starts at once, in place of the one Enter used.
        typeAtPace(QStringLiteral("ri"), 150);
        QCOMPARE(field->text(), QStringLiteral("ri"));

        // A tap that no control takes leaves nothing focused; a slow scanner's
        // bag still reaches the quantity dialog, and the field has the focus
        // again once it closes.
        field->clearFocus();
        field->clear();
        scanIntoTheWindow(f.nav.get(), QStringLiteral("8901234500035"), 5, 120);
        QuantityDialog* dialog = nullptr;
        QVERIFY(ui::waitUntil([&] { return (dialog = f.nav->findChild<QuantityDialog*>()) && dialog->isVisible(); }));
        dialog->press();
        QVERIFY(hasTheFocus());
        QCOMPARE(s->state().cart.size(), size_t(2));

        // The checkout, then its receipt, closed: the next product's name lands in
        // the field in place of the last search.
        QTest::keyClicks(field, QStringLiteral("dal"));
        field->clearFocus();
        s->_openCheckoutModal();
        QVERIFY(ui::waitUntil([&] { return s->checkoutDialog() != nullptr; }));
        QTest::keyClicks(s->checkoutDialog()->receivedField(), QStringLiteral("5000"));
        QCoro::waitFor(s->state()._checkout());
        SaleReceiptView* receipt = nullptr;
        QVERIFY(ui::waitUntil([&] { return (receipt = f.nav->findChild<SaleReceiptView*>()) != nullptr; }));
        QVERIFY(ui::waitUntil([&] { return Navigator::popOnce(receipt); }));
        QVERIFY(hasTheFocus());
        typeAtPace(QStringLiteral("rice"), 150);
        QCOMPARE(field->text(), QStringLiteral("rice"));
    }

    // A scan onto a typed search adds the scanned product, however late its
    // Enter comes, and leaves what was typed selected: the next key starts a
    // new search rather than adding to the old one.
    void typingAfterAScanStartsANewSearch_data()
    {
        QTest::addColumn<int>("enterGapMs");
        QTest::newRow("Enter with the burst") << 10;
        QTest::newRow("Enter 290 ms late") << 290;
        QTest::newRow("Enter 450 ms late") << 450;
    }
    void typingAfterAScanStartsANewSearch()
    {
        QFETCH(int, enterGapMs);
        PosFixture f;
        f.reply("GET", "/pos/data", 200, barcodeShop());
        QApplication::setActiveWindow(f.nav.get());
        QVERIFY(QTest::qWaitForWindowActive(f.nav.get()));
        PosScreen* s = f.open();
        PosFixture::loaded(s);
        TextField* field = s->finder()->searchField();
        QVERIFY(ui::waitUntil([&] { return QApplication::focusWidget() == field; }));
        Clock::set(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        for (int round = 1; round <= 2; ++round) {
            typeAtPace(QStringLiteral("tea"), 150);
            QCOMPARE(field->text(), QStringLiteral("tea"));
            scanIntoTheWindow(f.nav.get(), QStringLiteral("8901234500028"), 5, enterGapMs);
            double packets = 0;
            for (const Json& line : s->state().cart)
                packets += json::doubleOr(json::member(line, "quantity"));
            QCOMPARE(packets, double(round));
            QCOMPARE(field->text(), QStringLiteral("tea"));
            QCOMPARE(field->selectedText(), QStringLiteral("tea"));
            QCOMPARE(QApplication::focusWidget(), field);
        }
        typeAtPace(QStringLiteral("ri"), 150);
        QCOMPARE(field->text(), QStringLiteral("ri"));
    }

    // Escape closes the quantity dialog from its field, adding nothing, and
    // the search has the keyboard again.
    void escapeClosesTheQuantityDialog()
    {
        PosFixture f;
        f.reply("GET", "/pos/data", 200, barcodeShop());
        QApplication::setActiveWindow(f.nav.get());
        QVERIFY(QTest::qWaitForWindowActive(f.nav.get()));
        PosScreen* s = f.open();
        PosFixture::loaded(s);
        s->state()._onBarcode(QStringLiteral("8901234500035"));  // the bag sold loose too
        QuantityDialog* dialog = nullptr;
        QVERIFY(ui::waitUntil([&] { return (dialog = f.nav->findChild<QuantityDialog*>()) && dialog->isVisible(); }));
        QVERIFY(ui::waitUntil([&] { return dialog->field()->hasFocus(); }));
        QTest::keyClick(dialog->field(), Qt::Key_Escape);
        QVERIFY(ui::waitUntil([&] { return Navigator::isCurrent(s); }));
        QCOMPARE(s->state().cart.size(), size_t(0));
        QVERIFY(ui::waitUntil([&] { return QApplication::focusWidget() == s->finder()->searchField(); }));
    }

    // A tap on a held bill takes it back and leaves the keyboard in the search.
    void recallingAHeldBillKeepsTheSearchTyping()
    {
        PosFixture f;
        f.reply("GET", "/pos/data", 200, barcodeShop());
        QApplication::setActiveWindow(f.nav.get());
        QVERIFY(QTest::qWaitForWindowActive(f.nav.get()));
        PosScreen* s = f.open();
        PosFixture::loaded(s);
        TextField* field = s->finder()->searchField();
        QVERIFY(ui::waitUntil([&] { return QApplication::focusWidget() == field; }));
        s->state()._onBarcode(QStringLiteral("8901234500028"));
        QVERIFY(s->state()._holdCart());
        QCOMPARE(s->state().cart.size(), size_t(0));
        QWidget* tile = nullptr;
        QVERIFY(ui::waitUntil([&] {
            tile = s->findChild<QWidget*>(QStringLiteral("heldCartTile"));
            return tile && tile->isVisible() && tile->visibleRegion().boundingRect() == tile->rect();
        }));
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
        QVERIFY(ui::waitUntil([&] { return s->state().cart.size() == 1; }));
        QVERIFY(ui::waitUntil([&] { return QApplication::focusWidget() == field; }));
        Clock::set(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        typeAtPace(QStringLiteral("ri"), 150);
        QCOMPARE(field->text(), QStringLiteral("ri"));
    }

    // A barcode scanned into the open quantity dialog is no quantity: the
    // burst is taken back and nothing is added. Typed by hand, the field takes
    // no more digits than a quantity has.
    void scanIntoTheQuantityDialog_data()
    {
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<QString>("shown");
        QTest::newRow("scanned") << 20 << QStringLiteral("1");
        QTest::newRow("typed by hand") << 200 << QStringLiteral("890123");
    }
    void scanIntoTheQuantityDialog()
    {
        QFETCH(int, gapMs);
        QFETCH(QString, shown);
        PosFixture f;
        f.reply("GET", "/pos/data", 200, posScreenPosData({"Salt", "Sugar", "Rice"}));
        PosScreen* s = f.open();
        PosFixture::loaded(s);
        QApplication::setActiveWindow(f.nav.get());
        QVERIFY(QTest::qWaitForWindowActive(f.nav.get()));
        s->state()._showQuantityModal(s->state().products->front());
        QVERIFY(ui::waitUntil([&] { return f.nav->depth() == 2 || Navigator::root()->depth() == 2; }));
        auto* dialog = Navigator::root()->top()->findChild<QuantityDialog*>();
        QVERIFY(dialog);
        dialog->field()->setFocus();
        QVERIFY(ui::waitUntil([&] { return dialog->field()->hasFocus(); }));
        dialog->field()->selectAll();
        Clock::set(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        typeAtPace(QStringLiteral("8901234500028"), gapMs);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(dialog->field()->text(), shown);
        QCOMPARE(dialog->choice().text(), shown);
        QCOMPARE(dialog->choice().quantity(), shown.toDouble());
        QVERIFY(Navigator::root()->top()->findChild<QuantityDialog*>() == dialog);  // still open
        QCOMPARE(s->state().cart.size(), size_t(0));
        QVERIFY(f.messages().isEmpty());  // dropped without a message
    }
};

POS_TEST_CLASS(PosScreenTest)
#include "test_pos_screen.moc"
