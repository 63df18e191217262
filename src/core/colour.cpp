#include "core/colour.h"
#include "core/money.h"

#include <algorithm>

namespace colour {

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

}  // namespace colour
