#pragma once
#include <QPointF>
#include <QString>

// The path and looks of the chip that flies from a tapped card to the cart
// icon after an add: a quadratic arc lifted above the higher end.
namespace addflight {

constexpr int kDurationMs = 620;
constexpr double kLandAt = 0.82;

// 0.22 × the distance + 60, kept within 70 and 220.
double lift(const QPointF& from, const QPointF& to);
// The chip's centre at progress v (0..1), eased in and out.
QPointF point(const QPointF& from, const QPointF& to, double v);
double scale(double v);
double rotation(double v);  // radians
// 1 until 0.8, then fading to 0 at the end.
double opacity(double v);
// First letters of the first two words in upper case; "+" when there is none.
QString monogram(const QString& name);

}  // namespace addflight
