#pragma once
#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

// A soft shadow under a rounded box (colour, offset, blur radius, spread),
// in the painter's units. Drawn from cached blurred images, never through
// QGraphicsDropShadowEffect.
struct BoxShadow {
    QColor color;
    QPointF offset;
    double blur = 0;
    double spread = 0;
};

namespace shadow {
void paint(QPainter& p, const QRectF& box, double radius, const BoxShadow& s);
// The same shadow, shown only inside the rounded box: for a widget with no room
// around its box, where a glow past the corners would end in a hard rectangle.
void paintWithin(QPainter& p, const QRectF& box, double radius, const BoxShadow& s);
// How far a shadow reaches beyond its box on each side (for update regions and margins).
double reach(const BoxShadow& s);
}  // namespace shadow
