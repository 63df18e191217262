// The process's printer service: the system one, or the recording one where
// there is no screen to print from.
#include "platform/headless.h"
#include "platform/printer_service.h"
#include "platform/recording_printer_service.h"

namespace {

// Returned by reference so that callers can assign to it; the local static is built on first use,
// whatever the start-up order.
std::function<std::unique_ptr<PrinterService>()>& systemFactory()
{
    static std::function<std::unique_ptr<PrinterService>()> f;
    return f;
}

std::unique_ptr<PrinterService> makeDefault()
{
    if (platform::isHeadless() || !systemFactory())
        return std::make_unique<RecordingPrinterService>();
    return systemFactory()();
}

std::unique_ptr<PrinterService>& currentService()
{
    static std::unique_ptr<PrinterService> s;
    return s;
}

}  // namespace

// Made on the first call and kept. The reference holds until setService or resetForTest replaces
// the object. A factory must not return null, as the result is dereferenced here.
PrinterService& Printers::service()
{
    if (!currentService())
        currentService() = makeDefault();
    return *currentService();
}

void Printers::setService(std::unique_ptr<PrinterService> service) { currentService() = std::move(service); }

// Does not touch a service already made: the factory counts from the next time a default is
// needed.
void Printers::setSystemFactory(std::function<std::unique_ptr<PrinterService>()> factory)
{
    systemFactory() = std::move(factory);
}

void Printers::resetForTest() { currentService().reset(); }
