#pragma once
#include "platform/printer_service.h"

#include <QList>
#include <QMarginsF>
#include <QString>

// One receipt-roll width with its characters per line of a text layout and
// the content insets of a PDF page on it (points: left, top, right, bottom).
// An immutable value.
class PaperSize {
public:
    static constexpr double kPointsPerMm = 72.0 / 25.4;
    static constexpr double kPageHeightMm = 140.0;
    static constexpr double kPageMarginMm = 5.0;

    PaperSize(int mm, int charsPerLine, QString label, QString description, QMarginsF margins);
    // The standard 80 mm roll.
    PaperSize();

    int mm() const { return _mm; }
    int charsPerLine() const { return _chars; }
    const QString& label() const { return _label; }
    const QString& description() const { return _description; }
    const QMarginsF& margins() const { return _margins; }

    // The PDF page of this roll: its width by 140 mm, 5 mm margins. Documents
    // use margins() as their page margins; this is the paper of the job.
    PdfPageFormat pageFormat() const;
    // The same roll with the left and right insets set from millimetres.
    PaperSize withMargins(double leftMm, double rightMm) const;
    // Content width between the insets, in points.
    double contentWidth() const;

    // The four rolls, in picker order: 58, 76, 80, 112 mm.
    static const QList<PaperSize>& all();

    bool operator==(const PaperSize&) const = default;

private:
    int _mm;
    int _chars;
    QString _label;
    QString _description;
    QMarginsF _margins;
};
