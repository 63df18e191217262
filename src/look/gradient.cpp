/*
 * Turns a gradient placed by alignments into a Qt gradient in the coordinates of a given box.
 */
#include "look/gradient.h"

QLinearGradient LinearGradient::toQt(const QRectF& box) const
{
    auto at = [&box](QPointF a) {
        return QPointF(box.center().x() + a.x() * box.width() / 2, box.center().y() + a.y() * box.height() / 2);
    };
    QLinearGradient g(at(begin), at(end));
    const qsizetype n = colors.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Three colours without stops land at 0, 0.5 and 1; a single colour takes 0, which avoids
        // dividing by zero.
        const double s = i < stops.size() ? stops[i] : (n == 1 ? 0.0 : double(i) / double(n - 1));
        g.setColorAt(s, colors[i]);
    }
    return g;
}
