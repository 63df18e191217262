#pragma once
#include <QEasingCurve>

// Named timing curves of the look (cubic Bézier control points x1, y1, x2, y2).
namespace curves {
QEasingCurve cubic(double x1, double y1, double x2, double y2);
QEasingCurve linear();
QEasingCurve easeOut();        // 0, 0, 0.58, 1
QEasingCurve easeInOut();      // 0.42, 0, 0.58, 1
QEasingCurve easeOutCubic();   // 0.215, 0.61, 0.355, 1
QEasingCurve easeInCubic();    // 0.55, 0.055, 0.675, 0.19
QEasingCurve easeOutQuint();   // 0.23, 1, 0.32, 1
QEasingCurve easeInQuart();    // 0.895, 0.03, 0.685, 0.22
QEasingCurve easeOutBack();    // 0.175, 0.885, 0.32, 1.275 (overshoots)
QEasingCurve fastOutSlowIn();  // 0.4, 0, 0.2, 1
QEasingCurve decelerate();     // 1 − (1 − t)²
}  // namespace curves
