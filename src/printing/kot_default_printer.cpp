/*
 * Keeps the identity of the default kitchen printer in the printer settings and finds it again in
 * a list, comparing ids that are built the same way on saving and on searching. Separately,
 * runOnce() uses a set of keys, held only in memory, to stop a second run under a key while the
 * first is under way.
 */
#include "printing/kot_default_printer.h"

#include "printing/printer_paper.h"
#include "printing/printer_settings.h"

namespace {
QSet<QString>& inFlight()
{
    static QSet<QString> keys;
    return keys;
}
}  // namespace

QCoro::Task<std::optional<QString>> KotDefaultPrinter::get() { co_return PrinterSettings::kotDefaultPrinter(); }

QCoro::Task<> KotDefaultPrinter::set(Json printer)
{
    PrinterSettings::setKotDefaultPrinter(idOf(printer));
    co_return;
}

QCoro::Task<> KotDefaultPrinter::clear()
{
    PrinterSettings::forgetKotDefaultPrinter();
    co_return;
}

QString KotDefaultPrinter::idOf(const Json& printer) { return PrinterPaper::lanIdOf(printer); }

QCoro::Task<int> KotDefaultPrinter::indexIn(Json printers)
{
    const auto saved = co_await get();
    // Nothing saved and a value that is no list both count as not found.
    if (!saved || !printers.is_array())
        co_return -1;
    for (size_t i = 0; i < printers.size(); ++i)
        if (idOf(printers[i]) == *saved)
            co_return int(i);
    co_return -1;
}

bool KotDefaultPrinter::isRunning(const QString& key) { return inFlight().contains(key); }

QCoro::Task<> KotDefaultPrinter::runOnce(QString key, std::function<QCoro::Task<>()> action)
{
    // A skipped call ends normally, so the caller cannot tell it from a finished run. No
    // suspension lies between this test and the insert, so another coroutine on the same thread
    // cannot slip in between.
    if (inFlight().contains(key))
        co_return;
    inFlight().insert(key);
    try {
        // Calling the action is inside the try as well, since it may throw before it returns a
        // task. The function object lives in this coroutine's frame, which keeps a lambda's
        // captures alive until the run ends.
        QCoro::Task<> run = action();
        co_await run;
    } catch (...) {
        inFlight().remove(key);
        throw;
    }
    inFlight().remove(key);
}

void KotDefaultPrinter::resetForTest() { inFlight().clear(); }
