/*
 * Checks the two settings tiles, for theme mode and for display scale, and the parsing that
 * decides whether the desktop prefers dark. The parsing tests are table-driven and need no widget.
 * The tile tests show a real tile, tap, drag or type on it, and then compare three things: what
 * the tile shows, the shared AppThemeMode or UiScale value, and the entry in PrefsStore. Those
 * values outlive a single test, so they are put back around each one.
 */
#include "core/prefs_store.h"
#include "look/app_theme_mode.h"
#include "look/app_theme_tile.h"
#include "look/ui_scale.h"
#include "look/ui_scale_tile.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

using namespace ui;

namespace {
// fromRgba reads the number as alpha, red, green, blue and keeps the alpha, which QColor's own
// constructor from a QRgb would drop: 0xDD000000 is black at 221 of 255.
SettingsTileStyle retailStyle(bool dark)
{
    return {QColor::fromRgba(0xFF10B981), dark ? QColor(Qt::white) : QColor::fromRgba(0xDD000000),
            QColor::fromRgba(dark ? 0x8AFFFFFF : 0x8A000000), QColor::fromRgba(dark ? 0x29FFFFFF : 0xFFD2E0DA), dark};
}

// QFile does not create directories, so the part before the first slash is made first:
// "gtk-3.0/settings.ini" needs "gtk-3.0". The file is flushed and closed when f goes out of scope,
// so the text is on disk once this returns.
void writeIni(const QString& dir, const char* sub, const QByteArray& text)
{
    QDir().mkpath(QDir(dir).filePath(QString::fromLatin1(sub).section('/', 0, 0)));
    QFile f(QDir(dir).filePath(QLatin1String(sub)));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// These must match the keys the tiles write under. With a wrong scale key, the check that a drag
// has stored nothing yet would pass without proving anything.
const QString kThemeKey = QStringLiteral("app_theme_mode");
const QString kScaleKey = QStringLiteral("ui_scale");
}  // namespace

class SettingsTilesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before every data row as well as every plain test, so each starts at
    // System and 1.0 whatever the one before left behind.
    void init()
    {
        AppThemeMode::value().set(ThemeMode::System);
        UiScale::value().set(1.0);
    }
    void cleanup() { init(); }

    void gtkSetting_data()
    {
        QTest::addColumn<QString>("env");
        QTest::addColumn<QByteArray>("gtk3");
        QTest::addColumn<int>("dark");  // -1: the setting does not tell
        QTest::newRow("nothing") << "" << QByteArray() << -1;
        QTest::newRow("env dark variant") << "Adwaita:dark" << QByteArray() << 1;
        // The two sources disagree here on purpose: the file asks for dark, and 0 is expected
        // because env names a theme without the dark variant.
        QTest::newRow("env light theme wins over the file")
            << "Adwaita" << QByteArray("[Settings]\ngtk-application-prefer-dark-theme=1\n") << 0;
        QTest::newRow("prefers dark") << "" << QByteArray("[Settings]\ngtk-application-prefer-dark-theme=1\n") << 1;
        QTest::newRow("dark theme name") << "" << QByteArray("[Settings]\ngtk-theme-name=Yaru-dark\n") << 1;
        QTest::newRow("light theme name") << "" << QByteArray("[Settings]\ngtk-theme-name=Yaru\n") << 0;
        // An explicit 0 is an answer (light), unlike a file that has neither key, which gives -1
        // in the next row.
        QTest::newRow("prefers light, no name")
            << "" << QByteArray("[Settings]\ngtk-application-prefer-dark-theme=0\n") << 0;
        QTest::newRow("other keys only") << "" << QByteArray("[Settings]\ngtk-font-name=Cantarell 11\n") << -1;
    }
    void gtkSetting()
    {
        QFETCH(QString, env);
        QFETCH(QByteArray, gtk3);
        QFETCH(int, dark);
        QTemporaryDir config;
        // Rows without text leave the directory empty, so they also cover a missing settings file.
        if (!gtk3.isEmpty())
            writeIni(config.path(), "gtk-3.0/settings.ini", gtk3);
        // The optional has three states, folded into one int for the table: empty is -1, false 0,
        // true 1.
        const std::optional<bool> got = AppThemeMode::gtkPrefersDark(env, config.path());
        QCOMPARE(got.has_value() ? int(*got) : -1, dark);
    }

    void desktopColorScheme_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("dark");  // -1: the setting does not tell
        // The quotes and the line end belong to the input, so the parser has to accept them around
        // the word.
        QTest::newRow("prefer dark") << "'prefer-dark'\n" << 1;
        QTest::newRow("prefer light") << "'prefer-light'\n" << 0;
        QTest::newRow("default") << "'default'\n" << -1;
        QTest::newRow("no such key") << "" << -1;
    }
    void desktopColorScheme()
    {
        QFETCH(QString, output);
        QFETCH(int, dark);
        const std::optional<bool> got = AppThemeMode::colorSchemePrefersDark(output);
        QCOMPARE(got.has_value() ? int(*got) : -1, dark);
    }

    // A tap stores the mode, also when it is already the current one.
    void themeTileTaps()
    {
        // Declared before the tile, so it is destroyed after it and outlives every write the tile
        // makes.
        TempAppDir dir;
        // Fixes the system's answer, so that what System mode resolves to does not depend on the
        // machine running the test.
        AppThemeMode::setSystemDarkForTest(true);
        AppThemeTile tile(retailStyle(true));
        tile.resize(320, 120);
        tile.show();
        QCOMPARE(tile.subtitle(), QStringLiteral("Following the system setting"));
        QVERIFY(AppThemeMode::isDark());

        QVERIFY(click(&tile, "Light"));
        QCOMPARE(AppThemeMode::value().value(), ThemeMode::Light);
        QCOMPARE(tile.subtitle(), QStringLiteral("Light — best under bright lights"));
        QCOMPARE(*PrefsStore::instance().getString(kThemeKey), QStringLiteral("light"));

        // The mode stays Light while its stored entry goes. Only a fresh write by the second tap
        // can bring it back; without this removal the check would pass on the old entry.
        PrefsStore::instance().remove(kThemeKey);
        QVERIFY(click(&tile, "Light"));
        QCOMPARE(*PrefsStore::instance().getString(kThemeKey), QStringLiteral("light"));

        QVERIFY(click(&tile, "Dark"));
        QCOMPARE(tile.subtitle(), QStringLiteral("Dark — easier on the eyes at night"));
        QVERIFY(click(&tile, "Auto"));
        QCOMPARE(*PrefsStore::instance().getString(kThemeKey), QStringLiteral("system"));
        QVERIFY(AppThemeMode::isDark());  // the system is dark
        // init() resets the mode and the scale but not this override, so it is handed back here.
        AppThemeMode::setSystemDarkForTest(std::nullopt);
    }

    void scaleTileLimits()
    {
        TempAppDir dir;
        UiScaleTile tile(retailStyle(false));
        tile.resize(320, 160);
        tile.show();
        QVERIFY(showsText(&tile, "100%"));
        // The setter is a coroutine; waitFor runs the event loop until it has finished, so the
        // label can be checked right after.
        QCoro::waitFor(UiScale::set(1.4));
        QVERIFY(showsText(&tile, "140%"));
        QVERIFY(!UiScaleTile::isStepActive(tile.zoomInButton()));
        QVERIFY(UiScaleTile::isStepActive(tile.zoomOutButton()));
        // At the upper limit a tap on the inactive button must leave 1.4 as it is; the same is
        // checked at 0.6 below.
        QTest::mouseClick(tile.zoomInButton(), Qt::LeftButton);
        QCOMPARE(UiScale::value().value(), 1.4);

        QCoro::waitFor(UiScale::set(0.6));
        QVERIFY(!UiScaleTile::isStepActive(tile.zoomOutButton()));
        QTest::mouseClick(tile.zoomOutButton(), Qt::LeftButton);
        QCOMPARE(UiScale::value().value(), 0.6);
        QTest::mouseClick(tile.zoomInButton(), Qt::LeftButton);
        // One step is 0.05, so 0.6 becomes 0.65. QCOMPARE compares doubles with a small tolerance,
        // which absorbs the rounding of such sums.
        QCOMPARE(UiScale::value().value(), 0.65);

        QVERIFY(click(&tile, "85%"));
        QCOMPARE(UiScale::value().value(), 0.85);
        QCOMPARE(*PrefsStore::instance().getDouble(kScaleKey), 0.85);
    }

    // While dragging only the thumb and the pill follow the pointer; the screen
    // keeps one scale. The end of the drag applies the scale and stores it.
    void sliderAppliesWhenTheDragEnds()
    {
        TempAppDir dir;
        UiScaleTile tile(retailStyle(true));
        tile.resize(320, 160);
        tile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        QSlider* slider = tile.slider();
        const int y = slider->height() / 2;
        // The press lands near the right end and the move goes to the left end, so a scale applied
        // at either point would differ from the 1.0 expected next.
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() - 2, y));
        QTest::mouseMove(slider, QPoint(2, y));
        QCOMPARE(UiScale::value().value(), 1.0);
        // During a drag sliderPosition() is where the thumb is, while value() may lag behind it
        // when tracking is off.
        QCOMPARE(slider->sliderPosition(), slider->minimum());  // the thumb is under the pointer
        QVERIFY(ui::showsText(&tile, QStringLiteral("60%")));
        QVERIFY(!PrefsStore::instance().contains(kScaleKey));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(2, y));
        QCOMPARE(*PrefsStore::instance().getDouble(kScaleKey), UiScale::value().value());
        QCOMPARE(UiScale::value().value(), 0.6);
    }

    // The tiles stay open while they change the scale: their own lengths follow it.
    void scaleTileFollowsTheScaleLive()
    {
        TempAppDir dir;
        UiScaleTile tile(retailStyle(false));
        tile.resize(320, 160);
        tile.show();
        QCOMPARE(tile.zoomInButton()->size(), QSize(32, 32));
        QLabel* title = nullptr;
        for (QLabel* l : tile.findChildren<QLabel*>())
            if (l->text() == QStringLiteral("Display Size"))
                title = l;
        QVERIFY(title);
        // The base size is measured rather than written down, since it depends on the font; later
        // checks use its ratio.
        const double titleAt1 = title->font().pointSizeF();
        QTest::mouseClick(tile.zoomInButton(), Qt::LeftButton);
        QCoro::waitFor(UiScale::set(1.4));
        // Lengths are rounded to whole pixels: 32 * 1.4 = 44.8 gives 45. Each is worked out from
        // the base and not from the last size, so 0.6 later gives 32 * 0.6 = 19.2, hence 19, where
        // 45 * 0.6 would give 27.
        QCOMPARE(tile.zoomInButton()->size(), QSize(45, 45));
        QCOMPARE(tile.slider()->height(), 45);
        QCOMPARE(title->font().pointSizeF(), titleAt1 * 1.4);
        QCoro::waitFor(UiScale::set(0.6));
        QCOMPARE(tile.zoomOutButton()->size(), QSize(19, 19));
    }

    // The thumb never shows a scale that is not in force: a wheel turn over the
    // slider is left to the drawer, an arrow key applies and stores its step.
    void sliderShowsOnlyTheScaleInForce()
    {
        TempAppDir dir;
        UiScaleTile tile(retailStyle(false));
        tile.resize(320, 160);
        tile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        QSlider* slider = tile.slider();
        const int atRest = slider->value();
        const QPointF mid(slider->width() / 2.0, slider->height() / 2.0);
        // An angle delta of 120 is one notch of a common wheel, enough to move an ordinary
        // QSlider.
        QWheelEvent wheel(mid, slider->mapToGlobal(mid), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(slider, &wheel);
        QCOMPARE(slider->value(), atRest);
        QCOMPARE(UiScale::value().value(), 1.0);

        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_Left);
        QCOMPARE(UiScale::value().value(), 0.95);
        QCOMPARE(*PrefsStore::instance().getDouble(kScaleKey), 0.95);
        // One slider unit is one scale step: the key moves the thumb by 1 and the scale from 1.0
        // to 0.95.
        QCOMPARE(slider->value(), atRest - 1);
    }
};

POS_TEST_CLASS(SettingsTilesTest)
#include "test_settings_tiles.moc"
