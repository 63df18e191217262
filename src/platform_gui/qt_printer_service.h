#pragma once
#include "platform/printer_service.h"

// The system's printers through Qt Print Support: QPrinterInfo for the list,
// a QPrinter chosen by name for direct prints (the PDF's pages rendered with
// Qt PDF), QPrintDialog for the picker and the print dialog, and a save
// dialog for sharing.
class QtPrinterService : public PrinterService {
public:
    QCoro::Task<QList<PrinterInfo>> listPrinters() override;
    QCoro::Task<bool> directPrintPdf(PrinterInfo printer, QByteArray pdf, QString jobName,
                                     PdfPageFormat format) override;
    QCoro::Task<std::optional<PrinterInfo>> pickPrinter(QPointer<QObject> context) override;
    QCoro::Task<bool> printWithDialog(QPointer<QObject> context, QByteArray pdf, QString jobName,
                                      PdfPageFormat format) override;
    QCoro::Task<bool> sharePdf(QPointer<QObject> context, QByteArray pdf, QString fileName) override;

    static PrinterInfo infoOf(const class QPrinterInfo& info);
};
