/*
 * Renders PDF bytes through the system printing path and reads the result back. The first test
 * sends a generated two-page receipt to a QPrinter that writes a file, then checks page count and
 * page width of that file; bytes that are no PDF must be refused. The second hands the same
 * receipt to the printer service under a name the system does not have and expects false.
 */
#include "platform/pdf_bytes.h"
#include "platform_gui/pdf_print.h"
#include "platform_gui/qt_printer_service.h"
#include "printing/pdf_page_layout.h"
#include "printing/printer_paper.h"
#include "support/test_runner.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Fifty lines at size 10 do not fit on one 58 mm page, so the document runs to two; the test
// checks that count before it prints.
QByteArray twoPageReceipt()
{
    PdfPageLayout doc(PrinterPaper::of(58));
    for (int i = 0; i < 50; ++i)
        doc.text(QStringLiteral("line %1").arg(i), PdfTextStyle::of(10));
    return doc.toPdf();
}
}  // namespace

// The system printing service of the gui part.
class SystemPrintingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The direct print path: every page of the document drawn on the
    // printer's paper (here a PDF file standing in for a printer).
    void renderingOntoAPrinter()
    {
        QTemporaryDir dir;
        const QByteArray pdf = twoPageReceipt();
        QCOMPARE(pdfbytes::pageCount(pdf), 2);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("out.pdf"));
        printer.setResolution(150);
        // Set before rendering, because the width checked below comes from this layout.
        printer.setPageLayout(PrinterPaper::of(58).pageFormat().pageLayout());
        QVERIFY(pdfbytes::renderOnto(printer, pdf));
        QFile out(dir.filePath("out.pdf"));
        QVERIFY(out.open(QIODevice::ReadOnly));
        const QByteArray printed = out.readAll();
        QCOMPARE(pdfbytes::pageCount(printed), 2);
        // Page sizes are in points: 58 mm / 25.4 * 72 = 164.41. Half a point is allowed for
        // rounding.
        QVERIFY(qAbs(pdfbytes::pageSize(printed).width() - 164.41) <= 0.5);

        QPrinter other(QPrinter::HighResolution);
        other.setOutputFormat(QPrinter::PdfFormat);
        other.setOutputFileName(dir.filePath("bad.pdf"));
        QVERIFY(!pdfbytes::renderOnto(other, QByteArray("not a pdf")));
    }

    void unknownSystemPrinterFails()
    {
        QtPrinterService service;
        QVERIFY(!QCoro::waitFor(service.directPrintPdf({"no-such-printer-here", "Nope"}, twoPageReceipt(), "Job",
                                                       PrinterPaper::of(80).pageFormat())));
    }
};

POS_TEST_CLASS(SystemPrintingTest)
#include "test_system_printing.moc"
