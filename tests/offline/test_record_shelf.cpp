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

    // A money step's own row of the database joins the write of the records
    // it changes: both land, or (a statement of the transaction fails) neither
    // does, and the step is told which. Written on the interface thread or on
    // the store's worker; an older worker write passed by a newer one lands
    // its row with that one.
    void alongsideLandsWithTheRecords_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("inBackground");
        QTest::newRow("lands") << false << false;
        QTest::newRow("lands, on the worker") << false << true;
        QTest::newRow("a statement fails: neither lands") << true << false;
        QTest::newRow("a statement fails, on the worker: neither lands") << true << true;
    }
    void alongsideLandsWithTheRecords()
    {
        QFETCH(bool, fails);
        QFETCH(bool, inBackground);
        TempAppDir dir;
        auto& store = PrefsStore::instance();
        const QString key = QString::fromLatin1(storedkeys::kExpensesInFlight);
        QVERIFY(store.setValue(key, Json::array({Json{{"offline_id", "E-1"}, {"amount", 40}}})));
        auto told = std::make_shared<std::optional<bool>>();
        PrefsStore::Alongside a;
        a.statements = [fails] {
            QSqlQuery q(DatabaseHelper::database());
            if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS shelf_probe (n INTEGER)")) ||
                !q.exec(QStringLiteral("INSERT INTO shelf_probe VALUES (1)")) || fails)
                throw OfflineDbError("the probe's row was refused");
        };
        a.landed = [told](bool ok) { *told = ok; };
        bool answer = false;
        {
            PrefsStore::Batch batch(store);
            store.remove(key);
            batch.alongside(std::move(a));
            answer = inBackground ? batch.commitInBackground().result() : batch.commit();
        }
        QTRY_VERIFY(told->has_value());
        QCOMPARE(**told, !fails);
        QCOMPARE(answer, !fails);
        auto probing = DatabaseHelper::onDiskThread([](QSqlDatabase& db) {
            QSqlQuery q(db);
            return q.exec(QStringLiteral("SELECT COUNT(*) FROM shelf_probe")) && q.next() ? q.value(0).toInt() : 0;
        });
        QCOMPARE(DatabaseHelper::waitFor(std::move(probing)).take(), fails ? 0 : 1);
        // The record's end landed with the row, or not at all.
        QCOMPARE(recordShelfRow(storedkeys::kExpensesInFlight).has_value(), fails);
    }

    void olderWriteLandsItsRowWithTheNewerOne()
    {
        TempAppDir dir;
        auto& store = PrefsStore::instance();
        const QString key = QString::fromLatin1(storedkeys::kSalesInFlight);
        auto landed = std::make_shared<int>(0);
        QFuture<bool> older;
        {
            PrefsStore::Batch batch(store);
            store.setValue(key, Json::array({Json{{"offline_id", "S-1"}}}));
            PrefsStore::Alongside a;
            a.landed = [landed](bool ok) { *landed += ok ? 1 : 100; };
            batch.alongside(std::move(a));
            older = batch.commitInBackground();
        }
        // A newer write on this thread, maybe before the worker's turn: the row lands once, whichever goes first.
        store.setValue(key, Json::array());
        QVERIFY(older.result());
        QTRY_COMPARE(*landed, 1);
        QCOMPARE(recordShelfRow(storedkeys::kSalesInFlight), std::optional<Json>(Json::array()));
    }
};

POS_TEST_CLASS(RecordShelfTest)
#include "test_record_shelf.moc"
