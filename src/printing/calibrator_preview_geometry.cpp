/*
 * Computes the shapes and sample figures for a to-scale drawing of a paper roll. scale() turns the
 * pane width into pixels per millimetre, and that factor spaces the ruler ticks; the other shape
 * functions take pixel positions and sizes directly. The functions keep no state apart from the
 * constant item list, from which the bill's totals are derived.
 */
#include "printing/calibrator_preview_geometry.h"

#include <algorithm>
#include <cmath>

namespace calibrator_geometry {

double scale(double paneWidth, int rollMm)
{
    // Guards the division below against a roll width of zero and answers the lower limit.
    if (rollMm <= 0)
        return 2;
    // A 480 px pane and an 80 mm roll give 400 / 80 = 5; a 600 px pane and a 58 mm roll give about
    // 8.97, held to 6.
    return std::clamp((paneWidth - 80) / rollMm, 2.0, 6.0);
}

QList<RulerTick> rulerTicks(int rollMm, double s)
{
    QList<RulerTick> out;
    // Both ends are included, so an 80 mm roll gets 81 ticks, and a negative width gets none.
    for (int i = 0; i <= rollMm; ++i) {
        const double len = i % 10 == 0 ? 12 : (i % 5 == 0 ? 8 : 4);
        out.append({i * s, len, i % 10 == 0 ? QString::number(i) : QString()});
    }
    return out;
}

QPolygonF marginMarker(double x) { return QPolygonF({QPointF(x - 5, 0), QPointF(x + 5, 0), QPointF(x, 7)}); }

// Rounding up keeps a tooth at or below 16 px: a width of 100 gives 7 teeth of about 14.3 px. The
// minimum of 1 keeps tornBottomPath() from dividing by zero.
int toothCount(double width) { return std::max(1, int(std::ceil(width / kToothWidth))); }

QPainterPath tornBottomPath(const QSizeF& size)
{
    const double w = size.width(), bottom = size.height();
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(w, 0);
    path.lineTo(w, bottom - kTornDepth);
    const int n = toothCount(w);
    const double c = w / n;
    // Runs from right to left, each step adding a tip at the bottom and then the notch to its
    // left. For a width of 32 there are two 16 px teeth: tip at 24, notch at 16, tip at 8, notch
    // at 0.
    for (int k = n; k >= 1; --k) {
        path.lineTo(k * c - c / 2, bottom);
        path.lineTo(k * c - c, bottom - kTornDepth);
    }
    path.closeSubpath();
    return path;
}

QList<QLineF> dashSegments(const QPointF& p, const QPointF& q, double dash, double gap)
{
    QList<QLineF> out;
    const QLineF line(p, q);
    const double len = line.length();
    // A zero length would be divided by below, and a dash of zero with no gap would keep the loop
    // from advancing.
    if (len <= 0 || dash <= 0)
        return out;
    // The last dash is cut at the end point: length 10, dash 4 and gap 3 give the pieces 0 to 4
    // and 7 to 10. pointAt() takes a fraction of the length, hence the divisions.
    for (double t = 0; t < len; t += dash + gap)
        out.append(QLineF(line.pointAt(t / len), line.pointAt(std::min(t + dash, len) / len)));
    return out;
}

QList<QLineF> hatchLines(double x0, double x1, double h)
{
    QList<QLineF> out;
    // Lines start left of the strip too, so its lower left corner is hatched.
    for (double e = -h; x0 + e < x1; e += kHatchStep)
        out.append(QLineF(x0 + e, 0, x0 + e + h, h));
    return out;
}

QList<QLineF> outlineSides(double L, double R, double h)
{
    if (L >= R)
        return {};
    // The 2 px inset is the same in outlineCorners(), so the corner marks lie on these sides;
    // change both together.
    const double top = 2, bottom = h - 2;
    return {QLineF(L, top, R, top), QLineF(L, bottom, R, bottom), QLineF(L, top, L, bottom), QLineF(R, top, R, bottom)};
}

QList<QPolygonF> outlineCorners(double L, double R, double h)
{
    if (L >= R)
        return {};
    constexpr double a = 9;
    const double top = 2, bottom = h - 2;
    return {
        QPolygonF({QPointF(L + a, top), QPointF(L, top), QPointF(L, top + a)}),
        QPolygonF({QPointF(R - a, top), QPointF(R, top), QPointF(R, top + a)}),
        QPolygonF({QPointF(L + a, bottom), QPointF(L, bottom), QPointF(L, bottom - a)}),
        QPolygonF({QPointF(R - a, bottom), QPointF(R, bottom), QPointF(R, bottom - a)}),
    };
}

const QList<SampleItem>& sampleItems()
{
    static const QList<SampleItem> items{
        {QStringLiteral("Paneer Tikka Masala (Full)"), 1, 260.00},
        {QStringLiteral("Butter Naan"), 3, 150.00},
        {QStringLiteral("Chicken Biryani Hyderabadi Special"), 2, 480.00},
        {QStringLiteral("Fresh Lime Soda"), 2, 120.00},
    };
    return items;
}

double sampleSubTotal()
{
    double sum = 0;
    // An amount is already the total for its line, so the quantity is not multiplied in: 260 + 150
    // + 480 + 120 = 1010.
    for (const SampleItem& i : sampleItems())
        sum += i.amount;
    return sum;
}

double sampleTax() { return sampleSubTotal() * 0.025; }

// The tax is added twice, once for each of its two halves: 1010 + 2 × 25.25 = 1060.50.
double sampleGrandTotal() { return sampleSubTotal() + 2 * sampleTax(); }

}  // namespace calibrator_geometry
