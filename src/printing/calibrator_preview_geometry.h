#pragma once
#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QPolygonF>
#include <QSizeF>
#include <QString>

// The geometry of the calibrator's to-scale preview of the paper roll, in
// logical pixels; `s` is pixels per millimetre. No widgets: the preview
// paints what these give.
namespace calibrator_geometry {

inline constexpr double kRulerHeight = 34;
inline constexpr double kTornDepth = 8;
inline constexpr double kToothWidth = 16;
inline constexpr double kHatchStep = 6;

// (pane width − 80) / roll width, held within 2 and 6.
double scale(double paneWidth, int rollMm);

struct RulerTick {
    double x;
    double length;  // 12 at multiples of 10, 8 at other multiples of 5, 4 otherwise
    QString label;  // the millimetre number on multiples of 10, else empty
};
QList<RulerTick> rulerTicks(int rollMm, double s);
// The red triangle hanging from the ruler's top edge at x.
QPolygonF marginMarker(double x);

// Teeth along the bottom edge: ceil(width / 16), at least 1.
int toothCount(double width);
// The paper's outline: along the top, down the right side to 8 px above the
// bottom, then teeth back to the left.
QPainterPath tornBottomPath(const QSizeF& size);

// Dash pieces from p to q: [t, min(t + dash, ℓ)] for t = 0, dash + gap, … while t < ℓ.
QList<QLineF> dashSegments(const QPointF& p, const QPointF& q, double dash, double gap);
// 45° hatch lines over the strip x0..x1 of height h (clip to the strip when drawing).
QList<QLineF> hatchLines(double x0, double x1, double h);
// The print outline's dashed sides, L and R being the printed area's edges; empty when L ≥ R.
QList<QLineF> outlineSides(double L, double R, double h);
// The four corner marks, each two 9 px arms pointing into the box.
QList<QPolygonF> outlineCorners(double L, double R, double h);

// The sample bill's items: name, quantity, amount.
struct SampleItem {
    QString name;
    int qty;
    double amount;
};
const QList<SampleItem>& sampleItems();
double sampleSubTotal();
double sampleTax();  // 2.5 % of the sub total, once per CGST and SGST
double sampleGrandTotal();

}  // namespace calibrator_geometry
