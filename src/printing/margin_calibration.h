#pragma once
#include "printing/paper_size.h"

#include <QPair>
#include <QString>

// The arithmetic of the bill-margin calibrator: print-head widths per roll,
// the 0.5 mm steps and the bounds every margin change goes through. Margins
// are millimetres.
class MarginCalibration {
public:
    static constexpr double kMaxMm = 20;
    // Printable width that a side's bound keeps free, when the other side allows it.
    static constexpr double kMinPrintMm = 30;
    static constexpr double kStepMm = 0.5;

    // The print head's reach on that roll (58 → 48, 76 → 64, 80 → 72,
    // 112 → 104); a roll not in the table counts as a head as wide as itself.
    static double headWidth(int rollMm);
    // The strip on each side the head cannot reach.
    static double headDead(int rollMm);
    static bool outsideHead(int rollMm, double left, double right);
    static double contentMm(int rollMm, double left, double right);

    // To the nearest 0.5 mm, halves away from zero.
    static double roundHalfMm(double mm);
    // The rounded value held within 0 and roll − 30 − other (that bound itself within 0 and 20).
    static double _clamp(int rollMm, double value, double other);
    // Both sides at their mean, rounded to 0.5 mm.
    static QPair<double, double> center(double left, double right);
    // Both sides at the head's dead strip, rounded to 0.5 mm.
    static QPair<double, double> fitHead(int rollMm);
    // The roll's own PDF insets in millimetres, unrounded.
    static QPair<double, double> defaults(int rollMm);

    // No decimals when whole, else one (4, 4.5, 4.2).
    static QString _fmt(double mm);
    // "Calibrating 80 mm · print head ≈ 72 mm".
    static QString calibratingLine(int rollMm);
    // "Bill margins saved for 80 mm · L 4 mm · R 4 mm".
    static QString savedMessage(int rollMm, double left, double right);
};
