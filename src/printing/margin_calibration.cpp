/*
 * Computes left and right bill margins in millimetres without keeping any state, so the calls need
 * no order. The head width of a roll gives its dead strip, which outsideHead compares with and
 * fitHead turns into margins. center and fitHead round to the half-millimetre step, _clamp rounds
 * before it applies its bounds, and the text functions only format values.
 */
#include "printing/margin_calibration.h"

#include "core/money.h"
#include "printing/printer_paper.h"

#include <algorithm>
#include <cmath>

double MarginCalibration::headWidth(int rollMm)
{
    switch (rollMm) {
    case 58:
        return 48;
    case 76:
        return 64;
    case 80:
        return 72;
    case 112:
        return 104;
    default:
        return rollMm;
    }
}

double MarginCalibration::headDead(int rollMm) { return (rollMm - headWidth(rollMm)) / 2.0; }

bool MarginCalibration::outsideHead(int rollMm, double left, double right)
{
    const double dead = headDead(rollMm);
    // The 0.01 mm slack lets a margin equal to the dead strip pass despite floating-point error: 4
    // mm on an 80 mm roll is not outside.
    return left + 0.01 < dead || right + 0.01 < dead;
}

double MarginCalibration::contentMm(int rollMm, double left, double right) { return rollMm - left - right; }

double MarginCalibration::roundHalfMm(double mm) { return std::round(mm / kStepMm) * kStepMm; }

double MarginCalibration::_clamp(int rollMm, double value, double other)
{
    const double rounded = roundHalfMm(value);
    // On a 58 mm roll with 20 mm on the other side the bound is 58 − 30 − 20 = 8 mm. A negative
    // result becomes 0, as the next clamp needs an upper limit no lower than its lower one.
    const double bound = std::clamp(rollMm - kMinPrintMm - other, 0.0, kMaxMm);
    return std::clamp(rounded, 0.0, bound);
}

QPair<double, double> MarginCalibration::center(double left, double right)
{
    const double mean = roundHalfMm((left + right) / 2);
    return {mean, mean};
}

QPair<double, double> MarginCalibration::fitHead(int rollMm)
{
    const double dead = roundHalfMm(headDead(rollMm));
    return {dead, dead};
}

QPair<double, double> MarginCalibration::defaults(int rollMm)
{
    const QMarginsF m = PrinterPaper::of(rollMm).margins();
    return {m.left() / PaperSize::kPointsPerMm, m.right() / PaperSize::kPointsPerMm};
}

QString MarginCalibration::_fmt(double mm)
{
    // Infinity equals its own floor, so the finite test keeps it out of the integer cast, which is
    // undefined for it.
    if (std::isfinite(mm) && mm == std::floor(mm))
        return QString::number(qint64(mm));
    return money::fixed(mm, 1);
}

QString MarginCalibration::calibratingLine(int rollMm)
{
    return QStringLiteral("Calibrating ") + PrinterPaper::of(rollMm).label() + QStringLiteral(" · print head ≈ ") +
        _fmt(headWidth(rollMm)) + QStringLiteral(" mm");
}

QString MarginCalibration::savedMessage(int rollMm, double left, double right)
{
    return QStringLiteral("Bill margins saved for ") + PrinterPaper::of(rollMm).label() + QStringLiteral(" · L ") +
        _fmt(left) + QStringLiteral(" mm · R ") + _fmt(right) + QStringLiteral(" mm");
}
