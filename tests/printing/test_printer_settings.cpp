/*
 * Checks the printer settings against the preference store in both directions. Reading tests put a
 * raw value under a key and compare what the PrinterSettings getter makes of it; writing tests
 * call the setters and look at the raw value left in the store. Each test sets up a TempAppDir
 * before it touches the store, so that values from one data row don't show up in another.
 */
#include "core/prefs_store.h"
#include "printing/printer_settings.h"
#include "support/stored_settings.h"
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
        // An invalid QVariant leaves the key unset. The count is compared only when a list was
        // read, so its 0 means nothing in the rows that expect none.
        QTest::newRow("missing") << QVariant() << false << 0;
        QTest::newRow("list as text") << QVariant(QStringLiteral("[{\"name\":\"Bar\"},{\"name\":\"Kitchen\"}]"))
                                      << true << 2;
        // An empty list is still a list: read is true with no entries, unlike the missing key
        // above.
        QTest::newRow("empty list") << QVariant(QStringLiteral("[]")) << true << 0;
        QTest::newRow("damaged text") << QVariant(QStringLiteral("[{\"name\":")) << false << 0;
        // This is well-formed JSON, but its top level is not an array, so it is refused like
        // damaged text.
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
        // The variant's type picks the setter, so 42 is stored as a number and not as the text
        // "42".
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
        // A value that isn't an array is replaced by an empty list and not refused: the setter
        // still succeeds.
        QTest::newRow("not a list") << QByteArray("{\"name\":\"Bar\"}") << QStringLiteral("[]");
    }
    void storesListsAsText()
    {
        QFETCH(QByteArray, given);
        QFETCH(QString, text);
        TempAppDir dir;
        // The parse result is dereferenced unchecked, so each row here must hold valid JSON.
        QVERIFY(PrinterSettings::setPrinterList(*json::parse(given)));
        QCOMPARE(PrefsStore::instance().getString(QLatin1String(PrinterSettings::kPrinterList)), text);
        // Reading back gives a list for both rows, because the replaced value was stored as "[]".
        QVERIFY(PrinterSettings::printerList().has_value());
    }
    // A file from an earlier build reads the same: each setting from its own
    // key, and a missing or foreign value as the setting's default.
    void storedValues_data()
    {
        storedsettings::columns();
        // A row takes its title, the key, the stored value as JSON text and the expected reading
        // as text. An empty stored value means the key is missing, and "-" stands for a getter
        // that returned nothing.
        const auto row = &storedsettings::row;
        row("url", "usb_printer_url", "\"usb://bill\"", "usb://bill");
        row("url missing", "usb_printer_url", "", "-");
        row("url a number", "usb_printer_url", "7", "-");
        row("name", "usb_printer_name", R"("Counter")", "Counter");
        row("name a list", "usb_printer_name", R"(["Counter"])", "-");
        // Just a JSON true turns this on. The text "true" and the number 1 both read as false, the
        // same as a missing key.
        row("usb kot on", "usb_kot_enabled", "true", "true");
        row("usb kot off", "usb_kot_enabled", "false", "false");
        row("usb kot missing", "usb_kot_enabled", "", "false");
        row("usb kot as text", "usb_kot_enabled", R"("true")", "false");
        row("usb kot as 1", "usb_kot_enabled", "1", "false");
        row("kot printer", "kot_default_printer", R"("127.0.0.9:9100")", "127.0.0.9:9100");
        row("kot printer missing", "kot_default_printer", "", "-");
        row("kot printer a map", "kot_default_printer", R"({"ip":"127.0.0.9"})", "-");
        row("roll", "usb_printer_paper_mm", "58", "58");
        // Text is accepted when it holds a number, blanks around it included. A fraction is cut
        // and not rounded, so 76.6 gives 76, while a word or a flag gives no width.
        row("roll as text", "usb_printer_paper_mm", R"(" 112 ")", "112");
        row("roll with a fraction", "usb_printer_paper_mm", "76.6", "76");
        row("roll missing", "usb_printer_paper_mm", "", "-");
        row("roll a word", "usb_printer_paper_mm", R"("wide")", "-");
        row("roll a flag", "usb_printer_paper_mm", "true", "-");
        // Margins are a JSON map kept as text inside a JSON string. The expected reading has 80
        // before 58, so the stored order is kept and not sorted.
        row("margins", "usb_printer_margins_mm", asText(R"({"80":[4,4.5],"58":[2,3]})"), "80:4,4.5;58:2,3");
        row("margins missing", "usb_printer_margins_mm", "", "");
        // The same map stored directly, without the text around it, reads as no margins.
        row("margins as a map, not text", "usb_printer_margins_mm", R"({"80":[4,4]})", "");
        row("margins damaged", "usb_printer_margins_mm", asText(R"({"80":)"), "");
        row("margins a list", "usb_printer_margins_mm", R"("[[4,4]]")", "");
        // Paper sizes are also a map kept as text; whatever isn't one reads as an empty map, never
        // as a missing value.
        row("sizes", "printer_paper_sizes", asText(R"({"127.0.0.9:9100":58})"), R"({"127.0.0.9:9100":58})");
        row("sizes missing", "printer_paper_sizes", "", "{}");
        row("sizes a list", "printer_paper_sizes", R"("[58]")", "{}");
        row("sizes a number", "printer_paper_sizes", "58", "{}");
    }
    // Picks the getter by key and turns its result into text, so that one "read" column can serve
    // optional strings, flags, numbers and maps. A new key in the data needs a branch here, or the
    // row fails at the end of the chain.
    void storedValues()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, stored);
        TempAppDir dir;
        // The raw value has to be in place before a getter is called.
        storeAsBefore(dir, key, stored);
        auto text = [](const std::optional<QString>& v) { return v.value_or(QStringLiteral("-")); };
        QString read;
        if (key == QLatin1String(PrinterSettings::kUsbPrinterUrl))
            read = text(PrinterSettings::usbPrinterUrl());
        else if (key == QLatin1String(PrinterSettings::kUsbPrinterName))
            read = text(PrinterSettings::usbPrinterName());
        else if (key == QLatin1String(PrinterSettings::kUsbKotEnabled))
            read = PrinterSettings::usbKotEnabled() ? QStringLiteral("true") : QStringLiteral("false");
        else if (key == QLatin1String(PrinterSettings::kKotDefaultPrinter))
            read = text(PrinterSettings::kotDefaultPrinter());
        else if (key == QLatin1String(PrinterSettings::kUsbPaperMm)) {
            const auto mm = PrinterSettings::usbPaperMm();
            read = mm ? QString::number(*mm) : QStringLiteral("-");
        } else if (key == QLatin1String(PrinterSettings::kUsbMargins)) {
            // Each width becomes "width:first,second" and the parts are joined with semicolons, as
            // in "80:4,4.5;58:2,3". No margins give an empty string.
            QStringList parts;
            for (const auto& [width, pair] : PrinterSettings::usbMargins())
                parts << QStringLiteral("%1:%2,%3").arg(width).arg(pair.first).arg(pair.second);
            read = parts.join(u';');
        } else if (key == QLatin1String(PrinterSettings::kLanPaperSizes))
            read = json::toQ(json::dump(PrinterSettings::lanPaperSizes()));
        else
            QFAIL("no getter for this key");
        QTEST(read, "read");
    }

    // Each setter writes the key and the form an earlier build reads.
    void writesTheStoredForm()
    {
        TempAppDir dir;
        auto& store = PrefsStore::instance();
        // One call fills two keys, the URL and the name, which are checked separately below.
        PrinterSettings::setUsbPrinter(QStringLiteral("usb://bill"), QStringLiteral("Counter"));
        QVERIFY(PrinterSettings::setUsbKotEnabled(true));
        QVERIFY(PrinterSettings::setKotDefaultPrinter(QStringLiteral("127.0.0.9:9100")));
        QVERIFY(PrinterSettings::setUsbPaperMm(58));
        QVERIFY(PrinterSettings::setUsbMargins({{QStringLiteral("80"), {4, 4.5}}}));
        QVERIFY(PrinterSettings::setLanPaperSizes(Json{{"127.0.0.9:9100", 76}}));
        // The checks come after reopening, so they cover what survives it and not just what the
        // setters left in memory. The store reference taken above stays in use, so reopening must
        // keep the same instance.
        QVERIFY(dir.reopenStore());
        QCOMPARE(store.value(QStringLiteral("usb_printer_url")), Json("usb://bill"));
        QCOMPARE(store.value(QStringLiteral("usb_printer_name")), Json("Counter"));
        QCOMPARE(store.value(QStringLiteral("usb_kot_enabled")), Json(true));
        QCOMPARE(store.value(QStringLiteral("kot_default_printer")), Json("127.0.0.9:9100"));
        QCOMPARE(store.value(QStringLiteral("usb_printer_paper_mm")), Json(58));
        // The expected value is a string holding JSON, not a map. Margins are written as real
        // numbers, so the 4 given above comes back as 4.0, while the paper size 76 below stays
        // whole.
        QCOMPARE(store.value(QStringLiteral("usb_printer_margins_mm")), Json(R"({"80":[4.0,4.5]})"));
        QCOMPARE(store.value(QStringLiteral("printer_paper_sizes")), Json(R"({"127.0.0.9:9100":76})"));
        // Forgetting removes the key itself; an empty value left behind would fail the next check.
        QVERIFY(PrinterSettings::forgetKotDefaultPrinter());
        QVERIFY(!store.contains(QStringLiteral("kot_default_printer")));
    }
};

POS_TEST_CLASS(PrinterSettingsTest)
#include "test_printer_settings.moc"
