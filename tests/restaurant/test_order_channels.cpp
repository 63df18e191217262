/*
 * Checks how order texts are matched to delivery channels, which colours a channel's card gets,
 * and how the set of enabled channels is kept in memory and in the preferences. The set is static
 * state, so it is reset before each test and each data row, together with a fresh application
 * directory for the stored preferences. Setting the channels writes the stored list, and loading
 * from the cache reads it back.
 */
#include "core/prefs_store.h"
#include "restaurant/model/order_channels.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QCoro/QCoroTask>
#include <QTest>

class OrderChannelsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempAppDir> _dir;
private Q_SLOTS:
    // Qt Test calls this before every row of a data-driven test, not only before each slot, so no
    // row sees the set left by the one before.
    void init()
    {
        _dir = std::make_unique<TempAppDir>();
        OrderChannels::resetForTest();
    }
    void cleanup() { _dir.reset(); }

    // A text matches when, after outer blanks are cut and case is ignored, it is the bare name or
    // the name followed by at most one blank and a "#" part. "Zomato 12" and "Swiggy Instamart"
    // therefore stay unmatched, which matters because a match also makes the prices tax-inclusive.
    void match_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("channel");  // display name, "" for none
        QTest::newRow("null") << QString() << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blanks") << "   "
                                << "";
        QTest::newRow("name") << "Swiggy"
                              << "Swiggy";
        QTest::newRow("upper case, blank hash number, padded") << "  ZOMATO #4411 "
                                                               << "Zomato";
        QTest::newRow("hash without blank") << "swiggy#12"
                                            << "Swiggy";
        QTest::newRow("blank and number without hash") << "Zomato 12"
                                                       << "";
        QTest::newRow("dash") << "Zomato-12"
                              << "";
        QTest::newRow("another word") << "Swiggy Instamart"
                                      << "";
        QTest::newRow("longer word") << "Swiggyone"
                                     << "";
        QTest::newRow("dine-in") << "Dine-In"
                                 << "";
        QTest::newRow("two blanks before hash") << "Zomato  #1"
                                                << "";
    }
    void match()
    {
        QFETCH(QString, text);
        QFETCH(QString, channel);
        const auto c = OrderChannels::match(text);
        QCOMPARE(c ? c->displayName : QString(), channel);
        // The three other lookups must agree with match(): all say yes for a matched text and no
        // for any other.
        QCOMPARE(OrderChannels::isAggregator(text), !channel.isEmpty());
        QCOMPARE(OrderChannels::isTaxInclusive(text), !channel.isEmpty());
        QCOMPARE(OrderChannels::orderTypeOf(text).value_or(QString()), channel);
    }

    // The values read as alpha, red, green, blue: 0x33 is 20 % and 0x1A about 10 % of 255. For the
    // opaque text colour, 35 % black as an alpha of 89 leaves 166 / 255 of each part: 226 gives
    // 147.1, 55 gives 35.8 and 68 gives 44.3. With the fractions dropped that is 0x93, 0x23, 0x2C.
    void colours()
    {
        const OrderChannel zomato = OrderChannels::all().at(1);
        QCOMPARE(zomato.cardColor(true).rgba(), 0x33E23744u);
        QCOMPARE(zomato.cardColor(false).rgba(), 0x1AE23744u);
        QCOMPARE(zomato.textColor(true).rgba(), 0xF2E23744u);
        // 65 % of 0xE2, 0x37, 0x44 with 35 % black over it, opaque.
        QCOMPARE(zomato.textColor(false).rgba(), 0xFF93232Cu);
    }

    // Enabled channels come back in the fixed channel order, not the order given. An unknown name
    // enables nothing, yet it replaces the stored set and so counts as a change.
    void setEnabled_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QStringList>("enabled");
        QTest::newRow("same set") << QStringList{"Swiggy"} << false << QStringList{"Swiggy"};
        QTest::newRow("both, any case") << QStringList{"ZOMATO", "swiggy"} << true << QStringList{"Swiggy", "Zomato"};
        QTest::newRow("duplicates dropped") << QStringList{"swiggy", "Swiggy"} << false << QStringList{"Swiggy"};
        QTest::newRow("none") << QStringList{} << true << QStringList{};
        QTest::newRow("unknown name enables nothing") << QStringList{"magicpin"} << true << QStringList{};
    }
    void setEnabled()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, changed);
        QFETCH(QStringList, enabled);
        // Every row starts from Swiggy alone, so "changed" is measured against that set. The call
        // must itself report a change, which shows that the set after a reset is a different one.
        QVERIFY(QCoro::waitFor(OrderChannels::setEnabled({"Swiggy"})));
        QCOMPARE(QCoro::waitFor(OrderChannels::setEnabled(names)), changed);
        QStringList shown;
        for (const OrderChannel& c : OrderChannels::enabled())
            shown << c.displayName;
        QCOMPARE(shown, enabled);
        // The stored list keeps the given order, in lower case and without repeats: "ZOMATO",
        // "swiggy" is saved as zomato, swiggy. Unknown names are saved too.
        QStringList lower;
        for (const QString& n : names)
            if (!lower.contains(n.toLower()))
                lower << n.toLower();
        QCOMPARE(*PrefsStore::instance().getStringList(OrderChannels::kEnabledKey), lower);
    }

    void loadFromCache()
    {
        QCoro::waitFor(OrderChannels::setEnabled({"Zomato"}));
        PrefsStore::instance().remove(OrderChannels::kEnabledKey);
        QCoro::waitFor(OrderChannels::loadEnabledFromCache());
        QCOMPARE(OrderChannels::enabledSlugs(), QStringList{"zomato"});  // missing key keeps the set

        // Written straight to the preferences, past setEnabled(), so the lower case seen below has
        // to come from loading. The unknown "other" stays in the slugs without enabling a channel.
        PrefsStore::instance().setStringList(OrderChannels::kEnabledKey, {"SWIGGY", "other"});
        QCoro::waitFor(OrderChannels::loadEnabledFromCache());
        QCOMPARE(OrderChannels::enabledSlugs(), (QStringList{"swiggy", "other"}));
        QVERIFY(OrderChannels::isEnabled(OrderChannels::all().at(0)));
        QVERIFY(!OrderChannels::isEnabled(OrderChannels::all().at(1)));
    }
};

POS_TEST_CLASS(OrderChannelsTest)
#include "test_order_channels.moc"
