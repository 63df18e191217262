/*
 * Typed access to the printer settings in the shared PrefsStore. Each call goes straight to the
 * store under a fixed key, and nothing is cached here. Lists and maps are kept as JSON text:
 * setters dump them, and getters parse them and check their outer shape, so a value of the wrong
 * kind reads as missing or empty.
 */
#include "printing/printer_settings.h"

#include "core/prefs_store.h"

namespace {
QString key(const char* k) { return QLatin1String(k); }

// Nothing means the key holds no text. The kind of the parsed value is not checked here, so each
// caller tests for the array or object it needs.
std::optional<Json> storedJson(const char* k)
{
    const auto text = PrefsStore::instance().getString(key(k));
    if (!text)
        return std::nullopt;
    return json::parse(*text);
}
}  // namespace

std::optional<QString> PrinterSettings::usbPrinterUrl() { return PrefsStore::instance().getString(key(kUsbPrinterUrl)); }

std::optional<QString> PrinterSettings::usbPrinterName()
{
    return PrefsStore::instance().getString(key(kUsbPrinterName));
}

void PrinterSettings::setUsbPrinter(const QString& url, const QString& name)
{
    auto& store = PrefsStore::instance();
    store.setString(key(kUsbPrinterUrl), url);
    store.setString(key(kUsbPrinterName), name);
}

std::optional<Json> PrinterSettings::printerList()
{
    auto v = storedJson(kPrinterList);
    if (!v || !v->is_array())
        return std::nullopt;
    return v;
}

bool PrinterSettings::setPrinterList(const Json& printers)
{
    // A value that is not a list is written as "[]", so printerList() then returns an empty list
    // rather than nothing.
    return PrefsStore::instance().setString(key(kPrinterList),
                                            json::toQ(json::dump(printers.is_array() ? printers : Json::array())));
}

bool PrinterSettings::usbKotEnabled() { return PrefsStore::instance().getBool(key(kUsbKotEnabled)).value_or(false); }

bool PrinterSettings::setUsbKotEnabled(bool enabled)
{
    return PrefsStore::instance().setBool(key(kUsbKotEnabled), enabled);
}

std::optional<QString> PrinterSettings::kotDefaultPrinter()
{
    return PrefsStore::instance().getString(key(kKotDefaultPrinter));
}

bool PrinterSettings::setKotDefaultPrinter(const QString& lanId)
{
    return PrefsStore::instance().setString(key(kKotDefaultPrinter), lanId);
}

// Removes the key instead of storing an empty text, because kotDefaultPrinter() would return an
// empty text as a stored id.
bool PrinterSettings::forgetKotDefaultPrinter() { return PrefsStore::instance().remove(key(kKotDefaultPrinter)); }

std::optional<int> PrinterSettings::usbPaperMm()
{
    const auto stored = json::toInt(PrefsStore::instance().value(key(kUsbPaperMm)));
    return stored ? std::optional<int>(int(*stored)) : std::nullopt;
}

bool PrinterSettings::setUsbPaperMm(int mm) { return PrefsStore::instance().setInt(key(kUsbPaperMm), mm); }

PrinterSettings::UsbMargins PrinterSettings::usbMargins()
{
    UsbMargins out;
    const auto obj = storedJson(kUsbMargins);
    if (!obj || !obj->is_object())
        return out;
    for (auto it = obj->begin(); it != obj->end(); ++it) {
        const Json& v = it.value();
        // With "58": [2, 3], then "72": [4], then "80": ["a", 1], the result holds only 58: 72 is
        // skipped for its size, and 80 ends the reading. Pairs read before that point are kept.
        if (!v.is_array() || v.size() != 2)
            continue;
        if (!v[0].is_number() || !v[1].is_number())
            return out;  // reading stops at the first value that is not a number
        out.append({json::toQ(it.key()), {v[0].get<double>(), v[1].get<double>()}});
    }
    return out;
}

bool PrinterSettings::setUsbMargins(const UsbMargins& margins)
{
    Json obj = Json::object();
    // Writes the two-number array that usbMargins() expects, left before right. If a width occurs
    // twice in the list, the later pair replaces the earlier one.
    for (const auto& [width, pair] : margins)
        obj[json::toStd(width)] = Json::array({pair.first, pair.second});
    return PrefsStore::instance().setString(key(kUsbMargins), json::toQ(json::dump(obj)));
}

Json PrinterSettings::lanPaperSizes()
{
    auto obj = storedJson(kLanPaperSizes);
    // Callers always get an object, so they can look up or add an id without testing for a missing
    // map.
    if (!obj || !obj->is_object())
        return Json::object();
    return *obj;
}

bool PrinterSettings::setLanPaperSizes(const Json& sizes)
{
    // Replaces the whole stored map. To change one printer, start from lanPaperSizes(), as
    // PrinterPaper::setForLan does, or the other entries are lost.
    return PrefsStore::instance().setString(key(kLanPaperSizes), json::toQ(json::dump(sizes)));
}
