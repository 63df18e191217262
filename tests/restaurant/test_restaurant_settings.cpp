/*
 * Checks how stored settings read back when they are present, missing, damaged or of the wrong
 * kind, and what the writers leave in the store. The table-driven test puts one raw value under
 * one key, calls the getter that owns the key and compares its result as text. The other two tests
 * write through the owners, reopen the store and then look at both the raw value and the getter.
 * Each test makes its own temporary app folder before it touches the store.
 */
#include "core/prefs_store.h"
#include "restaurant/model/held_carts.h"
#include "restaurant/model/res_printer_settings.h"
#include "restaurant/model/restaurant_settings.h"
#include "restaurant/model/restaurant_store_keys.h"
#include "restaurant/model/ticket_sync.h"
#include "support/stored_settings.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QTest>
#include <algorithm>

namespace {

// The overloads turn each getter's result into text for one comparison. An empty optional shows as
// "-", which keeps it apart from an empty list (no text) and from a JSON null ("null").
QString shown(const std::optional<QString>& v) { return v.value_or(QStringLiteral("-")); }
QString shown(const std::optional<Json>& v) { return v ? json::toQ(json::dump(*v)) : QStringLiteral("-"); }
QString shown(const Json& v) { return json::toQ(json::dump(v)); }
QString shown(const std::optional<QStringList>& v) { return v ? v->join(QLatin1Char(',')) : QStringLiteral("-"); }
QString shown(const QHash<QString, QString>& map)
{
    QStringList pairs;
    for (auto it = map.begin(); it != map.end(); ++it)
        pairs << it.key() + QLatin1Char('=') + it.value();
    // QHash has no fixed order, so the pairs are sorted to give the same text on every run.
    std::sort(pairs.begin(), pairs.end());
    return pairs.join(QLatin1Char(','));
}
}  // namespace

// The order screen's settings and the stored maps its owners read for the
// others, read back from a file an earlier build left.
class RestaurantSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void storedValues_data()
    {
        storedsettings::columns();
        const auto row = &storedsettings::row;
        row("channels", "aggregator_enabled_channels", R"(["swiggy","zomato"])", "swiggy,zomato");
        row("channels missing", "aggregator_enabled_channels", "", "-");
        // An empty list is a stored choice and reads as an empty list, while a missing key or a
        // value that is not a list reads as no value at all.
        row("channels none on", "aggregator_enabled_channels", "[]", "");
        row("channels a text", "aggregator_enabled_channels", R"("swiggy")", "-");
        row("images", "res_product_images", asText(R"({"7":"/images/a.png","9":"b"})"),
            "7=/images/a.png,9=b");
        row("images missing", "res_product_images", "", "");
        // Damaged text, a list and a bare map all read as an empty map, the same as a missing key,
        // so the caller has no error to handle.
        row("images damaged", "res_product_images", asText("{\"7\":"), "");
        row("images a list", "res_product_images", asText(R"(["a"])"), "");
        row("images as a map, not text", "res_product_images", R"({"7":"a"})", "");
        row("printer address set", "printer_ip", R"("127.0.0.50")", "yes");
        // Only the presence of a text counts: an empty address is still stored, but a number is
        // not.
        row("printer address empty", "printer_ip", R"("")", "yes");
        row("printer address missing", "printer_ip", "", "no");
        row("printer address a number", "printer_ip", "5", "no");
        row("tax", "cache_tax", asText(R"({"cgst":2.5})"), R"({"cgst":2.5})");
        row("tax missing", "cache_tax", "", "null");
        // Unlike the business copy, which gives "-" when it is not text, tax that cannot be used
        // gives a JSON null.
        row("tax damaged", "cache_tax", asText("{\"cgst\""), "null");
        row("tax a list", "cache_tax", asText("[2.5]"), "null");
        row("business text", "cache_business", asText(R"({"name":"Asha"})"), R"({"name":"Asha"})");
        row("business as a map, not text", "cache_business", R"({"name":"Asha"})", "-");
        row("customers", "pos_table_customers", asText(R"({"T1":{"name":"Ravi"}})"), R"({"T1":{"name":"Ravi"}})");
        // Customers are accepted both as text and as a bare map, unlike the product images above,
        // where a bare map is ignored.
        row("customers as a map", "pos_table_customers", R"({"T1":{"name":"Ravi"}})", R"({"T1":{"name":"Ravi"}})");
        row("customers missing", "pos_table_customers", "", "{}");
        row("customers damaged", "pos_table_customers", asText("{\"T1\":"), "{}");
        row("held", "pos_held_carts", asText(R"([{"table":"T2"}])"), R"([{"table":"T2"}])");
        // Missing and damaged holds differ: a missing key gives a JSON null, damaged text gives an
        // empty optional. A caller can therefore tell "nothing held" from "could not be read".
        row("held missing", "pos_held_carts", "", "null");
        row("held damaged", "pos_held_carts", asText("[{"), "-");
    }
    void storedValues()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, stored);
        TempAppDir dir;
        storeAsBefore(dir, key, stored);
        QString read;
        // Picks the getter by the owner's own key constant, while the rows spell the key out. A
        // renamed constant matches no row and ends in the failure below, and so does a row for a
        // new key without a branch here.
        if (key == QLatin1String(RestaurantSettings::kEnabledChannels))
            read = shown(RestaurantSettings::enabledChannels());
        else if (key == QLatin1String(RestaurantSettings::kProductImages))
            read = shown(RestaurantSettings::productImages());
        else if (key == QLatin1String(ResPrinterSettings::kIpKey))
            read = ResPrinterSettings::printerIpStored() ? QStringLiteral("yes") : QStringLiteral("no");
        else if (key == QLatin1String(mastercache::kTax))
            read = shown(mastercache::map(mastercache::kTax));
        else if (key == QLatin1String(mastercache::kBusiness))
            read = shown(mastercache::text(mastercache::kBusiness));
        else if (key == QLatin1String(TicketSync::kCustomersKey))
            read = shown(TicketSync::storedTableCustomers());
        else if (key == QLatin1String(HeldCarts::kKey))
            read = shown(HeldCarts::storedHolds());
        else
            QFAIL("no getter for this key");
        // Compares with the "read" column of the current row.
        QTEST(read, "read");
    }

    // What is written reads back the same after a restart, under the keys an
    // earlier build wrote.
    void keepsAcrossARestart()
    {
        TempAppDir dir;
        auto& store = PrefsStore::instance();
        RestaurantSettings::setEnabledChannels({QStringLiteral("swiggy")});
        RestaurantSettings::setProductImages({{QStringLiteral("7"), QStringLiteral("a.png")}});
        TicketSync::keepTableCustomers(Json{{"T1", {{"name", "Ravi"}}}});
        // Reopening comes before the checks, so they see what reached the file and not what the
        // setters left in memory.
        QVERIFY(dir.reopenStore());
        QCOMPARE(store.getStringList(QStringLiteral("aggregator_enabled_channels")), QStringList{"swiggy"});
        // The expected value is a JSON string that holds the map's text, not a JSON object.
        // Writing a bare map here would make the product images read back empty.
        QCOMPARE(store.value(QStringLiteral("res_product_images")), Json(R"({"7":"a.png"})"));
        QCOMPARE(store.value(QStringLiteral("pos_table_customers")), Json(R"({"T1":{"name":"Ravi"}})"));
        QCOMPARE(shown(RestaurantSettings::productImages()), QStringLiteral("7=a.png"));
    }

    // The loader's tax and business copies: a null one leaves what was kept,
    // and only a map is kept by `keep`.
    void keepsMasterData()
    {
        TempAppDir dir;
        auto& store = PrefsStore::instance();
        mastercache::keepTaxAndBusiness(Json{{"cgst", 2.5}}, Json{{"name", "Asha"}});
        // The null tax must leave 2.5 in place while the business name in the same call changes to
        // "Asha Cafe".
        mastercache::keepTaxAndBusiness(Json(), Json{{"name", "Asha Cafe"}});
        // A list is no map, so this call must not replace the kept tax.
        mastercache::keep(mastercache::kTax, Json::array({1}));
        QVERIFY(dir.reopenStore());
        // Still the value of the first call, after both the null and the list.
        QCOMPARE(store.value(QStringLiteral("cache_tax")), Json(R"({"cgst":2.5})"));
        QCOMPARE(mastercache::business(), std::optional<Json>(Json{{"name", "Asha Cafe"}}));
    }
};

POS_TEST_CLASS(RestaurantSettingsTest)
#include "test_restaurant_settings.moc"
