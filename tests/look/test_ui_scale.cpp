/*
 * Checks a zoom factor that is held between 0.6 and 1.4, rounded to hundredths, loaded from the
 * preferences store, stepped up and down, and applied to layout and text sizes. The factor is one
 * value shared by the whole process, so it goes back to 1.0 around each test, and tests that reach
 * the store first create a TempAppDir. The asynchronous setters are run to their end with
 * QCoro::waitFor before the live value or the stored "ui_scale" is read.
 */
#include "core/prefs_store.h"
#include "look/metrics.h"
#include "look/ui_scale.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QCoro/QCoroTask>
#include <QFontInfo>
#include <QTest>

class UiScaleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init and cleanup around each data row as well, so a row that ends at 1.4 does
    // not become the start of the next.
    void init() { UiScale::value().set(1.0); }
    void cleanup() { UiScale::value().set(1.0); }

    void clamp_data()
    {
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::newRow("too large") << 2.0 << 1.4;
        QTest::newRow("too small") << 0.333 << 0.6;
        QTest::newRow("rounds up") << 0.876 << 0.88;
        // 0.875 has an exact binary form, so this is a true tie: 87.5 hundredths go to 88, not 87.
        QTest::newRow("half away from zero") << 0.875 << 0.88;
        QTest::newRow("inside") << 0.85 << 0.85;
        // NaN fails every ordered comparison, so it belongs to neither limit; the expected result
        // is the default 1.0.
        QTest::newRow("not a number") << qQNaN() << 1.0;
    }
    void clamp()
    {
        QFETCH(double, in);
        QFETCH(double, out);
        QCOMPARE(UiScale::_clamp(in), out);
    }

    void load_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<double>("scale");
        QTest::newRow("missing") << QByteArray() << 1.0;
        QTest::newRow("above range") << QByteArray("2.0") << 1.4;
        QTest::newRow("below range") << QByteArray("0.333") << 0.6;
        QTest::newRow("not a double") << QByteArray("\"big\"") << 1.0;
    }
    void load()
    {
        QFETCH(QByteArray, stored);
        QFETCH(double, scale);
        TempAppDir dir;
        // The "missing" row skips the write, so load() meets a store without the key. The other
        // rows are parsed as JSON, which makes "big" a string where a number is expected.
        if (!stored.isEmpty())
            PrefsStore::instance().setValue(QStringLiteral("ui_scale"), *json::parse(stored));
        UiScale::load();
        QCOMPARE(UiScale::value().value(), scale);
    }

    void stepsLandOnHundredths()
    {
        TempAppDir dir;
        // Steps of 0.05 down from the 1.0 set in init(); the last one must also be the value in
        // the store.
        const double expected[] = {0.95, 0.9, 0.85, 0.8, 0.75};
        for (double e : expected) {
            QCoro::waitFor(UiScale::zoomOut());
            QCOMPARE(UiScale::value().value(), e);
        }
        QCOMPARE(*PrefsStore::instance().getDouble(QStringLiteral("ui_scale")), 0.75);
    }

    void limitsStayAndRewrite()
    {
        TempAppDir dir;
        QCoro::waitFor(UiScale::set(1.4));
        QVERIFY(!UiScale::canZoomIn());
        QVERIFY(UiScale::canZoomOut());
        // Without this removal the 1.4 stored by set() above would satisfy the check below,
        // whether or not zoomIn() wrote anything at the limit.
        PrefsStore::instance().remove(QStringLiteral("ui_scale"));
        QCoro::waitFor(UiScale::zoomIn());
        QCOMPARE(UiScale::value().value(), 1.4);
        QCOMPARE(*PrefsStore::instance().getDouble(QStringLiteral("ui_scale")), 1.4);  // written even unchanged
        QCoro::waitFor(UiScale::set(0.6));
        QVERIFY(!UiScale::canZoomOut());
        QCoro::waitFor(UiScale::reset());
        QCOMPARE(UiScale::value().value(), 1.0);
    }

    void setWithoutPersistLeavesStore()
    {
        TempAppDir dir;
        QCoro::waitFor(UiScale::set(0.8, false));
        QCOMPARE(UiScale::value().value(), 0.8);
        QVERIFY(!PrefsStore::instance().contains(QStringLiteral("ui_scale")));
    }

    void metricsFollowTheScale()
    {
        TempAppDir dir;
        QCOMPARE(look::dp(10), 10.0);
        QCOMPARE(look::textPx(20), 17.0);  // the fixed text scale 0.85
        QCoro::waitFor(UiScale::set(0.5 + 0.3));
        QCOMPARE(look::dp(10), 8.0);
        QCOMPARE(look::textPx(20), 20 * 0.85 * 0.8);
        // 0.001 away from 1.0 still counts as unscaled, while a whole hundredth, the smallest
        // difference that rounding keeps, does not.
        QVERIFY(UiScale::isIdentity(0.999));
        QVERIFY(!UiScale::isIdentity(0.99));
    }

    // The bundled cuts load as one "Outfit" family with a face per weight.
    void textFamilyIsOutfit()
    {
        if (!look::outfitLoaded())
            QSKIP("Outfit was not fetched in this build");
        QCOMPARE(look::fontFamily(), QStringLiteral("Outfit"));
        QCOMPARE(QFontInfo(look::font(14)).family(), QStringLiteral("Outfit"));
        QCOMPARE(QFontInfo(look::font(14, 400)).styleName(), QStringLiteral("Regular"));
        // QFontInfo reports the face really matched, so this tells a true heavy cut from a
        // thickened regular one.
        QCOMPARE(QFontInfo(look::font(14, 900)).styleName(), QStringLiteral("Black"));
        // Letter spacing is always set, so a painter never borrows a widget's.
        QVERIFY(look::font(14).resolveMask() & QFont::LetterSpacingResolved);
    }
};

POS_TEST_CLASS(UiScaleTest)
#include "test_ui_scale.moc"
