/*
 * Checks how kitchen tickets become PDF pages, which printer they go to, and how failures are
 * reported. Ticket text goes through UsbKotPrinter::_buildPdf, and the helpers below read the
 * bytes back as pages, text or raw lines. Printing runs against a recording service that answers
 * the picker and counts jobs, so a test sets its answers before it calls print(). Settings, the
 * installed service and the printer wait are shared by the whole process, hence the set-up and
 * tear-down around each test.
 */
#include "core/prefs_store.h"
#include "platform/alert_sound.h"
#include "platform/recording_printer_service.h"
#include "printing/courier_pdf.h"
#include "printing/kot_default_printer.h"
#include "printing/print_errors.h"
#include "printing/printer_paper.h"
#include "printing/usb_kot_printer.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include "support/fake_printer.h"
#include "support/json_text.h"
#include <QBuffer>
#include <QCoro/QCoroTimer>
#include <QPdfDocument>
#include <QTest>

namespace {

// Printers takes ownership of the service; the raw pointer returned lets a test script its answers
// and read its counts. It is meant for use within the one test, since cleanup() resets Printers.
RecordingPrinterService* recorder()
{
    auto mine = std::make_unique<RecordingPrinterService>();
    auto* raw = mine.get();
    Printers::setService(std::move(mine));
    return raw;
}

// Gives -1 when the bytes do not load as a PDF, so a broken document fails a page comparison
// instead of passing as zero pages.
int pagesOf(const QByteArray& pdf)
{
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    return doc.status() == QPdfDocument::Status::Ready ? doc.pageCount() : -1;
}

QString textOf(const QByteArray& pdf, int page = 0)
{
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    return doc.getAllText(page).text();
}

// The lines a ticket PDF writes, in order, blank ones too: the literal of
// each text-showing operator, its escapes undone (a no-break space, which
// keeps runs of spaces, reads as a space).
QStringList linesOf(const QByteArray& pdf)
{
    QStringList lines;
    qsizetype at = 0;
    // Each pass finds the next text-showing literal; indexOf gives -1 after the last one, which
    // ends the loop.
    while ((at = pdf.indexOf(" Tm (", at)) >= 0) {
        // The marker is five characters long, so this lands on the first character inside the
        // parenthesis.
        at += 5;
        QString line;
        while (at < pdf.size() && pdf[at] != ')') {
            char c = pdf[at++];
            if (c == '\\') {
                if (pdf[at] >= '0' && pdf[at] <= '7') {
                    // Three octal digits make one character: \240 is 2 * 64 + 4 * 8 = 160, or
                    // 0xA0, the no-break space replaced below.
                    line += QChar(char16_t(pdf.mid(at, 3).toInt(nullptr, 8)));
                    at += 3;
                    continue;
                }
                // After a backslash the next character stands for itself, so \( reads as ( and an
                // escaped ) does not end the literal.
                c = pdf[at++];
            }
            line += QChar::fromLatin1(c);
        }
        lines << line.replace(QChar(0xA0), QLatin1Char(' '));
    }
    return lines;
}
}  // namespace

class KotPrintersTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempAppDir> _dir;
private Q_SLOTS:
    void init()
    {
        _dir = std::make_unique<TempAppDir>();
        // Keys and defaults are held statically, so a test would otherwise see what the one before
        // it left.
        KotDefaultPrinter::resetForTest();
        // A short wait, in place of the normal one, lets the test with a printer that never
        // answers finish quickly.
        UsbKotPrinter::setWaitForTest(200);
    }
    void cleanup()
    {
        Printers::resetForTest();
        UsbKotPrinter::setWaitForTest(0);
        _dir.reset();
    }

    void defaultPrinterIds()
    {
        // A missing port counts as 9100, so an entry saved without one matches the same printer
        // saved with it.
        QCOMPARE(KotDefaultPrinter::idOf(J(R"({"ip":"127.0.0.9"})")), QStringLiteral("127.0.0.9:9100"));
        QCOMPARE(KotDefaultPrinter::idOf(J(R"({"port":9101})")), QStringLiteral(":9101"));
        // No default has been set yet, so no entry can match.
        QCOMPARE(QCoro::waitFor(KotDefaultPrinter::indexIn(J(R"([{"ip":"a"}])"))), -1);
        // The port is a string here and a number above; both give the same id.
        QCoro::waitFor(KotDefaultPrinter::set(J(R"({"ip":"127.0.0.9","port":"9100"})")));
        QCOMPARE(*PrefsStore::instance().getString("kot_default_printer"), QStringLiteral("127.0.0.9:9100"));
        QCOMPARE(QCoro::waitFor(KotDefaultPrinter::indexIn(J(R"([{"ip":"127.0.0.8"},{"ip":"127.0.0.9"}])"))), 1);
        QCoro::waitFor(KotDefaultPrinter::clear());
        QCOMPARE(QCoro::waitFor(KotDefaultPrinter::get()), std::nullopt);
    }

    // A second send under the same key while the first runs does nothing; other keys run; a failure frees the key.
    void runOnceGuards()
    {
        int runs = 0;
        std::function<QCoro::Task<>()> slow = [&runs]() -> QCoro::Task<> {
            ++runs;
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        };
        KotDefaultPrinter::runOnce("pos:T1", slow);  // runs on by itself
        // The first run is still in its 50 ms sleep, so this call returns without adding to the
        // count.
        QCoro::waitFor(KotDefaultPrinter::runOnce("pos:T1", slow));
        QCOMPARE(runs, 1);
        QCoro::waitFor(KotDefaultPrinter::runOnce("pos:T2", slow));
        QCOMPARE(runs, 2);
        // The key must be free again before the failing job uses it, or that job would be skipped
        // and nothing thrown.
        QTRY_VERIFY(!KotDefaultPrinter::isRunning("pos:T1"));

        std::function<QCoro::Task<>()> failing = []() -> QCoro::Task<> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            throw std::runtime_error("printer gone");
        };
        bool threw = false;
        // QCoro::waitFor does not pass exceptions on: catch inside a coroutine.
        auto guarded = [&]() -> QCoro::Task<> {
            const QString key = QStringLiteral("pos:T1");
            try {
                co_await KotDefaultPrinter::runOnce(key, failing);
            } catch (const std::runtime_error&) {
                threw = true;
            }
        };
        QCoro::waitFor(guarded());
        QVERIFY(threw);
        // The count goes from 2 to 3 only if the exception released the key.
        QCoro::waitFor(KotDefaultPrinter::runOnce("pos:T1", slow));
        QCOMPARE(runs, 3);
    }

    void pdfLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        // The expected lists show the rule: trailing blank lines are dropped, then three are
        // added. The explicit length 4 keeps the final zero byte, which would otherwise end the
        // string.
        QTest::newRow("cut and trailing feeds")
            << QStringLiteral("A\nB\n\n\n") + QString::fromLatin1("\x1D\x56\x42\x00", 4)
            << QStringList{"A", "B", "", "", ""};
        // Nothing is left after trimming but one empty line, and the three added ones make four.
        QTest::newRow("only blank lines") << QStringLiteral("\n  \n") << QStringList{"", "", "", ""};
        // The literal is split because the hex escape would otherwise take the following a as
        // another digit. Escape and tab vanish, the rupee sign is outside Latin-1 and becomes ?,
        // and é is kept.
        QTest::newRow("controls gone, others as ?") << QStringLiteral("Te\x1B"
                                                                      "a\t ₹5 é")
                                                    << QStringList{"Tea ?5 é", "", "", ""};
    }
    void pdfLines()
    {
        QFETCH(QString, text);
        QTEST(linesOf(UsbKotPrinter::_buildPdf(text, 36, PrinterPaper::of(80))), "lines");
    }

    void columnsAndFontSize_data()
    {
        QTest::addColumn<int>("mm");
        QTest::addColumn<int>("columns");
        QTest::newRow("58") << 58 << 24;
        QTest::newRow("76") << 76 << 30;
        QTest::newRow("80") << 80 << 36;
        QTest::newRow("112") << 112 << 48;
    }
    void columnsAndFontSize()
    {
        QFETCH(int, mm);
        QCoro::waitFor(PrinterPaper::setForUsb(mm));
        const int columns = QCoro::waitFor(UsbKotPrinter::columns());
        QTEST(columns, "columns");
        // A full line fills 98 % of the content width between the insets.
        const PaperSize paper = QCoro::waitFor(PrinterPaper::forUsb());
        const double content = paper.pageFormat().width - paper.margins().left() - paper.margins().right();
        // A Courier character is 0.6 of the font size wide, so size * 0.6 * columns is the width
        // of a full line in points.
        QVERIFY(qAbs(UsbKotPrinter::fontSizeFor(columns, paper) * 0.6 * columns - 0.98 * content) < 1e-6);
    }

    void ticketPdfIsCourierBoldAndFlows()
    {
        const PaperSize paper = PrinterPaper::of(80);
        QStringList text;
        // Parentheses and the backslash are special in a PDF string, so each line also tests the
        // escaping.
        for (int i = 0; i < 60; ++i)
            text << QStringLiteral("LINE %1 (x) \\").arg(i);
        const QByteArray pdf = UsbKotPrinter::_buildPdf(text.join('\n'), 36, paper);
        QVERIFY(pdf.contains("/BaseFont /Courier-Bold"));
        const int perPage =
            courierpdf::linesPerPage(UsbKotPrinter::fontSizeFor(36, paper), paper.pageFormat(), paper.margins());
        // Sixty lines plus the three blank ones added at the end make 63; adding perPage - 1
        // rounds the division up, so a part-filled page counts.
        QCOMPARE(pagesOf(pdf), (63 + perPage - 1) / perPage);
        QVERIFY2(textOf(pdf).contains(QStringLiteral("LINE 0 (x) \\")), qPrintable(textOf(pdf)));
    }

    void printGoesToTheSavedPrinterElseThePicker()
    {
        auto* rec = recorder();
        QWidget view;
        view.show();
        // No saved printer: the picker opens at once; the pick is saved and used.
        rec->pickAnswer = PrinterInfo{"usb://kitchen", "Kitchen USB"};
        QVERIFY(QCoro::waitFor(UsbKotPrinter::print(&view, "KOT", 36)));
        QCOMPARE(rec->pickerOpened(), 1);
        QCOMPARE(*PrefsStore::instance().getString("usb_printer_name"), QStringLiteral("Kitchen USB"));
        QCOMPARE(QCoro::waitFor(UsbKotPrinter::printerName()), QStringLiteral("Kitchen USB"));
        QVERIFY(QCoro::waitFor(UsbKotPrinter::print(&view, "KOT", 36)));
        QCOMPARE(rec->pickerOpened(), 1);
        // Both prints went out directly: the first after the pick, the second to the saved name
        // with no picker.
        QCOMPARE(rec->jobsOf(RecordingPrinterService::Job::Direct).size(), 2);
        // A printer that does not answer in time: the picker once more; cancelled means not printed.
        rec->directDefault.never = true;
        rec->pickAnswer.reset();
        // The direct job never answers, so print() gives up after the wait set in init() and turns
        // to the picker, which now returns nothing.
        QVERIFY(!QCoro::waitFor(UsbKotPrinter::print(&view, "KOT", 36)));
        QCOMPARE(rec->pickerOpened(), 2);
        // The view gone: no picker.
        QVERIFY(!QCoro::waitFor(UsbKotPrinter::print(nullptr, "KOT", 36)));
        QCOMPARE(rec->pickerOpened(), 2);
    }

    void defaultsWithoutPrinter()
    {
        // Nothing is saved in the fresh store, so the name is a fallback and USB printing counts
        // as off.
        QCOMPARE(QCoro::waitFor(UsbKotPrinter::printerName()), QStringLiteral("USB Printer"));
        QVERIFY(!QCoro::waitFor(UsbKotPrinter::isEnabled()));
    }

    void toneNeverWaits()
    {
        // Recording must start before play(), so that the alert is counted.
        auto sound = AlertSounds::record();
        KitchenKotTone::play();
        QCOMPARE(sound->systemAlerts, 1);
        AlertSounds::resetForTest();
    }

    void errorSentences_data()
    {
        QTest::addColumn<QAbstractSocket::SocketError>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("refused") << QAbstractSocket::ConnectionRefusedError << "Connection refused"
                                 << printerrors::kRefused();
        QTest::newRow("no route") << QAbstractSocket::NetworkError << "Network unreachable" << printerrors::kNoRoute();
        QTest::newRow("reset, worded as closed") << QAbstractSocket::RemoteHostClosedError
                                                 << "The remote host closed the connection" << printerrors::kReset();
        QTest::newRow("time-out") << QAbstractSocket::SocketTimeoutError << "Socket operation timed out"
                                  << printerrors::kTimedOut();
        // A code with no sentence of its own falls back to the socket's message; the next row
        // covers an empty message, which gets the general sentence.
        QTest::newRow("other: its message") << QAbstractSocket::HostNotFoundError << "Host not found"
                                            << "Host not found";
        QTest::newRow("nothing said") << QAbstractSocket::UnknownSocketError << "" << printerrors::kCouldNotConnect();
    }
    void errorSentences()
    {
        QFETCH(QAbstractSocket::SocketError, code);
        QFETCH(QString, message);
        QTEST(printerrors::describe({code, message}), "sentence");
    }

    void refusedPortIsReportedByCode()
    {
        RefusingPort refusing;
        const auto failure = QCoro::waitFor(RawPrinterStream::sendJob("127.0.0.1", refusing.port(), "x"));
        // sendJob returns a value only on failure, so a set result here is the expected error.
        QVERIFY(failure);
        QCOMPARE(failure->code, QAbstractSocket::ConnectionRefusedError);
        QCOMPARE(printerrors::describe(*failure), printerrors::kRefused());
    }
};

POS_TEST_CLASS(KotPrintersTest)
#include "test_kot_printers.moc"
