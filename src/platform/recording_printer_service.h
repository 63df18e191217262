#pragma once
#include "platform/printer_service.h"

#include <QHash>
#include <memory>

// A printing service that prints nothing: it keeps every job (kind, printer,
// job name, PDF bytes, paper) and answers as it is told. Tests and headless
// runs use it.
class RecordingPrinterService : public PrinterService {
public:
    struct Job {
        enum Kind { Direct, Dialog, Share };
        Kind kind = Direct;
        PrinterInfo printer;  // Direct only
        QString jobName;      // Direct and Dialog
        QString fileName;     // Share only
        QByteArray pdf;
        PdfPageFormat format;
    };
    // How a call answers: its result, after `delayMs`, or never.
    struct Answer {
        bool result = true;
        int delayMs = 0;
        bool never = false;
    };

    // What listPrinters answers.
    QList<PrinterInfo> printers;
    Answer listAnswer;
    // Direct prints: by printer url, else `directDefault`.
    QHash<QString, Answer> directByUrl;
    Answer directDefault;
    // The system printer picker's choice; nothing means closed without one.
    std::optional<PrinterInfo> pickAnswer;
    Answer dialogAnswer{false};
    Answer shareAnswer;

    // Everything asked of the service, in order.
    QList<Job> jobs() const { return _log->jobs; }
    QList<Job> jobsOf(Job::Kind kind) const;
    int listCalls() const { return _log->listCalls; }
    int pickerOpened() const { return _log->pickerOpened; }

    QCoro::Task<QList<PrinterInfo>> listPrinters() override;
    QCoro::Task<bool> directPrintPdf(PrinterInfo printer, QByteArray pdf, QString jobName,
                                     PdfPageFormat format) override;
    QCoro::Task<std::optional<PrinterInfo>> pickPrinter(QPointer<QObject> context) override;
    QCoro::Task<bool> printWithDialog(QPointer<QObject> context, QByteArray pdf, QString jobName,
                                      PdfPageFormat format) override;
    QCoro::Task<bool> sharePdf(QPointer<QObject> context, QByteArray pdf, QString fileName) override;

private:
    struct Log {
        QList<Job> jobs;
        int listCalls = 0;
        int pickerOpened = 0;
    };
    // Shared with calls still waiting, so a late answer never touches a
    // service that was replaced meanwhile.
    std::shared_ptr<Log> _log = std::make_shared<Log>();
};
