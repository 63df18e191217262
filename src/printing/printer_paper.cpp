#include "printing/printer_paper.h"

#include "core/prefs_store.h"

namespace {

const QString kUsbMm = QStringLiteral("usb_printer_paper_mm");
const QString kUsbMargins = QStringLiteral("usb_printer_margins_mm");
const QString kLanSizes = QStringLiteral("printer_paper_sizes");

std::optional<int> wholeNumber(const Json& value)
{
    if (value.is_null())
        return std::nullopt;
    bool ok = false;
    const int n = json::textOf(value).trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

PrinterPaper::MarginMap::iterator findKey(PrinterPaper::MarginMap& map, const QString& key)
{
    return std::find_if(map.begin(), map.end(), [&](const auto& e) { return e.first == key; });
}

}  // namespace

PaperSize PrinterPaper::of(std::optional<int> mm)
{
    const auto& all = PaperSize::all();
    if (mm)
        for (const PaperSize& p : all)
            if (p.mm() == *mm)
                return p;
    return all[2];
}

PrinterPaper::MarginMap PrinterPaper::_usbMarginMap(const PrefsStore& store)
{
    MarginMap out;
    const auto text = store.getString(kUsbMargins);
    if (!text)
        return out;
    const auto obj = json::parse(*text);
    if (!obj || !obj->is_object())
        return out;
    for (auto it = obj->begin(); it != obj->end(); ++it) {
        const Json& v = it.value();
        if (!v.is_array() || v.size() != 2)
            continue;
        if (!v[0].is_number() || !v[1].is_number())
            return out;  // reading stops at the first value that is not a number
        out.append({json::toQ(it.key()), {v[0].get<double>(), v[1].get<double>()}});
    }
    return out;
}

Json PrinterPaper::_lanMap(const PrefsStore& store)
{
    const auto text = store.getString(kLanSizes);
    if (!text)
        return Json::object();
    auto obj = json::parse(*text);
    if (!obj || !obj->is_object())
        return Json::object();
    return *obj;
}

QString PrinterPaper::_lanId(const Json& ip, const Json& port)
{
    const QString portText = port.is_null() ? QStringLiteral("9100") : json::textOf(port);
    return json::textOf(ip) + QLatin1Char(':') + portText;
}

QString PrinterPaper::lanIdOf(const Json& printer)
{
    return _lanId(json::member(printer, "ip"), json::member(printer, "port"));
}

QCoro::Task<PaperSize> PrinterPaper::forUsb()
{
    const auto& store = PrefsStore::instance();
    const auto stored = json::toInt(store.value(kUsbMm));
    const PaperSize entry = of(stored ? std::optional<int>(int(*stored)) : std::nullopt);
    const MarginMap margins = _usbMarginMap(store);
    const QString key = QString::number(entry.mm());
    for (const auto& [width, pair] : margins)
        if (width == key)
            co_return entry.withMargins(pair.first, pair.second);
    co_return entry;
}

QCoro::Task<> PrinterPaper::setForUsb(int mm)
{
    PrefsStore::instance().setInt(kUsbMm, mm);
    co_return;
}

QCoro::Task<QPair<double, double>> PrinterPaper::usbMarginsFor(int mm)
{
    const PaperSize entry = of(mm);
    const QString key = QString::number(entry.mm());
    for (const auto& [width, pair] : _usbMarginMap(PrefsStore::instance()))
        if (width == key)
            co_return pair;
    co_return QPair<double, double>(entry.margins().left() / PaperSize::kPointsPerMm,
                                    entry.margins().right() / PaperSize::kPointsPerMm);
}

QCoro::Task<> PrinterPaper::setUsbMargins(int mm, double leftMm, double rightMm)
{
    auto& store = PrefsStore::instance();
    MarginMap map = _usbMarginMap(store);
    const QString key = QString::number(mm);
    auto it = findKey(map, key);
    if (it != map.end())
        it->second = {leftMm, rightMm};
    else
        map.append({key, {leftMm, rightMm}});
    Json obj = Json::object();
    for (const auto& [width, pair] : map)
        obj[json::toStd(width)] = Json::array({pair.first, pair.second});
    store.setString(kUsbMargins, json::toQ(json::dump(obj)));
    co_return;
}

QCoro::Task<PaperSize> PrinterPaper::forLan(Json printer)
{
    const Json map = _lanMap(PrefsStore::instance());
    co_return of(wholeNumber(json::member(map, json::toStd(lanIdOf(printer)))));
}

QCoro::Task<> PrinterPaper::setForLan(Json printer, int mm)
{
    auto& store = PrefsStore::instance();
    Json map = _lanMap(store);
    map[json::toStd(lanIdOf(printer))] = mm;
    store.setString(kLanSizes, json::toQ(json::dump(map)));
    co_return;
}

QCoro::Task<QMap<QString, int>> PrinterPaper::loadAll()
{
    QMap<QString, int> out;
    const Json map = _lanMap(PrefsStore::instance());
    for (auto it = map.begin(); it != map.end(); ++it)
        out.insert(json::toQ(it.key()), wholeNumber(it.value()).value_or(80));
    co_return out;
}

int PrinterPaper::mmFrom(const QMap<QString, int>& all, const Json& printer)
{
    const QString id = lanIdOf(printer);
    return of(all.contains(id) ? std::optional<int>(all.value(id)) : std::nullopt).mm();
}

QStringList PrinterPaper::wrap(const QString& text, int width)
{
    if (width <= 0 || text.size() <= width)
        return {text};
    QStringList out;
    for (int i = 0; i < text.size(); i += width)
        out << text.mid(i, width);
    return out;
}
