/*
 * Checks how sales and expense history is kept in the preference store, from both directions. The
 * table-driven test writes one raw value, picks the HistorySettings getter that goes with its key
 * and compares the text it returns, so damaged or foreign values must come back as nothing kept.
 * The other test writes through HistorySettings, reopens the store and reads the raw keys. Both
 * create a TempAppDir first, because the store is one shared instance.
 */
#include "core/prefs_store.h"
#include "restaurant/model/history_settings.h"
#include "support/stored_settings.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QTest>

class HistorySettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A file from an earlier build reads the same; a missing or foreign value
    // reads as nothing kept.
    void storedValues_data()
    {
        storedsettings::columns();
        // A row is a label, the key, the stored JSON and the expected text. The "-" is how
        // storedValues() shows an empty optional; totals and expenses have an empty map or list as
        // their fallback instead.
        const auto row = &storedsettings::row;
        row("account", "cache_res_sales_account", R"("asha@shop")", "asha@shop");
        row("account missing", "cache_res_sales_account", "", "-");
        row("account a number", "cache_res_sales_account", "12", "-");
        row("day", "cache_res_sales_day", R"("2025-03-07")", "2025-03-07");
        row("day a flag", "cache_res_sales_day", "false", "-");
        row("bills", "cache_res_sales_history", asText(R"([{"id":1}])"), R"([{"id":1}])");
        row("bills missing", "cache_res_sales_history", "", "-");
        row("bills as a list, not text", "cache_res_sales_history", R"([{"id":1}])", "-");
        row("totals", "cache_res_sales_aggregates", asText(R"({"total":120})"), R"({"total":120})");
        row("totals missing", "cache_res_sales_aggregates", "", "{}");
        // Text cut off after the colon does not parse, while the "[1]" below parses but is no map.
        // Both must end as the same empty map.
        row("totals damaged", "cache_res_sales_aggregates", asText(R"({"total":)"), "{}");
        row("totals a list", "cache_res_sales_aggregates", asText("[1]"), "{}");
        row("expenses", "cache_res_expenses", asText(R"([{"amount":50}])"), R"([{"amount":50}])");
        row("expenses missing", "cache_res_expenses", "", "[]");
        row("expenses a map", "cache_res_expenses", asText(R"({"amount":50})"), "[]");
        row("expenses as a list, not text", "cache_res_expenses", R"([{"amount":50}])", "[]");
    }
    void storedValues()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, stored);
        TempAppDir dir;
        storeAsBefore(dir, key, stored);
        auto text = [](const std::optional<QString>& v) { return v.value_or(QStringLiteral("-")); };
        QString read;
        // The rows spell the keys out, so comparing them with the constants also pins the
        // constants: a changed key matches no branch and ends in QFAIL.
        if (key == QLatin1String(HistorySettings::kAccount))
            read = text(HistorySettings::salesAccount());
        else if (key == QLatin1String(HistorySettings::kDay))
            read = text(HistorySettings::salesDay());
        else if (key == QLatin1String(HistorySettings::kSales))
            read = text(HistorySettings::salesText());
        else if (key == QLatin1String(HistorySettings::kAggregates))
            read = json::toQ(json::dump(HistorySettings::aggregates()));
        else if (key == QLatin1String(HistorySettings::kExpenses))
            read = json::toQ(json::dump(HistorySettings::expenses()));
        else
            QFAIL("no getter for this key");
        QTEST(read, "read");
    }

    void keepsAndForgets()
    {
        TempAppDir dir;
        auto& store = PrefsStore::instance();
        QVERIFY(HistorySettings::keepSales(QStringLiteral("[]"), QStringLiteral("{}"), QStringLiteral("2025-03-07"),
                                           QStringLiteral("asha@shop")));
        HistorySettings::keepExpenses(Json::array({Json{{"amount", 50}}}));
        // Reopened before the raw reads, so the values have to survive a reopen.
        QVERIFY(dir.reopenStore());
        // The expected values are JSON strings, not lists or maps: Json("[]") is a text of two
        // characters. Expenses go in as an array and must be stored as text too.
        QCOMPARE(store.value(QStringLiteral("cache_res_sales_history")), Json("[]"));
        QCOMPARE(store.value(QStringLiteral("cache_res_sales_aggregates")), Json("{}"));
        QCOMPARE(store.value(QStringLiteral("cache_res_sales_day")), Json("2025-03-07"));
        QCOMPARE(store.value(QStringLiteral("cache_res_sales_account")), Json("asha@shop"));
        QCOMPARE(store.value(QStringLiteral("cache_res_expenses")), Json(R"([{"amount":50}])"));
        HistorySettings::forgetSales();
        for (const char* k : {"cache_res_sales_history", "cache_res_sales_aggregates", "cache_res_sales_day",
                              "cache_res_sales_account"})
            QVERIFY2(!store.contains(QString::fromLatin1(k)), k);
        // Expenses have their own key, and forgetting the sales must leave it in place.
        QVERIFY(store.contains(QStringLiteral("cache_res_expenses")));
    }
};

// The class has Q_OBJECT and is defined in a .cpp, so its moc output has to be included at the
// end, after the class.
POS_TEST_CLASS(HistorySettingsTest)
#include "test_history_settings.moc"
