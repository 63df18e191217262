/*
 * Checks retail printing on its two routes: text sent to a network printer by address, and bill
 * PDFs sent through the printer service. The network tests talk to a fake printer on the local
 * machine and compare the exact bytes it received. The PDF tests replace the printer service and
 * the chooser with scripted ones, then check who was asked, what was built and which jobs were
 * tried in which order. The last class checks the order and wording of the printer list by itself.
 */
#include "core/prefs_store.h"
#include "platform/recording_printer_service.h"
#include "printing/printer_paper.h"
#include "printing/raw_printer_stream.h"
#include "printing/retail_printing.h"
#include "support/fake_printer.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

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
        // The explicit length keeps the final zero byte; built from a plain C string, the array
        // would end before it.
        const QByteArray cut("\x1D\x56\x41\x00", 4);
        QTest::newRow("plain") << "AB" << init + "AB" + cut;
        // The sign takes three bytes in UTF-8. The literal is split after them because a following
        // 5 would be read as part of the last hex escape.
        QTest::newRow("rupee as utf-8") << "₹5\n"
                                        << init +
                "\xE2\x82\xB9"
                "5\n" +
                cut;
        QTest::newRow("line feeds kept") << "a\n\nb\n" << init + "a\n\nb\n" + cut;
        // The layout's own codes reach the printer; fields are cleaned before layout.
        QTest::newRow("layout codes kept") << QString("\x1B"
                                                      "E\x01"
                                                      "BOLD\x1B"
                                                      "E") +
                QChar(0) + "\n"
                                           << init +
                QByteArray("\x1B"
                           "E\x01"
                           "BOLD\x1B"
                           "E\x00\n",
                           11) +
                cut;
        // Empty text still sends the opening and closing codes.
        QTest::newRow("empty") << "" << init + cut;
    }
    void byteFrame()
    {
        QFETCH(QString, text);
        FakePrinter printer;
        const auto error =
            QCoro::waitFor(RetailPrinting::printTextOnIp("127.0.0.1", QString::number(printer.port()), text));
        QCOMPARE(error, std::nullopt);
        // The sender can finish before the fake printer has read everything, so the job is waited
        // for before it is counted.
        QVERIFY(printer.waitForJobs(1));
        QCOMPARE(printer.jobs().size(), 1);
        QTEST(printer.jobs().first(), "bytes");
    }

    void refusedConnectionReportsTheReason()
    {
        RefusingPort refusing;
        const auto error =
            QCoro::waitFor(RetailPrinting::printTextOnIp("127.0.0.1", QString::number(refusing.port()), "AB"));
        QVERIFY(error);
        // The match ignores case and looks for one word, since the rest of the reason isn't fixed
        // here.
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
        // 70000 is above 65535, the highest port. It falls back to 9100 and doesn't wrap to 70000
        // - 65536 = 4464.
        QTest::newRow("out of range") << "70000" << 9100;
    }
    void ports()
    {
        QFETCH(QString, text);
        // The port is cast to int because QTEST compares it with a column of that type.
        QTEST(int(RawPrinterStream::portOf(text)), "port");
    }

    void testSlips_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<QString>("slip");
        const QString r48(48, '='), r32(32, '=');
        // Text is centred with the left margin rounded down: "TEST PRINT OK" has 13 characters, so
        // (48 - 13) / 2 gives 17, and the 22 characters of the second line give 13. At 32 the
        // margins are 9 and 5.
        QTest::newRow("48") << 48
                            << "\n" + r48 + "\n" + QString(17, ' ') + "TEST PRINT OK\n" + QString(13, ' ') +
                "48 characters per line\n" + r48 + "\n\n\n";
        QTest::newRow("32") << 32
                            << "\n" + r32 + "\n" + QString(9, ' ') + "TEST PRINT OK\n" + QString(5, ' ') +
                "32 characters per line\n" + r32 + "\n\n\n";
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
        // The keys are not in alphabetical order and the port is text while the id is a number;
        // the stored text must keep all of that.
        const Json list =
            *json::parse(std::string_view(R"([{"name":"Counter","ip":"127.0.0.1","port":"9100","id":7}])"));
        QCoro::waitFor(RetailPrinting::savePrinters(list));
        QCOMPARE(*PrefsStore::instance().getString("printers_list"),
                 QStringLiteral(R"([{"name":"Counter","ip":"127.0.0.1","port":"9100","id":7}])"));
    }
};

// Bill PDFs: saved printer, chooser, system dialog. The chooser is a
// scripted one: what it was shown and what it answers.
class RetailPdfPrintTest : public QObject {
    Q_OBJECT
private:
    struct Asked {
        QList<PrinterInfo> printers;
        bool offerSystemDialog = false;
    };
    std::unique_ptr<TempAppDir> _dir;
    std::unique_ptr<QObject> _view;  // the asking view: only its "visible" property is read
    // Borrowed: the Printers holder owns the service, so this pointer is good from init() until
    // cleanup() resets the holder.
    RecordingPrinterService* _printers = nullptr;
    QList<int> _builtFor;  // roll widths the builder was asked for
    QList<Asked> _asked;
    // What the chooser returns. No value means the user cancelled, a Choice without a printer
    // means the system dialog, and a Choice with one names the printer to use.
    std::optional<UsbPrinterChoice::Choice> _answer;

    // The two flags are default and available, in that order: counter is available but not the
    // default, office is the default but not available.
    const PrinterInfo counter{"cups://counter", "Counter", false, true};
    const PrinterInfo office{"cups://office", "office", true, false};

    RetailPrinting::PdfBuilder builder()
    {
        return [this](PaperSize paper) -> QCoro::Task<QByteArray> {
            _builtFor << paper.mm();
            co_return QByteArray("%PDF-bill-") + QByteArray::number(paper.mm());
        };
    }

private Q_SLOTS:
    void init()
    {
        // The directory comes first because the tests save printers and paper widths through the
        // settings.
        _dir = std::make_unique<TempAppDir>();
        auto rec = std::make_unique<RecordingPrinterService>();
        // The raw pointer must be taken before the move, which leaves rec empty.
        _printers = rec.get();
        Printers::setService(std::move(rec));
        // One test below has a printer that never answers, and printing goes on from it only when
        // a wait runs out.
        RetailPrinting::setWaitsForTest(150, 150);
        _view = std::make_unique<QObject>();
        _view->setProperty("visible", true);
        _builtFor.clear();
        _asked.clear();
        _answer.reset();
        // The opener reads _answer when it is called, so a test sets the answer before it prints.
        UsbPrinterChoice::setOpener([this](QPointer<QObject> context, QList<PrinterInfo> printers,
                                           bool offer) -> QCoro::Task<std::optional<UsbPrinterChoice::Choice>> {
            // With the view gone both sides are null and still equal, so a chooser opened without
            // a view would be recorded too.
            if (context == _view.get())
                _asked << Asked{printers, offer};
            co_return _answer;
        });
    }
    // The opener holds a pointer to this object and is removed first. The temporary directory goes
    // last, so the resets before it still run with it in place.
    void cleanup()
    {
        UsbPrinterChoice::setOpener({});
        _view.reset();
        Printers::resetForTest();
        RetailPrinting::resetForTest();
        _dir.reset();
    }

    void savedPrinterPrintsDirectly()
    {
        RetailPrinting::saveUsbPrinter(counter);
        // The width saved here is the one the builder is asked for, and it also sets the page
        // format of the job.
        QCoro::waitFor(PrinterPaper::setForUsb(58));
        QVERIFY(QCoro::waitFor(RetailPrinting::printPdfOnUsb(_view.get(), builder(), "Receipt_INV-9")));
        QCOMPARE(_builtFor, QList<int>{58});
        const auto jobs = _printers->jobs();
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs[0].printer.url, counter.url);
        QCOMPARE(jobs[0].jobName, QStringLiteral("Receipt_INV-9"));
        QCOMPARE(jobs[0].pdf, QByteArray("%PDF-bill-58"));
        QCOMPARE(jobs[0].format, PrinterPaper::of(58).pageFormat());
        QVERIFY(_asked.isEmpty());
    }

    void systemDialogChosen()
    {
        // A Choice without a printer asks for the system dialog. The recording service's own
        // dialog answer is left as it is, which counts as cancelled, so printing reports false
        // although the dialog job was recorded.
        _answer = UsbPrinterChoice::Choice{};
        QVERIFY(!QCoro::waitFor(
            RetailPrinting::printPdfOnUsb(_view.get(), builder(), "Receipt_X")));  // the dialog was cancelled
        QCOMPARE(_asked.size(), 1);
        QVERIFY(_asked[0].printers.isEmpty());
        QVERIFY(_asked[0].offerSystemDialog);
        const auto dialogs = _printers->jobsOf(RecordingPrinterService::Job::Dialog);
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs[0].jobName, QStringLiteral("Receipt_X"));
        // No roll width was saved, so the bill is built for 80 mm.
        QCOMPARE(dialogs[0].pdf, QByteArray("%PDF-bill-80"));
        QCOMPARE(_builtFor.size(), 1);  // one build for every try
    }

    // Walks through every fallback: the saved office printer stays silent, the chooser gives
    // counter, counter refuses, and the system dialog finally accepts. That makes three recorded
    // jobs, and the result is that of the last one.
    void silentPrinterFallsBackToAChosenOne()
    {
        RetailPrinting::saveUsbPrinter(office);
        _printers->printers = {counter, office};
        _printers->directByUrl[office.url] = {true, 0, true};     // never answers
        _printers->directByUrl[counter.url] = {false, 0, false};  // answers no
        _printers->dialogAnswer = {true};
        _answer = UsbPrinterChoice::Choice{counter};
        QVERIFY(QCoro::waitFor(
            RetailPrinting::printPdfOnUsb(_view.get(), builder(), "Receipt_Y")));  // through the system dialog
        // The default printer first, though its name sorts last.
        QCOMPARE(_asked.size(), 1);
        QCOMPARE(_asked[0].printers, (QList<PrinterInfo>{office, counter}));
        // The chosen printer was saved before its retry failed.
        QCOMPARE(RetailPrinting::savedUsbPrinter()->url, counter.url);
        QCOMPARE(RetailPrinting::savedUsbPrinter()->name, counter.name);
        const auto jobs = _printers->jobs();
        QCOMPARE(jobs.size(), 3);
        QCOMPARE(jobs[0].printer.url, office.url);
        QCOMPARE(jobs[1].printer.url, counter.url);
        QCOMPARE(jobs[2].kind, RecordingPrinterService::Job::Dialog);
        // The dialog gets the same bytes as the first try.
        QCOMPARE(jobs[0].pdf, jobs[2].pdf);
    }

    void cancellingKeepsTheSavedPrinter()
    {
        RetailPrinting::saveUsbPrinter(office);
        _printers->printers = {counter};
        // Neither printer has an answer of its own in directByUrl, so this general refusal applies
        // to the saved one.
        _printers->directDefault = {false};
        QVERIFY(!QCoro::waitFor(RetailPrinting::printPdfOnUsb(_view.get(), builder(), "Receipt_Z")));
        QCOMPARE(_asked.size(), 1);
        // _answer is still empty, so the chooser was cancelled. That ends the print without the
        // system dialog and leaves office saved, although the chooser listed only counter.
        QCOMPARE(RetailPrinting::savedUsbPrinter()->url, office.url);
        QCOMPARE(_printers->jobsOf(RecordingPrinterService::Job::Dialog).size(), 0);
    }

    void noChooserWithoutAShownView_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("hidden") << "hidden";
        QTest::newRow("gone") << "gone";
        QTest::newRow("no chooser registered") << "unregistered";
    }
    void noChooserWithoutAShownView()
    {
        QFETCH(QString, how);
        // If a chooser did open, this answer would save counter and print on it, so the empty job
        // list and the missing saved printer show that none did.
        _answer = UsbPrinterChoice::Choice{counter};
        if (how == "hidden")
            _view->setProperty("visible", false);
        else if (how == "gone")
            _view.reset();
        else
            UsbPrinterChoice::setOpener({});
        QVERIFY(!QCoro::waitFor(RetailPrinting::printPdfOnUsb(_view.get(), builder(), "Receipt")));
        QVERIFY(_asked.isEmpty());
        QCOMPARE(_printers->jobs().size(), 0);
        QVERIFY(!RetailPrinting::savedUsbPrinter());
    }

    void settingsChooserHasNoDialogRow()
    {
        _answer = UsbPrinterChoice::Choice{counter};
        const auto choice = QCoro::waitFor(RetailPrinting::_pickUsbPrinter(_view.get(), false));
        QCOMPARE(_asked.size(), 1);
        // The false passed in above must reach the opener unchanged, unlike in the bill tests,
        // where the dialog is offered.
        QVERIFY(!_asked[0].offerSystemDialog);
        QVERIFY(choice && choice->printer);
        QCOMPARE(choice->printer->url, counter.url);
    }
};

// What "Select Printer" lists, in which order and with which words.
class UsbPrinterChoiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void order_data()
    {
        QTest::addColumn<QList<PrinterInfo>>("printers");
        QTest::addColumn<QStringList>("names");
        const PrinterInfo zed{"u1", "Zed", true, true};
        const PrinterInfo alpha{"u2", "alpha", false, true};
        const PrinterInfo beta{"u3", "Beta", false, false};
        const PrinterInfo beta2{"u4", "Beta", false, true};
        QTest::newRow("default first") << QList<PrinterInfo>{alpha, zed} << QStringList{"Zed", "alpha"};
        // Names compare by character code, where B comes before a.
        QTest::newRow("upper case before lower") << QList<PrinterInfo>{alpha, beta} << QStringList{"Beta", "alpha"};
        // The two Betas differ by URL alone, and beta2 was given first, so a stable sort must
        // leave it first.
        QTest::newRow("equal names keep their order")
            << QList<PrinterInfo>{beta2, beta, alpha} << QStringList{"Beta", "Beta", "alpha"};
        QTest::newRow("none") << QList<PrinterInfo>{} << QStringList{};
    }
    void order()
    {
        QFETCH(QList<PrinterInfo>, printers);
        QStringList names;
        QList<PrinterInfo> sorted = UsbPrinterChoice::sorted(printers);
        for (const PrinterInfo& p : sorted)
            names << p.name;
        QTEST(names, "names");
        // Names can't tell the two Betas apart, so the URL is checked. Just the row with equal
        // names has three printers; the others have two or none.
        if (printers.size() == 3)
            QCOMPARE(sorted[0].url, QStringLiteral("u4"));
    }

    void details_data()
    {
        QTest::addColumn<bool>("isDefault");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("detail");
        QTest::newRow("plain") << false << true << "";
        QTest::newRow("default") << true << true << "Default";
        QTest::newRow("offline") << false << false << "May be offline";
        // With both flags set the default mark comes first, then a dot as separator.
        QTest::newRow("both") << true << false << "Default · May be offline";
    }
    void details()
    {
        QFETCH(bool, isDefault);
        QFETCH(bool, available);
        QTEST(UsbPrinterChoice::detailOf(PrinterInfo{"u", "P", isDefault, available}), "detail");
    }
};

// The .moc file included after these lines holds the meta-object code for the Q_OBJECT classes
// defined in this source file, which wouldn't link without it.
POS_TEST_CLASS(RetailNetworkPrintTest)
POS_TEST_CLASS(RetailPdfPrintTest)
POS_TEST_CLASS(UsbPrinterChoiceTest)
#include "test_retail_printing.moc"
