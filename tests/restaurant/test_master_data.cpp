/*
 * Runs the restaurant screen's master data load against a scripted server and checks what ends up
 * in the screen state, the preference store and the separate menu cache file. A load test seeds
 * its carts or preferences and scripts the pos-data reply first, then waits for loadData and
 * compares, because the load reads both while it runs. The picture test drives ProductImages in
 * the same manner, from the list request to the stored image file. A second class checks
 * storedJson, which reads a preference back whether it was kept as a value or as text.
 */
#include "core/files.h"
#include "offline/res_menu_cache.h"
#include "order_fixture.h"
#include "restaurant/model/master_data_loader.h"
#include "restaurant/model/restaurant_store_keys.h"
#include "restaurant/model/ticket_sync.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

namespace {
// The reply shared by the load tests, with odd shapes put in on purpose: cgst is text while sgst
// is a number, "Pickup #4" has a live cart but is no listed table, and the cart of "Broken" is a
// string instead of a list of lines.
Json sampleData()
{
    return J("{\"products\":[{\"id\":1,\"name\":\"Tea\",\"sku\":\"DRINK\",\"selling_price\":20}], "
             "\"tables\":[{\"name\":\"T-1\",\"admin_id\":7},{\"name\":\"T-2\",\"admin_id\":7}], "
             "\"customers\":[{\"id\":5,\"name\":\"Asha\"}],\"tax\":{\"cgst\":\"2.5\",\"sgst\":2.5},\"business\":{"
             "\"name\":\"Cafe\"}, \"live_carts\":{\"T-2\":[{\"id\":1,\"qty\":2}],\"Pickup "
             "#4\":[{\"id\":1,\"qty\":1}],\"Broken\":\"x\"}}");
}
}  // namespace

// Each test builds its own OrderFixture, so replies scripted in one test do not answer requests in
// another.
class MasterDataTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Covers the merge of three sources of carts in one load: the server's live carts, the carts
    // already on the screen and the queued offline sales. Each ticket name stands for one case, so
    // changing a name or quantity in the setup changes which rule is checked.
    void firstLoadAppliesAndCaches()
    {
        OrderFixture f;
        f.server.on("GET", "/api/res/pos-data", ScriptedServer::Reply{200, OrderFixture::posData(sampleData())});
        auto& m = f.make();
        // Local: a table the server no longer lists, an unseen delivery, a queued offline sale.
        f.s().masterCarts.assign(J("{\"T-1\":[{\"id\":1,\"qty\":1}],\"Delivery #1\":[{\"id\":1,\"qty\":1}],\"Pickup "
                                   "#4\":[{\"id\":9,\"qty\":9}]}"));
        // The queued sale must be stored before loadData starts. Its quantity of 9 differs from
        // the server's 1 for the same ticket, so the later comparison shows which side won.
        PrefsStore::instance().setString(QStringLiteral("offline_sales"),
                                         QStringLiteral("[{\"offline_id\":\"OFF-1700000000000-1\",\"table_name\":"
                                                        "\"Pickup #4\",\"cart\":[{\"id\":9,\"qty\":9}],"
                                                        "\"total_amount\":90}]"));
        // waitFor runs the event loop until the coroutine has finished, so the checks below see
        // the final state and not a half-applied load.
        QCoro::waitFor(m.data().loadData());
        auto& s = f.s();
        QVERIFY(!s.isLoading);
        QVERIFY(s.isOnline);
        QCOMPARE(s.shopData.products().size(), size_t(1));
        QCOMPARE(s.shopData.taxRates()["sgst"], Json(2.5));
        // T-1 is a listed table with no entry in live_carts. Its one local line is dropped, but
        // the key stays in the map.
        QVERIFY(s.masterCarts.linesOf(QStringLiteral("T-1")).empty());  // emptied, kept
        QVERIFY(s.masterCarts.contains(QStringLiteral("T-1")));
        QVERIFY(s.masterCarts.hasLines(QStringLiteral("Delivery #1")));                   // never seen on the server
        QCOMPARE(s.masterCarts.linesOf(QStringLiteral("Pickup #4"))[0]["qty"], Json(9));  // offline sale wins
        // The server's ticket names are tracked apart from the lines: "Pickup #4" counts as seen
        // on the server although its lines came from the offline sale.
        QVERIFY(m.sync().serverTickets().contains(QStringLiteral("Pickup #4")));
        // T-2 had no local cart and no queued sale, so the server's line with quantity 2 is taken.
        QCOMPARE(s.masterCarts.linesOf(QStringLiteral("T-2"))[0]["qty"], Json(2));
        // A cart that is not a list is left out without failing the rest of the load.
        QVERIFY(!s.masterCarts.contains(QStringLiteral("Broken")));
        // The test selects nothing itself, so the load has to pick the first table of the list.
        QCOMPARE(s.selectedTable.name(), QStringLiteral("T-1"));
        // The menu sits in its own file; the preference file keeps only the tickets.
        QCOMPARE(s.menuCache.value("cache_products")[0]["name"], Json("Tea"));
        QCOMPARE(s.menuCache.value("cache_tables")[1]["name"], Json("T-2"));
        // The business details stay in the preferences, unlike products and tables.
        QVERIFY(PrefsStore::instance().getString(QStringLiteral("cache_business"))->contains(QStringLiteral("Cafe")));
        QVERIFY(!PrefsStore::instance().contains(QStringLiteral("cache_products")));
        // A missing preference file counts as empty here and passes. The menu file on the next
        // line has no such fallback and must exist.
        QVERIFY(!files::readAll(PrefsStore::defaultPath()).value_or(QByteArray()).contains("\"Tea\""));
        QVERIFY(files::readAll(ResMenuCache::_file())->contains("\"Tea\""));
        QVERIFY(PrefsStore::instance().getString(QStringLiteral("pos_master_carts"))->contains(QStringLiteral("T-2")));
    }

    // The menu file is written when the menu changes, not at every load.
    void menuCacheIsWrittenOnlyWhenItChanges()
    {
        OrderFixture f;
        Json d = sampleData();
        // Without live carts the replies differ only in menu data, which is what the write counter
        // is about.
        d.erase("live_carts");
        f.server.on("GET", "/api/res/pos-data", ScriptedServer::Reply{200, OrderFixture::posData(d)});
        auto& m = f.make();
        // Counted from here, since building the screen may already have written the file.
        const int before = f.s().menuCache.writesForTest();
        QCoro::waitFor(m.data().loadData());
        QCoro::waitFor(m.data().loadData());
        // Two loads with the same reply add one write: the first stores the menu, the second finds
        // it unchanged.
        QCOMPARE(f.s().menuCache.writesForTest(), before + 1);
        // One changed price, 20 to 25, has to be enough for a second write. The route is scripted
        // again so that the third load sees it.
        d["products"][0]["selling_price"] = 25;
        f.server.on("GET", "/api/res/pos-data", ScriptedServer::Reply{200, OrderFixture::posData(d)});
        QCoro::waitFor(m.data().loadData());
        QCOMPARE(f.s().menuCache.writesForTest(), before + 2);
        QCOMPARE(f.s().menuCache.value("cache_products")[0]["selling_price"], Json(25));
    }

    // Copies left in the preferences when the file could not be written are
    // the newer ones: the next start reads them and moves them into the file.
    void preferenceCopiesWinOverTheFile()
    {
        OrderFixture f;
        // The file gets one customer and the preferences get two, so a size of 2 can only come
        // from the preferences.
        ResMenuCache().store(Json{{"cache_customers", J(R"([{"id":1,"name":"Old"}])")}});
        PrefsStore::instance().setString(QStringLiteral("cache_customers"),
                                         QStringLiteral(R"([{"id":1,"name":"Old"},{"id":null,"name":"Nina"}])"));
        // Each cache reads the file anew.
        QCOMPARE(ResMenuCache().value("cache_customers").size(), size_t(2));
        // The read above also did the move. With the preference key gone, the next cache can find
        // Nina only in the file, which also shows that a row with a null id survives.
        QVERIFY(!PrefsStore::instance().contains(QStringLiteral("cache_customers")));
        QCOMPARE(ResMenuCache().value("cache_customers")[1]["name"], Json("Nina"));
    }

    // A damaged menu file is kept aside; the screen starts without a cache.
    void damagedMenuCacheIsSetAside()
    {
        OrderFixture f;
        QFile file(ResMenuCache::_file());
        // The broken JSON is written before the screen is made, and closed so that its bytes are
        // on disk when the cache first reads it.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"cache_products\": [");
        file.close();
        // A failing server leaves the cache as the only source, so an empty product list proves
        // that nothing was taken from the damaged file.
        f.server.on("GET", "/api/res/pos-data", ScriptedServer::Reply{500, "{}"});
        auto& m = f.make();
        QCoro::waitFor(m.data().loadData());
        QVERIFY(f.s().shopData.products().empty());
        QVERIFY(!f.s().isOnline);
        QVERIFY(QFile::exists(ResMenuCache::_file() + QStringLiteral(".damaged")));
    }

    // Three kinds of unusable reply: a failed status, a good status without products, and a field
    // of the wrong type. The first two count as being offline, the third as a parse error, and
    // only the message differs between them.
    void unusableReplyFallsBackToCache_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("message");
        QTest::newRow("no reply") << 500 << "{}"
                                  << "Offline Mode Active.";
        QTest::newRow("empty products") << 200 << "{\"products\":[],\"tax\":null}"
                                        << "Offline Mode Active.";
        // The products in this row are valid, but tables is an object instead of a list. The
        // screen must still show "Cached" and not "X", so a reply is not applied in part.
        QTest::newRow("tables of the wrong kind")
            << 200 << "{\"products\":[{\"id\":1,\"name\":\"X\"}],\"tables\":{\"a\":1}}"
            << "Error parsing POS Data";
    }
    void unusableReplyFallsBackToCache()
    {
        QFETCH(int, status);
        QFETCH(QString, data);
        QFETCH(QString, message);
        OrderFixture f;
        PrefsStore::instance().setString(QStringLiteral("cache_products"),
                                         QStringLiteral("[{\"id\":3,\"name\":\"Cached\"}]"));
        PrefsStore::instance().setString(QStringLiteral("cache_tax"), QStringLiteral("{\"cgst\":5}"));
        f.server.on("GET", "/api/res/pos-data",
                    ScriptedServer::Reply{status, OrderFixture::posData(*json::parse(data))});
        auto& m = f.make();
        QStringList shown;
        // Connected before the load, as a message sent earlier would be missed. The screen state
        // is the context object, so the connection ends with it.
        QObject::connect(&f.s(), &ResPosScreenState::message, &f.s(),
                         [&](const QString& text, quint32, int) { shown << text; });
        QCoro::waitFor(m.data().loadData());
        QVERIFY(!f.s().isLoading);
        QVERIFY(!f.s().isOnline);
        QCOMPARE(f.s().shopData.products()[0]["name"], Json("Cached"));
        QCOMPARE(f.s().shopData.taxRates()["cgst"], Json(5));
        // Comparing the whole list also fails on a repeated or additional message.
        QCOMPARE(shown, QStringList{message});
        // The copy an older build left in the preferences moved into the menu file.
        QVERIFY(!PrefsStore::instance().contains(QStringLiteral("cache_products")));
        QCOMPARE(f.s().menuCache.value("cache_products")[0]["name"], Json("Cached"));
    }

    // A null tax replaces the rates on the screen, but the stored copy stays as it was, ready for
    // a later load that falls back to the cache.
    void nullTaxKeepsTheCachedOne()
    {
        OrderFixture f;
        PrefsStore::instance().setString(QStringLiteral("cache_tax"), QStringLiteral("{\"cgst\":5}"));
        Json d = sampleData();
        d["tax"] = nullptr;
        f.server.on("GET", "/api/res/pos-data", ScriptedServer::Reply{200, OrderFixture::posData(d)});
        auto& m = f.make();
        QCoro::waitFor(m.data().loadData());
        QVERIFY(f.s().shopData.taxRates().is_null());
        QCOMPARE(*PrefsStore::instance().getString(QStringLiteral("cache_tax")), QStringLiteral("{\"cgst\":5}"));
    }

    // The steps build on each other: request counts add up through the whole test, and the file
    // downloaded early on is emptied later.
    void picturesSyncAndDownload()
    {
        OrderFixture f;
        const std::string base = f.server.url().toStdString();
        // Product 1 has a real picture address, product 2 only blanks, and product 3 an address
        // that answers with HTML.
        const Json list = {{"products",
                            Json::array({{{"id", 1}, {"detail", {{"image_url", base + "/img/1"}}}},
                                         {{"id", 2}, {"detail", {{"image_url", "   "}}}},
                                         {{"id", 3}, {"detail", {{"image_url", base + "/img/text"}}}}})}};
        f.server.on("GET", "/api/app/products/7", ScriptedServer::Reply{200, json::dump(list)});
        f.server.on("GET", "/img/1", ScriptedServer::Reply{200, "BMfakeimagebytes", "image/bmp"});
        f.server.on("GET", "/img/text", ScriptedServer::Reply{200, "<html>", "text/html"});
        const Json tables = J("[{\"name\":\"T-1\",\"admin_id\":7}]");

        QCoro::waitFor(ProductImages::sync(J("[{\"admin_id\":\"0\"}]")));
        QCOMPARE(f.server.count("GET", "/api/app/products/7"), 0);  // no owner: no request
        // The admin_id of the table, 7, becomes the last part of the list's path.
        QCoro::waitFor(ProductImages::sync(tables));
        QCoro::waitFor(ProductImages::sync(tables));  // within 600 s: nothing
        QCOMPARE(f.server.count("GET", "/api/app/products/7"), 1);
        const auto urls = ProductImages::urls().value();
        // Products 1 and 3 remain, keyed by id as text; the blank address is dropped.
        QCOMPARE(urls.size(), 2);
        QVERIFY(!urls.contains(QStringLiteral("2")));
        // The first request is the product list, and it has to go out without the authorization
        // header.
        QVERIFY(!f.server.requests().front().hasHeader("authorization"));

        const QString url = urls.value(QStringLiteral("1"));
        // Many cards at once: one download.
        QVERIFY(!ProductImages::localFile(url));
        // The first call found no file and started the download. This one comes while it is still
        // running and must not start another.
        QVERIFY(!ProductImages::localFile(url));
        QVERIFY(ui::waitUntil([&] { return !ProductImages::isDownloading(url); }));
        QCOMPARE(f.server.count("GET", "/img/1"), 1);
        const auto file = ProductImages::localFile(url);
        QVERIFY(file);
        QVERIFY(file->endsWith(ProductImages::_fileName(url)));
        // Not an image: not stored.
        const QString text = urls.value(QStringLiteral("3"));
        // The reply has status 200, but its type is text/html, so the download ends without
        // leaving a file.
        QVERIFY(!ProductImages::localFile(text));
        QVERIFY(ui::waitUntil([&] { return !ProductImages::isDownloading(text); }));
        QVERIFY(!QFile::exists(ProductImages::folder() + QLatin1Char('/') + ProductImages::_fileName(text)));
        // A zero-length file counts as missing.
        ProductImages::resetForTest();
        // Cutting the file to zero bytes makes the lookup answer nothing and fetch again, which
        // takes the picture's request count from 1 to 2.
        QFile::resize(*file, 0);
        QVERIFY(!ProductImages::localFile(url));
        QVERIFY(ui::waitUntil([&] { return f.server.count("GET", "/img/1") == 2; }));
        // After the 600 s the list is read again; a failed read is retried at once.
        Clock::advance(601000);
        // The clock moved 601 s, just past the limit. Both syncs then reach the server, 1 + 2 = 3
        // requests, because a failed read does not start a new waiting time.
        f.server.on("GET", "/api/app/products/7", ScriptedServer::Reply{500, "{}"});
        QCoro::waitFor(ProductImages::sync(tables));
        QCoro::waitFor(ProductImages::sync(tables));
        QCOMPARE(f.server.count("GET", "/api/app/products/7"), 3);
    }
};

// A stored list or map reads the same whether it was kept as a value or as its JSON text.
class StoredJsonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void valueOrText_data()
    {
        QTest::addColumn<QString>("keptAs");  // "value", "text" or "" (no key)
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("read");  // read back as `kept`, or nothing
        QTest::newRow("missing") << ""
                                 << "" << false;
        QTest::newRow("map as a value") << "value"
                                        << R"({"T1":{"id":5}})" << true;
        QTest::newRow("list as a value") << "value"
                                         << "[1,2]" << true;
        QTest::newRow("map as text") << "text"
                                     << R"({"T1":{"id":5}})" << true;
        QTest::newRow("list as text") << "text"
                                      << "[1,2]" << true;
        // Text that does not parse gives no value, the same result as a missing key.
        QTest::newRow("damaged text") << "text"
                                      << "[1," << false;
        // A stored null is still a value: the result holds a JSON null and is not empty.
        QTest::newRow("null kept") << "value"
                                   << "null" << true;
    }
    void valueOrText()
    {
        QFETCH(QString, keptAs);
        QFETCH(QString, kept);
        QFETCH(bool, read);
        auto& store = PrefsStore::instance();
        // A failed QCOMPARE returns from the function at once. The guard removes the key even
        // then, so one row cannot leave its value in the shared store for the next.
        const auto restore = qScopeGuard([&] { store.remove(QStringLiteral("k")); });
        if (keptAs == QLatin1String("value"))
            store.setValue(QStringLiteral("k"), J(kept.toStdString()));
        else if (keptAs == QLatin1String("text"))
            store.setString(QStringLiteral("k"), kept);
        const std::optional<Json> got = storedJson(store, "k");
        QCOMPARE(got.has_value(), read);
        if (read)
            QCOMPARE(*got, J(kept.toStdString()));
    }
};

POS_TEST_CLASS(MasterDataTest)
POS_TEST_CLASS(StoredJsonTest)
#include "test_master_data.moc"
