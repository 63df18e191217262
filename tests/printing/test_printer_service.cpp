/*
 * Exercises the printer service that a headless run gets, the cleaning of file names for saved
 * PDFs, and a wait with a time limit. The service tests go through the global Printers holder, so
 * they share its state, and the cleanup between tests resets it. Coroutine results are brought
 * back into the plain test functions with QCoro::waitFor, which runs the event loop until the task
 * ends.
 */
#include "platform/async_wait.h"
#include "platform/recording_printer_service.h"
#include "printing/printer_paper.h"
#include "support/test_runner.h"

#include <QCoro/QCoroTimer>
#include <QTest>

namespace {
QCoro::Task<int> answerAfter(int ms, int value)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
    co_return value;
}
}  // namespace

class PrinterServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after each test function and data row, so a service installed by one test
    // doesn't reach the next.
    void cleanup() { Printers::resetForTest(); }

    void headlessRunsRecord()
    {
        Printers::resetForTest();
        // The cast gives null for another kind of service, and QVERIFY then leaves the function
        // before rec is used.
        auto* rec = dynamic_cast<RecordingPrinterService*>(&Printers::service());
        QVERIFY(rec);
        const QByteArray pdf("%PDF-1.4 test");
        const PdfPageFormat paper = PrinterPaper::of(80).pageFormat();
        QVERIFY(QCoro::waitFor(rec->directPrintPdf({"url-1", "Counter"}, pdf, "Receipt_INV-1", paper)));
        // An empty job name is recorded as the default one, checked on the second job below.
        QVERIFY(QCoro::waitFor(rec->directPrintPdf({"url-1", "Counter"}, pdf, QString(), paper)));
        QCOMPARE(rec->jobs().size(), 2);
        QCOMPARE(rec->jobs()[0].jobName, QStringLiteral("Receipt_INV-1"));
        QCOMPARE(rec->jobs()[0].pdf, pdf);
        QCOMPARE(rec->jobs()[0].format, paper);
        QCOMPARE(rec->jobs()[1].jobName, PrinterService::defaultJobName());

        auto mine = std::make_unique<RecordingPrinterService>();
        auto* raw = mine.get();
        Printers::setService(std::move(mine));
        QCOMPARE(&Printers::service(), raw);
    }

    // With the gui part's system service installed, a headless run still
    // records: tests never reach the system's printers or dialogs.
    void headlessRunsNeverMakeTheSystemService()
    {
        int made = 0;
        // The lambda refers to the local counter, so the factory is cleared before the checks,
        // which return early on failure.
        Printers::setSystemFactory([&made]() -> std::unique_ptr<PrinterService> {
            ++made;
            return std::make_unique<RecordingPrinterService>();
        });
        Printers::resetForTest();
        Printers::service();
        Printers::setSystemFactory({});
        QCOMPARE(made, 0);
        QVERIFY(dynamic_cast<RecordingPrinterService*>(&Printers::service()));
    }

    void safeFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << "Receipt_INV-171-042.pdf"
                               << "Receipt_INV-171-042.pdf";
        QTest::newRow("path parts") << "Receipt_../../etc/passwd.pdf"
                                    << "Receipt_.._.._etc_passwd.pdf";
        QTest::newRow("leading dots") << "..hidden.pdf"
                                      << "hidden.pdf";
        QTest::newRow("blanks and symbols") << "Receipt_INV 1/2:3*?.pdf"
                                            << "Receipt_INV_1_2_3__.pdf";
        // Each of the three UTF-16 units in the word becomes an underscore; with the one already
        // there that makes four.
        QTest::newRow("non-latin") << "Receipt_बिल.pdf"
                                   << "Receipt____.pdf";
        QTest::newRow("nothing left") << "///"
                                      << "document.pdf";
        QTest::newRow("empty") << ""
                               << "document.pdf";
    }
    void safeFileNames()
    {
        QFETCH(QString, name);
        QTEST(PrinterService::safeFileName(name), "safe");
        // 504 characters go in; the cut to at most 120 must spare the extension.
        QVERIFY(PrinterService::safeFileName(QString(500, QLatin1Char('a')) + ".pdf").endsWith(".pdf"));
        QVERIFY(PrinterService::safeFileName(QString(500, QLatin1Char('a')) + ".pdf").size() <= 120);
    }

    void waitingWithin()
    {
        QCOMPARE(QCoro::waitFor(asyncwait::within(answerAfter(0, 7), std::chrono::milliseconds(200))),
                 std::optional<int>(7));
        QCOMPARE(QCoro::waitFor(asyncwait::within(answerAfter(10, 8), std::chrono::milliseconds(500))),
                 std::optional<int>(8));
        QCOMPARE(QCoro::waitFor(asyncwait::within(answerAfter(400, 9), std::chrono::milliseconds(20))), std::nullopt);
        // The task sleeps 400 ms but the wait gave up after 20, so 450 ms more lets it finish
        // inside this test.
        QTest::qWait(450);  // the late answer lands on nothing
    }
};

POS_TEST_CLASS(PrinterServiceTest)
#include "test_printer_service.moc"
