/*
 * Checks both directions of the remembered retail prices: a table of stored values goes through
 * Memory::stored(), and a filled Memory goes through store() and back out of PrefsStore. Each test
 * makes its own TempAppDir before touching the store, so no row sees another's data.
 */
#include "core/prefs_store.h"
#include "retail/sale/model/retail_price_points.h"
#include "retail/sale/model/retail_sale_settings.h"
#include "support/stored_settings.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QTest>

class RetailSaleSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A file from an earlier build reads the same; a missing or foreign value
    // is no memory (the screen starts without remembered prices).
    void storedMemory_data()
    {
        QTest::addColumn<QByteArray>("stored");  // raw JSON; empty: not stored
        QTest::addColumn<bool>("read");
        QTest::addColumn<QList<double>>("recent");
        QTest::addColumn<double>("byProduct7");
        QTest::newRow("kept") << asText(R"({"recent":[104.0,99.0],"by_product":{"7":104.0},"last_sold":{}})")
                              << true << QList<double>{104, 99} << 104.0;
        // An empty object still counts as a memory; absent parts read as empty, so looking up
        // product 7 gives 0.0.
        QTest::newRow("parts missing") << asText("{}") << true << QList<double>{} << 0.0;
        QTest::newRow("missing") << QByteArray() << false << QList<double>{} << 0.0;
        QTest::newRow("a map, not text") << QByteArray(R"({"recent":[1]})") << false << QList<double>{} << 0.0;
        QTest::newRow("a number") << QByteArray("5") << false << QList<double>{} << 0.0;
        QTest::newRow("damaged text") << asText(R"({"recent":)") << false << QList<double>{} << 0.0;
        // One bad element rejects the whole memory; the valid 1 before it is not kept.
        QTest::newRow("a word in the list") << asText(R"({"recent":[1,"x"]})") << false << QList<double>{} << 0.0;
    }
    void storedMemory()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, read);
        TempAppDir dir;
        storeAsBefore(dir, RetailSaleSettings::kQuickAmountMemory, stored);
        const auto memory = retail_prices::Memory::stored();
        QCOMPARE(memory.has_value(), read);
        // Rows with read == false end here, so their last two columns are only fillers.
        if (memory) {
            QTEST(memory->recent, "recent");
            QTEST(memory->byProduct.value(QStringLiteral("7")), "byProduct7");
        }
    }

    // The memory is written as the text an earlier build reads, a moment later.
    void writesTheStoredForm()
    {
        TempAppDir dir;
        retail_prices::Memory m;
        m.recent = {120, 99};
        m.store();
        auto& store = PrefsStore::instance();
        // store() writes with a delay, so the pending write must be flushed before the store is
        // reopened.
        QVERIFY(store.flush());
        QVERIFY(dir.reopenStore());
        // The key is spelled out and the text compared exactly: a renamed key, or 120 in place of
        // 120.0, fails here.
        QCOMPARE(store.value(QStringLiteral("retail_quick_amount_memory")),
                 Json(R"({"recent":[120.0,99.0],"by_product":{},"last_sold":{}})"));
    }
};

POS_TEST_CLASS(RetailSaleSettingsTest)
#include "test_retail_sale_settings.moc"
