#include "printing/printer_paper.h"

#include "printing/printer_settings.h"

namespace {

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
    const PaperSize entry = of(PrinterSettings::usbPaperMm());
    const MarginMap margins = PrinterSettings::usbMargins();
    const QString key = QString::number(entry.mm());
    for (const auto& [width, pair] : margins)
        if (width == key)
            co_return entry.withMargins(pair.first, pair.second);
    co_return entry;
}

QCoro::Task<> PrinterPaper::setForUsb(int mm)
{
    PrinterSettings::setUsbPaperMm(mm);
    co_return;
}

QCoro::Task<QPair<double, double>> PrinterPaper::usbMarginsFor(int mm)
{
    const PaperSize entry = of(mm);
    const QString key = QString::number(entry.mm());
    for (const auto& [width, pair] : PrinterSettings::usbMargins())
        if (width == key)
            co_return pair;
    co_return QPair<double, double>(entry.margins().left() / PaperSize::kPointsPerMm,
                                    entry.margins().right() / PaperSize::kPointsPerMm);
}

QCoro::Task<> PrinterPaper::setUsbMargins(int mm, double leftMm, double rightMm)
{
    MarginMap map = PrinterSettings::usbMargins();
    const QString key = QString::number(mm);
    auto it = findKey(map, key);
    if (it != map.end())
        it->second = {leftMm, rightMm};
    else
        map.append({key, {leftMm, rightMm}});
    PrinterSettings::setUsbMargins(map);
    co_return;
}

QCoro::Task<PaperSize> PrinterPaper::forLan(Json printer)
{
    const Json map = PrinterSettings::lanPaperSizes();
    co_return of(wholeNumber(json::member(map, json::toStd(lanIdOf(printer)))));
}

QCoro::Task<> PrinterPaper::setForLan(Json printer, int mm)
{
    Json map = PrinterSettings::lanPaperSizes();
    map[json::toStd(lanIdOf(printer))] = mm;
    PrinterSettings::setLanPaperSizes(map);
    co_return;
}

QCoro::Task<QMap<QString, int>> PrinterPaper::loadAll()
{
    QMap<QString, int> out;
    const Json map = PrinterSettings::lanPaperSizes();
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
