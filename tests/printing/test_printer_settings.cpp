#include "core/prefs_store.h"
#include "printing/printer_settings.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QTest>

class PrinterSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A damaged or foreign value reads as no list, never as a list of something else.
    void printerList_data()
    {
        QTest::addColumn<QVariant>("stored");  // text or a number; nothing stored when invalid
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("count");
        QTest::newRow("missing") << QVariant() << false << 0;
        QTest::newRow("list as text") << QVariant(QStringLiteral("[{\"name\":\"Bar\"},{\"name\":\"Kitchen\"}]"))
                                      << true << 2;
        QTest::newRow("empty list") << QVariant(QStringLiteral("[]")) << true << 0;
        QTest::newRow("damaged text") << QVariant(QStringLiteral("[{\"name\":")) << false << 0;
        QTest::newRow("a map") << QVariant(QStringLiteral("{\"name\":\"Bar\"}")) << false << 0;
        QTest::newRow("not text") << QVariant(42) << false << 0;
    }
    void printerList()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, read);
        QFETCH(int, count);
        TempAppDir dir;
        const QString key = QLatin1String(PrinterSettings::kPrinterList);
        if (stored.typeId() == QMetaType::QString)
            PrefsStore::instance().setString(key, stored.toString());
        else if (stored.isValid())
            PrefsStore::instance().setInt(key, stored.toInt());
        const auto list = PrinterSettings::printerList();
        QCOMPARE(list.has_value(), read);
        if (list)
            QCOMPARE(int(list->size()), count);
    }

    void storesListsAsText_data()
    {
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<QString>("text");
        QTest::newRow("list") << QByteArray("[{\"name\":\"Bar\"}]") << QStringLiteral("[{\"name\":\"Bar\"}]");
        QTest::newRow("not a list") << QByteArray("{\"name\":\"Bar\"}") << QStringLiteral("[]");
    }
    void storesListsAsText()
    {
        QFETCH(QByteArray, given);
        QFETCH(QString, text);
        TempAppDir dir;
        QVERIFY(PrinterSettings::setPrinterList(*json::parse(given)));
        QCOMPARE(PrefsStore::instance().getString(QLatin1String(PrinterSettings::kPrinterList)), text);
        QVERIFY(PrinterSettings::printerList().has_value());
    }
};

POS_TEST_CLASS(PrinterSettingsTest)
#include "test_printer_settings.moc"
