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

} // namespace colour
