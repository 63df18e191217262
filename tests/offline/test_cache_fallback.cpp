/*
 * Checks how the cached retail catalogue and the menu lists are read from stored settings,
 * written, set aside and forgotten. Data rows put a value into the store, read it back through
 * CacheFallback and compare the result as text. A second test goes the other way: it writes
 * through CacheFallback and then looks at the raw keys. Both work on the PrefsStore singleton, so
 * each makes its TempAppDir before touching the store.
 */
#include "core/prefs_store.h"
#include "offline/cache_fallback.h"
#include "support/stored_settings.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QTest>

class CacheFallbackTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A file from an earlier build reads the same; a missing or foreign value is no copy.
    void storedValues_data()
    {
        storedsettings::columns();
        const auto row = &storedsettings::row;
        row("catalogue", "offline_pos_data", asText(R"({"products":[]})"), R"({"products":[]})");
        // A dash stands for no catalogue, while a menu list that cannot be used is simply left
        // out, giving {}.
        row("catalogue missing", "offline_pos_data", "", "-");
        row("catalogue as a map, not text", "offline_pos_data", R"({"products":[]})", "-");
        row("products", "cache_products", asText(R"([{"id":1}])"), R"({"cache_products":[{"id":1}]})");
        row("tables", "cache_tables", asText("[]"), R"({"cache_tables":[]})");
        row("customers", "cache_customers", asText(R"({"a":1})"), R"({"cache_customers":{"a":1}})");
        row("products damaged", "cache_products", asText(R"([{"id":)"), "{}");
        row("products as a list, not text", "cache_products", R"([{"id":1}])", "{}");
        row("another cache is not the menu's", "cache_tax", asText(R"({"gst":5})"), "{}");
    }
    void storedValues()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, stored);
        TempAppDir dir;
        storeAsBefore(dir, key, stored);
        const QString read = key == QLatin1String(CacheFallback::kRetailCatalogue)
                                 ? CacheFallback::retailCatalogue().value_or(QStringLiteral("-"))
                                 : json::toQ(json::dump(CacheFallback::menuEntries()));
        QTEST(read, "read");
    }

    void writesAndSetsAside()
    {
        TempAppDir dir;
        auto& store = PrefsStore::instance();
        // With nothing stored there is nothing to set aside: the call answers false and leaves no
        // damaged key behind.
        QVERIFY(!CacheFallback::setAsideRetailCatalogue());
        QVERIFY(!store.contains(QStringLiteral("offline_pos_data_damaged")));
        CacheFallback::setRetailCatalogue(QStringLiteral("{broken"));
        QVERIFY(CacheFallback::setAsideRetailCatalogue());
        QVERIFY(!CacheFallback::retailCatalogue());
        QCOMPARE(store.value(QStringLiteral("offline_pos_data_damaged")), Json("{broken"));

        CacheFallback::setMenuEntries(Json{{"cache_products", Json::array({1})}, {"cache_tables", Json::array()}});
        // The store is reopened so that the checks below see what was saved: each list as JSON
        // text, the array [1] as the string "[1]".
        QVERIFY(dir.reopenStore());
        QCOMPARE(store.value(QStringLiteral("cache_products")), Json("[1]"));
        QCOMPARE(store.value(QStringLiteral("cache_tables")), Json("[]"));
        store.setString(QStringLiteral("cache_tax"), QStringLiteral("{}"));
        CacheFallback::forgetMenuEntries();
        QVERIFY(!store.contains(QStringLiteral("cache_products")));
        QVERIFY(!store.contains(QStringLiteral("cache_tables")));
        QVERIFY(store.contains(QStringLiteral("cache_tax")));
    }
};

POS_TEST_CLASS(CacheFallbackTest)
#include "test_cache_fallback.moc"
