/*
 * Checks how the preference file is opened, repaired, backed up and written, by comparing what the
 * store holds in memory with the bytes on disk. Tests build a TempAppDir first, then place files
 * at the paths the guard or store uses, run one operation and read the files back. Most of them
 * share the one PrefsStore::instance(), so hooks, faults and flags set for a test are taken off
 * again. Two child-process entry points cover what cannot be tested from inside: being killed
 * while writing, and exiting before a delayed write runs.
 */
#include "core/files.h"
#include "core/json.h"
#include "core/prefs_guard.h"
#include "core/prefs_store.h"
#include "platform/app_paths.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/write_gate.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {
// The two texts differ so that a byte comparison shows which file the content came from, the store
// or its backup.
const QByteArray kGood = R"({"auth_token":"t","restaurant_mode":1})";
const QByteArray kBackup = R"({"from":"backup"})";

// A failing QVERIFY returns from this helper only; the calling test is marked as failed but runs
// on.
void put(const QString& path, const QByteArray& bytes) { QVERIFY(files::writeAtomic(path, bytes)); }

// Child process: rewrites the store as fast as it can until killed.
int writeForever(const QStringList& args)
{
    // Comes before the store is opened, so that the child writes in the directory the parent test
    // passed and later reads.
    AppPaths::setSupportDirOverride(args.value(0));
    auto& store = PrefsStore::instance();
    store.open();
    // With 200,000 characters in each write, much of the child's time goes into writing, so a kill
    // at a random moment is likely to hit a write.
    const QString big(200'000, QLatin1Char('x'));
    // There is no exit condition: the loop ends only when the parent kills the process.
    for (qint64 i = 0;; ++i) {
        store.setInt(QStringLiteral("counter"), i);
        store.setString(QStringLiteral("payload"), big + QString::number(i));
        // Reported once, after rounds 0 to 3, so both keys have been set by the time the parent
        // reads it. The flush matters because stdout into a pipe is buffered, and the parent would
        // otherwise wait for a line that stays in the child.
        if (i == 3)
            fputs("ready\n", stdout), fflush(stdout);
    }
}

// Child process: a queued sale written at once, then a cache refresh left for
// later, then the process dies before its event loop ever runs.
int crashAfterSoonChange(const QStringList& args)
{
    AppPaths::setSupportDirOverride(args.value(0));
    auto& store = PrefsStore::instance();
    store.open();
    store.setString(QStringLiteral("offline_sales"), QStringLiteral("[sale]"));
    // The value is only queued here. No event loop runs in this process, so the loop can never
    // turn to write it.
    store.setValue(QStringLiteral("cache"), Json(std::string(300'000, 'c')), PrefsStore::Write::Soon);
    // _Exit runs no destructors and no atexit handlers, so no orderly shutdown gets a chance to
    // write the queued change.
    std::_Exit(0);
}

// Looks at the disk, not at the store's memory. An unreadable file is treated as an empty object,
// and text that does not parse or is not an object gives false.
bool fileHas(const QString& path, const char* key, const Json& value)
{
    const auto parsed = json::parse(files::readAll(path).value_or(QByteArray("{}")));
    return parsed && parsed->is_object() && json::member(*parsed, key) == value;
}
}  // namespace
// The names registered here are the ones the tests pass after --child when they start this same
// program again.
POS_TEST_CHILD(prefsWriter, writeForever)
POS_TEST_CHILD(prefsSoonCrash, crashAfterSoonChange)

class PrefsGuardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row pairs a state of the store file with a good or bad backup. Blank text, an array, a
    // bare number and cut-off JSON all count as damaged: parsing is not enough, the top level must
    // be an object.
    void repairTable_data()
    {
        QTest::addColumn<bool>("storeExists");
        QTest::addColumn<QByteArray>("store");
        // False does not mean that the backup is absent: the test then writes one that holds "not
        // json".
        QTest::addColumn<bool>("backupValid");
        QTest::addColumn<bool>("repaired");
        QTest::addColumn<QByteArray>("storeAfter");  // "-" = no file
        QTest::newRow("missing") << false << QByteArray() << true << false << QByteArray("-");
        // Nothing is repaired here, yet the backup changes: it goes from kBackup to kGood, because
        // a valid store file is copied over it.
        QTest::newRow("valid refreshes backup") << true << kGood << true << false << kGood;
        QTest::newRow("blank + backup") << true << QByteArray(" \n\t") << true << true << kBackup;
        QTest::newRow("blank, no backup") << true << QByteArray("   ") << false << true << QByteArray("-");
        QTest::newRow("array + backup") << true << QByteArray("[]") << true << true << kBackup;
        QTest::newRow("array, no backup") << true << QByteArray("[]") << false << true << QByteArray("-");
        QTest::newRow("broken + backup") << true << QByteArray(R"({"a":)") << true << true << kBackup;
        QTest::newRow("broken, no backup") << true << QByteArray(R"({"a":)") << false << true << QByteArray("-");
        QTest::newRow("number + backup") << true << QByteArray("42") << true << true << kBackup;
    }
    // Runs repair() once on the prepared pair of files, then checks four things: the returned
    // flag, the store file, the backup, and whether a damaged copy was kept beside them.
    void repairTable()
    {
        QFETCH(bool, storeExists);
        QFETCH(QByteArray, store);
        QFETCH(bool, backupValid);
        QFETCH(bool, repaired);
        QFETCH(QByteArray, storeAfter);
        TempAppDir dir;
        const QString file = PrefsGuard::_prefsFile();
        // Lets the "missing" row start without a store file, whatever the directory's set-up left
        // there.
        QFile::remove(file);
        if (storeExists)
            put(file, store);
        const QByteArray backupBefore = backupValid ? kBackup : QByteArray("not json");
        put(file + QStringLiteral(".bak"), backupBefore);

        QCOMPARE(QCoro::waitFor(PrefsGuard::repair()), repaired);
        if (storeAfter == "-")
            QVERIFY(!QFile::exists(file));
        else
            QCOMPARE(*files::readAll(file), storeAfter);
        // The backup only ever becomes a copy of a valid store file.
        const QByteArray backupAfter = *files::readAll(file + QStringLiteral(".bak"));
        // The condition covers the whole && chain. For "valid refreshes backup" it holds, so the
        // backup must equal the store. For "blank + backup" the file is valid again after the
        // repair, but repaired is true, so the backup must be unchanged; without that last test
        // the blank text would be expected in it.
        QCOMPARE(backupAfter, storeExists && PrefsGuard::_isValid(file) && !repaired ? store : backupBefore);
        // With nothing valid left, the damaged file is kept aside, never deleted.
        const QStringList aside =
            QDir(QFileInfo(file).absolutePath())
                .entryList({QFileInfo(file).fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
        // "array, no backup" must leave exactly one file holding "[]", byte for byte. "array +
        // backup" must leave none, as the backup has taken the store's place.
        if (repaired && !backupValid) {
            QCOMPARE(aside.size(), 1);
            QCOMPARE(*files::readAll(QFileInfo(file).absolutePath() + QLatin1Char('/') + aside.first()), store);
        } else {
            QVERIFY(aside.isEmpty());
        }
    }

    // A store nested deeper than the parser takes is damaged: it is never
    // copied over the good backup, and start-up restores from the backup.
    void deeplyNestedStoreIsDamaged()
    {
        TempAppDir dir;
        const QString file = PrefsGuard::_prefsFile();
        // The brackets balance, 100,000 opened and 100,000 closed, so the text is well formed and
        // only its depth makes it unacceptable.
        const QByteArray deep = "{\"x\":" + QByteArray(100'000, '[') + QByteArray(100'000, ']') + "}";
        put(file, deep);
        put(file + QStringLiteral(".bak"), kBackup);
        QVERIFY(!PrefsGuard::_isValid(file));
        QVERIFY(!dir.reopenStore());
        // Called while the damaged file is still in place and before repair(), since afterwards
        // the store would be valid and the check would show nothing.
        QCoro::waitFor(PrefsGuard::backupNow());
        QCOMPARE(*files::readAll(file + QStringLiteral(".bak")), kBackup);
        QVERIFY(QCoro::waitFor(PrefsGuard::repair()));
        QCOMPARE(*files::readAll(file), kBackup);
        // The same call failed before the repair; now it must succeed and serve the backup's
        // content.
        QVERIFY(dir.reopenStore());
        QCOMPARE(*PrefsStore::instance().getString(QStringLiteral("from")), QStringLiteral("backup"));
    }

    // With a store file that does not parse, reset() must clear the path and leave exactly one
    // ".damaged-*" file beside it.
    void resetKeepsTheFileAside()
    {
        TempAppDir dir;
        const QString file = PrefsGuard::_prefsFile();
        put(file, "{broken");
        QCoro::waitFor(PrefsGuard::reset());
        QVERIFY(!QFile::exists(file));
        QCOMPARE(QDir(QFileInfo(file).absolutePath())
                     .entryList({QFileInfo(file).fileName() + QStringLiteral(".damaged-*")}, QDir::Files)
                     .size(),
                 1);
    }

    // A folder where the file should be is no damaged store: neither repair
    // nor reset moves it, so the store cannot open and runs in memory.
    void folderInPlaceOfTheFileStays()
    {
        TempAppDir dir;
        const QString file = PrefsGuard::_prefsFile();
        // Creates a directory at the very path of the store file.
        QVERIFY(QDir().mkpath(file));
        QVERIFY(!QCoro::waitFor(PrefsGuard::repair()));
        QCoro::waitFor(PrefsGuard::reset());
        QVERIFY(QFileInfo(file).isDir());
        // Lists all kinds of entries, because a folder that had been moved aside would not show up
        // under QDir::Files.
        QVERIFY(QDir(QFileInfo(file).absolutePath())
                    .entryList({QFileInfo(file).fileName() + QStringLiteral(".damaged-*")}, QDir::AllEntries)
                    .isEmpty());
    }

    // With neither store nor backup there is nothing to repair, so repair() answers false and must
    // not create a backup out of nothing.
    void firstRunMakesNoBackup()
    {
        TempAppDir dir;
        QFile::remove(PrefsGuard::_prefsFile());
        QVERIFY(!QCoro::waitFor(PrefsGuard::repair()));
        QVERIFY(!QFile::exists(PrefsGuard::_prefsFile() + QStringLiteral(".bak")));
    }

    // Runs backupNow() twice against the same backup: cut-off JSON must leave it as it was, a
    // valid store must replace it. Both runs must clear away the ".bak.tmp" file, and the busy
    // flag must be down at the end.
    void backupNowNeverTakesABadCopy()
    {
        TempAppDir dir;
        const QString file = PrefsGuard::_prefsFile();
        const QString bak = file + QStringLiteral(".bak");
        put(bak, kBackup);
        put(file, "{\"half\":");
        QCoro::waitFor(PrefsGuard::backupNow());
        QCOMPARE(*files::readAll(bak), kBackup);
        QVERIFY(!QFile::exists(file + QStringLiteral(".bak.tmp")));

        put(file, kGood);
        QCoro::waitFor(PrefsGuard::backupNow());
        QCOMPARE(*files::readAll(bak), kGood);
        QVERIFY(!QFile::exists(file + QStringLiteral(".bak.tmp")));
        QVERIFY(!PrefsGuard::isBusy());
    }

    // While the guard is marked busy, backupNow() must return without making a copy, even though
    // the store file is valid and no backup exists yet.
    void backupNowRefusesToOverlap()
    {
        TempAppDir dir;
        const QString file = PrefsGuard::_prefsFile();
        put(file, kGood);
        // Stands in for a backup that is still running. The flag belongs to the guard and not to
        // this test, so it is lowered again at the end.
        PrefsGuard::setBusyForTest(true);
        QCoro::waitFor(PrefsGuard::backupNow());
        QVERIFY(!QFile::exists(file + QStringLiteral(".bak")));
        PrefsGuard::setBusyForTest(false);
    }

    // A store file over the size limit is never read: it is kept aside and the
    // start goes on from a valid backup, else empty. The backup never copies it.
    void oversizedStoreIsKeptAside_data()
    {
        QTest::addColumn<bool>("backupValid");
        QTest::newRow("valid backup") << true;
        QTest::newRow("no valid backup") << false;
    }
    // Places a file one byte over the limit, then checks in turn that it is judged invalid, that a
    // backup run ignores it, and that openStore() moves it aside and still ends with a store that
    // can be written.
    void oversizedStoreIsKeptAside()
    {
        QFETCH(bool, backupValid);
        TempAppDir dir;
        const QString file = PrefsGuard::_prefsFile();
        const QByteArray backupBefore = backupValid ? kBackup : QByteArray("not json");
        put(file + QStringLiteral(".bak"), backupBefore);
        {
            // The inner block closes the file before the guard looks at it. The file begins with
            // valid JSON and is then stretched to kMaxFileBytes + 1, the smallest size that is too
            // large.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write(kGood) > 0);
            QVERIFY(f.resize(PrefsGuard::kMaxFileBytes + 1));  // sparse: takes no disk
        }
        QVERIFY(!PrefsGuard::_isValid(file));
        QCoro::waitFor(PrefsGuard::backupNow());
        QCOMPARE(*files::readAll(file + QStringLiteral(".bak")), backupBefore);

        // True in both rows: it reports that the store file had to be replaced or moved away, not
        // that a backup was found.
        QVERIFY(QCoro::waitFor(PrefsGuard::openStore()));
        const QStringList aside =
            QDir(QFileInfo(file).absolutePath())
                .entryList({QFileInfo(file).fileName() + QStringLiteral(".oversize-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        // The size shows that the file was kept whole and not cut down to the limit.
        QCOMPARE(QFileInfo(QFileInfo(file).absolutePath() + QLatin1Char('/') + aside.first()).size(),
                 PrefsGuard::kMaxFileBytes + 1);
        auto& store = PrefsStore::instance();
        QVERIFY(store.isOpen());
        if (backupValid)
            QCOMPARE(*store.getString(QStringLiteral("from")), QStringLiteral("backup"));
        else
            QVERIFY(store.keys().isEmpty());
        // The store must be usable after the recovery: a new value goes to the normal path at
        // once.
        QVERIFY(store.setString(QStringLiteral("after"), QStringLiteral("yes")));
        QVERIFY(fileHas(file, "after", Json("yes")));
    }

    // What does not belong in the store leaves it at start, kept whole in a
    // file beside it: an unknown key, and a setting over the size limit; a
    // record stays whatever its size.
    void straysAreSetAside_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("stays");
        // The smallest text length over the limit. As JSON it gains two quotes, so these rows
        // measure kMaxSettingBytes + 3.
        const int over = int(PrefsGuard::kMaxSettingBytes) + 1;
        QTest::newRow("setting") << QStringLiteral("ui_scale") << 10 << true;
        QTest::newRow("unknown key") << QStringLiteral("junk") << 10 << false;
        QTest::newRow("big unknown key") << QStringLiteral("junk") << over << false;
        // The two quotes fill the missing 2 bytes, so the JSON text is exactly kMaxSettingBytes
        // long, and that still stays.
        QTest::newRow("setting at the limit") << QStringLiteral("cache_products")
                                              << int(PrefsGuard::kMaxSettingBytes) - 2 << true;
        QTest::newRow("setting over the limit") << QStringLiteral("cache_products") << over << false;
        QTest::newRow("record over the limit") << QStringLiteral("pending_payment_sales") << over << true;
    }
    // Writes the file directly, opens it under a rule, and then expects the key in exactly one
    // place: in the store and its file, or in the ".set-aside-*" file.
    void straysAreSetAside()
    {
        QFETCH(QString, key);
        QFETCH(int, bytes);
        QFETCH(bool, stays);
        TempAppDir dir;
        // The first function names the settings, which have a size limit; the second names the
        // records, which have none. A key that neither accepts is unknown and leaves the store.
        const StoreKeyRule rule{[](const QString& k) { return k == u"ui_scale" || k == u"cache_products"; },
                                [](const QString& k) { return k == u"pending_payment_sales"; }};
        const Json value = std::string(size_t(bytes), 'v');  // as JSON text: bytes + 2 quotes
        Json stored = Json::object();
        stored["auth_token"] = "t";  // not in this rule: always set aside
        stored[json::toStd(key)] = value;
        put(PrefsGuard::_prefsFile(), QByteArray::fromStdString(json::dump(stored)));

        // False although keys are removed in every row: setting strays aside does not count as
        // repairing the file.
        QVERIFY(!QCoro::waitFor(PrefsGuard::openStore(rule)));
        auto& store = PrefsStore::instance();
        QCOMPARE(store.contains(key), stays);
        QVERIFY(!store.contains(QStringLiteral("auth_token")));
        // Out of the file too, and kept whole beside it.
        QCOMPARE(fileHas(PrefsGuard::_prefsFile(), json::toStd(key).c_str(), value), stays);
        const QFileInfo file(PrefsGuard::_prefsFile());
        const QStringList aside =
            QDir(file.absolutePath()).entryList({file.fileName() + QStringLiteral(".set-aside-*")}, QDir::Files);
        // One file even in the "junk" rows, where both that key and auth_token are set aside.
        QCOMPARE(aside.size(), 1);
        const QString asideFile = file.absolutePath() + QLatin1Char('/') + aside.first();
        QVERIFY(fileHas(asideFile, "auth_token", Json("t")));
        QCOMPARE(fileHas(asideFile, json::toStd(key).c_str(), value), !stays);

        // The next start finds nothing more to set aside.
        QVERIFY(dir.reopenStore());
        // The reopened store is checked against the same rule again. An empty answer shows that
        // the removal reached the disk and was not just made in memory.
        QVERIFY(PrefsGuard::setAsideStrays(store, rule).isEmpty());
    }

    // A rule that checks nothing (tests, tools) leaves every key.
    void noRuleSetsNothingAside()
    {
        TempAppDir dir;
        put(PrefsGuard::_prefsFile(), R"({"junk":1})");
        QVERIFY(!QCoro::waitFor(PrefsGuard::openStore()));
        QVERIFY(PrefsStore::instance().contains(QStringLiteral("junk")));
    }

    // The first reset() must cope with an absent store file. The second one finds a valid store
    // and a valid backup and must clear both paths, so a reset does not depend on the file being
    // damaged.
    void resetWithNothingThere()
    {
        TempAppDir dir;
        QFile::remove(PrefsGuard::_prefsFile());
        QCoro::waitFor(PrefsGuard::reset());
        put(PrefsGuard::_prefsFile(), kGood);
        put(PrefsGuard::_prefsFile() + QStringLiteral(".bak"), kGood);
        QCoro::waitFor(PrefsGuard::reset());
        QVERIFY(!QFile::exists(PrefsGuard::_prefsFile()));
        QVERIFY(!QFile::exists(PrefsGuard::_prefsFile() + QStringLiteral(".bak")));
    }
};

// Covers the store itself: typed values, batches, the three ways of writing (at once, soon, in the
// background), and what remains after a failed write or a killed process.
class PrefsStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typedValuesSurviveReopen()
    {
        TempAppDir dir;
        auto& s = PrefsStore::instance();
        QVERIFY(s.setString(QStringLiteral("name"), QStringLiteral("Spice Hut")));
        s.setInt(QStringLiteral("n"), 3);
        s.setDouble(QStringLiteral("scale"), 2.0);
        s.setBool(QStringLiteral("flag"), false);
        s.setStringList(QStringLiteral("list"), {QStringLiteral("a"), QStringLiteral("b")});
        QVERIFY(dir.reopenStore());
        QCOMPARE(*s.getString(QStringLiteral("name")), QStringLiteral("Spice Hut"));
        QCOMPARE(*s.getInt(QStringLiteral("n")), 3);
        QCOMPARE(*s.getDouble(QStringLiteral("scale")), 2.0);
        // 2.0 must stay a floating-point number in the file; written as plain 2 it would come back
        // as an integer.
        QVERIFY(s.value(QStringLiteral("scale")).is_number_float());
        QCOMPARE(*s.getBool(QStringLiteral("flag")), false);
        QCOMPARE(s.getStringList(QStringLiteral("list"))->size(), 2);
        // A value of another kind reads as absent.
        QVERIFY(!s.getString(QStringLiteral("n")));
        QVERIFY(!s.getInt(QStringLiteral("name")));
        QVERIFY(s.remove(QStringLiteral("name")));
        QVERIFY(dir.reopenStore());
        QVERIFY(!s.contains(QStringLiteral("name")));
        // Keys keep the order in which they were first set, also across a reopen. With "name" gone
        // the order is n, scale, flag, list; sorted by name, "flag" would come first.
        QCOMPARE(s.keys().first(), QStringLiteral("n"));
    }

    // The keys of one action reach the file in one write, as the store holds them.
    void batchWritesOnce()
    {
        TempAppDir dir;
        auto& s = PrefsStore::instance();
        // Written at once, outside any batch, so the file holds exactly {"a":"1"} when the batch
        // starts.
        QVERIFY(s.setString(QStringLiteral("a"), QStringLiteral("1")));
        const quint64 before = s.revisionOf(QStringLiteral("b"));
        {
            PrefsStore::Batch outer(s);
            QVERIFY(s.setInt(QStringLiteral("b"), 2));
            {
                // Ending a nested batch must not write. Its changes, including the removal of "a",
                // wait for the outer one.
                PrefsStore::Batch inner(s);
                s.setBool(QStringLiteral("c"), true);
                s.remove(QStringLiteral("a"));
            }
            // Nothing reached the file yet: the outer batch writes.
            QCOMPARE(*files::readAll(s.path()), QByteArray(R"({"a":"1"})"));
            // One write carries the changes of both batches: "b" and "c" arrive and "a" goes, with
            // no state in between on disk.
            QVERIFY(outer.commit());
        }
        QCOMPARE(*files::readAll(s.path()), QByteArray(R"({"b":2,"c":true})"));
        QVERIFY(s.revisionOf(QStringLiteral("b")) > before);
        // Pieces kept between writes give the same text as a whole dump.
        s.setString(QStringLiteral("b"), QStringLiteral("é\"\n"));
        // A fraction, a string and a null, after a value with a non-ASCII letter, a quote and a
        // line break: the kinds of text where joined pieces could differ from a full dump.
        s.setValue(QStringLiteral("list"), Json::array({1.5, "x", nullptr}));
        QCOMPARE(*files::readAll(s.path()), json::dumpBytes(s.all()));
        QVERIFY(dir.reopenStore());
        QCOMPARE(*s.getString(QStringLiteral("b")), QStringLiteral("é\"\n"));
    }

    // Setting what a key already holds writes nothing, unless the last write
    // failed (the file may not hold it then).
    void sameValueWritesNothing_data()
    {
        QTest::addColumn<bool>("batch");
        QTest::newRow("alone") << false;
        QTest::newRow("in a batch") << true;
    }
    void sameValueWritesNothing()
    {
        QFETCH(bool, batch);
        TempAppDir dir;
        auto& s = PrefsStore::instance();
        QVERIFY(s.setString(QStringLiteral("name"), QStringLiteral("Shah Store")));
        QVERIFY(s.setInt(QStringLiteral("n"), 1));
        int writes = 0;
        s.setWriteHookForTest([&] { ++writes; });
        {
            // The optional lets one test body run with or without a batch. The block ends the
            // batch before the writes are counted, so a write made at its end would be noticed.
            std::optional<PrefsStore::Batch> b;
            if (batch)
                b.emplace(s);
            QVERIFY(s.setString(QStringLiteral("name"), QStringLiteral("Shah Store")));
            QVERIFY(s.setInt(QStringLiteral("n"), 1));
        }
        QCOMPARE(writes, 0);
        // A real change must be counted, which proves that the hook works and that the zero above
        // means something.
        QVERIFY(s.setInt(QStringLiteral("n"), 2));
        QCOMPARE(writes, 1);
        // The hook refers to the local counter, while the shared store lives on after this test,
        // so it must be removed before the function returns.
        s.setWriteHookForTest({});
        QVERIFY(dir.reopenStore());
        QCOMPARE(*s.getInt(QStringLiteral("n")), 2);
    }

    // A change made with Write::Soon is in memory at once and on disk after
    // the event loop turns, a flush, a write made at once, a reopen or the
    // store's end; never before.
    void soonChangeReachesTheFile_data()
    {
        QTest::addColumn<QString>("then");
        for (const char* then : {"event loop", "flush", "change written at once", "reopen", "store ends"})
            QTest::newRow(then) << QString::fromLatin1(then);
    }
    void soonChangeReachesTheFile()
    {
        QFETCH(QString, then);
        TempAppDir dir;
        const QString path = dir.file(QStringLiteral("soon.json"));
        // A store of its own instead of the shared instance, because the "store ends" row has to
        // destroy it.
        auto store = std::make_unique<PrefsStore>();
        QVERIFY(store->open(path));
        QVERIFY(store->setString(QStringLiteral("sale"), QStringLiteral("S-1")));
        const Json cache(std::string(200'000, 'x'));
        QVERIFY(store->setValue(QStringLiteral("cache"), cache, PrefsStore::Write::Soon));
        QCOMPARE(store->value(QStringLiteral("cache")), cache);
        QVERIFY(store->hasPendingWrite());
        // No event loop has turned since the change, so the file must not have it yet. This is
        // what gives the check after the chosen trigger its meaning.
        QVERIFY(!fileHas(path, "cache", cache));
        if (then == QLatin1String("event loop")) {
            // QTRY_VERIFY runs the event loop while it waits, and that is the trigger this row
            // tests.
            QTRY_VERIFY(!store->hasPendingWrite());
        } else if (then == QLatin1String("flush")) {
            QVERIFY(store->flush());
        } else if (then == QLatin1String("change written at once")) {
            // Sets another key on purpose: the write must also carry the queued "cache", which is
            // checked below for every row.
            QVERIFY(store->setString(QStringLiteral("payment"), QStringLiteral("P-1")));
            QVERIFY(fileHas(path, "payment", "P-1"));
        } else if (then == QLatin1String("reopen")) {
            // Opening the same path again must not lose the queued change to the older file
            // content.
            QVERIFY(store->open(path));
            QCOMPARE(store->value(QStringLiteral("cache")), cache);
        } else {
            store.reset();
        }
        QVERIFY(fileHas(path, "cache", cache));
        QVERIFY(fileHas(path, "sale", "S-1"));
        // The pointer is null in the "store ends" row, where only the file can be checked.
        if (store) {
            QVERIFY(!store->hasPendingWrite());
            QVERIFY(store->isPersisted());
            QCOMPARE(*files::readAll(path), json::dumpBytes(store->all()));
        }
    }

    // Writes on the worker and at once interleaved: the file ends as the store holds it.
    void soonWriteNeverLandsOverANewerOne()
    {
        TempAppDir dir;
        auto& s = PrefsStore::instance();
        const std::string big(400'000, 'y');
        for (int i = 0; i < 12; ++i) {
            s.setValue(QStringLiteral("cache"), Json(big + std::to_string(i)), PrefsStore::Write::Soon);
            // Rounds 0, 3, 6 and 9 go on almost at once, the others wait 55 ms, so that the
            // immediate write below meets the queued one at different stages.
            QTest::qWait(i % 3 == 0 ? 0 : 55);  // some writes start on the worker first
            s.setInt(QStringLiteral("sale"), i);
        }
        QTRY_VERIFY(!s.hasPendingWrite());
        // Gives a late write from the worker time to land. If it carried older content, the
        // comparison below would show it.
        QTest::qWait(100);
        QCOMPARE(*files::readAll(s.path()), json::dumpBytes(s.all()));
    }

    // A batch written in the background: memory changes at once, the file is
    // written off the interface thread (the event loop turns while the disk is
    // slow) and the caller learns when it landed. A later change, however it is
    // written, is what the file ends with.
    void backgroundWriteLandsInOrder_data()
    {
        QTest::addColumn<QString>("later");
        for (const char* later : {"in the background", "written at once", "soon"})
            QTest::newRow(later) << QString::fromLatin1(later);
    }
    // Holds the first background write at a gate, makes a second change to the same key in one of
    // three ways, then opens the gate. The file must end with "S-2", although the write of "S-1"
    // was started first and is released last.
    void backgroundWriteLandsInOrder()
    {
        QFETCH(QString, later);
        TempAppDir dir;
        auto& s = PrefsStore::instance();
        const QString path = s.path();
        WriteGate gate(s);
        QFuture<bool> first;
        {
            PrefsStore::Batch batch(s);
            s.setString(QStringLiteral("sale"), QStringLiteral("S-1"));
            s.setInt(QStringLiteral("n"), 1);
            first = batch.commitInBackground();
        }
        QCOMPARE(*s.getString(QStringLiteral("sale")), QStringLiteral("S-1"));
        QObject context;
        bool turned = false;
        QTimer::singleShot(0, &context, [&] { turned = true; });
        // Both must be true: one write is stuck at the gate and the timer has fired. Together they
        // show that the slow disk does not stop the event loop.
        QTRY_VERIFY(gate.held() == 1 && turned);
        QVERIFY(!first.isFinished());
        QVERIFY(s.hasPendingWrite());
        QVERIFY(!fileHas(path, "sale", "S-1"));

        std::optional<QFuture<bool>> second;
        if (later == QLatin1String("in the background")) {
            PrefsStore::Batch batch(s);
            s.setString(QStringLiteral("sale"), QStringLiteral("S-2"));
            second = batch.commitInBackground();
        } else if (later == QLatin1String("written at once")) {
            // Must succeed and be on disk while the older write is still held, so it may not wait
            // for that one.
            QVERIFY(s.setString(QStringLiteral("sale"), QStringLiteral("S-2")));
            QVERIFY(fileHas(path, "sale", "S-2"));
        } else {
            QVERIFY(s.setValue(QStringLiteral("sale"), Json("S-2"), PrefsStore::Write::Soon));
        }
        gate.openForGood();
        QTRY_VERIFY(first.isFinished());
        // The first caller is told true even where a newer change has overtaken its write; its
        // other key, "n", must be in the file too.
        QVERIFY(first.result());
        if (second) {
            QTRY_VERIFY(second->isFinished());
            QVERIFY(second->result());
        }
        QTRY_VERIFY(!s.hasPendingWrite());
        QVERIFY(fileHas(path, "sale", "S-2"));
        QVERIFY(fileHas(path, "n", 1));
        QCOMPARE(*files::readAll(path), json::dumpBytes(s.all()));
        QVERIFY(s.isPersisted());
        // Only the row written at once may touch the disk on the interface thread, and just once;
        // the other two must leave it to the worker.
        QCOMPARE(gate.onInterfaceThread(), later == QLatin1String("written at once") ? 1 : 0);
    }

    // A background write that cannot reach the file answers so; the next change tries again.
    void backgroundWriteAnswersAFailure()
    {
        TempAppDir dir;
        const QString blocked = dir.file(QStringLiteral("blocked/preferences.json"));
        QVERIFY(QDir().mkpath(blocked));  // a folder where the file should be
        auto& s = PrefsStore::instance();
        // Runs the store in memory but with the blocked path as its target, so each commit tries
        // to write there and fails while the folder exists.
        s.openInMemory(blocked);
        const auto commit = [&](qint64 n) {
            PrefsStore::Batch batch(s);
            s.setInt(QStringLiteral("n"), n);
            return batch.commitInBackground();
        };
        QFuture<bool> failed = commit(1);
        QTRY_VERIFY(failed.isFinished());
        QVERIFY(!failed.result());
        // Polled instead of checked once, so the store may note the failure slightly after the
        // future has finished.
        QTRY_VERIFY(!s.isPersisted());
        QCOMPARE(*s.getInt(QStringLiteral("n")), 1);
        // Frees the path, so that the same store can write there with its next commit without
        // being reopened.
        QVERIFY(QDir(blocked).removeRecursively());
        QFuture<bool> written = commit(2);
        QTRY_VERIFY(written.isFinished());
        QVERIFY(written.result());
        QTRY_VERIFY(s.isPersisted());
        QVERIFY(fileHas(blocked, "n", 2));
    }

    // A write that fails partway (a full disk, a read-only folder) never takes
    // the good file's place, says why, and leaves no temporary file behind;
    // the till is told it cannot write until that file is written again.
    void failedWriteKeepsTheGoodFile_data()
    {
        QTest::addColumn<QString>("way");  // "store", "atomic", "via"
        QTest::addColumn<int>("error");
        QTest::newRow("store, disk full") << "store" << ENOSPC;
        QTest::newRow("store, read-only folder") << "store" << EROFS;
        QTest::newRow("file, disk full") << "atomic" << ENOSPC;
        QTest::newRow("file through a named temporary, disk full") << "via" << ENOSPC;
        // "pieces" is handled by the last branch of the test, which uses writeViaPieces().
        QTest::newRow("file written in pieces, disk full") << "pieces" << ENOSPC;
    }
    // Makes the write of one file fail with a chosen error, through each way of writing, then
    // compares content, directory listing and reported reason with the state before. The last part
    // lifts the fault and checks that the trouble report ends.
    void failedWriteKeepsTheGoodFile()
    {
        QFETCH(QString, way);
        QFETCH(int, error);
        TempAppDir dir;
        const bool store = way == QLatin1String("store");
        const QString file = store ? PrefsStore::defaultPath() : dir.file(QStringLiteral("cache.json"));
        auto& s = PrefsStore::instance();
        QVERIFY(s.setString(QStringLiteral("pending_payment_sales"), QStringLiteral("[good]")));
        if (!store)
            put(file, kGood);
        // Drops any trouble or fault left from before, so that the report checked below can only
        // come from this test.
        files::resetForTest();
        const QByteArray before = *files::readAll(file);
        // Hidden files are listed too, so a leftover temporary file whose name starts with a dot
        // would be found.
        const QStringList entriesBefore = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        // A failed check returns early from the test. The guard still removes the fault, which
        // would otherwise make later tests fail.
        const auto clearFault = qScopeGuard([] { files::resetForTest(); });
        // Matches the final path, not the temporary one, and answers with an errno value, or 0 for
        // no fault. That is why "other.json" can be written while the fault is active.
        files::setWriteFaultForTest([file, error](const QString& path) { return path == file ? error : 0; });

        const QByteArray next(100'000, 'n');
        QString why;
        bool written = false;
        if (store) {
            written = s.setString(QStringLiteral("pending_payment_sales"), QStringLiteral("[good,new]"));
            why = s.lastWriteError();
            QVERIFY(!s.isPersisted());
        } else if (way == QLatin1String("atomic")) {
            written = files::writeAtomic(file, next, &why);
        } else if (way == QLatin1String("via")) {
            written = files::writeVia(file + QStringLiteral(".tmp"), file, next, &why);
        } else {
            // Sends the 100,000 bytes as 10 and then 99,990; the callback reports success only if
            // both pieces were taken in full.
            written = files::writeViaPieces(
                file + QStringLiteral(".tmp"), file,
                [&](QIODevice& d) { return d.write(next.left(10)) == 10 && d.write(next.mid(10)) == next.size() - 10; },
                &why);
        }
        QVERIFY(!written);
        QCOMPARE(why, QString::fromLocal8Bit(std::strerror(error)));
        QCOMPARE(*files::readAll(file), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), entriesBefore);
        // The report is the bare file name, a colon and the system's error text, without the
        // directory.
        QCOMPARE(files::writeTrouble().value(), QFileInfo(file).fileName() + QStringLiteral(": ") + why);

        // Another file written meanwhile does not hide the trouble; the same file written again ends it.
        QVERIFY(files::writeAtomic(dir.file(QStringLiteral("other.json")), kGood));
        QVERIFY(!files::writeTrouble().value().isEmpty());
        files::setWriteFaultForTest({});
        // flush() is enough for the store: the value that failed to reach the disk is still held
        // in memory and is written now, without being set again.
        if (store)
            QVERIFY(s.flush());
        else
            QVERIFY(files::writeAtomic(file, next));
        QCOMPARE(files::writeTrouble().value(), QString());
    }

    // What the till writes is the user's alone, whatever the file was before.
    void writtenFilesAreTheUsersAlone()
    {
        TempAppDir dir;
        const QString file = dir.file(QStringLiteral("vault.json"));
        put(file, kGood);
        // Opens the file to group and others first, so the next write has to narrow the rights and
        // cannot just keep them.
        QVERIFY(QFile::setPermissions(
            file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        put(file, kBackup);
        QVERIFY(files::writeVia(file + QStringLiteral(".tmp"), dir.file(QStringLiteral("b.json")), kGood));
        // Qt reports the current user's rights in separate bits next to the owner's. They are
        // masked out, so that what remains must be exactly read and write for the owner.
        for (const QString& name : {QStringLiteral("vault.json"), QStringLiteral("b.json")})
            QCOMPARE(int(QFileInfo(dir.file(name)).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser)),
                     int(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }

    // A crash right after a cache refresh may lose that refresh, never what was written at once.
    void crashAfterSoonChangeKeepsWhatWasWrittenAtOnce()
    {
        TempAppDir dir;
        QProcess child;
        child.start(testsupport::selfPath(), {QStringLiteral("--child"), QStringLiteral("prefsSoonCrash"), dir.path()});
        QVERIFY(child.waitForFinished(10000));
        // Only the sale is checked. Whether the cache value arrived is left open, as losing it is
        // allowed.
        QVERIFY(fileHas(PrefsStore::defaultPath(), "offline_sales", "[sale]"));
    }

    // "[1,2]" is valid JSON but not an object, so the store must refuse it and stay closed.
    void damagedFileDoesNotOpen()
    {
        TempAppDir dir;
        put(PrefsStore::defaultPath(), "[1,2]");
        QVERIFY(!dir.reopenStore());
        QVERIFY(!PrefsStore::instance().isOpen());
    }

    void inMemoryStoreKeepsTrying()
    {
        TempAppDir dir;
        const QString blocked = dir.file(QStringLiteral("blocked/preferences.json"));
        QVERIFY(QDir().mkpath(blocked));  // a folder where the file should be
        auto& s = PrefsStore::instance();
        s.openInMemory(blocked);
        // False means only that the disk write failed; the value is kept in memory and can be read
        // back.
        QVERIFY(!s.setString(QStringLiteral("k"), QStringLiteral("v")));
        QVERIFY(!s.isPersisted());
        QCOMPARE(*s.getString(QStringLiteral("k")), QStringLiteral("v"));
        QVERIFY(QDir(blocked).removeRecursively());
        // Setting "n" writes the whole store, so "k", whose own write failed earlier, must reach
        // the file with it.
        QVERIFY(s.setInt(QStringLiteral("n"), 1));
        QVERIFY(s.isPersisted());
        const auto onDisk = json::parse(*files::readAll(blocked));
        QCOMPARE(QString::fromStdString((*onDisk)["k"].get<std::string>()), QStringLiteral("v"));
    }

    void survivesAKillMidWrite()
    {
        TempAppDir dir;
        // All rounds use the same directory, so the second and third child must first open the
        // file that a killed process left behind.
        for (int round = 0; round < 3; ++round) {
            QProcess child;
            child.start(testsupport::selfPath(),
                        {QStringLiteral("--child"), QStringLiteral("prefsWriter"), dir.path()});
            QVERIFY(child.waitForStarted());
            // Waits for the child's "ready", so that a complete file with both keys exists before
            // the kill.
            QVERIFY(child.waitForReadyRead(10000));
            // Waits 20, 57 and 94 ms, to hit the child at different points of its loop.
            QTest::qWait(20 + round * 37);
            child.kill();
            QVERIFY(child.waitForFinished());
            const auto bytes = files::readAll(PrefsStore::defaultPath());
            QVERIFY(bytes);
            const auto parsed = json::parse(*bytes);
            QVERIFY2(parsed && parsed->is_object(), "torn preference file");
            // The counter is not compared with the payload's number: they are two separate writes,
            // so a kill between them leaves the payload one round behind in a file that is still
            // whole.
            QVERIFY((*parsed).contains("counter"));
            const auto payload = QString::fromStdString((*parsed)["payload"].get<std::string>());
            QVERIFY(payload.startsWith(QStringLiteral("xxxx")));
        }
    }
};

// The .moc include below brings in the generated code that Q_OBJECT classes need when they are
// declared in a .cpp file.
POS_TEST_CLASS(PrefsGuardTest)
POS_TEST_CLASS(PrefsStoreTest)
#include "test_prefs.moc"
