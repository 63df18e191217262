#include "core/files.h"
#include "core/prefs_store.h"
#include "offline/database_helper.h"
#include "offline/record_shelf.h"
#include "offline/stored_keys.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QSqlQuery>
#include <QTest>

namespace {

// The record's JSON text as the offline database holds it (none when it holds no row).
std::optional<Json> recordShelfRow(const char* key)
{
    auto reading = DatabaseHelper::onDiskThread([key = QString::fromLatin1(key)](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT value FROM till_records WHERE name = ?"));
        q.addBindValue(key);
        std::optional<Json> value;
        if (q.exec() && q.next())
            value = json::parse(q.value(0).toString().toStdString());
        return value;
    });
    return DatabaseHelper::waitFor(std::move(reading)).take();
}

Json recordShelfFile()
{
    const auto bytes = files::readAll(PrefsStore::defaultPath());
    const auto parsed = bytes ? json::parse(*bytes) : std::nullopt;
    return parsed ? *parsed : Json();
}

bool recordShelfWriteFile(const Json& content)
{
    return files::writeAtomic(PrefsStore::defaultPath(), json::dumpBytes(content));
}

}  // namespace

// The till's records (tickets, bill ids, pending bills, money on its way)
// live in the offline database, not in the settings file: an earlier
// version's keys move in once at start, and no copy of the settings file
// brings them back.
class RecordShelfTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { DatabaseHelper::resetForTest(); }

    void oldKeyMovesOnce_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Json>("value");
        const Json lines = Json::array({Json{{"id", 1}, {"name", "Dal"}, {"qty", 2}}});
        QTest::newRow("tickets") << storedkeys::kMasterCarts << Json(json::dump(Json{{"T-1", lines}}));
        QTest::newRow("unpushed tickets") << storedkeys::kUnpushedTickets
                                          << Json{{"dirty", Json::array({"T-1"})}, {"removed", Json::array()}};
        QTest::newRow("bill ids") << storedkeys::kTicketBillIds << Json{{"T-1", "OFF-1"}};
        QTest::newRow("pending bills") << storedkeys::kPendingPayments
                                       << Json(json::dump(Json::array({Json{{"invoice", "INV-1"}}})));
        QTest::newRow("sales on their way") << storedkeys::kSalesInFlight
                                            << Json::array({Json{{"offline_id", "OFF-1"}, {"total_amount", 100}}});
        QTest::newRow("expenses on their way") << storedkeys::kExpensesInFlight
                                               << Json::array({Json{{"offline_id", "E-1"}, {"amount", 40}}});
        QTest::newRow("account entries on their way")
            << storedkeys::kAccountEntriesInFlight
            << Json::array({Json{{"offline_id", "A-1"}, {"customer_id", 7}, {"amount", 90}}});
    }
    void oldKeyMovesOnce()
    {
        QFETCH(QString, key);
        QFETCH(Json, value);
        TempAppDir dir;
        const std::string k = json::toStd(key);
        QVERIFY(recordShelfWriteFile(Json{{"theme_mode", "dark"}, {k, value}}));
        QVERIFY(dir.reopenStore());
        auto& store = PrefsStore::instance();
        QVERIFY(store.recordsOnShelf());
        QCOMPARE(store.value(key), value);
        QCOMPARE(recordShelfRow(k.c_str()), std::optional<Json>(value));
        // Gone from the file, the settings kept.
        QCOMPARE(recordShelfFile(), (Json{{"theme_mode", "dark"}}));

        // A later start reads it from the database alone.
        QVERIFY(dir.reopenStore());
        QCOMPARE(store.value(key), value);

        // A copy of the old file put back (a backup, a kill between the copy
        // and the file's rewrite) brings back nothing: the database's record holds.
        QVERIFY(store.remove(key));
        QCOMPARE(recordShelfRow(k.c_str()), std::nullopt);
        QVERIFY(store.setValue(key, Json::array({"newer"})));
        QVERIFY(recordShelfWriteFile(Json{{"theme_mode", "dark"}, {k, value}}));
        QVERIFY(dir.reopenStore());
        QCOMPARE(store.value(key), Json::array({"newer"}));
        QCOMPARE(recordShelfFile(), (Json{{"theme_mode", "dark"}}));
    }

    // A record written and removed with a setting in one batch: the record
    // reaches the database, the setting the file, and the file never holds the record.
    void recordsAndSettingsLandApart()
    {
        TempAppDir dir;
        auto& store = PrefsStore::instance();
        const QString tickets = QString::fromLatin1(storedkeys::kMasterCarts);
        const QString ids = QString::fromLatin1(storedkeys::kTicketBillIds);
        {
            PrefsStore::Batch batch(store);
            store.setValue(tickets, Json("{\"T-1\":[]}"));
            store.setValue(ids, Json{{"T-1", "OFF-9"}});
            store.setString(QStringLiteral("theme_mode"), QStringLiteral("light"));
            QVERIFY(batch.commit());
        }
        QCOMPARE(recordShelfFile(), (Json{{"theme_mode", "light"}}));
        QCOMPARE(recordShelfRow(storedkeys::kTicketBillIds), std::optional<Json>(Json{{"T-1", "OFF-9"}}));
        {
            PrefsStore::Batch batch(store);
            store.remove(ids);
            store.setValue(tickets, Json("{}"));
            QVERIFY(batch.commitInBackground().result());
        }
        QCOMPARE(recordShelfRow(storedkeys::kTicketBillIds), std::nullopt);
        QCOMPARE(recordShelfRow(storedkeys::kMasterCarts), std::optional<Json>(Json("{}")));
        QVERIFY(dir.reopenStore());
        QVERIFY(!store.contains(ids));
        QCOMPARE(store.value(tickets), Json("{}"));
        QCOMPARE(store.getString(QStringLiteral("theme_mode")), std::optional<QString>(QStringLiteral("light")));
    }
};

POS_TEST_CLASS(RecordShelfTest)
#include "test_record_shelf.moc"
