#include "look/metrics.h"

#include "look/font_file_cache.h"
#include "look/retail_font_files.h"
#include "look/ui_scale.h"

#include "look/look_log.h"
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

Q_LOGGING_CATEGORY(lcLook, "pos.look")

namespace look {

namespace {
    struct Fonts {
        bool tried = false;
        bool outfit = false;
    };
    Fonts& fonts()
    {
        static Fonts f;
        return f;
    }

    double logicalDpi()
    {
        const QScreen* s = QGuiApplication::primaryScreen();
        const double dpi = s ? s->logicalDotsPerInchY() : 96.0;
        return dpi > 0 ? dpi : 96.0;
    }
}  // namespace

double scale() { return UiScale::value().value(); }
double dp(double x) { return x * scale(); }
int dpi(double x) { return int(std::lround(dp(x))); }
QSize dpSize(double w, double h) { return {dpi(w), dpi(h)}; }
QMargins dpMargins(double l, double t, double r, double b) { return {dpi(l), dpi(t), dpi(r), dpi(b)}; }
double logical(double devicePixels) { return devicePixels / scale(); }

double textPx(double size) { return size * UiScale::kTextScale * scale(); }

void loadFonts()
{
    Fonts& f = fonts();
    if (f.tried)
        return;
    f.tried = true;
    // The fetched cuts still carry their variable source's names ("Outfit
    // Thin" for every weight): they are loaded under "Outfit", each with its weight.
    static const int weights[] = {100, 200, 300, 400, 500, 600, 700, 800, 900};
    for (int w : weights) {
        QFile file(QStringLiteral(":/fonts/outfit-latin-%1-normal.woff").arg(w));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray sfnt =
            fontfilecache::sfnt(QStringLiteral("outfit-%1").arg(w), file.readAll(), [w](const QByteArray& woff) {
                return retailfontfiles::sfntFromWoff(woff, QStringLiteral("Outfit"), w);
            });
        const int id = sfnt.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(sfnt);
        if (id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(QStringLiteral("Outfit")))
            f.outfit = true;
    }
    if (!f.outfit)
        qCInfo(lcLook) << "Outfit is not bundled; the system font is used";
}

bool outfitLoaded()
{
    loadFonts();
    return fonts().outfit;
}

QString fontFamily()
{
    if (outfitLoaded())
        return QStringLiteral("Outfit");
    return QGuiApplication::font().family();
}

QFont font(double size, int weight, double letterSpacing)
{
    QFont f(fontFamily());
    // Point sizes keep the fraction; the logical dpi turns them back into pixels.
    f.setPointSizeF(std::max(1.0, textPx(size)) * 72.0 / logicalDpi());
    f.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    // Set even when zero, so a painter does not take the widget's spacing for it.
    f.setLetterSpacing(QFont::AbsoluteSpacing, dp(letterSpacing));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QFont bodyFont() { return font(14); }


}  // namespace look
