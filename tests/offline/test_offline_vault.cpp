/*
 * Checks the offline vault, first its merge rules as plain calls with values in and out, then
 * whole runs against files in a temporary app folder. The runs follow one path: values go into the
 * shared prefs store, a flush copies them to live.json, parking moves them into a file named after
 * the account, and a restore merges that file back into the store. Rows in the offline database
 * queues take the same way out and back. The store and the vault are shared state, so the file
 * tests get a new folder and a vault reset each time. QCoro::waitFor runs a vault call to its end,
 * so the checks after it see the finished files.
 */
#include "core/files.h"
#include "core/json.h"
#include "core/prefs_store.h"
#include "offline/offline_vault.h"
#include "offline/res_queue.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTest>
#include <memory>

namespace {

PrefsStore& store() { return PrefsStore::instance(); }

// The folder name has to match the one the vault uses. With a different one, the checks that a
// file is absent would pass without proving anything.
QString vaultFile(const TempAppDir& dir, const QString& name)
{
    return dir.file(QStringLiteral("offline_vault/") + name);
}

// A missing file and one that does not parse both come back as a null Json, so a test that must
// tell them apart checks QFile::exists as well.
Json readJson(const QString& path)
{
    auto bytes = files::readAll(path);
    if (!bytes)
        return Json();
    return json::parse(*bytes).value_or(Json());
}

// Writes the three session keys and nothing more. No vault call happens here, so a test that wants
// the account's data back calls restoreForAccount itself.
void signIn(const QString& email, const QString& name)
{
    store().setString(QStringLiteral("auth_token"), QStringLiteral("tok"));
    store().setString(QStringLiteral("account_email"), email);
    store().setString(QStringLiteral("user_name"), name);
}

// The value goes to the prefs store, not to a vault file. It reaches a file only through a later
// flush, park or mirroring run.
void offlineVaultPut(const char* key, const char* text)
{
    store().setString(QLatin1String(key), QString::fromUtf8(text));
}

QString get(const char* key) { return store().getString(QLatin1String(key)).value_or(QStringLiteral("<none>")); }

// On failure QVERIFY marks the test as failed but returns from this helper only, so the calling
// test still runs on to its next line.
void writeFile(const QString& path, const Json& content)
{
    QVERIFY(files::writeAtomic(path, json::dumpBytes(content)));
}

}  // namespace

// The union and merge rules on their own.
class OfflineVaultRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rule behind the rows: items of the first list keep their places, and items of the second
    // are added at the end if their id is new. The id field depends on the key: offline_id for
    // sales and expenses, mobile for customers, invoice for pending payments.
    void unionOfQueues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("expected");
        // Items are taken whole, not field by field: the second OFF-1 with total 99 is dropped and
        // the first keeps total 10, while OFF-2 is new and goes to the end.
        QTest::newRow("same offline_id: first kept") << "offline_sales"
                                                     << R"([{"offline_id":"OFF-1","total":10}])"
                                                     << R"([{"offline_id":"OFF-1","total":99},{"offline_id":"OFF-2"}])"
                                                     << R"([{"offline_id":"OFF-1","total":10},{"offline_id":"OFF-2"}])";
        // The number 5 and the text "5" count as the same id. The first item stays as it was, with
        // its id still a number and without the field x.
        QTest::newRow("number and text ids are one") << "offline_expenses"
                                                     << R"([{"offline_id":5}])"
                                                     << R"([{"offline_id":"5","x":1}])"
                                                     << R"([{"offline_id":5}])";
        // Without an id the whole item is compared as text, so the repeated total 1 is dropped and
        // total 2 is added.
        QTest::newRow("no id, equal text: one") << "offline_sales"
                                                << R"([{"total":1}])"
                                                << R"([{"total":1},{"total":2}])"
                                                << R"([{"total":1},{"total":2}])";
        // An empty offline_id still counts as an id. The two items differ in a, yet share the id
        // "", so only the first stays. This also shows that duplicates inside one list are
        // removed.
        QTest::newRow("two empty ids: one") << "offline_sales"
                                            << R"([{"offline_id":"","a":1},{"offline_id":"","a":2}])"
                                            << "[]"
                                            << R"([{"offline_id":"","a":1}])";
        QTest::newRow("customers by mobile") << "offline_customers"
                                             << R"([{"mobile":"98","name":"A"}])"
                                             << R"([{"mobile":"98","name":"B"},{"mobile":"97"}])"
                                             << R"([{"mobile":"98","name":"A"},{"mobile":"97"}])";
        QTest::newRow("pending payments by invoice") << "pending_payment_sales"
                                                     << R"([{"invoice":"INV-1"}])"
                                                     << R"([{"invoice":"INV-1","paid":1},{"invoice":"INV-2"}])"
                                                     << R"([{"invoice":"INV-1"},{"invoice":"INV-2"}])";
        // The first item's id is exactly the text of the second item. Both must survive, so ids
        // and whole-item texts have to be kept apart when looking for duplicates; one common set
        // of strings would lose the second item.
        QTest::newRow("id text never collides with an item's text")
            << "offline_sales"
            << "[{\"offline_id\":\"{\\\"total\\\":1}\"}]"
            << R"([{"total":1}])"
            << "[{\"offline_id\":\"{\\\"total\\\":1}\"},{\"total\":1}]";
        // An unreadable list must not cost the readable one its items.
        QTest::newRow("broken text reads as empty") << "offline_sales"
                                                    << "not json"
                                                    << R"([{"offline_id":"A"}])"
                                                    << R"([{"offline_id":"A"}])";
        // The object looks like a queue item, but without a list around it nothing is taken from
        // it. The plain numbers show that items which are not objects are also compared by their
        // text: 1, 1, 2 becomes 1, 2.
        QTest::newRow("an object is not a list") << "offline_sales"
                                                 << R"({"offline_id":"A"})"
                                                 << "[1,1,2]"
                                                 << "[1,2]";
    }
    void unionOfQueues()
    {
        QFETCH(QString, key);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, expected);
        const std::string got = OfflineVault::_union(key, json::toStd(first), json::toStd(second));
        // The comparison is on exact text, so item order, field order and spacing are part of what
        // is checked.
        QCOMPARE(json::toQ(got), expected);
    }

    // An identity is a prefix plus the trimmed, lower-case value. Only the identity is compared in
    // these rows; the file name has its own test below.
    void identityAndParkedName_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("identity");
        QTest::newRow("email wins") << "  Ravi@Shop.IN "
                                    << "Ravi"
                                    << "email:ravi@shop.in";
        // An email of blanks only counts as missing, so the name is used. The prefix "user:" keeps
        // a name from being mistaken for an email with the same text.
        QTest::newRow("name when no email") << " "
                                            << "  RAVI "
                                            << "user:ravi";
        // With neither value the identity is empty, without even a prefix, which is how the rest
        // of the vault can tell that there is no account.
        QTest::newRow("nobody") << ""
                                << "  "
                                << "";
    }
    void identityAndParkedName()
    {
        QFETCH(QString, email);
        QFETCH(QString, name);
        QFETCH(QString, identity);
        QCOMPARE(OfflineVault::_identity(email, name), identity);
    }

    void parkedNameIsDerivedNeverRaw()
    {
        // The exact name is pinned because it ties an account to a file already on disk. Another
        // derivation would give the same account a different name.
        QCOMPARE(OfflineVault::_parkedName(QStringLiteral("email:ravi@shop.in")),
                 QStringLiteral("parked_b3cdaff307ce4ae6.json"));
        // Slashes and dots in an identity must not reach the name, so that it stays one plain file
        // inside the vault folder.
        const QString hostile = OfflineVault::_parkedName(QStringLiteral("email:../../etc/passwd"));
        QVERIFY(!hostile.contains(QLatin1Char('/')));
        QVERIFY(!hostile.contains(QLatin1String("..")));
    }

    void mergeMapsKeepsQueuesAndTakesNewerCarts()
    {
        const Json old = {{"offline_sales", R"([{"offline_id":"A"}])"},
                          {"pos_master_carts", "old-carts"},
                          {"pos_held_carts", "old-held"}};
        const Json incoming = {{"offline_sales", R"([{"offline_id":"B"},{"offline_id":"A","v":2}])"},
                               {"offline_expenses", R"([{"offline_id":"E"}])"},
                               {"pos_master_carts", "new-carts"}};
        // Queue keys are united with the old items first: old A stays, incoming B is added, and
        // the incoming A with v 2 is dropped as a duplicate. For cart keys the incoming value
        // wins, but a cart key missing from the incoming map, here pos_held_carts, keeps its old
        // value.
        const Json merged = OfflineVault::_mergeMaps(old, incoming);
        QCOMPARE(json::textOf(merged["offline_sales"]), QStringLiteral(R"([{"offline_id":"A"},{"offline_id":"B"}])"));
        QCOMPARE(json::textOf(merged["offline_expenses"]), QStringLiteral(R"([{"offline_id":"E"}])"));
        QCOMPARE(json::textOf(merged["pos_master_carts"]), QStringLiteral("new-carts"));
        QCOMPARE(json::textOf(merged["pos_held_carts"]), QStringLiteral("old-held"));
    }
};
POS_TEST_CLASS(OfflineVaultRulesTest)

// The files: mirror, parking, restore, recovery and the count.
class OfflineVaultFilesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempAppDir> _dir;

    QString live() const { return vaultFile(*_dir, QStringLiteral("live.json")); }
    QString parked(const QString& identity) const { return vaultFile(*_dir, OfflineVault::_parkedName(identity)); }

private Q_SLOTS:
    // Qt Test calls this before each test function and before each data row, so the rows of
    // recoverAfterRepair do not see each other's files.
    void init()
    {
        _dir = std::make_unique<TempAppDir>();
        OfflineVault::resetForTest();
    }
    // Runs after a failed test too, so a test may return early. The vault is reset while the
    // folder still exists, and only then is the folder removed.
    void cleanup()
    {
        OfflineVault::resetForTest();
        _dir.reset();
    }

    void flushMirrorsOnlyRealValues()
    {
        signIn(QStringLiteral("Ravi@Shop.in"), QStringLiteral("Ravi"));
        // An object with one key counts as a real value even though the list inside it is empty.
        // The values "[]", "{}" and "" below are vacant and must stay out of the file, as must a
        // key the vault does not handle.
        offlineVaultPut("pos_held_carts", R"({"T1":[]})");
        offlineVaultPut("offline_sales", R"([{"offline_id":"A"}])");
        offlineVaultPut("offline_expenses", "[]");
        offlineVaultPut("pos_master_carts", "{}");
        offlineVaultPut("offline_customers", "");
        offlineVaultPut("unrelated", "x");
        QCoro::waitFor(OfflineVault::flush());
        const Json file = readJson(live());
        QCOMPARE(json::textOf(file["identity"]), QStringLiteral("email:ravi@shop.in"));
        const Json expected = {{"offline_sales", R"([{"offline_id":"A"}])"}, {"pos_held_carts", R"({"T1":[]})"}};
        QVERIFY(file["data"] == expected);
        // By alphabet "data" would come before "identity", so this holds only if the file keeps
        // its keys in the order they were written.
        QCOMPARE(file.begin().key(), std::string("identity"));
        QVERIFY(!OfflineVault::_isBusy());
    }

    void flushWithoutChangeWritesNothing()
    {
        offlineVaultPut("offline_sales", R"([{"offline_id":"A"}])");
        QCoro::waitFor(OfflineVault::flush());
        // Deleting the file makes a write visible: if the second flush wrote anything, the file
        // would be back. It also shows that an unchanged flush does not look whether the file is
        // still there.
        QVERIFY(QFile::remove(live()));
        QCoro::waitFor(OfflineVault::flush());
        QVERIFY(!QFile::exists(live()));
        QVERIFY(!OfflineVault::_isBusy());
        // A changed value ends the skipping, and the next flush creates the file again.
        offlineVaultPut("offline_sales", R"([{"offline_id":"B"}])");
        QCoro::waitFor(OfflineVault::flush());
        QVERIFY(QFile::exists(live()));
    }

    // Every way out of a flush lets the next one run.
    void mirrorRecoversAfterEveryFailedRun()
    {
        offlineVaultPut("offline_sales", R"([{"offline_id":"A"}])");
        // The vault folder cannot be made: a file stands in its place.
        QVERIFY(files::writeAtomic(_dir->file(QStringLiteral("offline_vault")), "x"));
        QCoro::waitFor(OfflineVault::flush());
        QVERIFY(!OfflineVault::_isBusy());
        QVERIFY(QFile::remove(_dir->file(QStringLiteral("offline_vault"))));

        // The value is the same as in the failed run. The file appears only if that run did not
        // remember the value as already copied; otherwise this flush would be skipped as
        // unchanged.
        QCoro::waitFor(OfflineVault::flush());
        QVERIFY(QFile::exists(live()));
        QVERIFY(!OfflineVault::_isBusy());
    }

    // A key holding another kind is left out; every other key is still copied.
    void badValueCostsOnlyItsOwnCopy()
    {
        offlineVaultPut("offline_sales", R"([{"offline_id":"A"}])");
        // An array and a number stand under keys that otherwise hold text. The kind is judged by
        // key: a stored object under pos_unpushed_tickets is parked, as a later test shows.
        store().setValue(QStringLiteral("offline_expenses"), Json::array());
        store().setInt(QStringLiteral("pos_held_carts"), 7);
        offlineVaultPut("pos_master_carts", "cart");
        QCoro::waitFor(OfflineVault::flush());
        const Json data = readJson(live())["data"];
        QCOMPARE(json::textOf(data["offline_sales"]), QStringLiteral(R"([{"offline_id":"A"}])"));
        QCOMPARE(json::textOf(data["pos_master_carts"]), QStringLiteral("cart"));
        QVERIFY(!data.contains("offline_expenses"));
        QVERIFY(!data.contains("pos_held_carts"));
        QVERIFY(!OfflineVault::_isBusy());
    }

    void mirrorFlushesAtOnceAndKeepsRunning()
    {
        offlineVaultPut("offline_sales", R"([{"offline_id":"A"}])");
        OfflineVault::startMirroring();
        // startMirroring is not awaited, so the first copy may still be on its way. QTRY_VERIFY
        // keeps the event loop running while it checks again and again.
        QTRY_VERIFY(QFile::exists(live()));
        OfflineVault::startMirroring();  // a restart replaces the timer
        // Still running: a later change reaches the file within a period (3 s).
        offlineVaultPut("offline_sales", R"([{"offline_id":"B"}])");
        // Six seconds cover two periods, so a change that just misses one tick is caught by the
        // next. The letter B occurs nowhere in the earlier value, so finding it proves a new copy.
        QTRY_VERIFY_WITH_TIMEOUT(json::textOf(readJson(live())["data"]["offline_sales"]).contains(QLatin1Char('B')),
                                 6000);
    }

    void parkingTwiceUnitesQueuesAndTakesLastCarts()
    {
        signIn(QStringLiteral("ravi@shop.in"), QStringLiteral("Ravi"));
        offlineVaultPut("offline_sales", R"([{"offline_id":"A"},{"offline_id":"B"}])");
        offlineVaultPut("pos_master_carts", "first");
        // The flush makes sure live.json exists, so the check after parking proves that parking
        // removed it.
        QCoro::waitFor(OfflineVault::flush());
        QCoro::waitFor(OfflineVault::parkCurrent());
        QVERIFY(!QFile::exists(live()));

        offlineVaultPut("offline_sales", R"([{"offline_id":"C"},{"offline_id":"A","v":2}])");
        offlineVaultPut("pos_master_carts", "second");
        // No flush comes before this park, so the result must come from what the store holds now.
        // The parked queue A, B meets C and a newer A: C is added, the second A is dropped, and
        // the result is A, B, C. The carts are not united; the later value replaces the first.
        QCoro::waitFor(OfflineVault::parkCurrent());

        const Json file = readJson(parked(QStringLiteral("email:ravi@shop.in")));
        QCOMPARE(json::textOf(file["identity"]), QStringLiteral("email:ravi@shop.in"));
        // The value changes from run to run, so only its kind is checked.
        QVERIFY(file["parked_at"].is_string());
        QCOMPARE(json::textOf(file["data"]["offline_sales"]),
                 QStringLiteral(R"([{"offline_id":"A"},{"offline_id":"B"},{"offline_id":"C"}])"));
        QCOMPARE(json::textOf(file["data"]["pos_master_carts"]), QStringLiteral("second"));
        // The file name never carries the account.
        const QStringList names = QDir(_dir->file(QStringLiteral("offline_vault"))).entryList(QDir::Files);
        // The full list is compared, so this also fails if live.json or a temporary file is left
        // in the folder.
        QCOMPARE(names, QStringList{QStringLiteral("parked_b3cdaff307ce4ae6.json")});
    }

    // The restaurant's unsent ticket edits (an object in the store) are parked
    // with the tickets and come back at the account's next sign-in.
    void unsentTicketEditsAreParkedWithTheTickets()
    {
        signIn(QStringLiteral("ravi@shop.in"), QStringLiteral("Ravi"));
        offlineVaultPut("pos_master_carts", R"({"T-1":[{"id":1,"qty":2}]})");
        const Json unsent{{"dirty", Json::array({"T-1"})}, {"removed", Json::array({"Pickup #2"})}};
        store().setValue(QStringLiteral("pos_unpushed_tickets"), unsent);
        QCoro::waitFor(OfflineVault::parkCurrent());
        // Clearing the store removes the tickets and the session keys alike. What is read after
        // the restore can therefore come only from the vault, and the sign-in has to be repeated.
        store().clear();

        signIn(QStringLiteral("ravi@shop.in"), QStringLiteral("Ravi"));
        QCoro::waitFor(OfflineVault::restoreForAccount(QStringLiteral("ravi@shop.in"), QStringLiteral("Ravi")));
        QCOMPARE(get("pos_master_carts"), QStringLiteral(R"({"T-1":[{"id":1,"qty":2}]})"));
        // The stored object is read back as text and parsed, so the check is on its content and
        // not on how it is spaced.
        QCOMPARE(json::parse(json::toStd(get("pos_unpushed_tickets"))).value_or(Json()), unsent);
    }

    void restoreMergesBothIdentitiesEmailFirst()
    {
        writeFile(parked(QStringLiteral("email:ravi@shop.in")),
                  {{"identity", "email:ravi@shop.in"},
                   {"parked_at", "x"},
                   {"data",
                    {{"offline_sales", R"([{"offline_id":"S1","from":"email"},{"offline_id":"S2"}])"},
                     {"pos_master_carts", "vault-carts"},
                     {"pos_held_carts", "vault-held"}}}});
        writeFile(parked(QStringLiteral("user:ravi")),
                  {{"identity", "user:ravi"},
                   {"data",
                    {{"offline_sales", R"([{"offline_id":"S3"},{"offline_id":"S1","from":"name"}])"},
                     {"offline_customers", R"([{"mobile":"98"}])"}}}});
        signIn(QStringLiteral("ravi@shop.in"), QStringLiteral("Ravi"));
        offlineVaultPut("offline_sales", R"([{"offline_id":"S2","from":"store"}])");
        offlineVaultPut("pos_master_carts", "store-carts");
        offlineVaultPut("pos_held_carts", "[]");

        // Email and name are passed with blanks and capitals on purpose; the restore has to
        // normalise them to find both files. The merge order is store, email file, name file. S2
        // stays from the store, S1 comes from the email file, and the name file adds only S3
        // because S1 is already there.
        QCoro::waitFor(OfflineVault::restoreForAccount(QStringLiteral(" Ravi@Shop.in "), QStringLiteral("RAVI ")));

        QCOMPARE(get("offline_sales"),
                 QStringLiteral(R"([{"offline_id":"S2","from":"store"},)"
                                R"({"offline_id":"S1","from":"email"},{"offline_id":"S3"}])"));
        QCOMPARE(get("offline_customers"), QStringLiteral(R"([{"mobile":"98"}])"));
        QCOMPARE(get("pos_master_carts"), QStringLiteral("store-carts"));  // never overwritten
        QCOMPARE(get("pos_held_carts"), QStringLiteral("vault-held"));     // vacant: filled
        // Both parked files must be gone once merged.
        QVERIFY(!QFile::exists(parked(QStringLiteral("email:ravi@shop.in"))));
        QVERIFY(!QFile::exists(parked(QStringLiteral("user:ravi"))));
        // By the time the restore returns, live.json already holds the merged queue, so the sales
        // are on disk again although their parked files are gone.
        QCOMPARE(json::textOf(readJson(live())["data"]["offline_sales"]), get("offline_sales"));
    }

    // The queued sales and expenses in the offline database park with their
    // account on a full sign-out and come back only for it, so another
    // account's session never sends them under its token.
    void queuedRowsParkWithTheirAccount()
    {
        const Json sale{{"offline_id", "OFF-R"},
                        {"table_name", "T-1"},
                        {"cart", Json::array({Json{{"id", 1}, {"qty", 1}, {"price", 90.0}}})},
                        {"total_amount", 90.0}};
        signIn(QStringLiteral("ravi@shop.in"), QStringLiteral("Ravi"));
        QVERIFY(QCoro::waitFor(ResQueue::enqueue(ResQueue::Sales, sale)));
        QVERIFY(QCoro::waitFor(ResQueue::enqueue(ResQueue::Expenses, Json{{"offline_id", "EXP-R"}, {"amount", 40.0}})));
        // Parking empties the database queues as well as saving them. The count of 2 below is one
        // sale plus one expense, now found in the parked file.
        QCoro::waitFor(OfflineVault::parkCurrent());
        QCOMPARE(ResQueue::count(ResQueue::Sales) + ResQueue::count(ResQueue::Expenses), 0);
        QCOMPARE(QCoro::waitFor(OfflineVault::parkedEntryCount()), 2);

        signIn(QStringLiteral("asha@shop.in"), QStringLiteral("Asha"));
        // A restore for another account must leave both queues empty.
        QCoro::waitFor(OfflineVault::restoreForAccount(QStringLiteral("asha@shop.in"), QStringLiteral("Asha")));
        QCOMPARE(ResQueue::count(ResQueue::Sales) + ResQueue::count(ResQueue::Expenses), 0);

        signIn(QStringLiteral("ravi@shop.in"), QStringLiteral("Ravi"));
        QCoro::waitFor(OfflineVault::restoreForAccount(QStringLiteral(" Ravi@Shop.in "), QStringLiteral("Ravi")));
        // The whole row is compared, cart included, so a field lost or altered on the way through
        // the file would show here.
        QCOMPARE(ResQueue::rows(ResQueue::Sales), Json::array({sale}));
        QCOMPARE(ResQueue::count(ResQueue::Expenses), 1);
        // A restored file no longer counts as parked; otherwise the same entries would be counted
        // in the queue and in the vault.
        QCOMPARE(QCoro::waitFor(OfflineVault::parkedEntryCount()), 0);
    }

    void damagedParkedFileIsKept()
    {
        const QString path = parked(QStringLiteral("email:a@b.c"));
        QVERIFY(files::writeAtomic(path, "{broken"));
        QCoro::waitFor(OfflineVault::restoreForAccount(QStringLiteral("a@b.c"), QString()));
        // A file that is merged gets removed, but one that cannot be parsed stays, since its
        // content has not reached the store.
        QVERIFY(QFile::exists(path));
        QVERIFY(!store().contains(QStringLiteral("offline_sales")));
    }

    // The choice depends on two identities, the one in live.json and that of the session. Equal
    // ones merge into the store, and a file that names an account other than the session's, or
    // finds nobody signed in, is parked under its own name.
    void recoverAfterRepair_data()
    {
        QTest::addColumn<QString>("fileIdentity");
        QTest::addColumn<QString>("sessionEmail");  // "-" = signed out
        QTest::addColumn<QString>("parkedUnder");   // "" = merged into the store or nothing
        QTest::addColumn<bool>("merged");
        QTest::newRow("signed out: parked under the file") << "email:a@b.c"
                                                           << "-"
                                                           << "email:a@b.c" << false;
        // The session email differs only in its capital A, so the comparison has to be made on
        // normalised identities.
        QTest::newRow("same account: merged") << "email:a@b.c"
                                              << "A@b.c"
                                              << "" << true;
        QTest::newRow("other account: parked") << "email:a@b.c"
                                               << "z@b.c"
                                               << "email:a@b.c" << false;
        // A copy made while nobody was signed in has no owner to contradict the session, so it
        // goes to the account that is signed in now.
        QTest::newRow("no identity, signed in: merged") << ""
                                                        << "z@b.c"
                                                        << "" << true;
        // With no identity on either side there is no account to merge into and no name to park
        // under, so neither may happen.
        QTest::newRow("no identity, signed out: nothing") << ""
                                                          << "-"
                                                          << "" << false;
    }
    void recoverAfterRepair()
    {
        QFETCH(QString, fileIdentity);
        QFETCH(QString, sessionEmail);
        QFETCH(QString, parkedUnder);
        QFETCH(bool, merged);
        // The live file is written directly, as if an earlier run had left it, while the store
        // starts without those values.
        writeFile(live(),
                  {{"identity", json::toStd(fileIdentity)},
                   {"data", {{"offline_sales", R"([{"offline_id":"L1"}])"}, {"pos_master_carts", "live"}}}});
        if (sessionEmail != QLatin1String("-"))
            signIn(sessionEmail, QStringLiteral("Someone"));

        QCoro::waitFor(OfflineVault::recoverAfterPrefsRepair(store()));

        QCOMPARE(store().contains(QStringLiteral("offline_sales")), merged);
        if (merged)
            QCOMPARE(get("pos_master_carts"), QStringLiteral("live"));
        // The pattern leaves out live.json, so the test says nothing about whether it remains. It
        // does match a leftover such as "parked_x.json.tmp", which would make the comparison fail.
        const QStringList parkedFiles =
            QDir(_dir->file(QStringLiteral("offline_vault"))).entryList({QStringLiteral("parked_*")}, QDir::Files);
        if (parkedUnder.isEmpty()) {
            QVERIFY(parkedFiles.isEmpty());
        } else {
            QCOMPARE(parkedFiles, QStringList{OfflineVault::_parkedName(parkedUnder)});
            QCOMPARE(json::textOf(readJson(parked(parkedUnder))["data"]["offline_sales"]),
                     QStringLiteral(R"([{"offline_id":"L1"}])"));
        }
    }

    // A reset store at start-up: the mirror of account A waits in A's parked
    // file and comes back at A's next password sign-in.
    void resetStoreComesBackAtNextSignIn()
    {
        signIn(QStringLiteral("a@b.c"), QStringLiteral("Asha"));
        offlineVaultPut("offline_sales", R"([{"offline_id":"L1"}])");
        offlineVaultPut("pending_payment_sales", R"([{"invoice":"INV-1"}])");
        QCoro::waitFor(OfflineVault::flush());

        store().clear();  // the repair found nothing to keep
        // Drops what the vault remembers from the first flush, so that the following calls act
        // like a new start of the program.
        OfflineVault::resetForTest();
        // Recovery has to come before startMirroring, which flushes at once. The store is empty at
        // this point, so the old live copy must be moved to the account's parked file first.
        QCoro::waitFor(OfflineVault::recoverAfterPrefsRepair(store()));
        OfflineVault::startMirroring();
        // One sale and one pending payment make 2.
        QCOMPARE(QCoro::waitFor(OfflineVault::parkedEntryCount()), 2);

        signIn(QStringLiteral("a@b.c"), QStringLiteral("Asha"));
        QCoro::waitFor(OfflineVault::restoreForAccount(QStringLiteral("a@b.c"), QStringLiteral("Asha")));
        QCOMPARE(get("offline_sales"), QStringLiteral(R"([{"offline_id":"L1"}])"));
        QCOMPARE(get("pending_payment_sales"), QStringLiteral(R"([{"invoice":"INV-1"}])"));
        QCOMPARE(QCoro::waitFor(OfflineVault::parkedEntryCount()), 0);
    }

    void parkedEntryCountAddsQueuesOnly()
    {
        writeFile(parked(QStringLiteral("email:a@b.c")),
                  {{"identity", "email:a@b.c"},
                   {"data",
                    {{"offline_sales", R"([{"offline_id":"1"},{"offline_id":"2"}])"},
                     {"offline_expenses", R"([{"offline_id":"E"}])"},
                     {"pending_payment_sales", R"([{"invoice":"1"},{"invoice":"2"},{"invoice":"3"}])"},
                     {"pos_master_carts", R"([1,2,3,4])"}}}});
        // Two sales, one expense and three pending payments make 6. The four entries under
        // pos_master_carts are not a queue and add nothing.
        QCOMPARE(QCoro::waitFor(OfflineVault::parkedEntryCount()), 6);
        // Damaged, live and in-progress files do not count.
        QVERIFY(files::writeAtomic(parked(QStringLiteral("user:x")), "nope"));
        writeFile(live(), {{"identity", ""}, {"data", {{"offline_sales", R"([{"offline_id":"9"}])"}}}});
        // This name begins like a parked file but ends in ".tmp". Its content is valid and holds
        // one sale, so matching only the start of the name would raise the count to 7.
        writeFile(parked(QStringLiteral("user:y")) + QStringLiteral(".tmp"),
                  {{"data", {{"offline_sales", R"([{"offline_id":"9"}])"}}}});
        QCOMPARE(QCoro::waitFor(OfflineVault::parkedEntryCount()), 6);
    }
};
POS_TEST_CLASS(OfflineVaultFilesTest)

#include "test_offline_vault.moc"
