/*
 * Stands in for a printer by logging each request and then giving a preset answer. A call first
 * writes to the log and copies what it will answer, and only then waits, so the request is visible
 * at once and settings changed during the wait don't affect it. After the wait only local copies
 * are used, which lets a call outlive the service object.
 */
#include "platform/recording_printer_service.h"

#include <QCoro/QCoroTimer>
#include <chrono>

namespace {

// Waits as the answer says; false when it never comes.
QCoro::Task<bool> wait(RecordingPrinterService::Answer a)
{
    // Checked first, so `never` wins over any `delayMs`.
    if (a.never) {
        co_await QCoro::sleepFor(std::chrono::hours(24));
        co_return false;
    }
    // With no delay no timer is awaited, and the answer comes straight away.
    if (a.delayMs > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(a.delayMs));
    co_return true;
}

}  // namespace

QList<RecordingPrinterService::Job> RecordingPrinterService::jobsOf(Job::Kind kind) const
{
    QList<Job> out;
    for (const Job& j : _log->jobs)
        if (j.kind == kind)
            out << j;
    return out;
}

QCoro::Task<QList<PrinterInfo>> RecordingPrinterService::listPrinters()
{
    ++_log->listCalls;
    // Copied before the wait: the caller gets the printers as they were when it asked.
    const QList<PrinterInfo> list = printers;
    co_await wait(listAnswer);
    co_return list;
}

QCoro::Task<bool> RecordingPrinterService::directPrintPdf(PrinterInfo printer, QByteArray pdf, QString jobName,
                                                          PdfPageFormat format)
{
    Job job;
    job.kind = Job::Direct;
    job.printer = printer;
    job.jobName = jobName.isEmpty() ? defaultJobName() : jobName;
    job.pdf = pdf;
    job.format = format;
    _log->jobs << job;
    // A printer with an entry of its own gets that answer; other urls share `directDefault`.
    const Answer a = directByUrl.value(printer.url, directDefault);
    co_await wait(a);
    co_return a.result;
}

QCoro::Task<std::optional<PrinterInfo>> RecordingPrinterService::pickPrinter(QPointer<QObject>)
{
    // Only counted: a pick adds no job to the log, and its answer has no delay.
    ++_log->pickerOpened;
    co_return pickAnswer;
}

QCoro::Task<bool> RecordingPrinterService::printWithDialog(QPointer<QObject>, QByteArray pdf, QString jobName,
                                                           PdfPageFormat format)
{
    Job job;
    job.kind = Job::Dialog;
    // Logged as passed, even when empty; directPrintPdf logs the default name instead.
    job.jobName = jobName;
    job.pdf = pdf;
    job.format = format;
    _log->jobs << job;
    const Answer a = dialogAnswer;
    co_await wait(a);
    co_return a.result;
}

QCoro::Task<bool> RecordingPrinterService::sharePdf(QPointer<QObject>, QByteArray pdf, QString fileName)
{
    Job job;
    job.kind = Job::Share;
    job.fileName = fileName;
    job.pdf = pdf;
    _log->jobs << job;
    const Answer a = shareAnswer;
    co_await wait(a);
    co_return a.result;
}
