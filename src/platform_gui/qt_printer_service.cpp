/*
 * Prints and saves through Qt's printers and dialogs. Printers are identified by their Qt name:
 * infoOf stores it as the url and directPrintPdf looks it up again. The dialog calls open a dialog
 * that deletes itself on close, suspend until dialogResult answers, and then use only objects held
 * in the coroutine's own frame. Both print paths end in pdfbytes::renderOnto.
 */
#include "platform_gui/qt_printer_service.h"

#include "platform_gui/dialog_wait.h"
#include "platform_gui/pdf_print.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLoggingCategory>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QStandardPaths>

static Q_LOGGING_CATEGORY(lcPlatformPrinting, "pos.platform.printing")

    namespace
{

    // The asking view's window, else the active one.
    QWidget* windowOf(const QPointer<QObject>& context)
    {
        // A context that is gone or is no widget fails the cast and falls through to the active
        // window; with none active the dialog has no parent.
        if (auto* w = qobject_cast<QWidget*>(context.data()))
            return w->window();
        return QApplication::activeWindow();
    }

}  // namespace

PrinterInfo QtPrinterService::infoOf(const QPrinterInfo& info)
{
    PrinterInfo p;
    p.url = info.printerName();
    // The description reads better but may be empty; the name then serves for both.
    p.name = info.description().isEmpty() ? info.printerName() : info.description();
    p.isDefault = info.isDefault();
    p.isAvailable = !info.isNull() && info.state() != QPrinter::Error;
    return p;
}

QCoro::Task<QList<PrinterInfo>> QtPrinterService::listPrinters()
{
    QList<PrinterInfo> out;
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters())
        out << infoOf(info);
    co_return out;
}

QCoro::Task<bool> QtPrinterService::directPrintPdf(PrinterInfo printer, QByteArray pdf, QString jobName,
                                                   PdfPageFormat format)
{
    // Looked up afresh, as the printer may have been removed since it was listed or stored.
    const QPrinterInfo info = QPrinterInfo::printerInfo(printer.url);
    if (info.isNull()) {
        qCWarning(lcPlatformPrinting) << "no printer named" << printer.url;
        co_return false;
    }
    QPrinter qp(info, QPrinter::HighResolution);
    qp.setDocName(jobName.isEmpty() ? defaultJobName() : jobName);
    // Set before renderOnto starts painting, which measures the paper once for the whole document.
    qp.setPageLayout(format.pageLayout());
    const bool ok = pdfbytes::renderOnto(qp, pdf);
    if (!ok)
        qCWarning(lcPlatformPrinting) << "direct print failed on" << printer.url;
    co_return ok;
}

QCoro::Task<std::optional<PrinterInfo>> QtPrinterService::pickPrinter(QPointer<QObject> context)
{
    // The dialog writes the choice into this printer, which therefore has to outlive it; nothing
    // is printed on it here.
    auto qp = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPointer<QPrintDialog> dialog = new QPrintDialog(qp.get(), windowOf(context));
    dialog->setWindowTitle(QObject::tr("Select Printer"));
    // Clears the options, so extras such as a page range are not offered.
    dialog->setOptions(QAbstractPrintDialog::PrintDialogOptions());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const int result = co_await asyncwait::dialogResult(dialog);
    // An accepted dialog can still leave no printer name, for instance when printing to a file;
    // that counts as no choice.
    if (result != QDialog::Accepted || qp->printerName().isEmpty())
        co_return std::nullopt;
    const QPrinterInfo info = QPrinterInfo::printerInfo(qp->printerName());
    // The chosen name can't be looked up, so it serves as url and display name, marked available
    // and not default.
    if (info.isNull())
        co_return PrinterInfo{qp->printerName(), qp->printerName(), false, true};
    co_return infoOf(info);
}

QCoro::Task<bool> QtPrinterService::printWithDialog(QPointer<QObject> context, QByteArray pdf, QString jobName,
                                                    PdfPageFormat format)
{
    auto qp = std::make_unique<QPrinter>(QPrinter::HighResolution);
    qp->setDocName(jobName.isEmpty() ? defaultJobName() : jobName);
    // Given before the dialog opens, so it starts from the job's paper; the user's changes land in
    // the same printer.
    qp->setPageLayout(format.pageLayout());
    QPointer<QPrintDialog> dialog = new QPrintDialog(qp.get(), windowOf(context));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const int result = co_await asyncwait::dialogResult(dialog);
    if (result != QDialog::Accepted)
        co_return false;
    // Paints on the printer the dialog has just configured, still owned by this coroutine.
    co_return pdfbytes::renderOnto(*qp, pdf);
}

QCoro::Task<bool> QtPrinterService::sharePdf(QPointer<QObject> context, QByteArray pdf, QString fileName)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The suggested name goes through safeFileName, so a slash in it can't point to another
    // folder: "a/b.pdf" is offered as "a_b.pdf".
    QPointer<QFileDialog> dialog =
        new QFileDialog(windowOf(context), QObject::tr("Save a copy"), QDir(folder).filePath(safeFileName(fileName)),
                        QObject::tr("PDF documents (*.pdf)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Added when the user types a name without an extension.
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    QString target;
    // Takes the path from the signal, so the dialog need not be asked after the wait, when it may
    // already be deleted. `target` lives in the coroutine's frame across the suspension.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [&target](const QString& f) { target = f; });
    const int result = co_await asyncwait::dialogResult(dialog);
    if (result != QDialog::Accepted || target.isEmpty())
        co_return false;
    // QSaveFile writes to a temporary file and commit() moves it into place, so a failed write
    // leaves an existing file at `target` as it was.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size() || !out.commit()) {
        qCWarning(lcPlatformPrinting) << "could not save" << target << out.errorString();
        co_return false;
    }
    co_return true;
}
