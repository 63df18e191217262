#include "core/prefs_store.h"
#include "platform/recording_printer_service.h"
#include "printing/printer_paper.h"
#include "printing/raw_printer_stream.h"
#include "printing/retail_printing.h"
#include "support/fake_printer.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QCoro/QCoroTask>
#include <QTest>

class RetailNetworkPrintTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void byteFrame_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray init("\x1B\x40", 2);
        const QByteArray cut("\x1D\x56\x41\x00", 4);
        QTest::newRow("plain") << "AB" << init + "AB" + cut;
        QTest::newRow("rupee as utf-8") << "₹5\n" << init + "\xE2\x82\xB9" "5\n" + cut;
        QTest::newRow("line feeds kept") << "a\n\nb\n" << init + "a\n\nb\n" + cut;
        // The layout's own codes reach the printer; fields are cleaned before layout.
        QTest::newRow("layout codes kept") << QString("\x1B" "E\x01" "BOLD\x1B" "E") + QChar(0) + "\n"
                                           << init + QByteArray("\x1B" "E\x01" "BOLD\x1B" "E\x00\n", 11) + cut;
        QTest::newRow("empty") << "" << init + cut;
    }
    void byteFrame()
    {
        QFETCH(QString, text);
        FakePrinter printer;
        const auto error = QCoro::waitFor(
            RetailPrinting::printTextOnIp("127.0.0.1", QString::number(printer.port()), text));
        QCOMPARE(error, std::nullopt);
        QVERIFY(printer.waitForJobs(1));
        QCOMPARE(printer.jobs().size(), 1);
        QTEST(printer.jobs().first(), "bytes");
    }

    void refusedConnectionReportsTheReason()
    {
        RefusingPort refusing;
        const auto error = QCoro::waitFor(RetailPrinting::printTextOnIp("127.0.0.1", QString::number(refusing.port()), "AB"));
        QVERIFY(error);
        QVERIFY2(error->contains("refused", Qt::CaseInsensitive), qPrintable(*error));
    }

    void ports_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port");
        QTest::newRow("number") << "9101" << 9101;
        QTest::newRow("blanks") << " 515 " << 515;
        QTest::newRow("empty") << "" << 9100;
        QTest::newRow("word") << "printer" << 9100;
        QTest::newRow("fraction") << "9100.5" << 9100;
        QTest::newRow("out of range") << "70000" << 9100;
    }
    void ports()
    {
        QFETCH(QString, text);
        QTEST(int(RawPrinterStream::portOf(text)), "port");
    }

    void testSlips_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<QString>("slip");
        const QString r48(48, '='), r32(32, '=');
        QTest::newRow("48") << 48
                            << "\n" + r48 + "\n" + QString(17, ' ') + "TEST PRINT OK\n" + QString(13, ' ')
                                   + "48 characters per line\n" + r48 + "\n\n\n";
        QTest::newRow("32") << 32
                            << "\n" + r32 + "\n" + QString(9, ' ') + "TEST PRINT OK\n" + QString(5, ' ')
                                   + "32 characters per line\n" + r32 + "\n\n\n";
    }
    void testSlips()
    {
        QFETCH(int, w);
        QTEST(RetailPrinting::testSlip(w), "slip");
    }

    void savingPrinters()
    {
        TempAppDir dir;
        QCoro::waitFor(RetailPrinting::savePrinters(Json::array()));
        QCOMPARE(*PrefsStore::instance().getString("printers_list"), QStringLiteral("[]"));
        const Json list = *json::parse(std::string_view(R"([{"name":"Counter","ip":"127.0.0.1","port":"9100","id":7}])"));
        QCoro::waitFor(RetailPrinting::savePrinters(list));
        QCOMPARE(*PrefsStore::instance().getString("printers_list"),
                 QStringLiteral(R"([{"name":"Counter","ip":"127.0.0.1","port":"9100","id":7}])"));
    }
};

// Bill PDFs: saved printer, chooser, system dialog.
class RetailPdfPrintTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TempAppDir> _dir;
    std::unique_ptr<QWidget> _window;
    RecordingPrinterService* _printers = nullptr;
    QList<int> _builtFor;  // roll widths the builder was asked for

    const PrinterInfo counter{"cups://counter", "Counter", false, true};
    const PrinterInfo office{"cups://office", "office", true, false};

    RetailPrinting::PdfBuilder builder()
    {
        return [this](PaperSize paper) -> QCoro::Task<QByteArray> {
            _builtFor << paper.mm();
            co_return QByteArray("%PDF-bill-") + QByteArray::number(paper.mm());
        };
    }
    UsbPrinterChooser* chooser() const { return _window->findChild<UsbPrinterChooser*>(); }
    bool waitForChooser() { return ui::waitUntil([this] { return chooser() && chooser()->isVisible(); }, 2000); }

private Q_SLOTS:
    void init()
    {
        _dir = std::make_unique<TempAppDir>();
        auto rec = std::make_unique<RecordingPrinterService>();
        _printers = rec.get();
        Printers::setService(std::move(rec));
        RetailPrinting::setWaitsForTest(150, 150);
        _window = std::make_unique<QWidget>();
        _window->resize(480, 640);
        _window->show();
        _builtFor.clear();
    }
    void cleanup()
    {
        _window.reset();
        Printers::resetForTest();
        RetailPrinting::resetForTest();
        _dir.reset();
    }

    void savedPrinterPrintsDirectly()
    {
        RetailPrinting::saveUsbPrinter(counter);
        QCoro::waitFor(PrinterPaper::setForUsb(58));
        QVERIFY(QCoro::waitFor(RetailPrinting::printPdfOnUsb(_window.get(), builder(), "Receipt_INV-9")));
        QCOMPARE(_builtFor, QList<int>{58});
        const auto jobs = _printers->jobs();
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs[0].printer.url, counter.url);
        QCOMPARE(jobs[0].jobName, QStringLiteral("Receipt_INV-9"));
        QCOMPARE(jobs[0].pdf, QByteArray("%PDF-bill-58"));
        QCOMPARE(jobs[0].format, PrinterPaper::of(58).pageFormat());
        QVERIFY(!chooser());
    }

    void noPrintersOffersTheSystemDialog()
    {
        auto task = RetailPrinting::printPdfOnUsb(_window.get(), builder(), "Receipt_X");
        QVERIFY(waitForChooser());
        QVERIFY(ui::showsText(chooser(), "Select Printer"));
        QVERIFY(ui::showsText(chooser(), "No printers were found on this computer. Use the system print dialog to "
                                         "choose or add one."));
        QVERIFY(ui::click(chooser(), "System print dialog…"));
        QVERIFY(!QCoro::waitFor(std::move(task)));  // the dialog was cancelled
        const auto dialogs = _printers->jobsOf(RecordingPrinterService::Job::Dialog);
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs[0].jobName, QStringLiteral("Receipt_X"));
        QCOMPARE(dialogs[0].pdf, QByteArray("%PDF-bill-80"));
        QCOMPARE(_builtFor.size(), 1);  // one build for every try
    }

    void silentPrinterFallsBackToAChosenOne()
    {
        RetailPrinting::saveUsbPrinter(office);
        _printers->printers = {counter, office};
        _printers->directByUrl[office.url] = {true, 0, true};      // never answers
        _printers->directByUrl[counter.url] = {false, 0, false};   // answers no
        _printers->dialogAnswer = {true};
        auto task = RetailPrinting::printPdfOnUsb(_window.get(), builder(), "Receipt_Y");
        QVERIFY(waitForChooser());
        // The default printer first, though its name sorts last.
        const QStringList shown = ui::texts(chooser());
        QVERIFY(shown.indexOf("office") < shown.indexOf("Counter"));
        QVERIFY(shown.contains("Default · May be offline"));
        QVERIFY(ui::click(chooser(), "Counter"));
        QVERIFY(QCoro::waitFor(std::move(task)));  // through the system dialog
        // The chosen printer was saved before its retry failed.
        QCOMPARE(RetailPrinting::savedUsbPrinter()->url, counter.url);
        QCOMPARE(RetailPrinting::savedUsbPrinter()->name, counter.name);
        const auto jobs = _printers->jobs();
        QCOMPARE(jobs.size(), 3);
        QCOMPARE(jobs[0].printer.url, office.url);
        QCOMPARE(jobs[1].printer.url, counter.url);
        QCOMPARE(jobs[2].kind, RecordingPrinterService::Job::Dialog);
        QCOMPARE(jobs[0].pdf, jobs[2].pdf);
    }

    void cancellingKeepsTheSavedPrinter_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << "CANCEL";
        QTest::newRow("escape") << "escape";
        QTest::newRow("barrier") << "barrier";
        QTest::newRow("window closed") << "close";
    }
    void cancellingKeepsTheSavedPrinter()
    {
        QFETCH(QString, how);
        RetailPrinting::saveUsbPrinter(office);
        _printers->printers = {counter};
        _printers->directDefault = {false};
        auto task = RetailPrinting::printPdfOnUsb(_window.get(), builder(), "Receipt_Z");
        QVERIFY(waitForChooser());
        if (how == "CANCEL")
            QVERIFY(ui::click(chooser(), "CANCEL"));
        else if (how == "escape")
            QTest::keyClick(chooser(), Qt::Key_Escape);
        else if (how == "barrier")
            QTest::mouseClick(chooser(), Qt::LeftButton, {}, QPoint(3, 3));
        else
            _window.reset();
        QVERIFY(!QCoro::waitFor(std::move(task)));
        QCOMPARE(RetailPrinting::savedUsbPrinter()->url, office.url);
        QCOMPARE(_printers->jobsOf(RecordingPrinterService::Job::Dialog).size(), 0);
    }

    void goneContextPrintsNothing()
    {
        _window->hide();
        QVERIFY(!QCoro::waitFor(RetailPrinting::printPdfOnUsb(_window.get(), builder(), "Receipt")));
        QVERIFY(!chooser());
        QCOMPARE(_printers->jobs().size(), 0);
    }

    void settingsChooserHasNoDialogRow()
    {
        auto task = RetailPrinting::_pickUsbPrinter(_window.get(), false);
        QVERIFY(waitForChooser());
        QVERIFY(ui::showsText(chooser(), "No printers were found on this computer. Add the printer in the system "
                                         "settings first."));
        QVERIFY(!ui::showsText(chooser(), "System print dialog…"));
        QVERIFY(ui::click(chooser(), "CANCEL"));
        QCOMPARE(QCoro::waitFor(std::move(task)).has_value(), false);
    }
};

POS_TEST_CLASS(RetailNetworkPrintTest)
POS_TEST_CLASS(RetailPdfPrintTest)
#include "test_retail_printing.moc"
