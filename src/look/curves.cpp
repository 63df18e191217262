/*
 * Builds the easing curves, most of them through cubic(), which adds a single Bézier segment that
 * runs from (0, 0) to (1, 1).
 */
#include "look/curves.h"

namespace curves {

// x is time and should stay within 0 to 1; y is progress and may leave that range, as in
// easeOutBack().
QEasingCurve cubic(double x1, double y1, double x2, double y2)
{
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return c;
}

QEasingCurve linear() { return QEasingCurve(QEasingCurve::Linear); }
QEasingCurve easeOut() { return cubic(0, 0, 0.58, 1); }
QEasingCurve easeInOut() { return cubic(0.42, 0, 0.58, 1); }
QEasingCurve easeOutCubic() { return cubic(0.215, 0.61, 0.355, 1); }
QEasingCurve easeInCubic() { return cubic(0.55, 0.055, 0.675, 0.19); }
QEasingCurve easeOutQuint() { return cubic(0.23, 1, 0.32, 1); }
QEasingCurve easeInQuart() { return cubic(0.895, 0.03, 0.685, 0.22); }
QEasingCurve easeOutBack() { return cubic(0.175, 0.885, 0.32, 1.275); }
QEasingCurve fastOutSlowIn() { return cubic(0.4, 0, 0.2, 1); }
// Halfway through the time it has covered 1 - 0.5² = 0.75 of the way.
QEasingCurve decelerate() { return QEasingCurve(QEasingCurve::OutQuad); }

}  // namespace curves
