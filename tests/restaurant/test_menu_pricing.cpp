/*
 * Checks how MenuPrices puts prices on cart lines. The table test fills it through reset with a
 * menu of one product, passes a single line through pricedLines and compares price and base_price;
 * the last test does the same with an empty menu.
 */
#include "restaurant/model/menu_pricing.h"
#include "support/json_text.h"
#include "support/test_runner.h"

#include <QTest>

class MenuPricingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void linesArePricedFromTheMenu_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("base");  // -1: no base_price
        QTest::newRow("plain line at ₹1") << R"({"id":101,"price":1.0,"qty":2})" << 273.0 << 273.0;
        QTest::newRow("id as text") << R"({"id":"101","price":1.0})" << 273.0 << 273.0;
        QTest::newRow("the menu's price: left as it came") << R"({"id":101,"price":273})" << 273.0 << -1.0;
        QTest::newRow("a size the product has") << R"({"id":101,"variant":"Large","price":1})" << 400.0 << 400.0;
        // An unknown size falls back to the selling price instead of keeping the 0.
        QTest::newRow("a size it has not: selling price") << R"({"id":101,"variant":"Small","price":0})" << 273.0
                                                           << 273.0;
        // Cheese adds 30 to the price, 273 + 30 = 303, while base_price stays at 273. "less oil"
        // matches no extra and adds nothing.
        QTest::newRow("an extra named in the notes") << R"({"id":101,"notes":"Extra Cheese, less oil","price":1})"
                                                     << 303.0 << 273.0;
        QTest::newRow("a price set by a cashier") << R"({"id":101,"price":50,"price_set":true})" << 50.0 << -1.0;
        QTest::newRow("a product not on this menu") << R"({"id":7,"price":5})" << 5.0 << -1.0;
    }
    void linesArePricedFromTheMenu()
    {
        QFETCH(QString, line);
        QFETCH(double, price);
        QFETCH(double, base);
        // The large price is text on purpose: "400" must be read as 400.
        const Json menu = J(R"([{"id":101,"name":"Paneer Tikka","selling_price":273,"price_large":"400",
                                 "addons":["Cheese"],"addon_prices":{"Cheese":30}}])");
        MenuPrices prices;
        prices.reset(menu, 1);
        const Json out = prices.pricedLines(Json::array({J(line.toStdString())}));
        QCOMPARE(out[0]["price"].get<double>(), price);
        // A negative base means the field must be absent, as on lines whose price was not
        // replaced.
        if (base < 0)
            QVERIFY(!out[0].contains("base_price"));
        else
            QCOMPARE(out[0]["base_price"].get<double>(), base);
    }

    void anEmptyMenuPricesNothing()
    {
        const Json menu = Json::array();
        MenuPrices prices;
        prices.reset(menu, 1);
        const Json lines = J(R"([{"id":101,"price":1.0}])");
        // The whole list is compared, so the line must keep its price of 1 and gain no base_price.
        QCOMPARE(prices.pricedLines(lines), lines);
    }
};

POS_TEST_CLASS(MenuPricingTest)
#include "test_menu_pricing.moc"
