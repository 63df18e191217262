/*
 * Checks two pieces of the restaurant home screen: the tile that tells how much offline data waits
 * for upload, and the section with the kitchen ticket settings. The tile tests push a status into
 * OfflineSyncService, or queue a sale and run a real cycle against a scripted server, then read
 * the tile's texts. The settings tests change KotSettings or click the switch and check that text
 * and stored option follow. Both classes work in a temporary app directory with the clock set to a
 * fixed time, so texts that depend on time are exact.
 */
#include "core/deployment.h"
#include "core/prefs_store.h"
#include "offline/offline_sync_service.h"
#include "offline/offline_vault.h"
#include "platform/clock.h"
#include "printing/kot_settings.h"
#include "restaurant/home/kot_settings_section.h"
#include "restaurant/home/offline_data_tile.h"
#include "server/session_keys.h"
#include "session/account/shop_session.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QTest>

namespace {
// Times in the tests are counted back from this moment, which init() sets on the clock before each
// test.
const QDateTime kNow(QDate(2025, 3, 7), QTime(20, 0));

// The tile is built on the given service and follows its status, so the service has to outlive it.
std::unique_ptr<OfflineDataTile> tile(OfflineSyncService& uploads)
{
    return std::make_unique<OfflineDataTile>(uploads, Qt::black, Qt::gray, QColor(244, 67, 54, 64), false);
}
}  // namespace

class OfflineDataTileTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempAppDir> _dir;
    std::unique_ptr<ShopSession> _session;
    std::unique_ptr<OfflineSyncService> _uploads;
private Q_SLOTS:
    // Qt Test runs this before each test function and each data row. The directory comes first, so
    // that whatever is created after it works with the temporary files.
    void init()
    {
        _dir = std::make_unique<TempAppDir>();
        _session = std::make_unique<ShopSession>();
        _uploads = std::make_unique<OfflineSyncService>(*_session);
        OfflineVault::resetForTest();
        Clock::set(kNow);
    }
    void cleanup()
    {
        // Taken down in reverse order: the upload service was built on the session, and both on
        // the directory.
        _uploads.reset();
        _session.reset();
        _dir.reset();
    }

    // Ages are rounded down to the largest full unit: 330 s gives 5 min, 61 min gives 1 h, and 23
    // h 59 min is still 23 h.
    void ago_data()
    {
        QTest::addColumn<qint64>("secondsAgo");  // -1 for no time
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << qint64(-1) << "not yet this session";
        QTest::newRow("59 s") << qint64(59) << "just now";
        QTest::newRow("5 min") << qint64(5 * 60 + 30) << "5 min ago";
        QTest::newRow("61 min") << qint64(61 * 60) << "1 h ago";
        QTest::newRow("23 h 59") << qint64(23 * 3600 + 59 * 60) << "23 h ago";
        QTest::newRow("25 h") << qint64(25 * 3600) << "1 d ago";
    }
    void ago()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, text);
        // A negative age stands for no time at all, as before the first sync.
        const auto t = secondsAgo < 0 ? std::nullopt : std::optional<QDateTime>(kNow.addSecs(-secondsAgo));
        QCOMPARE(OfflineDataTile::_ago(t), text);
    }

    // The rows fix the wording and the order of the detail line: bills, payments, expenses,
    // customers, with zero counts left out. The columns follow another order, so the row with 1,
    // 3, 2, 4 reads 1, 4, 3, 2.
    void states_data()
    {
        QTest::addColumn<int>("sales");
        QTest::addColumn<int>("expenses");
        QTest::addColumn<int>("customers");
        QTest::addColumn<int>("payments");
        QTest::addColumn<bool>("syncing");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("button");
        QTest::addColumn<bool>("spinner");
        QTest::newRow("bills and payments waiting") << 2 << 0 << 0 << 1 << false << "Waiting to sync"
                                                    << "2 bills · 1 payments — saved on this device" << true << false;
        QTest::newRow("all four, in order")
            << 1 << 3 << 2 << 4 << false << "Waiting to sync"
            << "1 bills · 4 payments · 3 expenses · 2 customers — saved on this device" << true << false;
        // While a cycle runs with data waiting, the spinner takes the place of the button.
        QTest::newRow("syncing shows the spinner") << 0 << 1 << 0 << 0 << true << "Waiting to sync"
                                                   << "1 expenses — saved on this device" << false << true;
        QTest::newRow("all synced") << 0 << 0 << 0 << 0 << false << "All data synced"
                                    << "Last sync: not yet this session" << false << false;
        // With nothing waiting the spinner stays hidden even during a cycle.
        QTest::newRow("all synced while a cycle runs") << 0 << 0 << 0 << 0 << true << "All data synced"
                                                       << "Last sync: not yet this session" << false << false;
    }
    void states()
    {
        QFETCH(int, sales);
        QFETCH(int, expenses);
        QFETCH(int, customers);
        QFETCH(int, payments);
        QFETCH(bool, syncing);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(bool, button);
        QFETCH(bool, spinner);
        // The tile is made before the status is set, so the texts can only be right if it reacts
        // to the change.
        auto t = tile(*_uploads);
        OfflineSyncStatus s;
        s.sales = sales;
        s.expenses = expenses;
        s.customers = customers;
        s.pendingPayments = payments;
        s.syncing = syncing;
        _uploads->status().set(s);  // the tile follows the status live
        QCOMPARE(t->titleText(), title);
        QCOMPARE(t->detailText(), detail);
        QCOMPARE(t->syncButtonShown(), button);
        QCOMPARE(t->spinnerShown(), spinner);
        QCOMPARE(t->parkedText(), QString());
    }

    void lastSyncFollowsStatus()
    {
        auto t = tile(*_uploads);
        OfflineSyncStatus s;
        s.lastSync = kNow.addSecs(-25 * 3600);
        _uploads->status().set(s);
        QCOMPARE(t->detailText(), QStringLiteral("Last sync: 1 d ago"));
    }

    // Entries parked for another account are counted over all their lists: two sales and one
    // expense give 3. The lists are stored as JSON text, not as arrays.
    void parkedEntries()
    {
        OfflineVault::_park(QStringLiteral("other@shop"),
                            Json{{"offline_sales", "[{\"offline_id\":\"a\"},{\"offline_id\":\"b\"}]"},
                                 {"offline_expenses", "[{\"offline_id\":\"c\"}]"}});
        auto t = tile(*_uploads);
        // The count is not there at once after the tile is built, hence the wait.
        QVERIFY(ui::waitUntil([&] { return t->parkedCount() == 3; }, 2000));
        QCOMPARE(t->parkedText(), QStringLiteral("3 kept for another account — syncs when it signs in"));
    }

    // Follows one queued sale from the tile's button to the server and back. Address, token, mode
    // and queue must be in place before the tile is made and the button clicked.
    void syncNowRunsACycle()
    {
        ScriptedServer server;
        Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
        // The reply lists s1 as synced, which is what lets the sale leave the queue and the tile
        // turn to "All data synced".
        server.on("POST", "/api/res/sync-sales", ScriptedServer::Reply{200, R"({"status":true,"synced_ids":["s1"]})"});
        SessionKeys::writeToken(QStringLiteral("tok-1"));
        PrefsStore::instance().setInt(QStringLiteral("restaurant_mode"), 1);
        PrefsStore::instance().setString(
            QStringLiteral("offline_sales"),
            QStringLiteral(R"([{"offline_id":"s1","cart":[{"id":1,"qty":1}],"total_amount":90}])"));
        auto t = tile(*_uploads);
        // The button appears only once the queued sale has been counted.
        QVERIFY(ui::waitUntil([&] { return t->syncButtonShown(); }, 2000));
        QCOMPARE(t->detailText(), QStringLiteral("1 bills — saved on this device"));
        auto* button = t->findChild<QAbstractButton*>();
        QVERIFY(button);
        button->click();
        // The upload's end is shown before the cycle's.
        QVERIFY(ui::waitUntil([&] { return t->detailText() == QLatin1String("Last sync: just now"); }, 3000));
        QCOMPARE(t->titleText(), QStringLiteral("All data synced"));
        QCOMPARE(server.count("POST", "/api/res/sync-sales"), 1);

        // The next cycles find nothing to send; the open tile still ages its last sync.
        Clock::advance(5 * 60 * 1000);
        // The queue is empty, so this cycle sends nothing and the request count stays at 1. The
        // last sync keeps its old time, and the tile shows it as 5 minutes old.
        QCoro::waitFor(_uploads->syncNow());
        QCOMPARE(t->detailText(), QStringLiteral("Last sync: 5 min ago"));
        QCOMPARE(server.count("POST", "/api/res/sync-sales"), 1);
    }
};

class KotSettingsSectionTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempAppDir> _dir;
private Q_SLOTS:
    void init()
    {
        _dir = std::make_unique<TempAppDir>();
        // KotSettings keeps its state outside the test object, so it is reset before each test.
        KotSettings::resetForTest();
        Clock::set(kNow);
    }
    void cleanup() { _dir.reset(); }

    // The next number is the last one plus one, and 1 when none was sent. The section is created
    // once and has to follow serials taken later: after four of them it shows 4 and 5.
    void numberLineFollowsTheSerial()
    {
        KotSettings::loadFrom(PrefsStore::instance());
        KotSettingsSection section(Qt::red, Qt::black, Qt::gray);
        QCOMPARE(section.numberSubtitle(), QStringLiteral("None sent yet · next KOT - 1 · restarts at midnight"));
        for (int i = 0; i < 4; ++i)
            QCoro::waitFor(KotSettings::takeSerial());
        QCOMPARE(section.numberSubtitle(), QStringLiteral("Last: KOT - 4 · next KOT - 5 · restarts at midnight"));
    }

    void skuSwitchStoresTheOption()
    {
        KotSettings::loadFrom(PrefsStore::instance());
        KotSettingsSection section(Qt::red, Qt::black, Qt::gray);
        // With nothing stored, printing the SKU is on by default.
        QVERIFY(section.skuSwitch()->isChecked());
        QCOMPARE(section.skuSubtitle(), QStringLiteral("Printed beside each item"));
        section.skuSwitch()->click();
        // The change is not complete when click() returns, so the test waits for the new subtitle
        // before it reads the setting.
        QVERIFY(ui::waitUntil([&] { return section.skuSubtitle() == QLatin1String("Not printed"); }, 2000));
        QVERIFY(!KotSettings::showSku());
        // Comparing with an optional that holds false tells a stored "off" from a missing key.
        QCOMPARE(PrefsStore::instance().getBool(QStringLiteral("kot_show_sku")), std::optional<bool>(false));
    }
};

POS_TEST_CLASS(OfflineDataTileTest)
POS_TEST_CLASS(KotSettingsSectionTest)
#include "test_offline_data_tile.moc"
