#include "printing/printer_paper.h"

#include "printing/printer_settings.h"

#include <QTextBoundaryFinder>
#include <iterator>

namespace {

// Code points a monospaced roll prints two columns wide: East Asian wide and
// full-width forms, regional indicators and emoji (Qt finds clusters, but
// tells no widths).
bool printerPaperWide(char32_t c)
{
    static constexpr char32_t kWide[][2] = {
        {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
        {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
        {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
        {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
        {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
        {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
        {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
        {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
        {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
        {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF},
        {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F1E6, 0x1F1FF},
        {0x1F200, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF},
        {0x1FA70, 0x1FAFF}, {0x20000, 0x3FFFD},
    };
    const auto* end = std::end(kWide);
    const auto* at = std::lower_bound(std::begin(kWide), end, c,
                                      [](const char32_t (&range)[2], char32_t v) { return range[1] < v; });
    return at != end && c >= (*at)[0];
}

// Columns a grapheme cluster takes: two when any of its code points is wide
// or asks for emoji presentation (U+FE0F), else one.
int printerPaperClusterWidth(QStringView cluster)
{
    for (const char32_t c : cluster.toUcs4())
        if (c == 0xFE0F || printerPaperWide(c))
            return 2;
    return 1;
}

// The viramas that join the consonant after them into one conjunct
// (Devanagari, Bengali, Gujarati, Oriya, Telugu, Malayalam).
bool printerPaperLinker(QChar c)
{
    switch (c.unicode()) {
    case 0x094D: case 0x09CD: case 0x0ACD: case 0x0B4D: case 0x0C4D: case 0x0D4D:
        return true;
    default:
        return false;
    }
}

// Whether the cluster Qt found at `at` cannot start a line: it begins with
// the second half of a surrogate pair, a mark, a joiner, an emoji
// presentation selector or a skin tone, or follows a joiner (after an Indic
// word Qt 6.4's tailoring runs on over what follows and cuts between code units).
bool printerPaperContinues(const QString& text, qsizetype at)
{
    const QChar first = text.at(at);
    if (first.isLowSurrogate() || text.at(at - 1) == QChar(0x200D))
        return true;
    char32_t c = first.unicode();
    if (first.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        c = QChar::surrogateToUcs4(first, text.at(at + 1));
    return QChar::isMark(c) || c == 0x200D || c == 0xFE0F || (c >= 0x1F3FB && c <= 0x1F3FF);
}

// The text's grapheme clusters as Qt finds them, with a cluster that cannot
// start a line joined to the one before, and a cluster that ends with a
// linking virama (joiners after it aside) joined to the letter after it: a
// conjunct is never cut in two.
QList<QStringView> printerPaperClusters(const QString& text)
{
    QList<QStringView> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        const QStringView cluster = QStringView(text).mid(start, end - start);
        const qsizetype at = start;
        start = end;
        if (!out.isEmpty()) {
            QStringView& last = out.last();
            qsizetype i = last.size() - 1;
            while (i > 0 && (last[i] == QChar(0x200D) || last[i] == QChar(0x200C)))
                --i;
            if (printerPaperContinues(text, at) || (printerPaperLinker(last[i]) && cluster.front().isLetter())) {
                last = QStringView(last.data(), last.size() + cluster.size());
                continue;
            }
        }
        out << cluster;
    }
    return out;
}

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

int PrinterPaper::displayWidth(const QString& text)
{
    int columns = 0;
    for (const QStringView cluster : printerPaperClusters(text))
        columns += printerPaperClusterWidth(cluster);
    return columns;
}

QStringList PrinterPaper::wrap(const QString& text, int width)
{
    if (width <= 0)
        return {text};
    const QList<QStringView> clusters = printerPaperClusters(text);
    QStringList out;
    QString piece;
    int columns = 0;
    for (const QStringView cluster : clusters) {
        const int w = printerPaperClusterWidth(cluster);
        if (columns > 0 && columns + w > width) {
            out << piece;
            piece.clear();
            columns = 0;
        }
        piece += cluster;
        columns += w;
    }
    out << piece;
    return out;
}
