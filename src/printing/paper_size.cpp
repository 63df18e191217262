/*
 * Holds the fixed table of receipt rolls and converts their millimetre sizes to PDF points.
 * Changing margins yields a new value, so the shared table entries stay as they are.
 */
#include "printing/paper_size.h"

PaperSize::PaperSize(int mm, int charsPerLine, QString label, QString description, QMarginsF margins)
    : _mm(mm), _chars(charsPerLine), _label(std::move(label)), _description(std::move(description)), _margins(margins)
{
}

// Index 2 is the 80 mm entry, so reordering the table changes the default. The table itself must
// be built with the five-argument constructor, or this one would re-enter all() during its
// initialisation.
PaperSize::PaperSize() : PaperSize(all()[2]) { }

PdfPageFormat PaperSize::pageFormat() const
{
    const double m = kPageMarginMm * kPointsPerMm;
    return PdfPageFormat{_mm * kPointsPerMm, kPageHeightMm * kPointsPerMm, m, m, m, m};
}

PaperSize PaperSize::withMargins(double leftMm, double rightMm) const
{
    QMarginsF m = _margins;
    m.setLeft(leftMm * kPointsPerMm);
    m.setRight(rightMm * kPointsPerMm);
    return PaperSize(_mm, _chars, _label, _description, m);
}

// For the 80 mm entry this is about 226.8 − 12 − 28 = 186.8 points.
double PaperSize::contentWidth() const { return _mm * kPointsPerMm - _margins.left() - _margins.right(); }

const QList<PaperSize>& PaperSize::all()
{
    static const QList<PaperSize> sizes{
        PaperSize(58, 32, QStringLiteral("58 mm"), QStringLiteral("Small / handheld"), QMarginsF(4, 5, 14, 5)),
        PaperSize(76, 40, QStringLiteral("76 mm"), QStringLiteral("Impact / dot-matrix"), QMarginsF(10, 5, 24, 5)),
        PaperSize(80, 48, QStringLiteral("80 mm"), QStringLiteral("Standard (default)"), QMarginsF(12, 5, 28, 5)),
        PaperSize(112, 64, QStringLiteral("112 mm"), QStringLiteral("Wide 4-inch"), QMarginsF(14, 5, 30, 5)),
    };
    return sizes;
}
