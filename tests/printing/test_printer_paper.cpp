/*
 * Checks how paper widths and margins are chosen, saved and read back for USB and network
 * printers, and how text is cut to a roll's columns. Settings pass through the shared preferences
 * store, so a test writes either with the real setters or as raw text, then reads through the
 * public functions. Raw text is how damaged or odd stored values are tried. A fresh temporary app
 * folder surrounds each run, as the USB test relies on nothing having been saved before it.
 */
#include "core/prefs_store.h"
#include "printing/printer_paper.h"
#include "printing/printer_settings.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QCoro/QCoroTask>
#include <QTest>

namespace {
// Text that doesn't parse gives a default Json value, not an error, so the literals used here must
// be valid.
Json obj(const char* text) { return json::parse(std::string_view(text)).value_or(Json()); }
}  // namespace

class PrinterPaperTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TempAppDir> _dir;
    PrefsStore& store() { return PrefsStore::instance(); }

private Q_SLOTS:
    // Qt Test calls init and cleanup around each test, and around each row of one with data, so
    // nothing saved by one row reaches the next.
    void init() { _dir = std::make_unique<TempAppDir>(); }
    void cleanup() { _dir.reset(); }

    void sizes_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("mm");
        QTest::addColumn<int>("chars");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("right");
        QTest::addColumn<double>("pageWidth");
        QTest::newRow("58") << 58 << 58 << 32 << 4.0 << 14.0 << 164.41;
        QTest::newRow("76") << 76 << 76 << 40 << 10.0 << 24.0 << 215.43;
        QTest::newRow("80") << 80 << 80 << 48 << 12.0 << 28.0 << 226.77;
        QTest::newRow("112") << 112 << 112 << 64 << 14.0 << 30.0 << 317.48;
        // A width is never matched to its nearest neighbour: 57 and 100 both become 80, not 58 or
        // 112.
        QTest::newRow("0 falls back") << 0 << 80 << 48 << 12.0 << 28.0 << 226.77;
        QTest::newRow("57 falls back") << 57 << 80 << 48 << 12.0 << 28.0 << 226.77;
        QTest::newRow("100 falls back") << 100 << 80 << 48 << 12.0 << 28.0 << 226.77;
    }
    void sizes()
    {
        QFETCH(int, asked);
        const PaperSize p = PrinterPaper::of(asked);
        QTEST(p.mm(), "mm");
        QTEST(p.charsPerLine(), "chars");
        QTEST(p.margins().left(), "left");
        QTEST(p.margins().right(), "right");
        // The margins are in points, and only left and right depend on the roll.
        QCOMPARE(p.margins().top(), 5.0);
        QCOMPARE(p.margins().bottom(), 5.0);
        QFETCH(double, pageWidth);
        const PdfPageFormat f = p.pageFormat();
        QVERIFY(qAbs(f.width - pageWidth) < 0.01);
        QVERIFY(qAbs(f.height - 396.85) < 0.01);
        // The page format has margins of its own, 5 mm or 14.17 points, apart from the ones
        // checked above.
        QVERIFY(qAbs(f.marginLeft - 14.17) < 0.01 && qAbs(f.marginBottom - 14.17) < 0.01);
        // No stored width at all is treated like an unknown one.
        QCOMPARE(PrinterPaper::of(std::nullopt).mm(), 80);
    }

    void usbPaperDefaultsAndSavedMargins()
    {
        // Nothing has been saved yet, so this must give the built-in 80 mm entry.
        PaperSize p = QCoro::waitFor(PrinterPaper::forUsb());
        QCOMPARE(p.mm(), 80);
        QCOMPARE(p.charsPerLine(), 48);
        QCOMPARE(p.margins(), QMarginsF(12, 5, 28, 5));
        const auto def = QCoro::waitFor(PrinterPaper::usbMarginsFor(80));
        // Margins are points on the paper but millimetres in the settings: 12 points is 4.23 mm
        // and 28 points is 9.88 mm.
        QVERIFY(qAbs(def.first - 4.23) < 0.005 && qAbs(def.second - 9.88) < 0.005);

        QCoro::waitFor(PrinterPaper::setUsbMargins(80, 4, 4));
        QCoro::waitFor(PrinterPaper::setUsbMargins(58, 2.5, 3));
        // One text holds the margins of all widths, and whole numbers are written with a decimal.
        QCOMPARE(*store().getString("usb_printer_margins_mm"), QStringLiteral(R"({"80":[4.0,4.0],"58":[2.5,3.0]})"));
        // Saving again replaces the pair in place: 80 stays first and 58 is untouched.
        QCoro::waitFor(PrinterPaper::setUsbMargins(80, 5, 6));
        QCOMPARE(*store().getString("usb_printer_margins_mm"), QStringLiteral(R"({"80":[5.0,6.0],"58":[2.5,3.0]})"));

        QCoro::waitFor(PrinterPaper::setForUsb(58));
        QCOMPARE(*store().getInt("usb_printer_paper_mm"), 58);
        p = QCoro::waitFor(PrinterPaper::forUsb());
        QCOMPARE(p.mm(), 58);
        // The saved 2.5 mm comes back as 2.5 × 2.8346 = 7.09 points, and 3 mm as 8.50.
        QVERIFY(qAbs(p.margins().left() - 7.09) < 0.005);
        QVERIFY(qAbs(p.margins().right() - 8.50) < 0.005);
        QCOMPARE(p.margins().top(), 5.0);

        // A width outside the table uses the 80 mm entry and its margins.
        QCoro::waitFor(PrinterPaper::setForUsb(100));
        p = QCoro::waitFor(PrinterPaper::forUsb());
        QCOMPARE(p.mm(), 80);
        QVERIFY(qAbs(p.margins().left() - 5 * PaperSize::kPointsPerMm) < 1e-9);
        // Choosing another width does not disturb the margins saved for 58.
        QCOMPARE(QCoro::waitFor(PrinterPaper::usbMarginsFor(58)), (QPair<double, double>(2.5, 3.0)));
    }

    // An entry of the wrong shape is passed over and reading goes on, but a pair that holds a word
    // ends the reading: 58 before it is kept, while the valid 112 after it is lost.
    void marginMapReading_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("kept");  // "width:left,right;..."
        QTest::newRow("not json") << "{oops"
                                  << "";
        QTest::newRow("not an object") << "[1,2]"
                                       << "";
        QTest::newRow("one number skipped") << R"({"80":[1],"58":[1,2]})"
                                            << "58:1,2";
        QTest::newRow("text value skipped") << R"({"80":"1,2","112":[1,1]})"
                                            << "112:1,1";
        QTest::newRow("word stops reading") << R"({"58":[1,2],"80":["a",1],"112":[1,1]})"
                                            << "58:1,2";
    }
    void marginMapReading()
    {
        QFETCH(QString, stored);
        store().setString("usb_printer_margins_mm", stored);
        QStringList got;
        // The pairs are joined in stored order, so the comparison checks the order as well as the
        // values.
        for (const auto& [w, pair] : PrinterSettings::usbMargins())
            got << QStringLiteral("%1:%2,%3").arg(w).arg(pair.first).arg(pair.second);
        QTEST(got.join(';'), "kept");
        // The writer keeps only what the reader kept.
        QCoro::waitFor(PrinterPaper::setUsbMargins(76, 3, 3));
        // Whatever was stored before, even text that isn't JSON, a new entry can be saved and
        // comes last.
        QVERIFY(store().getString("usb_printer_margins_mm")->endsWith(R"("76":[3.0,3.0]})"));
    }

    // The id is address:port and serves as the key for saved sizes. A missing or null port counts
    // as 9100, and text and number give the same key, so one printer isn't saved under two.
    void lanIds_data()
    {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QString>("id");
        QTest::newRow("no port") << R"({"ip":"127.0.0.7"})"
                                 << "127.0.0.7:9100";
        QTest::newRow("port as text") << R"({"ip":"127.0.0.7","port":"9100"})"
                                      << "127.0.0.7:9100";
        QTest::newRow("port as number") << R"({"ip":"127.0.0.7","port":9101})"
                                        << "127.0.0.7:9101";
        QTest::newRow("null port") << R"({"ip":"127.0.0.7","port":null})"
                                   << "127.0.0.7:9100";
        QTest::newRow("nothing") << R"({})"
                                 << ":9100";
    }
    void lanIds()
    {
        QFETCH(QString, printer);
        QTEST(PrinterPaper::lanIdOf(obj(printer.toUtf8().constData())), "id");
    }

    void lanSizes_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("mm");
        QTest::newRow("number") << R"({"127.0.0.7:9100":76})" << 76;
        // A number stored as text is accepted, while a word, a width outside the table or
        // unreadable JSON leads to 80.
        QTest::newRow("text") << R"({"127.0.0.7:9100":"76"})" << 76;
        QTest::newRow("word") << R"({"127.0.0.7:9100":"wide"})" << 80;
        QTest::newRow("outside table") << R"({"127.0.0.7:9100":100})" << 80;
        QTest::newRow("not json") << "nope" << 80;
    }
    void lanSizes()
    {
        QFETCH(QString, stored);
        QFETCH(int, mm);
        store().setString("printer_paper_sizes", stored);
        const Json withPort = obj(R"({"ip":"127.0.0.7","port":"9100"})");
        const Json noPort = obj(R"({"ip":"127.0.0.7"})");
        // With and without a port it is the same printer, so both must find the same entry.
        QCOMPARE(QCoro::waitFor(PrinterPaper::forLan(noPort)).mm(), mm);
        QCOMPARE(QCoro::waitFor(PrinterPaper::forLan(withPort)).mm(), mm);
        const auto all = QCoro::waitFor(PrinterPaper::loadAll());
        // The loaded map answers for several printers, each one looked up by its id.
        QCOMPARE(PrinterPaper::mmFrom(all, withPort), mm);
        // A printer without an entry gets 80, whatever the others have.
        QCOMPARE(PrinterPaper::mmFrom(all, obj(R"({"ip":"127.0.0.8"})")), 80);
    }

    void setForLanKeepsOthers()
    {
        store().setString("printer_paper_sizes", R"({"a:1":58})");
        QCoro::waitFor(PrinterPaper::setForLan(obj(R"({"ip":"b"})"), 112));
        // The address had no port, so the key is completed to b:9100, and the entry for a:1 stays
        // in front.
        QCOMPARE(*store().getString("printer_paper_sizes"), QStringLiteral(R"({"a:1":58,"b:9100":112})"));
        store().setString("printer_paper_sizes", "broken");
        QCoro::waitFor(PrinterPaper::setForLan(obj(R"({"ip":"b"})"), 58));
        // Unreadable stored text is replaced by a map with just the new entry.
        QCOMPARE(*store().getString("printer_paper_sizes"), QStringLiteral(R"({"b:9100":58})"));
    }

    // Pieces of at most `width` columns, cut between grapheme clusters and
    // never inside a conjunct; wide clusters (CJK, emoji) take two columns.
    void wrap_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<int>("columns");  // displayWidth of the text
        QTest::newRow("cut") << "abcdefgh" << 3 << QStringList{"abc", "def", "gh"} << 8;
        // A width of 0 means no cutting, not an endless run of empty pieces.
        QTest::newRow("zero width") << "abc" << 0 << QStringList{"abc"} << 3;
        QTest::newRow("fits") << "abc" << 3 << QStringList{"abc"} << 3;
        // Empty text still gives one piece, so a caller gets a line to print.
        QTest::newRow("empty") << "" << 5 << QStringList{""} << 0;
        // Cuts fall wherever the width is reached, and blanks are kept, even at the start of a
        // piece.
        QTest::newRow("no word boundaries") << "ab cd" << 2 << QStringList{"ab", " c", "d"} << 5;
        QTest::newRow("long Latin word") << "Supercalifragilistic" << 8
                                         << QStringList{"Supercal", "ifragili", "stic"} << 20;
        // Paneer Tikka: each vowel sign stays on its consonant, the conjunct क्क whole.
        QTest::newRow("Hindi, vowel signs") << "पनीर टिक्का" << 5 << QStringList{"पनीर टि", "क्का"} << 6;
        // Dal Makhani: the line is full after म; क्ख is not cut after its virama.
        QTest::newRow("Hindi, conjunct at the line end") << "दाल मक्खनी" << 5 << QStringList{"दाल मक्ख", "नी"} << 6;
        // Each consonant with its vowel sign takes one column, so six code points make three
        // pieces.
        QTest::newRow("Hindi, a mark never starts a line") << "नीनीनी" << 1 << QStringList{"नी", "नी", "नी"} << 3;
        // Sambar: Qt keeps the syllable ம்பா whole; no sign starts a line.
        QTest::newRow("Tamil") << "சாம்பார்" << 2 << QStringList{"சாம்பா", "ர்"} << 3;
        QTest::newRow("emoji with skin tones") << "👍🏽👍🏽👍🏽" << 4 << QStringList{"👍🏽👍🏽", "👍🏽"} << 6;
        // The family takes 2 columns, the blank and f one each, which fills the 4. The whole is 2
        // + 1 + 6 = 9.
        QTest::newRow("a family is one emoji") << "👨‍👩‍👧 family" << 4
                                               << QStringList{"👨‍👩‍👧 f", "amil", "y"} << 9;
        // A cluster that doesn't fit any line gets a piece to itself, so cutting always moves
        // forward.
        QTest::newRow("wider than the width") << "👍🏽a" << 1 << QStringList{"👍🏽", "a"} << 3;
        // The second piece has 5 columns; the emoji's 2 would make 7, so it moves to the next
        // piece although one column is free.
        QTest::newRow("mixed") << "Paneer पनीर 🌶️" << 6 << QStringList{"Paneer", " पनीर ", "🌶️"} << 13;
        QTest::newRow("emoji after a Hindi word") << "पनीर👍🏽🌶️" << 3 << QStringList{"पनीर", "👍🏽", "🌶️"} << 7;
        QTest::newRow("a family after a Hindi word") << "दाल👨‍👩‍👧" << 3 << QStringList{"दाल", "👨‍👩‍👧"} << 4;
        // Two characters fill 4 of the 5 columns and a third would need 6, so one column stays
        // empty.
        QTest::newRow("CJK") << "麻婆豆腐" << 5 << QStringList{"麻婆", "豆腐"} << 8;
    }
    void wrap()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(int, columns);
        QTEST(PrinterPaper::wrap(text, width), "pieces");
        // The width is measured on the uncut text, separately from the pieces.
        QCOMPARE(PrinterPaper::displayWidth(text), columns);
    }
};

POS_TEST_CLASS(PrinterPaperTest)
#include "test_printer_paper.moc"
