/*
 * Tests how the shop's details are cleaned, stored and shown. Some tests build a BusinessInfo
 * directly and check its texts; others save or load through PrefsStore and then read the store's
 * keys and BusinessInfo::stored(). The store is a single shared instance, so each test that uses
 * it first creates a TempAppDir. The payload tests cover details sent as JSON, where a mobile may
 * be a number and the whole value may not be an object.
 */
#include "core/prefs_store.h"
#include "session/business_info.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QCoro/QCoroTask>
#include <QTest>

// The shop's details: how they are kept and how they read.
class BusinessInfoTest : public QObject {
    Q_OBJECT
private Q_SLOTS:

    void getters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("gst");
        QTest::addColumn<QString>("contactLine");
        QTest::addColumn<QString>("headerName");
        QTest::addColumn<QString>("displayName");
        // The texts are trimmed and the name is put in capitals. With both parts present, the
        // contact line joins them with three spaces.
        QTest::newRow("everything") << " Spice Hut "
                                    << " 98765 "
                                    << "29AB"
                                    << "Mob: 98765   GSTIN: 29AB"
                                    << "SPICE HUT"
                                    << "SPICE HUT";
        // With one part missing, its label and the separator go too.
        QTest::newRow("gst only") << "Spice Hut"
                                  << ""
                                  << "29AB"
                                  << "GSTIN: 29AB"
                                  << "SPICE HUT"
                                  << "SPICE HUT";
        QTest::newRow("mobile only") << "Spice Hut"
                                     << "98765"
                                     << "  "
                                     << "Mob: 98765"
                                     << "SPICE HUT"
                                     << "SPICE HUT";
        // A name of spaces counts as no name. headerName then has a fixed title to print, while
        // displayName stays empty.
        QTest::newRow("neither, no name") << "   "
                                          << ""
                                          << ""
                                          << ""
                                          << "TAX INVOICE"
                                          << "";
    }
    void getters()
    {
        QFETCH(QString, name);
        QFETCH(QString, mobile);
        QFETCH(QString, gst);
        // The second argument is the address. It is empty for each row, which is why hasAddress
        // must be false below.
        const BusinessInfo b(name, "", mobile, gst);
        // QTEST reads the expected value from the column of that name, so these three columns are
        // not fetched above.
        QTEST(b.contactLine(), "contactLine");
        QTEST(b.headerName(), "headerName");
        QTEST(b.displayName(), "displayName");
        QCOMPARE(b.hasName(), !name.trimmed().isEmpty());
        QCOMPARE(b.hasAddress(), false);
    }

    void saveTrimsAndKeepsBlanks()
    {
        TempAppDir dir;
        auto& store = PrefsStore::instance();
        // Set beforehand to show that the blank GST number in the save below does not wipe a
        // stored one.
        store.setString("business_gst", "27XYZ");
        // Only texts with something in them are written: the name is trimmed, the GST number "   "
        // leaves "27XYZ" in place, and the empty mobile does not even create its key.
        QCoro::waitFor(BusinessInfo::save("  Shah Store ", "4 Station Rd", "", "   "));
        QCOMPARE(*store.getString("business_name"), QStringLiteral("Shah Store"));
        QCOMPARE(*store.getString("business_gst"), QStringLiteral("27XYZ"));
        QVERIFY(!store.contains("business_mobile"));
        // stored() shows the new details straight after the save, without a call to load.
        QCOMPARE(BusinessInfo::stored().headerName(), QStringLiteral("SHAH STORE"));
        QCOMPARE(BusinessInfo::stored().gstNumber(), QStringLiteral("27XYZ"));

        QCoro::waitFor(BusinessInfo::clear());
        QVERIFY(!store.contains("business_name") && !store.contains("business_gst") &&
                !store.contains("business_address"));
        // clear has to reset what stored() returns as well as the keys, or the old shop name would
        // still be printed.
        QCOMPARE(BusinessInfo::stored().headerName(), QStringLiteral("TAX INVOICE"));
    }

    // The catalogue's reply after every sale brings the same details: the
    // file is written only when one of them changed.
    void sameDetailsWriteNothing_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<int>("writes");
        // The name is the same once trimmed, the number 98 equals the stored text "98", and the
        // empty GST number changes nothing, so no write is expected.
        QTest::newRow("the same") << R"({"name":" Shah Store","address":"4 Station Rd","mobile":98,"gst":""})" << 0;
        QTest::newRow("a new mobile") << R"({"name":"Shah Store","address":"4 Station Rd","mobile":99})" << 1;
        QTest::newRow("a new name") << R"({"name":"Shah Stores","address":"4 Station Rd","mobile":98})" << 1;
    }
    void sameDetailsWriteNothing()
    {
        QFETCH(QString, payload);
        QFETCH(int, writes);
        TempAppDir dir;
        auto& store = PrefsStore::instance();
        // Saves the starting details before the hook is set, so that this write is not counted.
        QCoro::waitFor(BusinessInfo::saveFromPayload(
            *json::parse(std::string_view(R"({"name":"Shah Store","address":"4 Station Rd","mobile":98})"))));
        int written = 0;
        store.setWriteHookForTest([&] { ++written; });
        QCoro::waitFor(BusinessInfo::saveFromPayload(*json::parse(payload)));
        // Removed before the checks, because a failing QCOMPARE returns at once. The store
        // outlives this test, and a hook left in place would write to a local that no longer
        // exists.
        store.setWriteHookForTest({});
        QCOMPARE(written, writes);
        const Json sent = *json::parse(payload);
        // Reads the name with operator[] on a const value, which does not add missing keys, so
        // each row's payload must contain a name.
        QCOMPARE(BusinessInfo::stored().shopName(), json::toQ(sent["name"].get<std::string>()).trimmed());
    }

    void loadReadsTheKeys()
    {
        TempAppDir dir;
        auto& store = PrefsStore::instance();
        store.setString("business_name", "Spice Hut");
        store.setString("business_mobile", "98");
        // The keys were written straight to the store, so load has to read them. It returns the
        // details and also updates what stored() gives, as the last check shows.
        const BusinessInfo b = QCoro::waitFor(BusinessInfo::load());
        QCOMPARE(b.shopName(), QStringLiteral("Spice Hut"));
        QCOMPARE(b.address(), QString(""));
        QCOMPARE(BusinessInfo::stored().contactLine(), QStringLiteral("Mob: 98"));
    }

    void payloads_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("mobile");  // stored business_mobile; "-" = untouched
        QTest::newRow("text") << R"({"name":"S","mobile":"98220 01122"})"
                              << "98220 01122";
        // Too large for 32 bits, so the number must be read in a wider type to keep its digits.
        QTest::newRow("integer") << R"({"name":"S","mobile":9822001122})"
                                 << "9822001122";
        // A whole number must be written without ".0" or an exponent, whichever way the JSON
        // spells it. The next row gives the same digits.
        QTest::newRow("whole double") << R"({"name":"S","mobile":9822001122.0})"
                                      << "9822001122";
        QTest::newRow("exponent form") << R"({"name":"S","mobile":9.822001122e9})"
                                       << "9822001122";
        QTest::newRow("null mobile") << R"({"name":"S","mobile":null})"
                                     << "-";
        // The list contains a mobile, but only an object at the top level counts as details.
        QTest::newRow("a list") << R"([{"mobile":"1"}])"
                                << "-";
        QTest::newRow("nothing") << "null"
                                 << "-";
        QTest::newRow("a text") << R"("mobile")"
                                << "-";
    }
    void payloads()
    {
        QFETCH(QString, payload);
        QFETCH(QString, mobile);
        TempAppDir dir;
        // The marker makes "left alone" visible: a payload without a usable mobile must keep it,
        // and writing an empty text would show up as a difference.
        PrefsStore::instance().setString("business_mobile", "-");
        QCoro::waitFor(BusinessInfo::saveFromPayload(*json::parse(payload)));
        QCOMPARE(*PrefsStore::instance().getString("business_mobile"), mobile);
    }

    void detailsRoundTrip()
    {
        // The number 98 comes back as the text "98". The result is compared as text, so the order
        // of the keys is checked too.
        const BusinessDetails d = BusinessDetails::fromJson(
            *json::parse(std::string_view(R"({"name":"S","address":"A","mobile":98,"gst":"G"})")));
        QCOMPARE(QString::fromStdString(json::dump(d.toJson())),
                 QStringLiteral(R"({"name":"S","address":"A","mobile":"98","gst":"G"})"));
        // A null value gives empty details instead of an error.
        QCOMPARE(BusinessDetails::fromJson(Json()).name, QString());
    }
};

POS_TEST_CLASS(BusinessInfoTest)

#include "test_business_info.moc"
