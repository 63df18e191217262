#pragma once
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPageLayout>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// A printer as the printing service reports it.
struct PrinterInfo {
    QString url;   // the service's identifier, stored and handed back unchanged
    QString name;  // display name
    bool isDefault = false;
    bool isAvailable = true;

    bool operator==(const PrinterInfo&) const = default;
};

// The paper of a print job, in PDF points (1/72 inch).
struct PdfPageFormat {
    double width = 0;
    double height = 0;
    double marginLeft = 0;
    double marginTop = 0;
    double marginRight = 0;
    double marginBottom = 0;

    QPageLayout pageLayout() const;
    bool operator==(const PdfPageFormat&) const = default;
};

// The printing service: the system's printers, direct PDF prints, the
// printer picker, the print dialog and sharing a PDF. Never throws: every
// failure answers false or nothing. `context` is the view asking (any
// object: this interface needs no widget); the gui part opens dialogs over
// its window, else over the active one, and never nests an event loop.
class PrinterService {
public:
    virtual ~PrinterService() = default;

    virtual QCoro::Task<QList<PrinterInfo>> listPrinters() = 0;
    // Prints the document's pages on `printer` under `jobName` (a default
    // name when empty); true when the job was handed to the system.
    virtual QCoro::Task<bool> directPrintPdf(PrinterInfo printer, QByteArray pdf, QString jobName,
                                             PdfPageFormat format) = 0;
    // The system's printer picker; nothing when closed without a choice.
    virtual QCoro::Task<std::optional<PrinterInfo>> pickPrinter(QPointer<QObject> context) = 0;
    // The system print dialog for the document; true when the user printed.
    virtual QCoro::Task<bool> printWithDialog(QPointer<QObject> context, QByteArray pdf, QString jobName,
                                              PdfPageFormat format) = 0;
    // Saves a copy of the document where the operator chooses; true when saved.
    virtual QCoro::Task<bool> sharePdf(QPointer<QObject> context, QByteArray pdf, QString fileName) = 0;

    static QString defaultJobName();
    // A file name that keeps only letters, digits, '.', '-' and '_' (others
    // become '_'), never starts with a dot and stays short; "document.pdf" when
    // nothing is left.
    static QString safeFileName(const QString& name);
};

// The one place the process reaches its printing service. The gui part
// installs how the system one is made (see GuiPlatform); tests, headless runs
// (offscreen platform or POS_TEST_HARNESS=1) and a process without it get a
// recording one unless they install another.
class Printers {
public:
    static PrinterService& service();
    static void setService(std::unique_ptr<PrinterService> service);
    static void setSystemFactory(std::function<std::unique_ptr<PrinterService>()> factory);
    // Back to the default service for this process.
    static void resetForTest();
};
