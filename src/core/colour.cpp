/*
 * Works out opacity, mixes and contrast for colours, keeping nothing between calls. readableOn()
 * joins the parts: it measures contrast, picks white or black by the surface's luminance, and
 * mixes towards it in steps of 5% until the ratio is met.
 */
#include "core/colour.h"
#include "core/money.h"

#include <algorithm>
#include <cmath>

namespace colour {

// Opacity is clamped first, so 1.3 gives 255.
int alphaFor(double opacity)
{
    const double p = std::clamp(opacity, 0.0, 1.0);
    return int(money::roundHalfAway(255.0 * p, 0));
}

QColor withOpacity(quint32 value, double opacity)
{
    QColor c = QColor::fromRgba(value);
    c.setAlpha(alphaFor(opacity));
    return c;
}

QColor withOpacity(const QColor& c, double opacity)
{
    QColor out = c;
    out.setAlpha(alphaFor(opacity));
    return out;
}

QColor mix(const QColor& a, const QColor& b, double t)
{
    const double s = std::clamp(t, 0.0, 1.0);
    auto m = [s](float x, float y) { return float(x + (y - x) * s); };
    return QColor::fromRgbF(m(a.redF(), b.redF()), m(a.greenF(), b.greenF()), m(a.blueF(), b.blueF()),
                            m(a.alphaF(), b.alphaF()));
}

namespace {
    double colourLuminance(const QColor& c)
    {
        const auto channel = [](double s) { return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    }
}  // namespace

double contrast(const QColor& a, const QColor& b)
{
    const double la = colourLuminance(a), lb = colourLuminance(b);
    // The 0.05 keeps a black colour from dividing by zero; white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& ink, const QColor& surface, double ratio)
{
    if (contrast(ink, surface) >= ratio)
        return ink;
    // Near luminance 0.18, white and black contrast about equally with the surface.
    const QColor towards = colourLuminance(surface) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    for (int step = 1; step <= 20; ++step) {
        const QColor c = mix(ink, towards, step / 20.0);
        if (contrast(c, surface) >= ratio)
            return c;
    }
    // Reached when even the pure colour misses the ratio, such as 22.
    return towards;
}

}  // namespace colour
