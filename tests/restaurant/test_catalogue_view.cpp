/*
 * Drives the restaurant order screen through its widgets and checks the state, cart and pixels
 * that result. Each screen test builds its own fixture, which scripts the server's menu, pushes
 * the screen on a navigator and waits for loading to end. Typed text then goes through the browse
 * bar into the state, which decides what the catalogue area shows, and taps on the grid's viewport
 * change the cart. The painting tests skip the screen and draw single cards into images, with the
 * face cache on and off, to compare them. That cache switch and the count of drawn faces are
 * static, so they outlive a test, and the order in which they are read and reset matters.
 */
#include "look/navigator.h"
#include "order_fixture.h"
#include "restaurant/model/cart_adding.h"
#include "restaurant/model/res_records.h"
#include "restaurant/order/browse_bar.h"
#include "restaurant/order/catalogue_views.h"
#include "restaurant/order/line_editor_views.h"
#include "restaurant/order/mobile_quick_bar.h"
#include "restaurant/order/pos_product_card.h"
#include "restaurant/order/product_grid_view.h"
#include "restaurant/order/res_pos_screen.h"
#include "restaurant/order/variant_chooser.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include "look/metrics.h"
#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>

namespace {
// The tests lean on these rows. "pizza" finds ids 2 and 3, and "chai" finds id 1 alone. Id 2 has
// sizes and add-ons, so tapping it opens the chooser instead of adding a line. Cheese costs 30
// while Onion has no price. Id 4 has no category. As T-1 is the one table, a tap can settle on it
// without being told.
const char* kMenu = R"({"products":[
    {"id":1,"name":"Masala Chai","sku":"BEV","selling_price":40},
    {"id":2,"name":"Paneer Pizza","sku":"VEG-PIZZA","selling_price":0,"price_small":150,"price_medium":200,
     "addons":["Onion","Cheese"],"addon_prices":{"Cheese":30}},
    {"id":3,"name":"Chicken Pizza","sku":"NONVEG-PIZZA","selling_price":250},
    {"id":4,"name":"Plain Water","selling_price":20}],
  "tables":[{"name":"T-1"}]})";

// The order screen on a navigator, its menu loaded.
struct CatalogueViewScreen {
    // Members are destroyed in reverse order, so the navigator goes before the fixture that holds
    // the scripted server.
    OrderFixture f;
    Navigator nav;
    ResPosScreen* screen = nullptr;
    // The order counts: the push reply and the menu reply are scripted before the screen exists,
    // so that its first request already finds an answer. The outcome of the wait is kept in
    // `loaded` for the test to check, since a check made here would leave the constructor and not
    // the test.
    explicit CatalogueViewScreen(const std::string& data = kMenu)
    {
        Navigator::setAnimationsEnabled(false);
        f.okPush();
        Json posData = J(data);
        if (!posData.contains("live_carts"))
            posData["live_carts"] = Json::object();  // a push reads them first
        f.server.on("GET", "/api/res/pos-data", ScriptedServer::Reply{200, OrderFixture::posData(posData)});
        nav.resize(1280, 800);
        screen = new ResPosScreen(nullptr);
        nav.push(screen, QStringLiteral("pos"));
        nav.show();
        loaded = ui::waitUntil([&] { return !screen->state().isLoading; });
    }
    bool loaded = false;
    QWidget* shown() const { return screen->catalogueArea()->currentWidget(); }
    // Keys are added to what the box already holds: "zz" typed after "pizza" makes "pizzazz".
    void type(const QString& text) { QTest::keyClicks(screen->browseBar()->searchBox(), text); }
    // The centre of the upper half of the card at `index` of the main grid.
    QPoint card(int index) const
    {
        // A point 30% of the way down stays clear of the stepper in the lower right corner, so the
        // same spot still hits the card's body once the product is in the cart. A cell of 200 by
        // 263 at (10, 10) gives x = 110 and y = 10 + 78.9, rounded to 89.
        const QRectF r = screen->productGrid()->cellRect(false, index);
        return (r.topLeft() + QPointF(r.width() / 2, r.height() * 0.3)).toPoint();
    }
};

// A button by its accessible name (icon buttons and the size cards).
bool press(QWidget* root, const QString& name)
{
    // findChildren() also returns hidden buttons, hence the visibility check. The loop ends with
    // the first click, because what the click sets off may delete other buttons in the list.
    for (auto* b : root->findChildren<QAbstractButton*>())
        if (b->accessibleName() == name && b->isVisible()) {
            b->click();
            return true;
        }
    return false;
}

// A card drawn over the screen's pale backdrop at a place between pixels,
// from its cached face or stroke by stroke.
QImage drawCard(const PosProductCard::Config& c, const PosProductCard::Looks& l, const QPixmap* picture, bool cached,
                const QRectF& cell = QRectF(10.4, 12.7, 200, 263))
{
    // The switch is static and holds for all cards, so it is turned on again before returning;
    // later tests count on the cache.
    PosProductCard::setFaceCacheEnabled(cached);
    QImage img(230, 300, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0xEF, 0xF1, 0xFA));
    {
        // The inner scope ends the painter before the image is handed out.
        QPainter p(&img);
        PosProductCard::paint(p, cell, c, l, picture);
    }
    PosProductCard::setFaceCacheEnabled(true);
    return img;
}

// The largest difference of one colour channel between two pictures.
int largestDifference(const QImage& a, const QImage& b)
{
    // 255 is the largest difference a channel can have, so pictures of unlike size fail any check
    // for near equality.
    if (a.size() != b.size())
        return 255;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        // Reading a line as QRgb needs a format of 32 bits per pixel, such as the one drawCard()
        // uses.
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        // The worst single channel of a single pixel decides, not an average. If one pixel is
        // (239, 241, 250) in one picture and (237, 241, 250) in the other and the rest agree, the
        // result is 2, which the callers still accept as rounding.
        for (int x = 0; x < a.width(); ++x)
            worst = std::max({worst, std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                              std::abs(qBlue(pa[x]) - qBlue(pb[x])), std::abs(qAlpha(pa[x]) - qAlpha(pb[x]))});
    }
    return worst;
}

// A slope of colours rather than a flat fill: red and blue change along x and green along y, so a
// picture that is shifted or scaled differently shows up in a comparison. At 120 by 90 the
// channels stay in range: red ends at 159, green at 179 and blue at 81.
QPixmap samplePicture()
{
    QImage img(120, 90, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(40 + x, 90 + y, 200 - x));
    return QPixmap::fromImage(img);
}

// Sets just the product, quantity and theme; the other fields of the config keep their defaults.
PosProductCard::Config cardOf(const char* product, qint64 quantity = 0, bool dark = false)
{
    PosProductCard::Config c;
    c.info = ProductCardInfo::of(J(product));
    c.quantity = quantity;
    c.dark = dark;
    return c;
}

// Ids run from 1 and names from "Dish 0", so "Dish 4999" has id 5000. Odd numbers are VEG and even
// ones NONVEG, which splits an even `n` into equal halves.
Json bigMenu(int n)
{
    Json products = Json::array();
    for (int i = 0; i < n; ++i)
        products.push_back({{"id", i + 1},
                            {"name", "Dish " + std::to_string(i)},
                            {"sku", i % 2 ? "VEG" : "NONVEG"},
                            {"selling_price", 100}});
    return Json{{"products", products}, {"tables", Json::array({{{"name", "T-1"}}})}};
}
}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the rows for the slot
// of the same name. A failed QVERIFY or QCOMPARE returns from the slot at once, so anything static
// that a test changes has to be put back before its checks.
class CatalogueViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void browsingStates()
    {
        CatalogueViewScreen s;
        QVERIFY(s.loaded);
        // A reference, so the checks further down see the live state and not a copy from the
        // start.
        auto& st = s.screen->state();
        QCOMPARE(s.shown(), static_cast<QWidget*>(s.screen->discoveryView()));
        QVERIFY(ui::showsText(s.screen, QStringLiteral("Search to start billing")));
        s.type(QStringLiteral("pizza"));
        QCOMPARE(st.searchQuery, QStringLiteral("pizza"));
        QCOMPARE(s.shown(), static_cast<QWidget*>(s.screen->productGrid()));
        QVERIFY(ui::showsText(s.screen, QStringLiteral("2 found")));
        // A pill keeps the query; the other category's match goes under "OTHER MATCHES".
        QVERIFY(s.screen->browseBar()->pillFor(QStringLiteral("VEG-PIZZA")));
        s.screen->browseBar()->pillFor(QStringLiteral("VEG-PIZZA"))->click();
        QCOMPARE(st.searchQuery, QStringLiteral("pizza"));
        // Paneer Pizza stays in the main grid and Chicken Pizza moves to the other matches. The
        // "found" label counts the main grid alone, so it drops from 2 to 1.
        QCOMPARE(s.screen->productGrid()->data().main.size(), 1);
        QVERIFY(s.screen->productGrid()->hasOtherMatches());
        QVERIFY(ui::showsText(s.screen, QStringLiteral("1 found")));
        s.type(QStringLiteral("zz"));
        QCOMPARE(s.shown(), static_cast<QWidget*>(s.screen->noResultsView()));
        QCOMPARE(s.screen->noResultsView()->message(), QStringLiteral("Nothing found for “pizzazz”."));
        // The dialog clears the search.
        s.screen->_showAllCategoriesPicker();
        // Dialogs are pages on the navigator, known by name. The wait lets the event loop run
        // until the page is on top.
        QVERIFY(ui::waitUntil([&] { return s.nav.topName() == QLatin1String("all_categories"); }));
        QVERIFY(ui::showsText(s.nav.top(), QStringLiteral("All Categories")));
        // The dialog writes the category as "Veg-Pizza", while the state keeps the menu's own
        // spelling, "VEG-PIZZA".
        QVERIFY(ui::click(s.nav.top(), QStringLiteral("Veg-Pizza")));
        QVERIFY(ui::waitUntil([&] { return s.nav.topName() == QLatin1String("pos"); }));
        QCOMPARE(st.searchQuery, QString());
        QCOMPARE(s.screen->browseBar()->searchBox()->text(), QString());
        QCOMPARE(st.selectedCategory, QStringLiteral("VEG-PIZZA"));
        // "All items" twice with an empty query: back to the discovery view.
        QVERIFY(ui::click(s.screen, QStringLiteral("All items")));
        QCOMPARE(s.shown(), static_cast<QWidget*>(s.screen->productGrid()));
        // The first click leaves VEG-PIZZA for the whole menu, so all four products show; the
        // second click has no category left to clear and closes the grid.
        QCOMPARE(s.screen->productGrid()->data().main.size(), 4);
        QVERIFY(ui::click(s.screen, QStringLiteral("All items")));
        QCOMPARE(s.shown(), static_cast<QWidget*>(s.screen->discoveryView()));
    }

    void tapAddsAndTheMinusTakesOff()
    {
        CatalogueViewScreen s;
        QVERIFY(s.loaded);
        auto& st = s.screen->state();
        s.type(QStringLiteral("chai"));
        QTest::mouseClick(s.screen->productGrid()->viewport(), Qt::LeftButton, {}, s.card(0));
        // No table was chosen before the tap; adding the first item selected T-1.
        QCOMPARE(st.selectedTable.name(), QStringLiteral("T-1"));
        QCOMPARE(st.currentCart().size(), size_t(1));
        QVERIFY(s.screen->model().adding().addOriginRect());  // the card reported where the chip starts
        QCOMPARE(s.screen->productGrid()->data().quantities.value(QStringLiteral("1")), 1);
        // The line flashes when the chip lands, and the cart icon bumps.
        QVERIFY(
            ui::waitUntil([&] { return st.cartBump == 1 && s.screen->flashLineKey() == QStringLiteral("1|base|"); }));
        // The stepper's minus: the card's lower right corner.
        const QRectF r = s.screen->productGrid()->cellRect(false, 0);
        // The offsets add up to 10 + 80 - 14 = 76 dp left of the card's right edge and 8 + 15 = 23
        // dp above its bottom. Where a dp is one pixel, a corner at (210, 273) gives a click at
        // (134, 250).
        QTest::mouseClick(
            s.screen->productGrid()->viewport(), Qt::LeftButton, {},
            (r.bottomRight() - QPointF(look::dp(10) + look::dp(80) - look::dp(14), look::dp(8) + look::dp(15)))
                .toPoint());
        // The quantity was 1, so the minus removes the line itself and leaves no line with a
        // quantity of 0.
        QVERIFY(st.currentCart().empty());
    }

    // Five quick taps (250 ms apart, so Qt makes every second press a
    // double-click) on the card, its plus or its minus count five times.
    void everyFastTapOnACardCounts_data()
    {
        // The hit is passed as an int, so the enum need not be known to Qt's meta-type system.
        QTest::addColumn<int>("hit");
        QTest::addColumn<qint64>("before");
        QTest::addColumn<qint64>("after");
        QTest::newRow("card") << int(PosProductCard::Hit::Card) << qint64(0) << qint64(5);
        QTest::newRow("plus") << int(PosProductCard::Hit::Plus) << qint64(1) << qint64(6);
        // Starts at 6 so that five taps end at 1: a line must remain for the last check, which
        // reads the cart's first entry.
        QTest::newRow("minus") << int(PosProductCard::Hit::Minus) << qint64(6) << qint64(1);
    }
    void everyFastTapOnACardCounts()
    {
        QFETCH(int, hit);
        QFETCH(qint64, before);
        QFETCH(qint64, after);
        CatalogueViewScreen s;
        QVERIFY(s.loaded);
        auto& st = s.screen->state();
        s.type(QStringLiteral("chai"));
        ProductGridView* grid = s.screen->productGrid();
        const auto qty = [&] { return grid->data().quantities.value(QStringLiteral("1"), 0); };
        // Builds the starting quantity by tapping the card's body, once for each unit.
        for (qint64 i = 0; i < before; ++i)
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, s.card(0));
        QCOMPARE(qty(), before);
        // The target, found through the card's own hit test.
        PosProductCard::Config c;
        // `main` holds indexes into `products`, not products. The compact flag and the text sizes
        // are copied from the grid because the hit test answers for the config it is given, and it
        // has to be laid out as the grid lays out the card.
        c.info = ProductCardInfo::of((*grid->data().products)[grid->data().main[0]]);
        c.quantity = before;
        c.compact = grid->data().compact;
        c.nameSize = grid->data().nameSize;
        c.priceSize = grid->data().priceSize;
        const QRectF cell = grid->cellRect(false, 0);
        QPoint at(-1, -1);
        // Scans from the top left in steps of 2 until a point reports the wanted hit. The negative
        // x means "not found yet"; it also ends the outer loop, as the break leaves just the inner
        // one.
        for (int y = int(cell.top()); y < cell.bottom() && at.x() < 0; y += 2)
            for (int x = int(cell.left()); x < cell.right(); x += 2)
                if (int(PosProductCard::hitTest(cell, c, QPointF(x, y))) == hit) {
                    // Steps 4 pixels inwards, off the target's edge: a first hit at (100, 240) is
                    // tapped at (104, 244).
                    at = QPoint(x + 4, y + 4);
                    break;
                }
        QVERIFY(at.x() >= 0);
        ui::fingerTaps(grid->viewport(), at, 5);
        // The grid's displayed quantity and the stored cart line are checked separately, since a
        // tap has to reach both.
        QCOMPARE(qty(), after);
        QCOMPARE(ResCartLine::qtyOf(st.currentCart()[0]), after);
    }

    // The stepper's plus sits on a whole red end cap: no part of the cap is
    // cut out under the glyph, at rest or mid-pulse.
    void stepperPlusOnItsRedCap_data()
    {
        QTest::addColumn<double>("pulse");
        QTest::newRow("at rest") << 0.0;
        QTest::newRow("mid-pulse") << 1.0;
    }
    void stepperPlusOnItsRedCap()
    {
        QFETCH(double, pulse);
        PosProductCard::Config c;
        c.info = ProductCardInfo::of(J(R"({"id":1,"name":"Masala Chai","sku":"BEV","selling_price":40})"));
        c.quantity = 2;
        // Starts from the resting look of a card in the ticket, then overrides the pulse alone.
        PosProductCard::Looks looks = PosProductCard::Looks::resting(false, true);
        looks.pulse = pulse;
        // Whole-pixel coordinates, unlike drawCard()'s default cell, so that the card's position
        // adds no blending to the sampled colours.
        const QRectF card(10, 10, 200, 263);
        QImage img(220, 290, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            PosProductCard::paint(p, card, c, looks, nullptr);
        }
        // The plus target, found through the card's own hit test.
        QRect plus;
        // Grows the rectangle by each pixel that hits the plus. Uniting with an empty QRect gives
        // the other rectangle, so the first hit needs no special case.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (PosProductCard::hitTest(card, c, QPointF(x, y)) == PosProductCard::Hit::Plus)
                    plus |= QRect(x, y, 1, 1);
        QVERIFY(!plus.isEmpty());
        // Beside the glyph, left and right of its centre line: the cap's red.
        for (const int x : {plus.left() + 8, plus.right() - 8}) {
            const QColor px = img.pixelColor(x, plus.center().y() - 6);
            // High red is not enough, since white has it too. The limits on green and blue are
            // what reject a pale hole in the cap.
            QVERIFY2(px.red() > 180 && px.green() < 110 && px.blue() < 110, qPrintable(px.name()));
        }
    }

    // Narrow window: the quick bar replaces the title; its "Categories" chip
    // closes the bar, then opens the category dialog.
    void quickBarCategoriesChip()
    {
        CatalogueViewScreen s;
        QVERIFY(s.loaded);
        s.nav.resize(480, 800);
        // The screen gets its new width through the navigator, so the test waits for that width
        // before it looks for the narrow layout's button.
        QVERIFY(ui::waitUntil([&] { return s.screen->width() <= 600; }));
        QVERIFY(press(s.screen, QStringLiteral("Tables & categories")));
        QVERIFY(s.screen->showQuickBar());
        MobileQuickBar* bar = s.screen->quickBar();
        QVERIFY(ui::waitUntil([&] { return bar->isVisible(); }));
        QVERIFY(!s.screen->subtitle()->isVisible());
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->chipRect(1).center().toPoint());
        // The state drops the bar at once, within the click, while the dialog arrives later
        // through the event loop. That is why this check does not wait and the next one does.
        QVERIFY(!s.screen->showQuickBar());
        QVERIFY(ui::waitUntil([&] { return s.nav.topName() == QLatin1String("all_categories"); }));
        QVERIFY(!bar->isVisible());
    }

    // Follows one sized product from the tap through the chooser into the cart. One Medium costs
    // 200 plus 30 for Cheese, or 230, and two of them make the 460 on the button.
    void chooserAddsTheCustomisedLine()
    {
        CatalogueViewScreen s;
        QVERIFY(s.loaded);
        auto& st = s.screen->state();
        s.type(QStringLiteral("paneer"));
        QTest::mouseClick(s.screen->productGrid()->viewport(), Qt::LeftButton, {}, s.card(0));
        QVERIFY(ui::waitUntil([&] { return s.nav.topName() == QLatin1String("variant_chooser"); }));
        auto* chooser = qobject_cast<VariantChooser*>(s.nav.top());
        QVERIFY(chooser);
        QVERIFY(ui::showsText(chooser, QStringLiteral("CUSTOMIZE ORDER")));
        QVERIFY(press(chooser, QStringLiteral("Medium")));
        // Sizes are counted from 0 in the menu's order, so Medium, after Small, is 1.
        QVERIFY(ui::waitUntil([&] { return chooser->choice().chosen() == 1; }));
        // The label has two spaces before the price, and the text must match.
        QVERIFY(ui::click(chooser, QStringLiteral("Extra Cheese  +₹30")));
        QVERIFY(ui::waitUntil([&] { return chooser->choice().picks.extras == QStringList{"Cheese"}; }));
        // Raises the quantity from 1 to 2.
        QVERIFY(press(chooser, QStringLiteral("More")));
        QTest::keyClicks(chooser->noteField(), QStringLiteral("less spicy"));
        QCOMPARE(chooser->addButton()->text(), QStringLiteral("ADD TO CART • ₹460"));
        chooser->addButton()->click();
        QVERIFY(ui::waitUntil([&] { return s.nav.topName() == QLatin1String("pos"); }));
        QCOMPARE(st.currentCart().size(), size_t(1));
        const Json& l = st.currentCart()[0];
        // `price` is for one unit with its extras and `base_price` is the size alone, so they
        // differ by Cheese's 30. The quantity is in neither.
        QCOMPARE(l["price"], Json(230.0));
        QCOMPARE(l["base_price"], Json(200.0));
        QCOMPARE(l["qty"], Json(2));
        QCOMPARE(l["variant"], Json("Medium"));
        // The chosen extra is written into the notes ahead of the typed text. The line editors
        // read it back from there.
        QCOMPARE(l["notes"], Json("Extra Cheese, less spicy"));
        QVERIFY(ui::waitUntil([&] { return s.f.pushes() >= 1; }));
    }

    void lineEditorsFromTheCart()
    {
        CatalogueViewScreen s;
        QVERIFY(s.loaded);
        auto& st = s.screen->state();
        // The line is put straight into the table's cart. The table has to be selected under the
        // same name, or currentCart() would not show that line; rebuild() then brings the state up
        // to date with it.
        st.selectedTable.select(QStringLiteral("T-1"));
        st.masterCarts.set(QStringLiteral("T-1"),
                           Json::array({J(R"({"id":2,"name":"Paneer Pizza","price":180,"base_price":150,
            "qty":2,"sent_qty":0,"variant":"Small","notes":"Extra Cheese, well done"})")}));
        st.rebuild();
        s.screen->_editCartItemNotes(0);
        QVERIFY(ui::waitUntil([&] { return s.nav.topName() == QLatin1String("notes_editor"); }));
        auto* editor = qobject_cast<NotesEditor*>(s.nav.top());
        QVERIFY(editor);
        // The stored note is "Extra Cheese, well done". The editor recognises the first part as an
        // add-on and leaves just the rest as free text.
        QCOMPARE(editor->freeText()->toPlainText(), QStringLiteral("well done"));
        QVERIFY(ui::click(editor, QStringLiteral("No Onion")));
        QVERIFY(ui::waitUntil([&] { return editor->edit().picks.removed == QStringList{"Onion"}; }));
        editor->saveButton()->click();
        QVERIFY(ui::waitUntil([&] { return s.nav.topName() == QLatin1String("pos"); }));
        // Notes are put together again in a fixed order, whatever was clicked last: removed items,
        // extras, then free text.
        QCOMPARE(st.currentCart()[0]["notes"], Json("No Onion, Extra Cheese, well done"));

        s.screen->_editCartLinePrice(0);
        QVERIFY(ui::waitUntil([&] { return s.nav.topName() == QLatin1String("ask_amount"); }));
        auto* dialog = qobject_cast<AmountDialog*>(s.nav.top());
        QVERIFY(dialog);
        // The price of one unit, 150 for Small plus 30 for Cheese, not the 360 of the whole line.
        QCOMPARE(dialog->field()->text(), QStringLiteral("180"));
        QVERIFY(ui::showsText(dialog, QStringLiteral("Price for ONE — the line has 2")));
        dialog->field()->setText(QStringLiteral("200"));
        dialog->saveButton()->click();
        QVERIFY(ui::waitUntil([&] { return st.currentCart()[0]["price"] == Json(200.0); }));
        // The extra keeps its price when the unit price is edited, so the base takes the change:
        // 200 - 30 = 170.
        QCOMPARE(st.currentCart()[0]["base_price"], Json(170.0));
    }

    // A card at rest drawn from its cached face is the card drawn stroke by
    // stroke (within a step of rounding), and a second frame draws no face.
    void cachedFaceDrawsTheSame_data()
    {
        // The rows cover what can alter the drawing: theme, a quantity with its stepper, hover,
        // sizes with a long name, a combo and a picture.
        QTest::addColumn<QByteArray>("product");
        QTest::addColumn<qint64>("quantity");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("hover");
        QTest::addColumn<bool>("picture");
        const QByteArray chai = R"({"id":1,"name":"Masala Chai","sku":"BEV","selling_price":40})";
        const QByteArray pizza =
            R"({"id":2,"name":"Paneer Tikka Pizza Royal Special","sku":"VEG-PIZZA","price_small":150,"price_medium":200})";
        const QByteArray combo = R"({"id":3,"name":"Thali","sku":"VEG-MAIN","selling_price":250,"is_combo":1,
            "combo_items":[{"name":"Dal","qty":1},{"name":"Roti","qty":2}]})";
        QTest::newRow("light") << chai << qint64(0) << false << false << false;
        QTest::newRow("dark") << chai << qint64(0) << true << false << false;
        QTest::newRow("in the ticket") << chai << qint64(2) << false << false << false;
        QTest::newRow("in the ticket, dark, hovered") << chai << qint64(12) << true << true << false;
        QTest::newRow("sizes, long name") << pizza << qint64(0) << false << true << false;
        QTest::newRow("combo in the ticket") << combo << qint64(1) << true << false << false;
        QTest::newRow("picture, hovered") << chai << qint64(3) << false << true << true;
    }
    void cachedFaceDrawsTheSame()
    {
        QFETCH(QByteArray, product);
        QFETCH(qint64, quantity);
        QFETCH(bool, dark);
        QFETCH(bool, hover);
        QFETCH(bool, picture);
        const PosProductCard::Config c = cardOf(product.constData(), quantity, dark);
        PosProductCard::Looks looks = PosProductCard::Looks::resting(hover, quantity > 0);
        looks.zoom = hover ? 1 : 0;
        const QPixmap pic = samplePicture();
        // Points into `pic`, which therefore has to outlive the drawings below; null stands for a
        // card without a picture.
        const QPixmap* shown = picture ? &pic : nullptr;
        const QImage whole = drawCard(c, looks, shown, false);
        const QImage first = drawCard(c, looks, shown, true);
        // Read after the first cached drawing, which may have had to draw the face. From here on
        // the count must stand still, which shows that the third picture came from the cache.
        const int drawn = PosProductCard::facesDrawn();
        const QImage again = drawCard(c, looks, shown, true);
        QCOMPARE(PosProductCard::facesDrawn(), drawn);
        QVERIFY2(largestDifference(whole, first) <= 2, qPrintable(QString::number(largestDifference(whole, first))));
        // Two drawings from the same cached face must agree exactly; the tolerance of 2 is just
        // for cached against uncached.
        QCOMPARE(again, first);
    }

    // While the screen waits, the menu's first cards are drawn ahead: the
    // first key of a search draws no card anew, whichever column each lands in.
    void firstSearchFindsItsCardsDrawn()
    {
        CatalogueViewScreen s;
        QVERIFY(s.loaded);
        // The grid has not been shown yet, so a face found ready later was prepared and not left
        // over from an earlier paint of this screen.
        QCOMPARE(s.shown(), s.screen->discoveryView());
        ProductGridView* grid = s.screen->productGrid();
        QVERIFY(ui::waitUntil([&] { return grid->prepared(); }));
        // Taken once the grid reports that it is prepared and before the key is typed, so that any
        // face drawn because of the search raises the count.
        const int drawn = PosProductCard::facesDrawn();
        s.type(QStringLiteral("p"));  // the pizzas and the water, one column to the left of where they were drawn
        QVERIFY(ui::waitUntil([&] { return s.shown() == grid && grid->data().main.size() == 3; }));
        QCoreApplication::processEvents();  // as the event loop goes on to paint
        // repaint() paints at once instead of queueing, so a missing face would be drawn before
        // the count is compared.
        grid->viewport()->repaint();
        QCOMPARE(PosProductCard::facesDrawn(), drawn);
    }

    // What the face shows is part of what it is kept by: a new price, name,
    // theme, size or picture draws the card anew.
    void faceFollowsWhatItShows_data()
    {
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QRectF>("cell");
        QTest::addColumn<bool>("picture");
        // The same as drawCard()'s default cell, with which the card before the change is drawn.
        // If the two drift apart, the other rows also change the size and no longer test one thing
        // at a time.
        const QRectF cell(10.4, 12.7, 200, 263);
        QTest::newRow("price") << QByteArray(R"({"id":1,"name":"Masala Chai","sku":"BEV","selling_price":45})") << false
                               << cell << false;
        QTest::newRow("name") << QByteArray(R"({"id":1,"name":"Ginger Chai","sku":"BEV","selling_price":40})") << false
                              << cell << false;
        QTest::newRow("theme") << QByteArray(R"({"id":1,"name":"Masala Chai","sku":"BEV","selling_price":40})") << true
                               << cell << false;
        QTest::newRow("size") << QByteArray(R"({"id":1,"name":"Masala Chai","sku":"BEV","selling_price":40})") << false
                              << QRectF(10.4, 12.7, 180, 237) << false;
        QTest::newRow("picture loaded") << QByteArray(R"({"id":1,"name":"Masala Chai","sku":"BEV","selling_price":40})")
                                        << false << cell << true;
    }
    void faceFollowsWhatItShows()
    {
        QFETCH(QByteArray, after);
        QFETCH(bool, dark);
        QFETCH(QRectF, cell);
        QFETCH(bool, picture);
        const auto looks = PosProductCard::Looks::resting(false, false);
        // Drawn first and with the cache on, so that the old face is there to be wrongly reused if
        // the changed value were not part of the key.
        const QImage before =
            drawCard(cardOf(R"({"id":1,"name":"Masala Chai","sku":"BEV","selling_price":40})"), looks, nullptr, true);
        const PosProductCard::Config c = cardOf(after.constData(), 0, dark);
        const QPixmap pic = samplePicture();
        const QImage cached = drawCard(c, looks, picture ? &pic : nullptr, true, cell);
        const QImage whole = drawCard(c, looks, picture ? &pic : nullptr, false, cell);
        // Two checks are needed: the picture must differ clearly from the old card, and it must
        // match the new card drawn without the cache.
        QVERIFY(largestDifference(before, cached) > 100);
        QVERIFY2(largestDifference(whole, cached) <= 2, qPrintable(QString::number(largestDifference(whole, cached))));
    }

    // On the screen: a menu reloaded with a new price paints the card with it.
    void aCardRepaintsWithItsNewPrice()
    {
        CatalogueViewScreen s;
        QVERIFY(s.loaded);
        auto& st = s.screen->state();
        s.type(QStringLiteral("chai"));
        QWidget* grid = s.screen->productGrid()->viewport();
        const QImage before = grid->grab().toImage();
        // Works on a copy of the menu, changes its first product, the chai, and hands it back.
        Json menu = st.shopData.products();
        menu[0]["selling_price"] = 45;
        st.shopData.setProductsForTest(std::move(menu));
        // Runs the filter again with the query still in place, so the grid takes up the replaced
        // products.
        st._filterProducts();
        const QImage after = grid->grab().toImage();
        // Paints the same grid without cached faces as the reference. The cache goes back on
        // before the checks, as a failed check returns and would leave it off for the tests that
        // follow.
        PosProductCard::setFaceCacheEnabled(false);
        const QImage whole = grid->grab().toImage();
        PosProductCard::setFaceCacheEnabled(true);
        QVERIFY(largestDifference(before, after) > 100);
        QVERIFY2(largestDifference(whole, after) <= 2, qPrintable(QString::number(largestDifference(whole, after))));
    }

    // A tap sets its line again and keeps the cart's other rows.
    void cartRowsStayAcrossTaps()
    {
        CatalogueViewScreen s;
        QVERIFY(s.loaded);
        auto& st = s.screen->state();
        s.type(QStringLiteral("a"));  // chai, pizzas, water
        auto* grid = s.screen->productGrid();
        int chai = -1, water = -1;
        // "a" matches all four products. The cards are looked up by product id, so the test does
        // not depend on the order in which the filter lists them.
        for (int i = 0; i < grid->data().main.size(); ++i) {
            const int id = json::intOr(json::member(st.shopData.products()[size_t(grid->data().main[i])], "id"));
            if (id == 1)
                chai = i;
            else if (id == 4)
                water = i;
        }
        QVERIFY(chai >= 0 && water >= 0);
        // A row shows "<qty> × <name>" as its stepper's count and its name.
        auto shown = [](QWidget* row) {
            auto* qty = row->findChild<QLabel*>(QStringLiteral("cart-qty"));
            auto* name = row->findChild<QLabel*>(QStringLiteral("cart-line-name"));
            return qty && name ? qty->text() + QStringLiteral(" × ") + name->text() : QString();
        };
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, s.card(chai));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, s.card(water));
        // The pointers are kept to compare identities later: an equal pointer means that the row
        // widget was updated in place and not rebuilt.
        QWidget* first = s.screen->cartRow(0);
        QWidget* second = s.screen->cartRow(1);
        QVERIFY(first && second);
        QCOMPARE(shown(second), QStringLiteral("1 × Plain Water"));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, s.card(water));
        QCOMPARE(s.screen->cartRow(0), first);
        QCOMPARE(s.screen->cartRow(1), second);
        QCOMPARE(shown(second), QStringLiteral("2 × Plain Water"));
        // The amount on the row is for the whole line, 2 × 20.
        QVERIFY(ui::showsText(second, QStringLiteral("₹40")));
        QCOMPARE(shown(first), QStringLiteral("1 × Masala Chai"));
        // The line's minus takes the row away when its line goes.
        auto* minus = second->findChild<QAbstractButton*>(QStringLiteral("cart-minus"));
        QVERIFY(minus);
        // Two clicks take the quantity from 2 to 0. The same button pointer serves for both, so
        // the row must survive the first click.
        minus->click();
        minus->click();
        QVERIFY(ui::waitUntil([&] { return st.currentCart().size() == 1; }));
        // cartRow() gives null past the last row. The widget may go later than the cart line,
        // hence a wait of its own.
        QVERIFY(ui::waitUntil([&] { return !s.screen->cartRow(1); }));
        QCOMPARE(s.screen->cartRow(0), first);
    }

    void bigMenuPaintsOnlyWhatIsInView()
    {
        CatalogueViewScreen s(json::dump(bigMenu(5000)));
        QVERIFY(s.loaded);
        s.screen->browseBar()->pillFor(QStringLiteral("VEG"))->click();
        ProductGridView* grid = s.screen->productGrid();
        // The odd half of 5000 dishes.
        QCOMPARE(grid->data().main.size(), 2500);
        QVERIFY(grid->findChildren<QWidget*>().size() < 10);  // no widget per card
        // The VEG filter is still on, and 4999 is odd, so the match lands in the main grid. An
        // even number would have gone to the other matches. The lower-case query also shows that
        // case is ignored.
        s.type(QStringLiteral("dish 4999"));
        QCOMPARE(grid->data().main.size(), 1);
    }
};

// The moc output is included after this because the class with Q_OBJECT is defined in a .cpp file,
// and the generated code needs its full definition.
POS_TEST_CLASS(CatalogueViewTest)
#include "test_catalogue_view.moc"
