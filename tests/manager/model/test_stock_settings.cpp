/*
 * Pins the stored form of the StockSettings preferences in both directions. The reading test puts
 * one raw value under one key, calls the getter that belongs to that key and compares the result
 * as text. The writing test goes through the setters, reopens the store and looks up the raw keys.
 * Keys and stored values are spelled out as literals, so a renamed key constant or a changed value
 * form fails here.
 */
#include "core/prefs_store.h"
#include "manager/model/stock_settings.h"
#include "support/stored_settings.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QTest>

namespace {
// The literal keys below end in this number, so changing it means changing them too. Suffix 8 in
// the rows plays another owner.
constexpr qint64 kOwner = 7;
}  // namespace

class StockSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A file from an earlier build reads the same: each setting from its own
    // key, and a missing or foreign value as the setting's default.
    void storedValues_data()
    {
        storedsettings::columns();
        // Arguments are row name, key, stored JSON and expected read. The stored column is raw
        // JSON, so a text value carries its own quotes.
        const auto row = &storedsettings::row;
        row("tab", "spm.tab", R"("price")", "price");
        row("tab missing", "spm.tab", "", "");
        row("tab a number", "spm.tab", "2", "");
        row("filter", "spm.filter", R"("low")", "low");
        row("filter a flag", "spm.filter", "true", "");
        row("search", "spm.search", R"("atta")", "atta");
        row("search missing", "spm.search", "", "");
        row("last sku", "spm_last_sku_7", R"("SKU-9")", "SKU-9");
        // The prefix still selects lastSku, which asks for owner 7, so the value kept under 8 must
        // not show up.
        row("last sku of another owner", "spm_last_sku_8", R"("SKU-9")", "");
        row("last sku a number", "spm_last_sku_7", "9", "");
        // The "-" is what the test puts in for an empty optional, which keeps "no shop stored"
        // apart from an empty shop name.
        row("unit shop", "spm.units.store.7", R"("medical")", "medical");
        row("unit shop missing", "spm.units.store.7", "", "-");
        row("unit shop a list", "spm.units.store.7", R"(["medical"])", "-");
        // Own units are kept as JSON text inside a JSON string, hence asText. The same kind of
        // list stored as a bare array reads as empty, as the last row shows.
        row("own units", "spm.units.mine.7", asText(R"([{"name":"Peti","base":"bundle","inside":12}])"),
            R"([{"name":"Peti","base":"bundle","inside":12}])");
        row("own units missing", "spm.units.mine.7", "", "[]");
        row("own units damaged", "spm.units.mine.7", asText("{not json"), "[]");
        row("own units a map", "spm.units.mine.7", asText(R"({"name":"Peti"})"), "[]");
        row("own units as a list, not text", "spm.units.mine.7", R"([{"name":"Peti"}])", "[]");
    }
    void storedValues()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, stored);
        TempAppDir dir;
        storeAsBefore(dir, key, stored);
        QString read;
        // Fixed keys are compared whole and owner keys by prefix, because the owner number follows
        // the prefix. A key without a getter fails the row, since an unset read would otherwise
        // pass where "" is expected.
        if (key == QLatin1String(StockSettings::kTab))
            read = StockSettings::tab();
        else if (key == QLatin1String(StockSettings::kFilter))
            read = StockSettings::filter();
        else if (key == QLatin1String(StockSettings::kSearch))
            read = StockSettings::search();
        else if (key.startsWith(QLatin1String(StockSettings::kLastSkuPrefix)))
            read = StockSettings::lastSku(kOwner);
        else if (key.startsWith(QLatin1String(StockSettings::kUnitShopPrefix)))
            read = StockSettings::unitShop(kOwner).value_or(QStringLiteral("-"));
        else if (key.startsWith(QLatin1String(StockSettings::kOwnUnitsPrefix)))
            read = json::toQ(json::dump(StockSettings::ownUnits(kOwner)));
        else
            QFAIL("no getter for this key");
        QTEST(read, "read");
    }

    // Each setter writes the key and the form an earlier build reads.
    void writesTheStoredForm()
    {
        TempAppDir dir;
        auto& store = PrefsStore::instance();
        StockSettings::setTab(QStringLiteral("price"));
        StockSettings::setLastSku(kOwner, QStringLiteral("SKU-9"));
        StockSettings::setUnitShop(kOwner, QStringLiteral("medical"));
        StockSettings::setOwnUnits(kOwner, Json::array({Json{{"name", "Peti"}}}));
        // The reference taken above is used again after this call, so reopening has to leave the
        // same PrefsStore object in place.
        QVERIFY(dir.reopenStore());
        QCOMPARE(store.value(QStringLiteral("spm.tab")), Json("price"));
        QCOMPARE(store.value(QStringLiteral("spm_last_sku_7")), Json("SKU-9"));
        QCOMPARE(store.value(QStringLiteral("spm.units.store.7")), Json("medical"));
        // The expected value is a JSON string holding compact list text, not a JSON array,
        // although the setter was given an array.
        QCOMPARE(store.value(QStringLiteral("spm.units.mine.7")), Json(R"([{"name":"Peti"}])"));
        // Forgetting removes the key itself. Storing an empty text instead would still leave
        // contains() true.
        StockSettings::forgetLastSku(kOwner);
        QVERIFY(!store.contains(QStringLiteral("spm_last_sku_7")));
    }
};

// Q_OBJECT in a .cpp file needs its .moc included after the class definition.
POS_TEST_CLASS(StockSettingsTest)
#include "test_stock_settings.moc"
