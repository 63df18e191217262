/*
 * Keeps the network printer list in memory, in the local preferences and on the server. Loading
 * shows the stored list, or a single legacy printer, at once and lets a non-empty server list
 * replace it later. Adding and deleting change and save the local list before the server is asked,
 * so a failed request leaves the local change standing. Since the list can change during any wait,
 * entries are found again by value afterwards, not by index.
 */
#include "restaurant/model/res_printer_settings.h"

#include "core/prefs_store.h"
#include "platform/coro_callback.h"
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
    // One element that is not an object rejects the whole list. The result is then an empty array,
    // not nullopt, so the caller does not fall back to the legacy printer.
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
    // Only an address counts as set by the operator; a port alone does not. An address from the
    // kitchen keys counts too, unlike in printerIpStored, which looks at printer_ip alone.
    if (stored)
        *stored = ip.has_value();
    return Json{{"name", "Main Printer"},
                {"ip", json::toStd(ip.value_or(QString::fromLatin1(kDefaultIp)))},
                {"port", json::toStd(port.value_or(QStringLiteral("9100")))}};
}

bool ResPrinterSettings::printerIpStored() { return PrefsStore::instance().getString(QLatin1String(kIpKey)).has_value(); }

void ResPrinterSettings::save() const { RetailPrinting::savePrinters(_printers); }

QCoro::Task<> ResPrinterSettings::loadPrinterSettings()
{
    if (const auto stored = storedList()) {
        _printers = *stored;
        _printersUnconfirmed = false;
    } else {
        // The legacy printer is not saved here, so the next load reads the old keys again until a
        // list has been stored.
        bool set = false;
        const Json legacy = legacyPrinter(&set);
        _printerIp = json::textOf(legacy["ip"]);
        _printerPort = json::textOf(legacy["port"]);
        _printers = Json::array({legacy});
        _printersUnconfirmed = !set;
    }
    s.rebuild();
    Q_EMIT printersChanged();
    return corocallback::whileAlive(this, s.api.fetchResPrinters(), [this](std::vector<Json> server) {
        // An empty answer keeps the local list. A non-empty one replaces it whole, including local
        // entries that have no server id. After tear-down the answer is dropped.
        if (!s.mounted || server.empty())
            return;
        _printers = Json::array();
        for (const Json& p : server)
            _printers.push_back(p);
        _printersUnconfirmed = false;
        save();
        s.rebuild();
        Q_EMIT printersChanged();
    });
}

QCoro::Task<> ResPrinterSettings::addPrinter(Json entry, int paperMm)
{
    // Starts as a finished task, so without a paper width the entry is added with nothing to wait
    // for.
    QCoro::Task<> paper = corocallback::done();
    if (paperMm > 0)
        paper = PrinterPaper::setForLan(entry, paperMm);
    return corocallback::whileAlive(this, std::move(paper), [this, entry] {
        // The unconfirmed legacy printer is a placeholder; kept, it would be saved as if the
        // operator had chosen it.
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
        return corocallback::whileAlive(this, s.api.saveResPrinter(name, ip, port), [this, entry](Json reply) {
            // Without a true status and an id the entry simply stays in the list without one, and
            // deletePrinter will then not call the server for it.
            if (json::member(reply, "status") != Json(true))
                return;
            const Json& printer = json::member(reply, "printer");
            if (!printer.is_object() || json::member(printer, "id").is_null())
                return;
            // The entry may have moved or gone while the server answered.
            for (Json& e : _printers)
                if (e == entry) {
                    e["id"] = printer["id"];
                    save();
                    Q_EMIT printersChanged();
                    break;
                }
        });
    });
}

namespace {
// Clears the default kitchen printer when it is `entry`.
QCoro::Task<> clearDefaultIf(Json entry)
{
    const auto saved = co_await KotDefaultPrinter::get();
    if (saved && *saved == KotDefaultPrinter::idOf(entry))
        co_await KotDefaultPrinter::clear();
}
}  // namespace

QCoro::Task<> ResPrinterSettings::deletePrinter(int index)
{
    if (index < 0 || index >= int(_printers.size()))
        return corocallback::done();
    // A copy, because the index may point at another printer, or past the end, once the wait is
    // over.
    const Json entry = _printers[size_t(index)];
    return corocallback::whileAlive(this, clearDefaultIf(entry), [this, entry]() -> QCoro::Task<> {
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
        // A printer without an id was never matched to one on the server, so there is nothing to
        // remove there.
        if (id.is_null())
            co_return;
        QCoro::Task<Json> removing = s.api.deleteResPrinter(json::textOf(id));
        co_await std::move(removing);
    });
}

QCoro::Task<> ResPrinterSettings::toggleDefault(Json entry)
{
    const auto saved = co_await KotDefaultPrinter::get();
    // Compared by the id KotDefaultPrinter derives from the entry, so a second call with the same
    // entry undoes the first.
    if (saved && *saved == KotDefaultPrinter::idOf(entry))
        co_await KotDefaultPrinter::clear();
    else
        co_await KotDefaultPrinter::set(entry);
}
