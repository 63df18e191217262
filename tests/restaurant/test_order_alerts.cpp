/*
 * Drives two polling alert services against a scripted server: one chimes for new delivery, pickup
 * and aggregator orders, the other alerts when kitchen orders become ready. In both, the first
 * usable reply only records what is there, and later replies are compared with that record, which
 * also survives a sign-out. A fixture supplies the signed-in session, a settable clock and a
 * recorder that counts sounds. Most tests call _check() directly to run a single poll; those about
 * start() and stop() shorten or lengthen the interval and wait in real time.
 */
#include "core/deployment.h"
#include "core/files.h"
#include "core/prefs_store.h"
#include "platform/alert_sound.h"
#include "platform/app_paths.h"
#include "platform/clock.h"
#include "restaurant/model/kitchen_ready_alert_service.h"
#include "restaurant/model/new_order_alert_service.h"
#include "restaurant/shop/restaurant_shop.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/test_session.h"
#include "support/widgets.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Ids are sent as strings here, while the raw replies further down use numbers, so both forms
// reach the service.
Json order(const std::string& id, const std::string& floor, const std::string& name = "Order")
{
    return {{"id", id}, {"floor_name", floor}, {"name", name}};
}

std::string liveTables(const Json& special)
{
    return json::dump(Json{{"status", true}, {"data", {{"special", special}}}});
}

// Members are built in the order written and destroyed in reverse, so the directory, the server
// and the recorder exist before the session signs in and outlast it. Keep session last.
struct AlertFixture {
    TempAppDir dir;
    ScriptedServer server;
    std::shared_ptr<RecordingAlertSound> sound = AlertSounds::record();
    TestSession session;
    AlertFixture()
    {
        // What the services have seen outlives a session, so it is cleared for each fixture.
        // Without this, ids from an earlier test could leave a service primed, and checks such as
        // the one in failedPollChangesNothing would fail.
        TestSession::lasting().forget();
        Deployment::overrideApiBaseUrl(server.url(QStringLiteral("/api")));
        // The clock starts at a fixed time, so the gap between tones depends only on the steps a
        // test makes with Clock::advance.
        Clock::set(QDateTime(QDate(2025, 3, 7), QTime(19, 0)));
    }
    // The session ends first, while the recorder is still in place. Some tests have already ended
    // it themselves, so ending it a second time has to be harmless.
    ~AlertFixture()
    {
        session.end();
        NewOrderAlertService::setAssetForTest(QString());
        AlertSounds::resetForTest();
    }
    // A later call replaces the reply, which is how a test changes the orders between two polls.
    void special(const Json& list)
    {
        server.on("GET", "/api/res/live-tables", ScriptedServer::Reply{200, liveTables(list)});
    }
    // Runs one poll to its end without starting the timer. The shop is looked up on each call, so
    // it is the one of whoever is signed in now.
    void poll() { QCoro::waitFor(RestaurantShop::of(*SignedInShop::current())->newOrderAlerts()._check()); }
};

}  // namespace

class NewOrderAlertTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Sounding at the first poll would chime for every order already open when the till starts. A
    // second poll with the same three ids is silent too; only the fourth id brings a launch.
    void firstPollOnlyRecords()
    {
        AlertFixture f;
        const Json three = Json::array({order("1", "Delivery"), order("2", "Pickup"), order("3", "App Order")});
        f.special(three);
        f.poll();
        QVERIFY(RestaurantShop::of(*SignedInShop::current())->newOrderAlerts().isPrimed());
        f.poll();
        QCOMPARE(f.sound->total(), 0);

        Json four = three;
        four.push_back(order("4", "Delivery"));
        f.special(four);
        f.poll();
        QCOMPARE(f.sound->launches.size(), 1);
    }

    // What the service has seen outlives a sign-out: the first poll after the
    // next restaurant sign-in sounds for an order that came in between, and
    // not for those already heard.
    void ordersThatCameWhileSignedOutSoundAtTheNextSignIn()
    {
        AlertFixture f;
        f.special(Json::array({order("1", "Delivery")}));
        // start() polls by itself, so the test waits until that poll has recorded order 1 before
        // it signs out. Ending the session earlier could leave nothing recorded.
        f.session.restaurant().newOrderAlerts().start();
        QVERIFY(ui::waitUntil([] { return RestaurantShop::of(*SignedInShop::current())->newOrderAlerts().isPrimed(); }));
        f.session.end();  // signed out

        f.special(Json::array({order("1", "Delivery"), order("2", "Zomato", "zomato #4")}));
        // Declared after the fixture, so this second session is gone before the fixture's
        // destructor runs.
        TestSession next;  // signed in again
        auto& service = RestaurantShop::of(*SignedInShop::current())->newOrderAlerts();
        // Checked before any poll of the new session: the service is primed from what the earlier
        // one saw. If it were not, order 2 would only be recorded, without a sound.
        QVERIFY(service.isPrimed());
        service.start();
        QVERIFY(ui::waitUntil([&] { return f.sound->launches.size() == 1; }));
        // The same reply once more: order 2 is now known, so the count stays at 1.
        QCoro::waitFor(service._check());
        QCOMPARE(f.sound->launches.size(), 1);
        service.stop();
    }

    void twoNewOrdersOneTone()
    {
        AlertFixture f;
        // An empty list primes the service as well. Both orders of the next poll are therefore
        // new, and they share one tone.
        f.special(Json::array());
        f.poll();
        f.special(Json::array({order("1", "Delivery"), order("2", "Swiggy", "Swiggy #88")}));
        f.poll();
        QCOMPARE(f.sound->launches.size(), 1);
    }

    // Time runs in steps from the first tone. At 2 s order 1 is too close and stays silent, though
    // it is recorded as seen. At 4 s order 2 sounds, so the gap is longer than 2 s and no longer
    // than 4 s. It also shows that the suppressed attempt did not restart the gap, because that
    // attempt was only 2 s earlier.
    void toneGap()
    {
        AlertFixture f;
        auto& service = RestaurantShop::of(*SignedInShop::current())->newOrderAlerts();
        f.special(Json::array());
        f.poll();
        // Called directly, as another part of the program would. The gap covers these calls too,
        // not only tones that come from a poll.
        QCoro::waitFor(service.playTone());  // the table board's tone
        QCOMPARE(f.sound->launches.size(), 1);

        Clock::advance(2000);
        f.special(Json::array({order("1", "Delivery")}));
        f.poll();
        QCOMPARE(f.sound->launches.size(), 1);
        Clock::advance(2000);
        f.poll();
        QCOMPARE(f.sound->launches.size(), 1);  // a suppressed tone is not played later

        f.special(Json::array({order("1", "Delivery"), order("2", "Delivery")}));
        f.poll();
        QCOMPARE(f.sound->launches.size(), 2);

        // A clock set back does not silence the chime until it catches up.
        Clock::advance(-60 * 60 * 1000);
        f.special(Json::array({order("1", "Delivery"), order("2", "Delivery"), order("3", "Delivery")}));
        f.poll();
        QCOMPARE(f.sound->launches.size(), 3);
    }

    // An order counts by its floor, with case and outer blanks ignored, or by an aggregator's name
    // in either the floor or the order name. A dine-in table matches neither, and an entry lacking
    // both members is simply not counted.
    void counts_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("counts");
        QTest::newRow("delivery with blanks") << R"({"id":1,"floor_name":"  Delivery "})" << true;
        QTest::newRow("app pickup") << R"({"id":1,"floor_name":"APP PICKUP"})" << true;
        QTest::newRow("aggregator floor") << R"({"id":1,"floor_name":"Zomato #12"})" << true;
        QTest::newRow("aggregator name on another floor")
            << R"({"id":1,"floor_name":"Online","name":"swiggy#9"})" << true;
        QTest::newRow("dine-in on a named floor") << R"({"id":1,"floor_name":"Terrace","name":"T4"})" << false;
        QTest::newRow("no floor, no name") << R"({"id":1})" << false;
    }
    void counts()
    {
        QFETCH(QString, entry);
        QFETCH(bool, counts);
        QCOMPARE(NewOrderAlertService::counts(*json::parse(entry)), counts);
    }

    // One entry that is not an object spoils the whole list, even beside a usable order. Recording
    // part of a reply would make the orders left out look new at the next poll.
    void unusableRepliesLeaveItUnprimed_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::newRow("server error") << 500 << R"({"message":"down"})";
        QTest::newRow("special not a list") << 200 << R"({"status":true,"data":{"special":{"a":1}}})";
        QTest::newRow("special holds a non-object")
            << 200 << R"({"status":true,"data":{"special":[{"id":1,"floor_name":"Delivery"},7]}})";
    }
    void unusableRepliesLeaveItUnprimed()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        AlertFixture f;
        f.server.on("GET", "/api/res/live-tables", ScriptedServer::Reply{status, body.toStdString()});
        f.poll();
        QVERIFY(!RestaurantShop::of(*SignedInShop::current())->newOrderAlerts().isPrimed());
        // The first good reply after a bad one still only records. Had the bad reply primed the
        // service with an empty list, order 1 would sound here.
        f.special(Json::array({order("1", "Delivery")}));
        f.poll();
        QVERIFY(RestaurantShop::of(*SignedInShop::current())->newOrderAlerts().isPrimed());
        QCOMPARE(f.sound->total(), 0);
    }

    // The player runs as a separate process. Its script must be the fixed text from
    // playerScript(), and the file's path travels in an environment variable, so no character in a
    // folder name can change the command.
    void launchHandsThePathOverOutsideTheScript()
    {
        AlertFixture f;
        // Quotes PowerShell would end a string at, in a user's folder name.
        const QString folder = QDir(f.dir.path()).filePath(QStringLiteral("O'Brien\u2019s till"));
        AppPaths::setSupportDirOverride(folder);
        QCoro::waitFor(RestaurantShop::of(*SignedInShop::current())->newOrderAlerts().playTone());

        QCOMPARE(f.sound->launches.size(), 1);
        const auto launch = f.sound->launches.first();
        QCOMPARE(launch.program, QStringLiteral("powershell"));
        QCOMPARE(launch.args.mid(0, 4), (QStringList{"-NoProfile", "-WindowStyle", "Hidden", "-Command"}));
        QCOMPARE(launch.args.size(), 5);
        QCOMPARE(launch.args.at(4), NewOrderAlertService::playerScript());
        QVERIFY(!launch.args.at(4).contains(QStringLiteral("Brien")));
        const QString path = QDir(folder).filePath(QStringLiteral("notification.mp3"));
        // The variable holds the path with native separators, so the expected value is converted
        // as well before comparing.
        QCOMPARE(launch.env.value(NewOrderAlertService::kPathVariable), QDir::toNativeSeparators(path));

        QFile copied(path);
        QVERIFY(copied.open(QIODevice::ReadOnly));
        // The file handed to the player must be a full copy of the asset, so the two are compared
        // byte by byte.
        QFile asset(NewOrderAlertService::kAsset);
        QVERIFY(asset.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), asset.readAll());
    }

    void soundFile_data()
    {
        QTest::addColumn<bool>("throughProcess");
        QTest::addColumn<bool>("assetPresent");
        QTest::addColumn<bool>("fileOk");
        QTest::addColumn<int>("launches");
        QTest::addColumn<int>("played");
        QTest::addColumn<int>("alerts");
        QTest::newRow("windows launches the player") << true << true << true << 1 << 0 << 0;
        QTest::newRow("elsewhere plays in-process") << false << true << true << 0 << 1 << 0;
        // The failed attempt is still recorded as played, and the beep follows it, hence 1 and 1.
        QTest::newRow("file that cannot play beeps") << false << true << false << 0 << 1 << 1;
        QTest::newRow("missing asset beeps") << true << false << true << 0 << 0 << 1;
    }
    // A tone goes one of two ways, by launching a player or by playing in-process, and a single
    // system beep stands in when there is no asset or the file will not play. A new order is thus
    // never silent for want of a sound file.
    void soundFile()
    {
        QFETCH(bool, throughProcess);
        QFETCH(bool, assetPresent);
        QFETCH(bool, fileOk);
        QFETCH(int, launches);
        QFETCH(int, played);
        QFETCH(int, alerts);
        AlertFixture f;
        f.sound->throughProcess = throughProcess;
        f.sound->fileOk = fileOk;
        // Points the asset at a path that does not exist. The fixture's destructor restores the
        // default, even when a comparison fails and returns early.
        if (!assetPresent)
            NewOrderAlertService::setAssetForTest(f.dir.file(QStringLiteral("no-such.mp3")));
        QCoro::waitFor(RestaurantShop::of(*SignedInShop::current())->newOrderAlerts().playTone());
        QCOMPARE(f.sound->launches.size(), launches);
        QCOMPARE(f.sound->playedFiles.size(), played);
        QCOMPARE(f.sound->systemAlerts, alerts);
    }

    void existingSoundFileIsKept()
    {
        AlertFixture f;
        // A shop may put its own tone in place of the copied one, so a file already there must
        // keep its content and still be played.
        files::writeAtomic(f.dir.file(QStringLiteral("notification.mp3")), "own tone");
        QCoro::waitFor(RestaurantShop::of(*SignedInShop::current())->newOrderAlerts().playTone());
        QCOMPARE(*files::readAll(f.dir.file(QStringLiteral("notification.mp3"))), QByteArray("own tone"));
        QCOMPARE(f.sound->launches.size(), 1);
    }

    void startPollsUntilStopped()
    {
        AlertFixture f;
        f.special(Json::array());
        auto& service = RestaurantShop::of(*SignedInShop::current())->newOrderAlerts();
        // At 20 ms, three polls come quickly; the 3 s limit only bounds a failing run.
        service.setIntervalForTest(20);
        service.start();
        service.start();  // a second start changes nothing
        QVERIFY(ui::waitUntil([&] { return f.server.count("GET", "/api/res/live-tables") >= 3; }, 3000));
        service.stop();
        QVERIFY(!service.isRunning());
        // A request sent just before the stop may still arrive. It gets 60 ms to do so before the
        // count is taken, and then 100 ms, five intervals, must add nothing.
        QTest::qWait(60);
        const int polls = f.server.count("GET", "/api/res/live-tables");
        QTest::qWait(100);
        QCOMPARE(f.server.count("GET", "/api/res/live-tables"), polls);
        QVERIFY(service.isPrimed());  // survives a stop
    }

    void replyAfterStopSoundsNothing()
    {
        AlertFixture f;
        f.special(Json::array());
        // Primes the service with an empty list. Otherwise order 9 would belong to a first poll,
        // which is silent anyway, and the test would prove nothing about stopping.
        f.poll();
        f.server.on(
            "GET", "/api/res/live-tables",
            ScriptedServer::Reply{200, liveTables(Json::array({order("9", "Delivery")})), "application/json", 150});
        auto& service = RestaurantShop::of(*SignedInShop::current())->newOrderAlerts();
        // A minute between polls leaves only the one made by start(), so exactly two requests are
        // expected: the priming poll and this one.
        service.setIntervalForTest(60000);
        service.start();  // polls at once
        service.stop();   // sign-out while that poll waits on the server
        QVERIFY(ui::waitUntil([&] { return f.server.count("GET", "/api/res/live-tables") == 2; }, 2000));
        // Twice the 150 given for the reply, so the late answer has come in before the silence is
        // checked.
        QTest::qWait(300);
        QCOMPARE(f.sound->total(), 0);
    }
};

// Covers the alert for orders that become ready in the kitchen. It uses the system alert sound and
// hands each order to a callback, where the new-order service launches a tone. Its record follows
// the ready orders of the latest poll, so an order can alert again after it has stopped being
// ready.
class KitchenReadyAlertTest : public QObject {
    Q_OBJECT

    static Json kitchen(std::initializer_list<std::pair<const char*, const char*>> orders)
    {
        Json list = Json::array();
        for (const auto& [id, status] : orders)
            list.push_back({{"id", id}, {"status", status}, {"table_name", std::string("T") + id}});
        return list;
    }
    static void serve(ScriptedServer& s, const Json& orders)
    {
        s.on("GET", "/api/chef/kitchen-status", ScriptedServer::Reply{200, json::dump(Json{{"orders", orders}})});
    }

private Q_SLOTS:
    // Each newly ready order alerts on its own: 4 and 5 arrive in one poll and raise the count
    // from 1 to 3. The clock does not move in between, so no gap applies here.
    void alertsOnlyForNewlyReady()
    {
        AlertFixture f;
        QStringList shown;
        auto& service = RestaurantShop::of(*SignedInShop::current())->kitchenReadyAlerts();
        service.setReadyCallback([&](const Json& o) { shown << json::textOf(json::member(o, "id")); });
        auto poll = [&](const Json& orders) {
            serve(f.server, orders);
            QCoro::waitFor(service._check());
        };
        poll(kitchen({{"1", "ready"}, {"2", "ready"}, {"3", "cooking"}}));
        QCOMPARE(f.sound->systemAlerts, 0);
        QVERIFY(shown.isEmpty());

        poll(kitchen({{"1", "ready"}, {"2", "ready"}, {"3", "ready"}}));
        QCOMPARE(f.sound->systemAlerts, 1);
        QCOMPARE(shown, QStringList{"3"});

        // Case is ignored, but "ready " with a trailing blank does not match, and neither does
        // "done", so 6 and 7 stay quiet.
        poll(kitchen({{"4", "Ready"}, {"5", "READY"}, {"6", "ready "}, {"7", "done"}}));
        QCOMPARE(f.sound->systemAlerts, 3);
        QCOMPARE(shown, (QStringList{"3", "4", "5"}));

        // 4 stops being ready, then is ready again.
        poll(kitchen({{"5", "ready"}}));
        poll(kitchen({{"4", "ready"}, {"5", "ready"}}));
        QCOMPARE(shown, (QStringList{"3", "4", "5", "4"}));
        QCOMPARE(f.sound->systemAlerts, 4);
    }

    // An order that became ready while nobody was signed in alerts at the
    // first poll of the next restaurant sign-in; one ready before does not.
    void readyWhileSignedOutAlertsAtTheNextSignIn()
    {
        AlertFixture f;
        serve(f.server, kitchen({{"1", "ready"}}));
        QCoro::waitFor(RestaurantShop::of(*SignedInShop::current())->kitchenReadyAlerts()._check());
        f.session.end();  // signed out

        serve(f.server, kitchen({{"1", "ready"}, {"9", "ready"}}));
        TestSession next;  // signed in again
        auto& service = RestaurantShop::of(*SignedInShop::current())->kitchenReadyAlerts();
        QStringList shown;
        // Set before start(), because start() polls at once and order 9 would otherwise be
        // reported with nobody listening.
        service.setReadyCallback([&](const Json& o) { shown << json::textOf(json::member(o, "id")); });
        QVERIFY(service.isPrimed());
        service.start();
        QVERIFY(ui::waitUntil([&] { return !shown.isEmpty(); }));
        QCOMPARE(shown, QStringList{"9"});
        QCOMPARE(f.sound->systemAlerts, 1);
        service.stop();
    }

    void failedPollChangesNothing()
    {
        AlertFixture f;
        auto& service = RestaurantShop::of(*SignedInShop::current())->kitchenReadyAlerts();
        f.server.on("GET", "/api/chef/kitchen-status", ScriptedServer::Reply{503, "{}"});
        QCoro::waitFor(service._check());
        QVERIFY(!service.isPrimed());
        // A stray text in the list is skipped and the poll still counts, unlike the new-order
        // service, which refuses the whole reply. Order 1 is ready but this is the first usable
        // poll, so it is recorded without an alert.
        serve(f.server, Json::array({{{"id", 1}, {"status", "ready"}}, "junk"}));
        QCoro::waitFor(service._check());
        QVERIFY(service.isPrimed());
        QCOMPARE(f.sound->systemAlerts, 0);
    }

    void startPollsAtOnceUntilStopped()
    {
        AlertFixture f;
        serve(f.server, Json::array());
        auto& service = RestaurantShop::of(*SignedInShop::current())->kitchenReadyAlerts();
        service.setIntervalForTest(20);
        service.start();
        QVERIFY(ui::waitUntil([&] { return f.server.count("GET", "/api/chef/kitchen-status") >= 2; }, 3000));
        service.stop();
        // Lets a request already under way arrive before the count that must then stay the same.
        QTest::qWait(60);
        const int polls = f.server.count("GET", "/api/chef/kitchen-status");
        QTest::qWait(100);
        QCOMPARE(f.server.count("GET", "/api/chef/kitchen-status"), polls);
    }
};

POS_TEST_CLASS(NewOrderAlertTest)
POS_TEST_CLASS(KitchenReadyAlertTest)
#include "test_order_alerts.moc"
