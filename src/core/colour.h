#pragma once
#include <QColor>

namespace colour {

// Alpha for opacity p: round(255 × p), halves away from zero (0.7 -> 179, 0xB3).
int alphaFor(double opacity);
// `argb` (0xAARRGGBB) with its alpha replaced by alphaFor(opacity).
QColor withOpacity(quint32 argb, double opacity);
QColor withOpacity(const QColor& c, double opacity);
// Qt::white would otherwise promote to the integer overload and read as 0x00000003.
inline QColor withOpacity(Qt::GlobalColor c, double opacity) { return withOpacity(QColor(c), opacity); }
inline QColor argb(quint32 value) { return QColor::fromRgba(value); }
// The colour a share `t` of the way from `a` to `b` (each channel and alpha; t is held to 0…1).
QColor mix(const QColor& a, const QColor& b, double t);
// The contrast ratio of two opaque colours (1 to 21), from their relative luminance.
double contrast(const QColor& a, const QColor& b);
// `ink` as it is when it stands out from `surface` by `ratio` or more; else
// moved towards white (on a dark surface) or black (on a light one) only
// as far as it takes. A colour of the design stays its hue on either look.
QColor readableOn(const QColor& ink, const QColor& surface, double ratio = 4.5);

}  // namespace colour
