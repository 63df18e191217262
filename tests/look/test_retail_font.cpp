/*
 * Checks the retail font choice from its stored file to the widgets that show it: reading and
 * saving the family, building fonts with fallbacks, restyling widgets under a RetailTypeScope and
 * in dialogs, caching decoded fonts, and choosing in the tile. The choice is state shared by the
 * whole process, so it is reset around every test. The test harness normally keeps RetailFont away
 * from its file; tests that need the file create a TempAppDir and then a HarnessOff. Loading and
 * setting are coroutines, and waitFor finishes each one before the next check.
 */
#include "core/test_harness.h"
#include "look/font_file_cache.h"
#include "look/navigator.h"
#include "look/retail_dialog.h"
#include "look/retail_font.h"
#include "look/retail_font_files.h"
#include "look/retail_font_tile.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {
// The family a font resolves to, without the foundry Qt appends when the
// same family is both bundled and installed ("Open Sans [GOOG]").
QString familyOf(const QFont& font)
{
    // QFontInfo reports the font actually matched, not the one asked for, so a missing family
    // shows up here as a different name.
    QString f = QFontInfo(font).family();
    const qsizetype bracket = f.indexOf(QLatin1String(" ["));
    return bracket > 0 ? f.left(bracket) : f;
}

// Lets the code see the file as a real run would, for one test.
struct HarnessOff {
    // The destructor switches the harness on rather than restoring an earlier state, so two of
    // these must not be nested.
    HarnessOff() { TestHarness::setActive(false); }
    ~HarnessOff() { TestHarness::setActive(true); }
};

// Opening for writing empties an existing file first, and the QFile closes on return, so a reader
// called next sees exactly these bytes.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The marker text keeps a file that cannot be opened from comparing equal to an empty one.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
}  // namespace

class RetailFontTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init and cleanup around every test function and every data row, also after a
    // failed one, so a choice never leaks into the next run.
    void init() { RetailFont::resetForTest(); }
    void cleanup() { RetailFont::resetForTest(); }

    void fileIsRead_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("family");
        QTest::newRow("blanks and a line end") << QByteArray(" Mukta\n") << "Mukta";
        QTest::newRow("family with a space") << QByteArray("Source Sans 3") << "Source Sans 3";
        // Names are matched by exact case; what does not match falls back to Inter, the default.
        QTest::newRow("other letter case") << QByteArray("mukta") << "Inter";
        // The tile shows this label for the family Source Sans 3, but the file has to hold the
        // family name.
        QTest::newRow("a label, not a family") << QByteArray("Source Sans") << "Inter";
        QTest::newRow("empty") << QByteArray("") << "Inter";
        // The length is given because the bytes include a zero, where a plain string literal would
        // end.
        QTest::newRow("not text") << QByteArray("\xff\xfe\x00M", 4) << "Inter";
    }
    void fileIsRead()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, family);
        TempAppDir dir;
        // Declared after the folder and so destroyed before it: the harness is active again by the
        // time the folder object goes.
        HarnessOff real;
        writeFile(dir.file("retail_font.txt"), content);
        QCoro::waitFor(RetailFont::ensureLoaded());
        QCOMPARE(RetailFont::current(), family);
        // Read once per process: a changed file is not looked at again.
        writeFile(dir.file("retail_font.txt"), "Lato");
        QCoro::waitFor(RetailFont::ensureLoaded());
        QCOMPARE(RetailFont::current(), family);
    }

    void setKeepsOnlyTableFamilies()
    {
        TempAppDir dir;
        HarnessOff real;
        const QString path = dir.file("retail_font.txt");
        // A family outside the table changes nothing: the default stays, and no file is created.
        QCoro::waitFor(RetailFont::set("Comic Sans"));
        QCOMPARE(RetailFont::current(), QStringLiteral("Inter"));
        QVERIFY(!QFile::exists(path));

        QCoro::waitFor(RetailFont::set("Poppins"));
        QCOMPARE(RetailFont::current(), QStringLiteral("Poppins"));
        // The bare family name is stored, with no line end.
        QCOMPARE(readFile(path), QByteArray("Poppins"));

        // A choice made before the first read is never replaced by the file.
        RetailFont::resetForTest();
        // After the reset the process counts as not having read yet; the file now names a
        // different family than the choice that follows, and must lose to it.
        writeFile(path, "Lato");
        QCoro::waitFor(RetailFont::set("Nunito"));
        QCoro::waitFor(RetailFont::ensureLoaded());
        QCOMPARE(RetailFont::current(), QStringLiteral("Nunito"));
        QCOMPARE(readFile(path), QByteArray("Nunito"));
    }

    void harnessNeitherReadsNorWrites()
    {
        TempAppDir dir;
        const QString path = dir.file("retail_font.txt");
        writeFile(path, "Lato");
        // With the harness active there is no file to use, which is what blocks both the read and
        // the write below.
        QVERIFY(!RetailFont::_file());
        QCoro::waitFor(RetailFont::ensureLoaded());
        QCOMPARE(RetailFont::current(), QStringLiteral("Inter"));
        QCoro::waitFor(RetailFont::set("Roboto"));
        // Only storage is cut off; the choice itself still changes in memory.
        QCOMPARE(RetailFont::current(), QStringLiteral("Roboto"));
        QCOMPARE(readFile(path), QByteArray("Lato"));
    }

    void fontsCarryTheFallbacks()
    {
        QCoro::waitFor(RetailFont::set("Mukta"));
        const QStringList families = RetailFont::font(14, 700).families();
        // The chosen family comes first and the seven fallbacks follow in their order, so a font
        // names eight families in all.
        QCOMPARE(families, QStringList{"Mukta"} + RetailFont::fallbacks());
        QCOMPARE(RetailFont::fallbacks().first(), QStringLiteral("Roboto"));
        QCOMPARE(RetailFont::fallbacks().size(), 7);
    }

    // Text under the scope follows the choice; icon fonts and fixed widgets keep theirs.
    void scopeRestylesItsWidgets()
    {
        auto* content = new QWidget;
        auto* plain = new QLabel("Total", content);
        auto* styled = new QLabel("Bill", content);
        QFont own = styled->font();
        // Stands for a widget that set its own font in the application's family: the scope swaps
        // the family but must keep the size of 30.
        own.setFamily(QGuiApplication::font().family());
        own.setPixelSize(30);
        styled->setFont(own);
        auto* icon = new QLabel("x", content);
        // A family other than the application's marks a deliberate choice, and the scope leaves it
        // alone.
        QFont iconFont("Material Icons");
        icon->setFont(iconFont);
        auto* fixed = new QLabel("Lato", content);
        // This property opts a widget out, needed where text has to show one particular face, such
        // as a sample of it.
        fixed->setProperty("retailFontFixed", true);
        fixed->setFont(QFont("Lato"));

        RetailTypeScope scope(content);
        scope.show();
        // These checks read the requested family list, not the font it resolves to, so they pass
        // on machines where the families are not installed.
        QCOMPARE(plain->font().families().value(0), QStringLiteral("Inter"));
        QCOMPARE(styled->font().families().value(0), QStringLiteral("Inter"));
        QCOMPARE(styled->font().pixelSize(), 30);

        QCoro::waitFor(RetailFont::set("Montserrat"));
        QCOMPARE(plain->font().families().value(0), QStringLiteral("Montserrat"));
        QCOMPARE(styled->font().families().value(0), QStringLiteral("Montserrat"));
        QCOMPARE(icon->font().family(), QStringLiteral("Material Icons"));
        QCOMPARE(fixed->font().family(), QStringLiteral("Lato"));

        // A widget added later, and one restyled by its own code, follow too.
        auto* late = new QLabel("Later", content);
        // A child added to a parent that is already visible stays hidden until it is shown itself.
        late->show();
        QCOMPARE(late->font().families().value(0), QStringLiteral("Montserrat"));
        QFont again = styled->font();
        again.setFamilies({QGuiApplication::font().family()});
        // No event loop runs between this call and the check, so the scope has to correct the
        // family while setFont is still at work.
        styled->setFont(again);
        QCOMPARE(styled->font().families().value(0), QStringLiteral("Montserrat"));
    }

    // A dialog stands on the root navigator, outside the screen's scope, yet
    // keeps the screen's family; one opened from elsewhere does not.
    void dialogFromScopeKeepsTheFamily()
    {
        QCoro::waitFor(RetailFont::set("Lato"));
        Navigator nav;
        nav.resize(800, 600);
        auto* caller = new QLabel("Sale");
        // The caller sits inside a scope on the home page; that, and not the dialog's own place in
        // the widget tree, gives the dialog its family.
        nav.replaceAll(new RetailTypeScope(caller), QStringLiteral("home"));
        nav.show();
        auto* dialog = new QWidget;
        auto* text = new QLabel("Paid", dialog);
        showRetailDialog(caller, dialog);
        QCOMPARE(text->font().families().value(0), QStringLiteral("Lato"));
        QCoro::waitFor(RetailFont::set("Poppins"));
        // The open dialog also follows a later change, so its family is not just copied once when
        // it is shown.
        QCOMPARE(text->font().families().value(0), QStringLiteral("Poppins"));
        // Closes the dialog from a widget inside it, so that the next page is not pushed on top of
        // it.
        QVERIFY(popOnce(text));

        // Pushed without a scope while Poppins is still the choice, so the last check shows that a
        // dialog does not take the family from the global choice alone.
        auto* outsider = new QLabel("Other");
        nav.push(outsider, QStringLiteral("plain"));
        auto* plainDialog = new QLabel("Plain");
        showRetailDialog(outsider, plainDialog);
        QVERIFY(plainDialog->font().families().value(0) != QStringLiteral("Poppins"));
    }

    // A decoded font is kept and read back; whatever stands in the kept
    // file's place (damaged, cut short, foreign, not a plain file, huge) is
    // decoded again, never trusted and never waited on.
    void fontCacheRebuildsADamagedFile_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("a byte changed") << "flip";
        QTest::newRow("cut short") << "cut";
        QTest::newRow("empty") << "empty";
        QTest::newRow("a foreign file") << "foreign";
        QTest::newRow("a folder in its place") << "folder";
        QTest::newRow("a huge file") << "huge";
#ifdef Q_OS_UNIX
        QTest::newRow("a pipe in its place") << "pipe";
#endif
    }
    void fontCacheRebuildsADamagedFile()
    {
        QFETCH(QString, damage);
        QTemporaryDir dir;
        fontfilecache::setFolderForTest(dir.path());
        int decodes = 0;
        // Stands in for the real decoder and counts its runs, which is how the test tells a cache
        // hit from a rebuild. The result starts with the four-byte TrueType version tag; the
        // length of 9 covers that tag and the five characters after it, past the zero bytes.
        auto decode = [&](const QByteArray& source) {
            ++decodes;
            return QByteArray("\0\1\0\0font:", 9) + source;
        };
        const QByteArray source("woff bytes");
        const QByteArray font = fontfilecache::sfnt(QStringLiteral("x-400"), source, decode);
        // Nine bytes of prefix and ten of source make 19.
        QCOMPARE(font, QByteArray("\0\1\0\0font:woff bytes", 19));
        // The same name and source again must come from the kept file, so the count stays at 1.
        QCOMPARE(fontfilecache::sfnt(QStringLiteral("x-400"), source, decode), font);
        QCOMPARE(decodes, 1);

        const QString path = fontfilecache::pathFor(QStringLiteral("x-400"), source);
        QVERIFY(QFile::exists(path));
        if (damage == "flip") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Only the last byte is overwritten and the length stays the same, so a check of size
            // or leading bytes would not notice.
            f.seek(f.size() - 1);
            f.write("X");
        } else if (damage == "cut") {
            QVERIFY(QFile::resize(path, 10));
        } else if (damage == "empty") {
            QVERIFY(QFile::resize(path, 0));
        } else if (damage == "foreign") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("\0\1\0\0 some other program's font, not ours");
        } else if (damage == "folder") {
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir().mkpath(path));
        } else if (damage == "huge") {
            QVERIFY(QFile::resize(path, qint64(64) * 1024 * 1024));  // sparse: costs no disk
        } else if (damage == "pipe") {
#ifdef Q_OS_UNIX
            QVERIFY(QFile::remove(path));
            // Opening a pipe for reading blocks until a writer comes, and none ever does here; the
            // test would hang if the cache opened the path without looking at its kind.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
        }
        // Whatever the damage, the caller gets the right font at the price of one more decode.
        QCOMPARE(fontfilecache::sfnt(QStringLiteral("x-400"), source, decode), font);
        QCOMPARE(decodes, 2);
        // Rewritten whole where a plain file can stand: read back without decoding.
        if (damage != "folder" && damage != "pipe") {
            QCOMPARE(fontfilecache::sfnt(QStringLiteral("x-400"), source, decode), font);
            QCOMPARE(decodes, 2);
        }
        // Another source or recipe is another file.
        fontfilecache::sfnt(QStringLiteral("x-400"), QByteArray("new woff"), decode);
        fontfilecache::sfnt(QStringLiteral("x-700"), source, decode);
        // The two decodes so far plus one for the new source and one for the new name; the check
        // skipped for folder and pipe adds none, so 4 holds for every row.
        QCOMPARE(decodes, 4);
        fontfilecache::setFolderForTest(QString());
    }

    // The fetched cuts load under the family they are sold as, every weight
    // in one family; a damaged file loads nothing.
    void bundledFacesKeepTheirFamily()
    {
        // Has the right signature but only 14 bytes, fewer than a WOFF header takes; the next line
        // is long enough but has the wrong signature. Both must give an empty result.
        QCOMPARE(retailfontfiles::sfntFromWoff("wOFF-too-short", "Inter"), QByteArray());
        QCOMPARE(retailfontfiles::sfntFromWoff(QByteArray(64, 'x'), "Inter"), QByteArray());
        QCOMPARE(retailfontfiles::packageOf("source-sans-3-latin-600-normal.woff"), QStringLiteral("source-sans-3"));
        // The 3 in the package name must not be taken for the weight.
        QCOMPARE(retailfontfiles::weightOf("source-sans-3-latin-600-normal.woff"), 600);
        // A file name without a weight counts as regular.
        QCOMPARE(retailfontfiles::weightOf("inter.woff"), 400);
        QCOMPARE(retailfontfiles::styleNameFor(700), QStringLiteral("Bold"));
        QCOMPARE(retailfontfiles::styleNameFor(400), QStringLiteral("Regular"));
        // A family is fetched into the build, or given by the system's font
        // packages (Debian packages five of them), or missing on this machine.
        int available = 0;
        for (const RetailFontOption& o : RetailFont::options()) {
            const bool bundled = RetailFont::isBundled(o.family);
            // A family that comes from the system is checked only for its name at weight 400,
            // since its cuts and style names are up to the installed package.
            if (!bundled && QFontDatabase::families().contains(o.family)) {
                ++available;
                QCOMPARE(familyOf(RetailFont::fontIn(o.family, {}, 14, 400)), o.family);
            }
            if (!bundled)
                continue;
            ++available;
            QCOMPARE(familyOf(RetailFont::fontIn(o.family, {}, 14, 400)), o.family);
            // The bold cut has to resolve to the same family name, or asking for weight 700 would
            // not find it there.
            QCOMPARE(familyOf(RetailFont::fontIn(o.family, {}, 14, 700)), o.family);
            // Each weight keeps its own cut: regular text is not drawn bold.
            QCOMPARE(QFontInfo(RetailFont::fontIn(o.family, {}, 14, 400)).styleName(), QStringLiteral("Regular"));
            QCOMPARE(QFontInfo(RetailFont::fontIn(o.family, {}, 14, 700)).styleName(), QStringLiteral("Bold"));
        }
        // Skips only when not one family could be checked; a single bundled or installed one is
        // enough to go on.
        if (!available)
            QSKIP("no retail family on this machine: neither fetched nor installed");
        // A thin cut registered under its own family name would mean that the weights were not
        // gathered in one family.
        QVERIFY(QFontDatabase::families().filter("Montserrat Thin").isEmpty());
    }

    void tileChoosesAndStaysOpen()
    {
        RetailFontTile tile({QColor::fromRgba(0xFF10B981), Qt::white, QColor::fromRgba(0x8AFFFFFF),
                             QColor::fromRgba(0x33FFFFFF), true});
        tile.resize(320, 600);
        tile.show();
        QVERIFY(!tile.isExpanded());
        // All ten rows exist while the tile is still closed, one for each family it offers.
        QCOMPARE(tile.rows().size(), 10);
        QTest::mouseClick(tile.header(), Qt::LeftButton);
        QVERIFY(tile.isExpanded());
        QAbstractButton* source = tile.rows().last();
        QCOMPARE(source->text(), QStringLiteral("Source Sans"));
        // The row's text is the label, while its font uses the family name; the two differ for
        // this entry.
        QCOMPARE(source->font().families().value(0), QStringLiteral("Source Sans 3"));
        // Retries while the event loop runs, because the row may not be uncovered at once after
        // the header click; a visible region with some height means it is no longer clipped away.
        QTRY_VERIFY(source->isVisible() && source->visibleRegion().boundingRect().height() > 0);
        source->click();
        // The choice holds the family name, not the label on the row.
        QCOMPARE(RetailFont::current(), QStringLiteral("Source Sans 3"));
        QVERIFY(tile.isExpanded());
        // Rows keep their own faces whatever is chosen.
        QCOMPARE(tile.rows().first()->font().families().value(0), QStringLiteral("Inter"));
    }
};

POS_TEST_CLASS(RetailFontTest)
#include "test_retail_font.moc"
