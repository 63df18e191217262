/*
 * Checks what the till does between launch and its first screen, against real files in a temporary
 * folder. Most tests make a TempAppDir, write a preferences file into it, run the start and then
 * look at the chosen route, the open store or the files left on disk. Two go further and call
 * startApplication to inspect the live window, and one reads the source tree instead of starting
 * anything. The store, the file fault hook and the current session are reached through statics, so
 * a test has to put its files in place before the start and clear hooks and sessions afterwards.
 */
#include "app/application.h"
#include "app/store_key_rule.h"
#include "core/files.h"
#include "core/prefs_guard.h"
#include "core/prefs_store.h"
#include "look/floating_messages.h"
#include "look/navigator.h"
#include "offline/offline_sync_service.h"
#include "restaurant/home/res_dashboard_screen.h"
#include "restaurant/model/kitchen_ready_alert_service.h"
#include "restaurant/model/new_order_alert_service.h"
#include "restaurant/shop/restaurant_shop.h"
#include "session/account/shop_session.h"
#include "shell/first_screen.h"
#include "shell/my_app.h"
#include "shell/startup.h"
#include "shop/signed_in_shop.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QSet>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name, which then runs once per row.
class StartupTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows pin the order of the decision: the token is looked at before the mode, so mode 1
    // without a usable token still gives the splash route. With a token, mode 1 alone leads to the
    // restaurant home on tab 0, while 2, 0 and a missing mode all give the retail home on tab 1.
    void firstScreen_data()
    {
        QTest::addColumn<QByteArray>("store");
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("tab");
        QTest::newRow("no token") << QByteArray(R"({"restaurant_mode":1})") << routes::kSplash << 0;
        QTest::newRow("empty token") << QByteArray(R"({"auth_token":"","restaurant_mode":1})") << routes::kSplash << 0;
        QTest::newRow("restaurant") << QByteArray(R"({"auth_token":"t","restaurant_mode":1})")
                                    << routes::kRestaurantHome << 0;
        QTest::newRow("mode 2 is retail")
            << QByteArray(R"({"auth_token":"t","restaurant_mode":2})") << routes::kRetailHome << 1;
        QTest::newRow("mode 0 is retail")
            << QByteArray(R"({"auth_token":"t","restaurant_mode":0})") << routes::kRetailHome << 1;
        QTest::newRow("mode missing is retail") << QByteArray(R"({"auth_token":"t"})") << routes::kRetailHome << 1;
        // Sealed with a key this till no longer has: sign in again.
        QTest::newRow("token that cannot be opened")
            << QByteArray(
                   R"({"auth_token":"sealed:v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA","restaurant_mode":1})")
            << routes::kSplash << 0;
    }
    void firstScreen()
    {
        QFETCH(QByteArray, store);
        QFETCH(QString, route);
        QFETCH(int, tab);
        TempAppDir dir;
        // The file has to be there before Startup::run, which is what opens the store and picks
        // the route from it.
        QVERIFY(files::writeAtomic(PrefsStore::defaultPath(), store));
        const auto r = QCoro::waitFor(Startup::run());
        QCOMPARE(r.first.route(), route);
        QCOMPARE(r.first.initialTab, tab);
        // None of the rows counts as damage, not even the token that cannot be opened: the file is
        // still a well-formed JSON object, so the start must not report a repair.
        QVERIFY(!r.repaired);
    }

    // A folder an older version left open to every user, and all in it,
    // is the user's alone after a start; what the start writes is too.
    void dataFolderIsTheUsersAloneAfterAStart()
    {
        TempAppDir dir;
        // Keeps the permission bits and drops the file type bits. A failed stat gives -1, which
        // matches no expected mode and also fails the mask check at the end, since -1 & 077 is 077
        // and not 0.
        const auto modeOf = [](const QString& path) {
            struct stat st { };
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
        };
        const auto chmodTo = [](const QString& path, int mode) {
            return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
        };
        QVERIFY(files::writeAtomic(PrefsStore::defaultPath(), R"({"auth_token":"t","restaurant_mode":1})"));
        QVERIFY(files::writeAtomic(dir.file(QStringLiteral("offline_vault.json")), "{}"));
        QVERIFY(QDir().mkpath(dir.file(QStringLiteral("images"))));
        QVERIFY(files::writeAtomic(dir.file(QStringLiteral("images/p1.png")), "png"));
        // The modes are loosened only after all the files are written, so that the start meets
        // 0755 and 0644 whatever modes the writes and the umask produced.
        QVERIFY(chmodTo(dir.path(), 0755));
        QVERIFY(chmodTo(dir.file(QStringLiteral("images")), 0755));
        for (const char* name : {"preferences.json", "offline_vault.json", "images/p1.png"})
            QVERIFY(chmodTo(dir.file(QString::fromLatin1(name)), 0644));

        QCoro::waitFor(Startup::run());
        // Makes the store write again after the start, so the checks below also cover a file saved
        // later and not just those the start tightened.
        QVERIFY(PrefsStore::instance().setString(QStringLiteral("written_after"), QStringLiteral("start")));

        QCOMPARE(modeOf(dir.path()), 0700);
        QCOMPARE(modeOf(dir.file(QStringLiteral("images"))), 0700);
        for (const char* name : {"preferences.json", "offline_vault.json", "images/p1.png"})
            QCOMPARE(modeOf(dir.file(QString::fromLatin1(name))), 0600);
        // The named files were checked above; this walk also catches files the test did not create
        // itself, hidden ones and those in subfolders included.
        QDirIterator all(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (all.hasNext()) {
            const QString file = all.next();
            // 077 selects the group and other bits: 0600 & 077 is 0 and passes, 0644 & 077 is 044
            // and fails with the file's path as the message.
            QVERIFY2((modeOf(file) & 077) == 0, qPrintable(file));
        }
    }

    void damagedStoreComesBackFromBackup()
    {
        TempAppDir dir;
        const QString file = PrefsStore::defaultPath();
        QVERIFY(files::writeAtomic(file + QStringLiteral(".bak"), R"({"auth_token":"t","restaurant_mode":1})"));
        // The text stops in the middle of a key, as after an interrupted write, so it cannot be
        // parsed and the start has to turn to the .bak copy beside it.
        QVERIFY(files::writeAtomic(file, "{\"auth_tok"));
        const auto r = QCoro::waitFor(Startup::run());
        QVERIFY(r.repaired);
        QCOMPARE(r.first.route(), routes::kRestaurantHome);
        // The route alone would not show that the store itself was restored, so the token is read
        // back through it as well.
        QCOMPARE(*PrefsStore::instance().getString(QStringLiteral("auth_token")), QStringLiteral("t"));
    }

    void damagedStoreWithoutBackupStartsEmpty()
    {
        TempAppDir dir;
        // This is valid JSON but an array, and a store must be an object, so it counts as damaged
        // too. With no backup to fall back on, the start goes on with no keys at all and still
        // reports the repair.
        QVERIFY(files::writeAtomic(PrefsStore::defaultPath(), "[]"));
        const auto r = QCoro::waitFor(Startup::run());
        QVERIFY(r.repaired);
        QCOMPARE(r.first.route(), routes::kSplash);
        QVERIFY(PrefsStore::instance().keys().isEmpty());
    }

    void unopenableStoreRunsInMemory()
    {
        TempAppDir dir;
        // A folder where the file should be: it can be neither read, deleted nor replaced.
        QVERIFY(QDir().mkpath(PrefsStore::defaultPath()));
        const auto r = QCoro::waitFor(Startup::run());
        QVERIFY(r.repaired);
        QVERIFY(!r.storePersisting);
        QCOMPARE(r.first.route(), routes::kSplash);
        auto& s = PrefsStore::instance();
        QVERIFY(s.isOpen());
        // A false result means the value did not reach the disk, not that it was refused: the next
        // line reads it back from memory.
        QVERIFY(!s.setString(QStringLiteral("k"), QStringLiteral("v")));
        QCOMPARE(*s.getString(QStringLiteral("k")), QStringLiteral("v"));
        // Once the obstacle is gone the next change reaches the file.
        QVERIFY(QDir(PrefsStore::defaultPath()).removeRecursively());
        // The same open store recovers without another start; the write succeeds and leaves a file
        // that the guard accepts.
        QVERIFY(s.setString(QStringLiteral("k2"), QStringLiteral("v2")));
        QVERIFY(PrefsGuard::_isValid(PrefsStore::defaultPath()));
    }

    // The application's start keeps what its settings classes and record
    // owners keep (the sign-out's known users and kitchen-ticket counter, the
    // tickets, the pending bills, per-owner stock settings, what an earlier
    // version set aside) and sets aside what no class reads.
    void applicationKeysStayAtStart_data()
    {
        QTest::addColumn<QString>("key");
        // The value is raw JSON text that the test splices into the file, so \"[]\" with inner
        // quotes is stored as a string while [] is stored as an array.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("stays");
        QTest::newRow("known users") << QStringLiteral("known_users") << QByteArray("[\"asha\"]") << true;
        QTest::newRow("kitchen-ticket counter") << QStringLiteral("kot_serial_no") << QByteArray("41") << true;
        QTest::newRow("PIN lock") << QStringLiteral("pin_locked_until_ms") << QByteArray("5") << true;
        QTest::newRow("printers") << QStringLiteral("printers_list") << QByteArray("\"[]\"") << true;
        QTest::newRow("tickets") << QStringLiteral("pos_master_carts") << QByteArray("\"{}\"") << true;
        QTest::newRow("pending bills") << QStringLiteral("pending_payment_sales") << QByteArray("\"[]\"") << true;
        QTest::newRow("bill ids") << QStringLiteral("pos_ticket_bill_ids") << QByteArray("{}") << true;
        QTest::newRow("sales in flight") << QStringLiteral("res_sales_in_flight") << QByteArray("[]") << true;
        QTest::newRow("stock units of an owner") << QStringLiteral("spm.units.mine.7") << QByteArray("\"kg\"") << true;
        QTest::newRow("set aside by an earlier version")
            << QStringLiteral("offline_sales_damaged_1700000000000") << QByteArray("[1]") << true;
        QTest::newRow("menu cache") << QStringLiteral("cache_products") << QByteArray("\"[]\"") << true;
        QTest::newRow("junk") << QStringLiteral("junk") << QByteArray("\"x\"") << false;
        // One letter short of known_users. It guards against a rule that matches loosely and would
        // keep keys that nothing reads.
        QTest::newRow("a near miss") << QStringLiteral("known_user") << QByteArray("1") << false;
    }
    void applicationKeysStayAtStart()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        QFETCH(bool, stays);
        TempAppDir dir;
        // For the junk row this builds {"auth_token":"t","restaurant_mode":1,"junk":"x"}. The
        // token and mode are there so that the start reaches the restaurant home, and so that the
        // test can see they survive while the junk is set aside.
        const QByteArray text = "{\"auth_token\":\"t\",\"restaurant_mode\":1,\"" + key.toUtf8() + "\":" + value + "}";
        QVERIFY(files::writeAtomic(PrefsStore::defaultPath(), text));
        // The key rule is handed in here, whereas the tests above call run without one; setting
        // keys aside is judged by this rule.
        const auto r = QCoro::waitFor(Startup::run(storekeyrule::rule()));
        QCOMPARE(r.first.route(), routes::kRestaurantHome);
        auto& store = PrefsStore::instance();
        QCOMPARE(store.contains(key), stays);
        QVERIFY(store.contains(QStringLiteral("auth_token")));
        QVERIFY(store.contains(QStringLiteral("restaurant_mode")));
    }

    // Every key named by a file that may use the store (its settings classes
    // and record owners) is one the start keeps: a key added without telling
    // the rule would be set aside at the next start.
    void everyKeyItsOwnersNameIsKept()
    {
        // Money journal kinds and the file's own name, not keys of the store.
        const QSet<QString> notKeys{QStringLiteral("pending_bill"), QStringLiteral("res_sale"),
                                    QStringLiteral("res_expense"), QStringLiteral("preferences.json")};
        // The tree the tests were configured from (ctest sets it; compiled-in paths are shared through the cache).
        const QString root = qEnvironmentVariable("POS_SOURCE_DIR");
        if (root.isEmpty())
            QSKIP("POS_SOURCE_DIR is set by ctest");
        const QString src = root + QStringLiteral("/src");
        QStringList owners;
        QDirIterator it(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // A file counts as an owner when it includes the store's header or is a stored_keys.h,
            // which declares keys without needing that include.
            if (f.readAll().contains("\"core/prefs_store.h\"") || path.endsWith(QLatin1String("/stored_keys.h"))) {
                const QString unit = path.left(path.lastIndexOf(QLatin1Char('.')));
                // Both halves of the pair are taken, because the include may stand in the .cpp
                // while the key constants are declared in the .h, or the other way round.
                owners << unit + QStringLiteral(".h") << unit + QStringLiteral(".cpp");
            }
        }
        // A pair whose header and source both qualify was added twice, and its dropped keys would
        // be listed twice.
        owners.removeDuplicates();
        // Without a lower bound, a wrong root or a changed include line would leave nothing to
        // scan and the test would pass without checking anything.
        QVERIFY(owners.size() > 10);
        // Takes everything from constexpr to the next semicolon, line breaks included, so a table
        // of keys spread over several lines is read as one declaration. A key written as a plain
        // literal outside a constexpr is not seen by this test.
        const QRegularExpression constant(QStringLiteral(R"(constexpr[^;]*;)"));
        // Captures quoted text that starts with a lower-case letter and goes on with lower-case
        // letters, digits, underscores or dots. Literals with spaces or capitals, such as
        // messages, are passed over.
        const QRegularExpression literal(QStringLiteral(R"re("([a-z][a-z0-9_.]*)")re"));
        QStringList dropped;
        for (const QString& path : std::as_const(owners)) {
            // Units with only a header or only a source have a partner path that does not exist,
            // so a file that fails to open is skipped and is not an error.
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(f.readAll());
            for (auto c = constant.globalMatch(text); c.hasNext();) {
                const QString declared = c.next().captured();
                for (auto l = literal.globalMatch(declared); l.hasNext();) {
                    const QString key = l.next().captured(1);
                    // A prefix names a family of keys.
                    const QString probe = key.endsWith(QLatin1Char('.')) || key.endsWith(QLatin1Char('_'))
                        ? key + QStringLiteral("7")
                        : key;
                    if (!notKeys.contains(key) && !storekeyrule::isSetting(probe) && !storekeyrule::isRecord(probe))
                        dropped << QDir(src).relativeFilePath(path) + QStringLiteral(": ") + key;
                }
            }
        }
        // The misses are gathered and reported together, one per line with the file that names
        // each, so a single run shows all that the rule lacks.
        QVERIFY2(dropped.isEmpty(), qPrintable(dropped.join(QLatin1Char('\n'))));
    }

    // A till that cannot write (a read-only folder) says so to the cashier
    // from the start, not at the first sale.
    void tillThatCannotWriteSaysSoAtStart()
    {
        TempAppDir dir;
        // Written before the fault is set, since this write goes through the same file layer and
        // would fail as well.
        QVERIFY(files::writeAtomic(PrefsStore::defaultPath(), R"({"auth_token":"t","restaurant_mode":1})"));
        files::resetForTest();
        // A failing QVERIFY returns from the test at once; the guard still removes the fault then,
        // so later tests can write.
        const auto clearFault = qScopeGuard([] { files::resetForTest(); });
        // Answers EROFS for whatever path is asked about, which stands in for a read-only folder
        // without needing one.
        files::setWriteFaultForTest([](const QString&) { return EROFS; });
        MyApp* app = QCoro::waitFor(startApplication());
        QVERIFY(app);
        QVERIFY(files::writeTrouble().value().contains(QString::fromLocal8Bit(std::strerror(EROFS))));
        // The message appears only once the event loop has run, and until then there may be no
        // message layer at all, hence the wait and the null check.
        QVERIFY(ui::waitUntil([&] {
            auto* messages = FloatingMessages::of(app->navigator());
            return messages && messages->currentText().startsWith(QStringLiteral("This till cannot write its files"));
        }));
        app->close();
        // Closing the window does not end the session here, so the test deletes it by hand to keep
        // it from reaching the next test.
        delete ShopSession::current();
    }

    void rootViewShowsTheChosenRoute()
    {
        TempAppDir dir;
        QVERIFY(files::writeAtomic(PrefsStore::defaultPath(), R"({"auth_token":"t","restaurant_mode":1})"));
        MyApp* app = QCoro::waitFor(startApplication());
        QVERIFY(app);
        QCOMPARE(app->windowTitle(), QStringLiteral("Quillfern POS"));
        QCOMPARE(app->navigator()->topName(), routes::kRestaurantHome);
        // The restaurant home runs its session's upload loop and alerts once its frame is on screen.
        QVERIFY(qobject_cast<ResDashboardScreen*>(app->navigator()->topRoute()->content()));
        // The upload timer is waited for because it starts after the frame is shown. The two alert
        // checks that follow do not wait, so they also hold the start to having the alerts running
        // by the time the timer is active.
        QVERIFY(ui::waitUntil([] { return RestaurantShop::of(*SignedInShop::current())->uploads().isTimerActive(); }));
        QVERIFY(RestaurantShop::of(*SignedInShop::current())->newOrderAlerts().isRunning());
        QVERIFY(RestaurantShop::of(*SignedInShop::current())->kitchenReadyAlerts().isRunning());
        app->close();
        delete ShopSession::current();  // the session's alerts go with it
    }
};

// A class with Q_OBJECT declared in a .cpp needs its moc output included in that same file, after
// the class, or its meta-object would be missing at link time.
POS_TEST_CLASS(StartupTest)
#include "test_startup.moc"
