#include "restaurant/model/res_printer_settings.h"

#include "core/prefs_store.h"
#include "printing/kot_default_printer.h"
#include "printing/printer_paper.h"
#include "printing/retail_printing.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/restaurant_log.h"
#include "restaurant/model/restaurant_store_keys.h"

#include <QPointer>

ResPrinterSettings::ResPrinterSettings(ResPosScreenState& state, QObject* parent) : QObject(parent), s(state) { }

std::optional<Json> ResPrinterSettings::storedList()
{
    const auto& store = PrefsStore::instance();
    if (!store.contains(QString::fromLatin1(kKey)))
        return std::nullopt;
    const std::optional<Json> list = storedJson(store, kKey);
    bool ok = list && list->is_array();
    if (ok)
        for (const Json& e : *list)
            ok = ok && e.is_object();
    if (!ok) {
        qCWarning(lcRestaurant) << "printers_list is not a list of printers; read as empty";
        return Json::array();
    }
    return *list;
}

Json ResPrinterSettings::legacyPrinter(bool* stored)
{
    const auto& store = PrefsStore::instance();
    auto ip = store.getString(QLatin1String(kIpKey));
    auto port = store.getString(QLatin1String(kPortKey));
    // Older installs kept only the kitchen printer's keys.
    if (!ip && !port) {
        ip = store.getString(QLatin1String(kKotIpKey));
        port = store.getString(QLatin1String(kKotPortKey));
    }
    if (stored)
        *stored = ip.has_value();
    return Json{{"name", "Main Printer"},
                {"ip", json::toStd(ip.value_or(QString::fromLatin1(kDefaultIp)))},
                {"port", json::toStd(port.value_or(QStringLiteral("9100")))}};
}

void ResPrinterSettings::save() const { RetailPrinting::savePrinters(_printers); }

QCoro::Task<> ResPrinterSettings::loadPrinterSettings()
{
    QPointer<ResPrinterSettings> self(this);
    if (const auto stored = storedList()) {
        _printers = *stored;
        _printersUnconfirmed = false;
    } else {
        bool set = false;
        const Json legacy = legacyPrinter(&set);
        _printerIp = json::textOf(legacy["ip"]);
        _printerPort = json::textOf(legacy["port"]);
        _printers = Json::array({legacy});
        _printersUnconfirmed = !set;
    }
    s.rebuild();
    Q_EMIT printersChanged();
    const std::vector<Json> server = co_await s.api.fetchResPrinters();
    if (!self || !s.mounted || server.empty())
        co_return;
    _printers = Json::array();
    for (const Json& p : server)
        _printers.push_back(p);
    _printersUnconfirmed = false;
    save();
    s.rebuild();
    Q_EMIT printersChanged();
}

QCoro::Task<> ResPrinterSettings::addPrinter(Json entry, int paperMm)
{
    QPointer<ResPrinterSettings> self(this);
    if (paperMm > 0)
        co_await PrinterPaper::setForLan(entry, paperMm);
    if (!self)
        co_return;
    if (_printersUnconfirmed)
        _printers = Json::array();
    _printersUnconfirmed = false;
    _printers.push_back(entry);
    save();
    s.rebuild();
    Q_EMIT printersChanged();
    const QString name = json::textOf(json::member(entry, "name"));
    const QString ip = json::textOf(json::member(entry, "ip"));
    const QString port = json::textOf(json::member(entry, "port"));
    const Json reply = co_await s.api.saveResPrinter(name, ip, port);
    if (!self || json::member(reply, "status") != Json(true))
        co_return;
    const Json& printer = json::member(reply, "printer");
    if (!printer.is_object() || json::member(printer, "id").is_null())
        co_return;
    // The entry may have moved or gone while the server answered.
    for (Json& e : _printers)
        if (e == entry) {
            e["id"] = printer["id"];
            save();
            Q_EMIT printersChanged();
            break;
        }
}

QCoro::Task<> ResPrinterSettings::deletePrinter(int index)
{
    if (index < 0 || index >= int(_printers.size()))
        co_return;
    QPointer<ResPrinterSettings> self(this);
    const Json entry = _printers[size_t(index)];
    const auto saved = co_await KotDefaultPrinter::get();
    if (saved && *saved == KotDefaultPrinter::idOf(entry))
        co_await KotDefaultPrinter::clear();
    if (!self)
        co_return;
    // Find it again: the list may have changed during the wait.
    for (size_t i = 0; i < _printers.size(); ++i)
        if (_printers[i] == entry) {
            _printers.erase(_printers.begin() + long(i));
            break;
        }
    _printersUnconfirmed = false;
    save();
    s.rebuild();
    Q_EMIT printersChanged();
    const Json& id = json::member(entry, "id");
    if (!id.is_null()) {
        const QString idText = json::textOf(id);
        co_await s.api.deleteResPrinter(idText);
    }
}

QCoro::Task<> ResPrinterSettings::toggleDefault(Json entry)
{
    const auto saved = co_await KotDefaultPrinter::get();
    if (saved && *saved == KotDefaultPrinter::idOf(entry))
        co_await KotDefaultPrinter::clear();
    else
        co_await KotDefaultPrinter::set(entry);
}
