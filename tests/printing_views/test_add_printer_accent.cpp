/*
 * Writes each skin's mode flag into the preferences, builds the "Add Printer" dialog and checks
 * the colour in its save button's style sheet.
 */
#include "core/prefs_store.h"
#include "printing_views/retail_printer_settings.h"
#include "server/session_keys.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QPushButton>
#include <QTest>

// "Add Printer" wears the accent of the skin the session shows.
class AddPrinterAccentTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void saveTakesTheSkinsAccent_data()
    {
        QTest::addColumn<int>("restaurantMode");
        QTest::addColumn<QString>("accent");
        QTest::newRow("restaurant") << 1 << "#e5303b";
        QTest::newRow("retail") << 0 << "#059669";
    }
    void saveTakesTheSkinsAccent()
    {
        QFETCH(int, restaurantMode);
        QFETCH(QString, accent);
        TempAppDir dir;
        // Stored before the dialog is built, because the style sheet is read straight after
        // construction with no event loop run in between.
        PrefsStore::instance().setInt(QString::fromLatin1(SessionKeys::kRestaurantMode), restaurantMode);
        AddPrinterDialog dialog({}, false, false);
        auto* save = dialog.findChild<QPushButton*>(QStringLiteral("addPrinterSave"));
        QVERIFY(save);
        // The sheet spells colours with an opaque alpha in front, so "#e5303b" is looked for as
        // "color: #ffe5303b".
        QVERIFY2(save->styleSheet().contains(QStringLiteral("color: #ff") + accent.mid(1)),
                 qPrintable(save->styleSheet()));
    }
};

POS_TEST_CLASS(AddPrinterAccentTest)
#include "test_add_printer_accent.moc"
