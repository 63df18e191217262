#include "printing/printer_settings.h"

#include "core/prefs_store.h"

std::optional<QString> PrinterSettings::usbPrinterName()
{
    return PrefsStore::instance().getString(QLatin1String(kUsbPrinterName));
}

std::optional<Json> PrinterSettings::printerList()
{
    const auto text = PrefsStore::instance().getString(QLatin1String(kPrinterList));
    if (!text)
        return std::nullopt;
    auto v = json::parse(*text);
    if (!v || !v->is_array())
        return std::nullopt;
    return v;
}

bool PrinterSettings::setPrinterList(const Json& printers)
{
    return PrefsStore::instance().setString(QLatin1String(kPrinterList),
                                            json::toQ(json::dump(printers.is_array() ? printers : Json::array())));
}
