/*
 * Checks how a retail shop's catalogue, cart mode and cart records behave when kept on the till.
 * The cache tests write, read and remove one small catalogue in a temporary app folder and look at
 * both places where the text can land: the cache file and the fallback key in the preferences. The
 * cart mode tests do the same for a one-word setting file whose loaded value is static, so it is
 * reset around each test. The record tests need no folder: they parse JSON text, read it through
 * the typed records and compare the results, and they check what copies of a cart store share.
 */
#include "core/files.h"
#include "core/json.h"
#include "core/prefs_store.h"
#include "offline/offline_files.h"
#include "offline/retail_cart_mode.h"
#include "offline/retail_cart_store.h"
#include "offline/retail_catalog.h"
#include "offline/cache_fallback.h"
#include "offline/retail_catalog_cache.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTest>
#include <memory>

namespace {

PrefsStore& retailCatalogCacheStore() { return PrefsStore::instance(); }
// While the cache file is off or cannot be written, the catalogue text lives under this key. The
// tests look at the key directly to see where a text landed.
const QString kFallback = QString::fromLatin1(CacheFallback::kRetailCatalogue);

// The map and the text below must stay in step: the tests compare bytes, so the key order and the
// lack of blanks matter as much as the values. A product added to one has to be added to the
// other.
const Json kCatalog = {{"products", Json::array({{{"id", 1}, {"name", "Rice"}}})}, {"customers", Json::array()}};
const QByteArray kCatalogText = R"({"products":[{"id":1,"name":"Rice"}],"customers":[]})";

// Files are only touched with OfflineFiles on, as the application runs.
class FilesOn {
public:
    FilesOn() { OfflineFiles::setEnabled(true); }
    // QCOMPARE and QVERIFY return from the test at the first failure, so switching off in the
    // destructor keeps the setting from leaking into the next test.
    ~FilesOn() { OfflineFiles::setEnabled(false); }
};

}  // namespace

class RetailCatalogCacheTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempAppDir> _dir;
    // Remembers the last text it wrote or read and skips writing an equal one. It is replaced
    // before each test, since a kept one would leave out the writes that the next test waits for.
    RetailCatalogCache _cache;

    // Usable between init() and cleanup(), while _dir holds a folder.
    QString cacheFile() const { return _dir->file(QString::fromLatin1(RetailCatalogCache::kFileName)); }

private Q_SLOTS:
    void init()
    {
        _dir = std::make_unique<TempAppDir>();
        _cache = RetailCatalogCache();
    }
    void cleanup()
    {
        // piecesLandAsOneText() sets the switch without a FilesOn, so it has to be turned off here
        // too.
        OfflineFiles::setEnabled(false);
        // Dropped here and not left to the next init(): make_unique builds the new folder before
        // the assignment destroys the old one, so the old folder's teardown would run after the
        // new one's setup.
        _dir.reset();
    }

    void withoutFilesOnlyThePreferenceIsUsed()
    {
        // No FilesOn here, so write() puts the text under the fallback key. read() returns it from
        // there and leaves the key in place, as there is no file to move it to.
        QCoro::waitFor(_cache.write(kCatalog));
        QCOMPARE(retailCatalogCacheStore().getString(kFallback),
                 std::optional<QString>(QString::fromUtf8(kCatalogText)));
        QCOMPARE(QCoro::waitFor(_cache.read()), std::optional<QByteArray>(kCatalogText));
        QVERIFY(retailCatalogCacheStore().contains(kFallback));
        QVERIFY(!QFile::exists(cacheFile()));
    }

    void nothingCachedReadsNothing() { QCOMPARE(QCoro::waitFor(_cache.read()), std::nullopt); }

    void writeGoesToTheFileOnceForEqualMaps()
    {
        FilesOn on;
        QCoro::waitFor(_cache.write(kCatalog));
        QCOMPARE(files::readAll(cacheFile()), std::optional<QByteArray>(kCatalogText));
        QVERIFY(!retailCatalogCacheStore().contains(kFallback));
        // With the file gone a second write would show, because the file would come back. It stays
        // away since the cache compares the new text with the one it remembers, not with what is
        // on the disk.
        QVERIFY(QFile::remove(cacheFile()));
        QCoro::waitFor(_cache.write(kCatalog));
        QVERIFY(!QFile::exists(cacheFile()));
        // A file of this name would be the leftover of a write that was begun and not finished.
        QVERIFY(!QFile::exists(cacheFile() + QStringLiteral(".tmp")));
    }

    void emptyFileFallsBackAndMovesThePreferenceIn()
    {
        FilesOn on;
        // A file of zero length counts as nothing cached. read() then takes the preference, writes
        // its text into the file and drops the key, so one copy is left.
        QVERIFY(files::writeAtomic(cacheFile(), QByteArray()));
        retailCatalogCacheStore().setString(kFallback, QString::fromUtf8(kCatalogText));
        QCOMPARE(QCoro::waitFor(_cache.read()), std::optional<QByteArray>(kCatalogText));
        QCOMPARE(files::readAll(cacheFile()), std::optional<QByteArray>(kCatalogText));
        QVERIFY(!retailCatalogCacheStore().contains(kFallback));
        // What was read counts as written: the same catalogue is not written again.
        QVERIFY(QFile::remove(cacheFile()));
        // read() must have remembered the text it returned; otherwise this write would bring the
        // removed file back.
        QCoro::waitFor(_cache.write(kCatalog));
        QVERIFY(!QFile::exists(cacheFile()));
    }

    void unwritableFileKeepsTheTextInThePreferences()
    {
        FilesOn on;
        QVERIFY(QDir().mkpath(cacheFile()));  // a folder where the file belongs
        QCoro::waitFor(_cache.write(kCatalog));
        // With a folder in the way the write falls back to the preferences. read() finds no text
        // in the file either, returns the preference and tries to move it. That fails too, so the
        // key must stay: it holds the last copy.
        QCOMPARE(retailCatalogCacheStore().getString(kFallback),
                 std::optional<QString>(QString::fromUtf8(kCatalogText)));
        QCOMPARE(QCoro::waitFor(_cache.read()), std::optional<QByteArray>(kCatalogText));
        QVERIFY(retailCatalogCacheStore().contains(kFallback));  // could not be moved
    }

    void successfulWriteLeavesAnOlderPreference()
    {
        FilesOn on;
        // An older text, different from the catalogue, to tell the two places apart. A write that
        // reaches the file leaves this key alone, and read() still gives the new catalogue because
        // a file with text comes before the preference.
        retailCatalogCacheStore().setString(kFallback, QStringLiteral("{}"));
        QCoro::waitFor(_cache.write(kCatalog));
        QCOMPARE(retailCatalogCacheStore().getString(kFallback), std::optional<QString>(QStringLiteral("{}")));
        QCOMPARE(QCoro::waitFor(_cache.read()), std::optional<QByteArray>(kCatalogText));
    }

    // A text made piece by piece lands whole where a text made at once
    // would, and counts as written: the same text is not written again.
    void piecesLandAsOneText_data()
    {
        QTest::addColumn<bool>("filesOn");
        QTest::addColumn<bool>("fileBlocked");
        QTest::newRow("file") << true << false;
        QTest::newRow("file not writable: the preferences") << true << true;
        QTest::newRow("no files: the preferences") << false << false;
    }
    void piecesLandAsOneText()
    {
        QFETCH(bool, filesOn);
        QFETCH(bool, fileBlocked);
        OfflineFiles::setEnabled(filesOn);
        if (fileBlocked)
            QVERIFY(QDir().mkpath(cacheFile()));
        // Joined, the pieces give exactly kCatalogText. The empty second piece checks that putting
        // nothing neither ends the text nor changes it.
        const QList<QByteArray> pieces{R"({"products":[{"id":1,)", "", R"("name":"Rice"}],)", R"("customers":[]})"};
        // The callback holds its own copy of the list and hands out views into it, so the bytes
        // stay valid during each put().
        QCoro::waitFor(_cache.writePieces([pieces](const std::function<void(std::string_view)>& put) {
            for (const QByteArray& piece : pieces)
                put(std::string_view(piece.constData(), size_t(piece.size())));
        }));
        // True for the first data row alone. In the other two the text has to be in the
        // preferences.
        const bool inFile = filesOn && !fileBlocked;
        // Where the text does not belong in the file both sides are nullopt, so this line tests
        // the file row and the next check covers the preferences for each row.
        QCOMPARE(inFile ? files::readAll(cacheFile()) : std::nullopt,
                 inFile ? std::optional<QByteArray>(kCatalogText) : std::nullopt);
        QCOMPARE(retailCatalogCacheStore().getString(kFallback),
                 inFile ? std::nullopt : std::optional<QString>(QString::fromUtf8(kCatalogText)));
        QVERIFY(!QFile::exists(cacheFile() + QStringLiteral(".tmp")));
        QCOMPARE(QCoro::waitFor(_cache.read()), std::optional<QByteArray>(kCatalogText));
        if (inFile) {
            QVERIFY(QFile::remove(cacheFile()));
            // writeText() gets the whole text, not pieces. It can skip the write only if
            // writePieces() remembered the joined text.
            QCoro::waitFor(_cache.writeText(kCatalogText));
            QVERIFY(!QFile::exists(cacheFile()));
        }
    }

    // A full sign-out deletes the file only; the next session's cache
    // remembers no text, so it writes the same catalogue again.
    void removeFileDeletesTheFileOnly()
    {
        FilesOn on;
        QCoro::waitFor(_cache.write(kCatalog));
        // A key set by hand, to show that removeFile() leaves the preferences as they are.
        retailCatalogCacheStore().setString(kFallback, QStringLiteral("{}"));
        RetailCatalogCache::removeFile();
        QVERIFY(!QFile::exists(cacheFile()));
        QVERIFY(retailCatalogCacheStore().contains(kFallback));
        // A new object plays the next session. The old one has already written this catalogue and
        // could skip it.
        RetailCatalogCache next;
        QCoro::waitFor(next.write(kCatalog));
        QVERIFY(QFile::exists(cacheFile()));
    }
};
POS_TEST_CLASS(RetailCatalogCacheTest)

class RetailCartModeTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempAppDir> _dir;

private Q_SLOTS:
    void init()
    {
        _dir = std::make_unique<TempAppDir>();
        // The mode is static and outlives a test. ensureLoaded() does not replace a value that is
        // already set, so without the reset a test would see the mode of the one before it.
        RetailCartMode::resetForTest();
    }
    void cleanup()
    {
        OfflineFiles::setEnabled(false);
        RetailCartMode::resetForTest();
        _dir.reset();
    }

    void settingFile_data()
    {
        QTest::addColumn<QByteArray>("content");  // "-" = no file
        QTest::addColumn<bool>("separate");
        // Blanks around the word are ignored but its case counts: " merge\n" turns separate lines
        // off, while "MERGE", an empty file and a missing one leave them on.
        QTest::newRow("merge with blanks") << QByteArray(" merge\n") << false;
        QTest::newRow("separate") << QByteArray("separate") << true;
        QTest::newRow("capitals") << QByteArray("MERGE") << true;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("missing") << QByteArray("-") << true;
    }
    void settingFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, separate);
        FilesOn on;
        // An empty content is not "-", so that row does write a file, one of zero length.
        if (content != "-")
            QVERIFY(files::writeAtomic(_dir->file(QString::fromLatin1(RetailCartMode::kFileName)), content));
        QCoro::waitFor(RetailCartMode::ensureLoaded());
        QCOMPARE(RetailCartMode::separateLines().value(), separate);
    }

    void setBeforeLoadWins()
    {
        FilesOn on;
        const QString file = _dir->file(QString::fromLatin1(RetailCartMode::kFileName));
        QVERIFY(files::writeAtomic(file, "separate"));
        // set() before any load changes the value in memory and the file as well.
        QCoro::waitFor(RetailCartMode::set(false));
        QCOMPARE(files::readAll(file), std::optional<QByteArray>("merge"));
        // The file now contradicts the memory on purpose. If ensureLoaded() read it again,
        // separateLines() would turn true.
        QVERIFY(files::writeAtomic(file, "separate"));
        QCoro::waitFor(RetailCartMode::ensureLoaded());
        QCOMPARE(RetailCartMode::separateLines().value(), false);
    }

    void withoutFilesOnlyMemoryChanges()
    {
        // With files off the choice holds for the running process and no setting file appears.
        QCoro::waitFor(RetailCartMode::set(false));
        QCOMPARE(RetailCartMode::separateLines().value(), false);
        QVERIFY(!QFile::exists(_dir->file(QString::fromLatin1(RetailCartMode::kFileName))));
    }
};
POS_TEST_CLASS(RetailCartModeTest)

class RetailCatalogRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void productReaders_data()
    {
        QTest::addColumn<QByteArray>("product");
        QTest::addColumn<double>("unitWeight");
        QTest::addColumn<bool>("loose");
        QTest::addColumn<double>("price");
        // Weight and price may come as numbers or as numeric text. A weight that is missing, zero,
        // negative or unreadable becomes 1.0, and a price that is missing or unreadable becomes
        // 0.0.
        QTest::newRow("numbers") << QByteArray(R"({"unit_weight":25,"allow_loose_sale":1,"selling_price":1200})")
                                 << 25.0 << true << 1200.0;
        QTest::newRow("numeric text") << QByteArray(
                                             R"({"unit_weight":"2.5","allow_loose_sale":true,"selling_price":"99.5"})")
                                      << 2.5 << true << 99.5;
        // The loose flag is stricter than the figures: the number 1 and true count, the text "1"
        // does not.
        QTest::newRow("text 1 is not loose") << QByteArray(R"({"allow_loose_sale":"1"})") << 1.0 << false << 0.0;
        QTest::newRow("zero weight") << QByteArray(R"({"unit_weight":0})") << 1.0 << false << 0.0;
        QTest::newRow("negative weight") << QByteArray(R"({"unit_weight":-3})") << 1.0 << false << 0.0;
        // A plain conversion to double may accept "nan" as a value, so the reader has to turn it
        // down itself; the price becomes 0.0.
        QTest::newRow("unreadable weight")
            << QByteArray(R"({"unit_weight":"abc","selling_price":"nan"})") << 1.0 << false << 0.0;
    }
    void productReaders()
    {
        QFETCH(QByteArray, product);
        QFETCH(double, unitWeight);
        QFETCH(bool, loose);
        QFETCH(double, price);
        // The parse result is used unchecked, so the text in each data row must be valid JSON.
        const RetailProduct p = RetailProduct::fromJson(*json::parse(product));
        QCOMPARE(p.unitWeight(), unitWeight);
        QCOMPARE(p.allowLooseSale(), loose);
        QCOMPARE(p.sellingPrice(), price);
    }

    void snapshotRoundTripKeepsUnknownKeys()
    {
        // "junk" is not a map and is dropped, which leaves one product. The keys zeta and extra
        // have no reader here but must come out again, or saving a snapshot would lose what the
        // server sent. The stock, read from "4" as 4.0, goes back as the number 2.5 in its old
        // place.
        const QByteArray text =
            R"({"products":[{"id":7,"zeta":1,"stock_quantity":"4"},"junk"],"customers":[{"id":"c1","extra":[1]}]})";
        CatalogSnapshot snap = CatalogSnapshot::fromJson(*json::parse(text));
        QCOMPARE(int(snap.products.size()), 1);
        QCOMPARE(snap.products[0].stockQuantity(), 4.0);
        snap.products[0].setStockQuantity(2.5);
        QCOMPARE(json::dump(snap.toJson()),
                 std::string(R"({"products":[{"id":7,"zeta":1,"stock_quantity":2.5}],)"
                             R"("customers":[{"id":"c1","extra":[1]}]})"));
        // Input that is no map gives two empty lists instead of a failure.
        QCOMPARE(CatalogSnapshot::fromJson(Json("x")).toJson().dump(),
                 std::string(R"({"products":[],"customers":[]})"));
    }

    // Copies are handles on one cart (a checkout that outlives its screen);
    // the next session's store starts with nothing of it.
    void cartStoreCopiesShareOneCartANewOneIsEmpty()
    {
        RetailCartStore first;
        first.cart().push_back(Json{{"id", 1}});
        first.heldCarts().push_back(Json{{"cart", Json::array()}});
        first.setBillDiscount(15);
        first.setSelectedCustomerId(QStringLiteral("c1"));
        first.setPaymentMethod(QStringLiteral("upi"));
        // Makes the id on the shared cart, so the copy taken afterwards has the same one. A store
        // that was never asked, such as next below, has an empty id.
        const QString bill = first.ensureBillId();
        const RetailCartStore copy = first;
        QVERIFY(copy.sameCartAs(first));
        QCOMPARE(copy.cart().size(), size_t(1));
        QCOMPARE(copy.billId(), bill);
        QCOMPARE(copy.paymentMethod(), QStringLiteral("upi"));

        const RetailCartStore next;
        QVERIFY(!next.sameCartAs(first));
        QVERIFY(next.cart().empty());
        QVERIFY(next.heldCarts().empty());
        QCOMPARE(next.billDiscount(), 0.0);
        QCOMPARE(next.selectedCustomerId(), std::nullopt);
        // A new store starts at cash, so a payment method chosen in one session does not carry
        // over.
        QCOMPARE(next.paymentMethod(), QStringLiteral("cash"));
        QVERIFY(next.billId().isEmpty());
    }
};
POS_TEST_CLASS(RetailCatalogRecordsTest)

#include "test_retail_catalog_cache.moc"
