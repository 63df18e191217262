/*
 * Checks the rules behind a printer's bill margins: how margins are bounded and worded, which
 * printer addresses are accepted, how the on-screen preview is laid out and what the printed test
 * page holds. Qt Test runs each private slot as a test, once per row where a matching _data slot
 * supplies rows. Most checks hand plain numbers to a function and compare the answer with a
 * literal. The page test instead builds a real PDF, saves it to a temporary folder and reads it
 * back with the poppler command line tools.
 */
#include "platform/pdf_bytes.h"
#include "printing/calibrator_preview_geometry.h"
#include "printing/calibrator_test_page.h"
#include "printing/margin_calibration.h"
#include "printing/printer_address.h"
#include "printing/printer_paper.h"
#include "support/test_runner.h"

#include <QCoro/QCoroTask>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace geo = calibrator_geometry;

// Margins here are millimetres held as doubles. The defaults start out as whole points, so they
// fall between the half millimetre steps that the clamping produces.
class MarginCalibrationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows agree on one rule: round to the nearest half millimetre, then hold the result
    // between 0 and the smaller of 20 and roll − 30 − other. The 30 mm is what must stay between
    // the two margins.
    void clamp_data()
    {
        QTest::addColumn<int>("roll");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("other");
        QTest::addColumn<double>("result");
        // 58 − 30 − 20 = 8: the other side's 20 mm leaves at most 8.
        QTest::newRow("58, other 20, asks 15") << 58 << 15.0 << 20.0 << 8.0;
        // The roll would allow 58 − 30 − 0 = 28, so here the fixed limit of 20 decides.
        QTest::newRow("58, other 0, asks 25") << 58 << 25.0 << 0.0 << 20.0;
        QTest::newRow("plus at 20 stays") << 80 << 20.5 << 0.0 << 20.0;
        QTest::newRow("minus at 0 stays") << 80 << -0.5 << 4.0 << 0.0;
        QTest::newRow("slider 7.5") << 80 << 7.5 << 4.0 << 7.5;
        // 4.7333 doubled is 9.4667, which rounds to 9 and halves to 4.5. A step from an uneven
        // default thus lands on the half millimetre grid instead of carrying the fraction along.
        QTest::newRow("default + 0.5 rounds down") << 80 << 4.2333 + 0.5 << 9.88 << 4.5;
        // 3.7333 doubled is 7.4667, which rounds to 7 and gives 3.5.
        QTest::newRow("default − 0.5 rounds down") << 80 << 4.2333 - 0.5 << 9.88 << 3.5;
        // 3.25 doubled is 6.5, an exact tie. Rounding ties to the even number would give 6 and so
        // 3.0, which this row rules out.
        QTest::newRow("quarter rounds away from zero") << 80 << 3.25 << 0.0 << 3.5;
        // A roll too narrow for 30 mm beside a wide other side: bound held at 0.
        QTest::newRow("bound never below 0") << 58 << 5.0 << 40.0 << 0.0;
    }
    void clamp()
    {
        QFETCH(int, roll);
        QFETCH(double, value);
        QFETCH(double, other);
        QTEST(MarginCalibration::_clamp(roll, value, other), "result");
    }

    // The dead zone is the strip at each edge that the print head can't reach. It does not grow
    // with the roll: 76 mm has the widest, 6 mm, while 80 and 112 mm have 4 mm.
    void quickButtons_data()
    {
        QTest::addColumn<int>("roll");
        QTest::addColumn<double>("dead");
        QTest::addColumn<double>("fit");
        QTest::addColumn<double>("defaultLeft");
        QTest::addColumn<double>("defaultRight");
        // The defaults are whole points turned into millimetres, so they must be compared as
        // quotients; 4 points is about 1.41 mm and 14 points about 4.94 mm.
        QTest::newRow("58") << 58 << 5.0 << 5.0 << 4 / PaperSize::kPointsPerMm << 14 / PaperSize::kPointsPerMm;
        QTest::newRow("76") << 76 << 6.0 << 6.0 << 10 / PaperSize::kPointsPerMm << 24 / PaperSize::kPointsPerMm;
        QTest::newRow("80") << 80 << 4.0 << 4.0 << 12 / PaperSize::kPointsPerMm << 28 / PaperSize::kPointsPerMm;
        QTest::newRow("112") << 112 << 4.0 << 4.0 << 14 / PaperSize::kPointsPerMm << 30 / PaperSize::kPointsPerMm;
    }
    void quickButtons()
    {
        QFETCH(int, roll);
        QTEST(MarginCalibration::headDead(roll), "dead");
        // Fitting to the head gives both sides the same margin, equal to the dead zone, which is
        // why one column serves both checks.
        QTEST(MarginCalibration::fitHead(roll).first, "fit");
        QTEST(MarginCalibration::fitHead(roll).second, "fit");
        QTEST(MarginCalibration::defaults(roll).first, "defaultLeft");
        QTEST(MarginCalibration::defaults(roll).second, "defaultRight");
    }

    void centerAndWarning()
    {
        // Both sides get the rounded average, so the sum may change: 3 + 4.5 is 7.5 mm before and
        // 8 mm after.
        QCOMPARE(MarginCalibration::center(3, 4.5), (QPair<double, double>(4.0, 4.0)));  // 3.75 → 4
        QVERIFY(MarginCalibration::outsideHead(80, 3.5, 4));
        // The 80 mm dead zone is 4 mm and a margin below it warns, with a little slack for
        // rounding: 0.02 mm short still warns, 0.005 mm short does not. The right side counts as
        // much as the left.
        QVERIFY(MarginCalibration::outsideHead(80, 4, 3.98));
        QVERIFY(!MarginCalibration::outsideHead(80, 4, 3.995));
        QVERIFY(!MarginCalibration::outsideHead(80, 4, 4));
        // 80 − 4 − 4.5 leaves 71.5 mm for the bill.
        QCOMPARE(MarginCalibration::contentMm(80, 4, 4.5), 71.5);
    }

    // At most one decimal is shown, and a whole number carries no ".0". The uneven defaults are
    // only shortened for display: 4.2333 reads 4.2 and 9.8778 reads 9.9.
    void texts_data()
    {
        QTest::addColumn<double>("mm");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 4.0 << "4";
        QTest::newRow("half") << 4.5 << "4.5";
        QTest::newRow("default left") << 12 / PaperSize::kPointsPerMm << "4.2";
        QTest::newRow("default right") << 28 / PaperSize::kPointsPerMm << "9.9";
        QTest::newRow("zero") << 0.0 << "0";
    }
    void texts()
    {
        QFETCH(double, mm);
        QTEST(MarginCalibration::_fmt(mm), "text");
    }

    void lines()
    {
        // The 72 mm is the roll less its dead zone on both sides, 80 − 2 × 4.
        QCOMPARE(MarginCalibration::calibratingLine(80), QStringLiteral("Calibrating 80 mm · print head ≈ 72 mm"));
        QCOMPARE(MarginCalibration::savedMessage(80, 4, 4),
                 QStringLiteral("Bill margins saved for 80 mm · L 4 mm · R 4 mm"));
    }
};

// An address is judged as typed text, before anything connects to it, so the rows need no network
// or printer.
class PrinterAddressTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addresses_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("ok");
        QTest::newRow("loopback") << "127.0.0.1"
                                  << "9100" << true;
        // Blanks around the address are ignored and a blank port is no error, since newPrinter
        // fills in 9100 for it.
        QTest::newRow("blanks around, blank port") << " 127.0.0.1 "
                                                   << "  " << true;
        QTest::newRow("host name") << "counter-printer.local"
                                   << "515" << true;
        QTest::newRow("single label host") << "localhost"
                                           << "1" << true;
        QTest::newRow("port 65535") << "127.0.0.1"
                                    << "65535" << true;
        // Each part would pass as a host name label, so digits and dots have to be judged as an
        // IPv4 address; otherwise this row and the next would be accepted as names.
        QTest::newRow("octet over 255") << "127.0.0.256"
                                        << "9100" << false;
        QTest::newRow("three octets") << "127.0.1"
                                      << "9100" << false;
        QTest::newRow("blank inside") << "127.0 .0.1"
                                      << "9100" << false;
        QTest::newRow("scheme") << "http://printer"
                                << "9100" << false;
        QTest::newRow("label starting with a dash") << "-printer"
                                                    << "9100" << false;
        // Only IPv4 addresses and host names are taken; a colon is refused in this field.
        QTest::newRow("IPv6") << "::1"
                              << "9100" << false;
        // The port range is 1 to 65535. Both ends are accepted above, and the values just outside
        // them are refused here.
        QTest::newRow("port 0") << "127.0.0.1"
                                << "0" << false;
        QTest::newRow("port 65536") << "127.0.0.1"
                                    << "65536" << false;
        QTest::newRow("port word") << "127.0.0.1"
                                   << "ninety" << false;
        QTest::newRow("port negative") << "127.0.0.1"
                                       << "-1" << false;
    }
    void addresses()
    {
        QFETCH(QString, ip);
        QFETCH(QString, port);
        QFETCH(bool, ok);
        const auto problem = PrinterAddress::problem(ip, port);
        // The function returns a problem or nothing, so an empty optional means the address is
        // accepted.
        QCOMPARE(!problem.has_value(), ok);
    }

    void newPrinterMap()
    {
        // The whole dumped text is compared, which fixes the key order, the trimming of all three
        // fields and the port being stored as a string, not a number.
        QCOMPARE(json::dump(PrinterAddress::newPrinter(" Counter ", " 127.0.0.1 ", "  ")),
                 std::string(R"({"name":"Counter","ip":"127.0.0.1","port":"9100"})"));
        QCOMPARE(json::dump(PrinterAddress::newPrinter("K", "127.0.0.1", " 9101")),
                 std::string(R"({"name":"K","ip":"127.0.0.1","port":"9101"})"));
    }
};

class CalibratorGeometryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The scale is pixels per millimetre, held between 2 and 6. At 400 px the 80 mm roll is drawn
    // 80 × 4 = 320 px wide, so the paper leaves part of the width free.
    void scale_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("roll");
        QTest::addColumn<double>("s");
        QTest::newRow("400 px on 80 mm") << 400.0 << 80 << 4.0;
        QTest::newRow("200 px held at 2") << 200.0 << 80 << 2.0;
        QTest::newRow("1000 px on 58 mm held at 6") << 1000.0 << 58 << 6.0;
    }
    void scale()
    {
        QFETCH(double, width);
        QFETCH(int, roll);
        QTEST(geo::scale(width, roll), "s");
    }

    // The counts fit one tooth per started 16 px: 100 / 16 = 6.25 gives 7, exactly 16 gives 1, and
    // 17 already needs 2. The teeth are then stretched or squeezed to fill the width evenly.
    void teeth_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("teeth");
        QTest::newRow("100 px") << 100.0 << 7;
        QTest::newRow("16 px") << 16.0 << 1;
        QTest::newRow("17 px") << 17.0 << 2;
    }
    void teeth()
    {
        QFETCH(double, width);
        QFETCH(int, teeth);
        QCOMPARE(geo::toothCount(width), teeth);
        const QPainterPath path = geo::tornBottomPath(QSizeF(width, 50));
        // Top two corners, the right side's end, two points per tooth, closed.
        QCOMPARE(path.elementCount(), 3 + 2 * teeth + 1);
        // The first tooth's tip sits at half a tooth's width from the right end.
        const double c = width / teeth;
        // Elements 0 to 2 are the corners, so 3 is the first tip. For 100 px and 7 teeth it lies
        // at 100 − 14.29 / 2 = 92.86, on the bottom edge, as the path runs from right to left.
        QCOMPARE(QPointF(path.elementAt(3)), QPointF(width - c / 2, 50));
        // The last point before the closing one is back at the left edge, 8 px above the tips.
        QCOMPARE(QPointF(path.elementAt(3 + 2 * teeth - 1)), QPointF(0, 42));
    }

    void ruler()
    {
        const auto ticks = geo::rulerTicks(80, 4);
        // Both ends are marked, so 80 mm needs 81 ticks, and the index of a tick is its
        // millimetre.
        QCOMPARE(ticks.size(), 81);
        // Tens are 12 long, the fives between them 8 and the rest 4.
        QCOMPARE(ticks[0].length, 12.0);
        QCOMPARE(ticks[0].label, QStringLiteral("0"));
        QCOMPARE(ticks[5].length, 8.0);
        QCOMPARE(ticks[7].length, 4.0);
        // The position is the millimetre times the scale, 80 × 4.
        QCOMPARE(ticks[80].x, 320.0);
        QCOMPARE(ticks[80].label, QStringLiteral("80"));
        QCOMPARE(geo::marginMarker(0).first(), QPointF(-5, 0));
    }

    void dashes()
    {
        const auto d = geo::dashSegments(QPointF(0, 0), QPointF(10, 0), 3, 2);
        // Dashes of 3 with gaps of 2 start at 0 and 5. The next would start at 10, where the line
        // ends, so it is not drawn.
        QCOMPARE(d.size(), 2);
        QCOMPARE(d[1], QLineF(5, 0, 8, 0));
        // On a length of 7 the second dash would start at 6 + 4 = 10, past the end, so the first
        // is also the last.
        QCOMPARE(geo::dashSegments(QPointF(0, 0), QPointF(7, 0), 6, 4).last(), QLineF(0, 0, 6, 0));
        // A line without length has no direction to step along and must give no dashes.
        QVERIFY(geo::dashSegments(QPointF(1, 1), QPointF(1, 1), 6, 4).isEmpty());
        QVERIFY(geo::outlineSides(10, 10, 100).isEmpty());
    }

    void sampleTotals()
    {
        // The tax is 2.5 % of 1010 and is added twice: 1010 + 2 × 25.25 = 1060.5. The printed page
        // test looks for this same total.
        QCOMPARE(geo::sampleSubTotal(), 1010.0);
        QCOMPARE(geo::sampleTax(), 25.25);
        QCOMPARE(geo::sampleGrandTotal(), 1060.5);
    }
};

// Here the finished page is examined, so the expected texts and sizes are what an independent PDF
// reader sees. The helper stands outside the slots section, as Qt Test would otherwise try to
// treat it as a test.
class CalibratorTestPageTest : public QObject {
    Q_OBJECT
    static QString run(const QString& tool, const QStringList& args)
    {
        QProcess p;
        p.start(tool, args);
        // A tool that can't start or runs longer than 20 seconds gives an empty text, so the
        // caller's checks fail with nothing to show instead of hanging.
        if (!p.waitForFinished(20000))
            return {};
        return QString::fromUtf8(p.readAllStandardOutput());
    }

private Q_SLOTS:
    void pageOnPaper()
    {
        // The tools are not part of the build, so a machine without them skips the test instead of
        // failing it.
        if (QStandardPaths::findExecutable("pdftotext").isEmpty() ||
            QStandardPaths::findExecutable("pdfinfo").isEmpty())
            QSKIP("poppler-utils not installed");
        const PaperSize paper = PrinterPaper::of(80).withMargins(4, 4);
        // The builder is a coroutine; waitFor blocks until it has the bytes, since a test slot
        // can't be awaited.
        const QByteArray pdf = QCoro::waitFor(CalibratorTestPage::_buildTestPdf(paper, QStringLiteral("HEARTHOLM")));
        QTemporaryDir dir;
        const QString file = dir.filePath("test.pdf");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pdf);
        // Closing writes out the buffered bytes. The tools open the file by its path, so this has
        // to come before they run.
        f.close();

        const QString info = run("pdfinfo", {file});
        QVERIFY2(info.contains(QRegularExpression("Pages:\\s+1\\n")), qPrintable(info));
        // 80 mm is 226.77 points and 140 mm is 396.85. A page rounded to 227 × 397 would not
        // match.
        QVERIFY2(info.contains(QRegularExpression("Page size:\\s+226\\.77[0-9]* x 396\\.85[0-9]* pts")),
                 qPrintable(info));

        // Compatibility form: fonts with ligatures give "oﬀ" for "off".
        const QString text =
            run("pdftotext", {"-raw", file, "-"}).simplified().normalized(QString::NormalizationForm_KC);
        // Line breaks were folded to single blanks above, so a text that wraps on the narrow page
        // is still found. The list holds UTF-8 bytes because of the middle dots, hence fromUtf8.
        for (const char* t : {"PRINTER MARGIN TEST", "80 mm roll · L 4 mm · R 4 mm", "|< LEFT", "RIGHT >|", "HEARTHOLM",
                              "Sample bill", "Paneer Tikka Masala (Full) x1", "260.00", "Chicken Biryani Special x2",
                              "GRAND TOTAL", "Rs 1,060.50", "If one side is cut off, increase that margin"})
            QVERIFY2(text.contains(QString::fromUtf8(t)),
                     qPrintable(QString::fromUtf8(t) + QStringLiteral(" not in: ") + text));
    }

    void rulerFitsTheBox()
    {
        // 72 mm of paper less the box's 8.4 pt: 69 whole millimetres, then the end tick.
        const PaperSize paper = PrinterPaper::of(80).withMargins(4, 4);
        // The box takes 1.2 + 3 points on each side if built as in the layout's box test, 8.4 in
        // all. 72 mm is 204.09 points, which leaves 195.69, or 69.04 mm.
        const double width = paper.contentWidth() - 8.4;
        const auto ticks = CalibratorTestPage::rulerTicks(width);
        // Millimetres 0 to 69 make 70 ticks, and one more closes the ruler at its exact end.
        QCOMPARE(ticks.size(), 70 + 1);
        QCOMPARE(ticks[69].first, 69 * PaperSize::kPointsPerMm);
        // Each tick is a position and a height in points: 9 on the tens, 6 on the fives, 3
        // elsewhere.
        QCOMPARE(ticks[10].second, 9.0);
        QCOMPARE(ticks[65].second, 6.0);
        QCOMPARE(ticks[68].second, 3.0);
        // The end tick sits at the width itself, a fraction of a millimetre after tick 69, and is
        // as tall as a ten.
        QCOMPARE(ticks.last(), (QPair<double, double>(width, 9.0)));
        QCOMPARE(CalibratorTestPage::rollLine(PrinterPaper::of(58).withMargins(2.5, 3)),
                 QStringLiteral("58 mm roll · L 2.5 mm · R 3 mm"));
    }
};

POS_TEST_CLASS(MarginCalibrationTest)
POS_TEST_CLASS(PrinterAddressTest)
POS_TEST_CLASS(CalibratorGeometryTest)
POS_TEST_CLASS(CalibratorTestPageTest)
#include "test_margin_calibration.moc"
