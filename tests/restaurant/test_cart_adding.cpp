/*
 * Checks how products get into a ticket's cart and out again, by driving CartAdding on a model
 * that OrderFixture builds over a scripted server. A tap either adds a line at once or asks for
 * the size chooser, whose VariantChoice is then confirmed into a line with its own price and
 * notes. Lines merge when id, variant and notes agree, while a minus on units already sent first
 * waits for a passcode. Outcomes are read from the state's masterCarts and from signal spies,
 * which have to be attached before the call whose signals they count.
 */
#include "order_fixture.h"
#include "restaurant/model/cart_adding.h"
#include "restaurant/model/passcode_guard.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QCoro/QCoroTask>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {
const QString T1 = QStringLiteral("T-1");

// Price and notes are fixed, so lines made here for one product differ just in variant and
// quantities. With notes always empty, the variant is what tells two such lines apart.
Json lineOf(qint64 id, const char* variant, qint64 qty, qint64 sent)
{
    return Json{{"id", id},         {"name", "Item"},     {"price", 100.0}, {"qty", qty},
                {"sent_qty", sent}, {"variant", variant}, {"notes", ""}};
}

// Flattens a cart to text such as "base:2/1,Large:1/0" (variant:qty/sent), so one comparison
// covers line order, count and both quantities. An empty cart gives an empty string, which is how
// a test row states that the last line is gone.
QString qtys(const Json& lines)
{
    QStringList out;
    for (const Json& l : lines)
        out << json::textOf(l["variant"]) + QLatin1Char(':') + json::textOf(l["qty"]) + QLatin1Char('/') +
                json::textOf(l["sent_qty"]);
    return out.join(QLatin1Char(','));
}
}  // namespace

class CartAddingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // No ticket is selected beforehand: the first tap has to open "Walk-in 1" by itself, and the
    // second has to find the same ticket and line again.
    void plainTapMakesWalkInLineThenMerges()
    {
        OrderFixture f;
        f.okPush();
        auto& m = f.make();
        auto& s = f.s();
        QSignalSpy flights(&m.adding(), &CartAdding::added);
        // The price is text here and must reach the line as the number 35.5. Add-ons given by
        // variant alone do not open the chooser, so this product is still added straight from the
        // tap.
        const Json tea = J(
            R"({"id":7,"name":"Tea","selling_price":"35.5","unit_type":"cup","addons_by_variant":{"base":["Sugar"]}})");
        m.adding().handleProductTap(tea);
        QCOMPARE(s.selectedTable.name(), QStringLiteral("Walk-in 1"));
        const Json& lines = s.masterCarts.linesOf(s.selectedTable.name());
        QCOMPARE(lines.size(), size_t(1));
        // Keys in creation order; no added_by for an empty user name; no combo keys.
        QVERIFY(lines[0].contains("line_id"));
        // The dump is compared as text, which makes key order part of the check. line_id is taken
        // out first, as its value is not fixed by the test; the line above has made sure that it
        // exists.
        QCOMPARE(
            json::dump(withoutLineIds(lines[0])),
            std::string(
                R"({"id":7,"name":"Tea","sku":"","price":35.5,"base_price":35.5,"qty":1,"sent_qty":0,"unit":"cup","variant":"base","notes":""})"));
        m.adding().handleProductTap(tea);
        QCOMPARE(s.masterCarts.linesOf(s.selectedTable.name())[0]["qty"], Json(2));
        QCOMPARE(flights.count(), 2);
        // The first signal argument tells a new line (true) from a raised one (false). The third
        // is the merge key, id|variant|notes, which ends in a bare separator because the notes are
        // empty.
        QCOMPARE(flights.at(0).at(0).toBool(), true);
        QCOMPARE(flights.at(1).at(0).toBool(), false);
        QCOMPARE(flights.at(1).at(2).toString(), QStringLiteral("7|base|"));
        QCOMPARE(m.adding().getCartQty(Json(7)), 2);
        QVERIFY(s.masterCarts.dirtyTickets.contains(QStringLiteral("Walk-in 1")));
    }

    // The chooser is wanted for a size price, for loose sale, or for a non-empty general add-on
    // list. Numbers may come as text: "1" switches loose sale on, "yes" does not.
    void whatOpensTheChooser_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<bool>("chooser");
        QTest::newRow("plain") << R"({"id":1,"name":"A","selling_price":10})" << false;
        QTest::newRow("medium price") << R"({"id":1,"name":"A","price_medium":"150"})" << true;
        QTest::newRow("loose as text") << R"({"id":1,"name":"A","allow_loose_sale":"1"})" << true;
        QTest::newRow("loose as other text") << R"({"id":1,"name":"A","allow_loose_sale":"yes"})" << false;
        QTest::newRow("addons list") << R"({"id":1,"name":"A","addons":["Cheese"]})" << true;
        QTest::newRow("empty addons list") << R"({"id":1,"name":"A","addons":[]})" << false;
        QTest::newRow("addons by variant only")
            << R"({"id":1,"name":"A","addons_by_variant":{"base":["Cheese"]}})" << false;
    }
    // The two outcomes exclude each other: either the signal fires once and the cart stays empty,
    // or there is no signal and one line is added.
    void whatOpensTheChooser()
    {
        QFETCH(QString, product);
        QFETCH(bool, chooser);
        OrderFixture f;
        auto& m = f.make();
        QSignalSpy wanted(&m.adding(), &CartAdding::variantChooserWanted);
        m.adding().handleProductTap(J(product.toStdString()));
        QCOMPARE(wanted.count(), chooser ? 1 : 0);
        QCOMPARE(f.s().currentCart().size(), chooser ? size_t(0) : size_t(1));
    }

    // In the expected text a star marks the size chosen at the start, which is the first one
    // offered, followed by its label and price.
    void chooserSizes_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("sizes");
        // Loose sale offers Half and Full. Half is still listed without a price of its own, as 0,
        // while Full takes the selling price of 90.
        QTest::newRow("loose, no half price") << R"({"id":1,"name":"A","allow_loose_sale":1,"selling_price":90})"
                                              << "*Half 0,Full 90";
        QTest::newRow("medium and large") << R"({"id":1,"name":"A","price_medium":150,"price_large":"200"})"
                                          << "*Medium 150,Large 200";
        QTest::newRow("add-ons only") << R"({"id":1,"name":"A","selling_price":60,"addons":["X"]})"
                                      << "*Base 60";
        // Once there are size prices, the selling price is not offered as a further size: the 9
        // appears nowhere in the result.
        QTest::newRow("three sizes")
            << R"({"id":1,"name":"A","price_small":1,"price_medium":2,"price_large":3,"selling_price":9})"
            << "*Small 1,Medium 2,Large 3";
    }
    void chooserSizes()
    {
        QFETCH(QString, product);
        QFETCH(QString, sizes);
        VariantChoice c(J(product.toStdString()));
        QStringList out;
        for (int i = 0; i < c.sizes().size(); ++i)
            out << (i == c.chosen() ? QStringLiteral("*") : QString()) + c.sizes()[i].label + QLatin1Char(' ') +
                    QString::number(c.sizes()[i].price);
        QCOMPARE(out.join(QLatin1Char(',')), sizes);
    }

    // Follows one choice from the chooser to the server. Medium at 200 plus Cheese at 30 makes 230
    // a unit, and two units make the 460 on the button.
    void chooserButtonAndPushedLine()
    {
        OrderFixture f;
        f.okPush();
        auto& m = f.make();
        auto& s = f.s();
        s.currentUserName = QStringLiteral("Ravi");
        s.selectedTable.select(T1);
        const Json pizza = J(R"({"id":5,"name":"Pizza","sku":"VEG","price_small":150,"price_medium":200,
            "addons":["Onion","Cheese"],"addon_prices":{"Cheese":30,"Onion":"0"}})");
        VariantChoice c(pizza);
        c.choose(1);
        QCOMPARE(c.chosenSize().label, QStringLiteral("Medium"));
        c.picks.pickExtra(QStringLiteral("Cheese"));
        c.plus();
        // The surrounding blanks must be gone in the saved notes, where the typed text comes after
        // the picked extras, separated by a comma.
        c.note = QStringLiteral("  less spicy ");
        QCOMPARE(c.buttonText(), QStringLiteral("ADD TO CART • ₹460"));
        m.adding().confirmChoice(c);
        const Json& l = s.currentCart()[0];
        // The line's price includes the add-ons, whereas base_price keeps the bare size price of
        // 200.
        QCOMPARE(l["price"], Json(230.0));
        QCOMPARE(l["base_price"], Json(200.0));
        QCOMPARE(l["qty"], Json(2));
        QCOMPARE(l["variant"], Json("Medium"));
        QCOMPARE(l["notes"], Json("Extra Cheese, less spicy"));
        QCOMPARE(l["added_by"], Json("Ravi"));
        // The push goes out asynchronously, so its body can be read no sooner than the server has
        // counted it.
        QVERIFY(ui::waitUntil([&] { return f.pushes() == 1; }));
        QCOMPARE(f.pushBody(0).dump().find("Extra Cheese, less spicy") != std::string::npos, true);
    }

    // Add-ons and their prices depend on the size, so changing the size has to revise the picks as
    // well as the total.
    void chooserPicks()
    {
        const Json p = J(R"({"id":5,"name":"Biryani","allow_loose_sale":1,"price_per_sub_unit":100,"selling_price":180,
            "addons_by_variant":{"half":["Raita"],"full":["Raita","Egg"]},
            "addon_prices_by_variant":{"half":{"Raita":20},"full":{"Raita":30,"Egg":25}}})");
        VariantChoice c(p);
        c.choose(1);  // Full
        c.picks.pickNo(QStringLiteral("Raita"));
        c.picks.pickExtra(QStringLiteral("Egg"));
        QCOMPARE(c.notes(), QStringLiteral("No Raita, Extra Egg"));
        // Full costs 180 and the Egg adds 25, giving 205. Leaving the Raita out changes nothing in
        // the price.
        QCOMPARE(c.buttonText(), QStringLiteral("ADD TO CART • ₹205"));
        c.picks.pickExtra(QStringLiteral("Raita"));  // an option is never both
        QCOMPARE(c.notes(), QStringLiteral("Extra Egg, Extra Raita"));
        c.choose(0);  // Half offers no Egg: dropped from picks and total
        QCOMPARE(c.notes(), QStringLiteral("Extra Raita"));
        // Half costs 100, and Raita is now charged at its half-size price of 20, not the 30 it
        // costs with Full.
        QCOMPARE(c.buttonText(), QStringLiteral("ADD TO CART • ₹120"));
        // The quantity is already 1 and must stay there: minus has a floor of one.
        c.minus();
        QCOMPARE(c.qty, 1);
    }

    // _addExactItemToCart returns true when it made a new line and false when it raised an
    // existing one. The three adds differ in notes or in the case of the variant, so they stay
    // three lines.
    void mergesOnIdVariantAndNotes()
    {
        OrderFixture f;
        auto& m = f.make();
        auto& s = f.s();
        s.selectedTable.select(T1);
        auto& a = m.adding();
        QVERIFY(a._addExactItemToCart(1, "A", "", 1, "unit", 100, "Full", ""));
        QVERIFY(a._addExactItemToCart(1, "A", "", 1, "unit", 100, "Full", "less oil"));
        QVERIFY(a._addExactItemToCart(1, "A", "", 1, "unit", 100, "full", ""));  // case-sensitive
        // An edited price stays when the same line is raised.
        Json lines = s.currentCart();
        lines[0]["price"] = 80.0;
        s.masterCarts.set(T1, lines);
        // Two more units on the first line give 3. The price of 100 passed here is ignored in
        // favour of the 80 already on the line.
        QVERIFY(!a._addExactItemToCart(1, "A", "", 2, "unit", 100, "Full", ""));
        QCOMPARE(s.currentCart().size(), size_t(3));
        QCOMPARE(s.currentCart()[0]["qty"], Json(3));
        QCOMPARE(s.currentCart()[0]["price"], Json(80.0));
    }

    // The entry "junk" is not an object and is dropped, and Coke without a qty counts as one,
    // hence two parts and the text "2 x Burger + 1 x Coke". The plain product must not carry
    // either combo key.
    void comboLinesCarryTheirParts()
    {
        OrderFixture f;
        auto& m = f.make();
        auto& s = f.s();
        s.selectedTable.select(T1);
        s.shopData.setProductsForTest(J(
            R"([{"id":3,"name":"Meal","is_combo":1,"selling_price":199,"combo_items":[{"name":"Burger","qty":2},"junk",{"name":"Coke"}]},
                          {"id":4,"name":"Tea","selling_price":20}])"));
        m.adding().handleProductTap(s.shopData.products()[0]);
        m.adding().handleProductTap(s.shopData.products()[1]);
        const Json& combo = s.currentCart()[0];
        QCOMPARE(combo["combo_items"].size(), size_t(2));
        QCOMPARE(combo["comboItemsText"], Json("2 x Burger + 1 x Coke"));
        QVERIFY(!s.currentCart()[1].contains("combo_items") && !s.currentCart()[1].contains("comboItemsText"));
    }

    // A passcode is due when no unsent unit is left to take. With 3/1 two units are unsent, so one
    // goes at once; with 3/3 the minus cuts into sent units, and sent falls to 2 so that it never
    // exceeds qty.
    void decrement_data()
    {
        QTest::addColumn<QString>("start");  // variant:qty/sent of T-1's lines of product 1
        QTest::addColumn<bool>("asks");
        QTest::addColumn<QString>("end");
        QTest::newRow("last unit removes the line") << "base:1/0" << false << "";
        QTest::newRow("partly sent: at once") << "base:3/1" << false << "base:2/1";
        QTest::newRow("fully sent: passcode, sent follows") << "base:3/3" << true << "base:2/2";
        // Both lines belong to product 1; the minus takes from the later one and leaves Small
        // alone.
        QTest::newRow("the last line of the product") << "Small:1/0,Large:2/0" << false << "Small:1/0,Large:1/0";
    }
    // The path without a passcode must be finished when _decrementProduct returns. The other one
    // stops at passcodeRequested and goes on when the request is confirmed.
    void decrement()
    {
        QFETCH(QString, start);
        QFETCH(bool, asks);
        QFETCH(QString, end);
        OrderFixture f;
        f.okPush();
        f.server.on("POST", "/api/res/verify-passcode", ScriptedServer::Reply{200, R"({"success":true})"});
        auto& m = f.make();
        auto& s = f.s();
        s.selectedTable.select(T1);
        Json lines = Json::array();
        for (const QString& part : start.split(QLatin1Char(','))) {
            // Splitting at colon and slash turns "base:3/1" into base, 3 and 1: the variant, the
            // quantity and the sent quantity.
            const QStringList v = part.split(QRegularExpression(QStringLiteral("[:/]")));
            lines.push_back(lineOf(1, v[0].toUtf8().constData(), v[1].toLongLong(), v[2].toLongLong()));
        }
        s.masterCarts.set(T1, lines);
        QSignalSpy asked(&m.guard(), &PasscodeGuard::passcodeRequested);
        m.adding()._decrementProduct(J(R"({"id":1,"name":"Item"})"));
        QCOMPARE(asked.count(), asks ? 1 : 0);
        if (asks) {
            // Nothing changes before the server has taken the passcode.
            QCOMPARE(qtys(s.currentCart()), start);
            QCOMPARE(f.server.count("POST", "/api/res/verify-passcode"), 0);
            QVERIFY(!s.masterCarts.dirtyTickets.contains(T1));
            // The signal carries the request itself. confirm() is a coroutine, and waitFor runs
            // the event loop until the server's answer has been handled.
            auto* r = asked.at(0).at(0).value<PasscodeRequest*>();
            QVERIFY(QCoro::waitFor(r->confirm(QStringLiteral("2468"))));
            QCOMPARE(f.server.count("POST", "/api/res/verify-passcode"), 1);
        }
        QCOMPARE(qtys(s.currentCart()), end);
        // Storing the start lines with set() does not mark the ticket, so the mark proves that the
        // minus itself recorded a change to save.
        QVERIFY(s.masterCarts.dirtyTickets.contains(T1));
    }

    // The lines may be replaced by a poll or a peer while the server checks
    // the passcode: the minus finds its line again, or changes nothing.
    void guardedMinusAfterTheLinesChanged_data()
    {
        // The cart starts as Half:1/0 of product 2 followed by base:3/3 of product 1, and the
        // minus is aimed at the second line.
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("gone");
        QTest::newRow("a line before it removed") << "drop first"
                                                  << "base:2/2" << false;
        QTest::newRow("the line itself removed") << "drop it"
                                                 << "Half:1/0" << true;
        // Notes are part of what identifies a line, so with new notes the line counts as gone and
        // keeps its 3/3.
        QTest::newRow("its notes changed") << "new notes"
                                           << "Half:1/0,base:3/3" << true;
    }
    void guardedMinusAfterTheLinesChanged()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, end);
        QFETCH(bool, gone);
        OrderFixture f;
        f.server.on("POST", "/api/res/verify-passcode",
                    ScriptedServer::Reply{200, R"({"success":true})", "application/json", 200});
        auto& m = f.make();
        auto& s = f.s();
        s.selectedTable.select(T1);
        s.masterCarts.set(T1, Json::array({lineOf(2, "Half", 1, 0), lineOf(1, "base", 3, 3)}));
        QSignalSpy asked(&m.guard(), &PasscodeGuard::passcodeRequested);
        QSignalSpy messages(&s, &ResPosScreenState::message);
        m.adding()._decrementProduct(J(R"({"id":1,"name":"Item"})"));
        auto* r = asked.at(0).at(0).value<PasscodeRequest*>();
        // The task is kept rather than awaited, so that the lines can be swapped while the check
        // is still under way. Waiting here would let the minus finish before the change.
        auto task = r->confirm(QStringLiteral("2468"));
        Json lines = s.masterCarts.linesOf(T1);
        if (meanwhile == QLatin1String("drop first"))
            lines.erase(lines.begin());
        else if (meanwhile == QLatin1String("drop it"))
            lines.erase(lines.begin() + 1);
        else
            lines[1]["notes"] = "no onion";
        s.masterCarts.set(T1, lines);
        // The confirmation succeeds in all three rows, even if the line is gone: it reports on the
        // passcode, and the missing line is told through a message.
        QVERIFY(QCoro::waitFor(std::move(task)));
        QCOMPARE(qtys(s.currentCart()), end);
        QCOMPARE(messages.count(), gone ? 1 : 0);
        if (gone) {
            QCOMPARE(messages.at(0).at(0).toString().contains(QLatin1String("nothing was changed")), true);
            QVERIFY(!s.masterCarts.dirtyTickets.contains(T1));  // nothing saved or pushed as if done
        }
    }

    // Before an origin is remembered there is no rectangle, just a default tint. Afterwards both
    // values come back as they were given.
    void origin()
    {
        OrderFixture f;
        auto& m = f.make();
        QVERIFY(!f.model->adding().addOriginRect());
        QCOMPARE(f.model->adding().addOriginTint(), 0xFFE5303Bu);
        m.adding()._rememberAddOrigin(QRectF(1, 2, 3, 4), 0xFF12B76A);
        QCOMPARE(*f.model->adding().addOriginRect(), QRectF(1, 2, 3, 4));
        QCOMPARE(f.model->adding().addOriginTint(), 0xFF12B76Au);
    }
};

// The class with Q_OBJECT is declared in a .cpp, so moc's output has to be included below, after
// the class is complete.
POS_TEST_CLASS(CartAddingTest)
#include "test_cart_adding.moc"
