/*
 * Works out where a flying chip is, and its size, tilt and opacity, for a progress v from 0 to 1.
 * No flight state is kept, so the values can be asked for in any order. point and scale ease v
 * through equal curves, while rotation and opacity use v directly.
 */
#include "restaurant/model/add_flight_path.h"

#include <QEasingCurve>
#include <QLineF>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace addflight {

double lift(const QPointF& from, const QPointF& to)
{
    // A distance of 300 gives 126; below about 45 the floor of 70 holds, and above about 727 the
    // cap of 220.
    return qBound(70.0, 0.22 * QLineF(from, to).length() + 60.0, 220.0);
}

QPointF point(const QPointF& p0, const QPointF& p2, double v)
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.645, 0.045), QPointF(0.355, 1.0), QPointF(1, 1));
        return c;
    }();
    const double t = curve.valueForProgress(qBound(0.0, v, 1.0));
    // Screen y grows downwards, so the smaller y is the higher end.
    const QPointF p1((p0.x() + p2.x()) / 2, std::min(p0.y(), p2.y()) - lift(p0, p2));
    return (1 - t) * (1 - t) * p0 + 2 * (1 - t) * t * p1 + t * t * p2;
}

double scale(double v)
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.645, 0.045), QPointF(0.355, 1.0), QPointF(1, 1));
        return c;
    }();
    const double t = curve.valueForProgress(qBound(0.0, v, 1.0));
    // The shrink follows eased t and the swell plain v: 1 at the start, about 0.77 halfway, 0.38
    // at the end.
    return (1 - 0.62 * t) * (1 + 0.14 * std::sin(M_PI * v));
}

double rotation(double v) { return 0.14 * std::sin(M_PI * v); }

double opacity(double v) { return v < 0.8 ? 1.0 : qBound(0.0, 1.0 - (v - 0.8) / 0.2, 1.0); }

QString monogram(const QString& name)
{
    const QStringList words = name.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("+");
    QString m = words[0].left(1);
    if (words.size() > 1)
        m += words[1].left(1);
    return m.toUpper();
}

}  // namespace addflight
