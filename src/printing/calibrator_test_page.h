#pragma once
#include "printing/paper_size.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

// The calibrator's test page: one page of the roll holding a bordered box
// with a millimetre ruler and a sample bill, so the paper shows whether a
// side is cut off.
class CalibratorTestPage {
public:
    // `paper` already carries the chosen left and right margins.
    static QCoro::Task<QByteArray> _buildTestPdf(PaperSize paper, QString businessName);
    // "80 mm roll · L 4 mm · R 4 mm".
    static QString rollLine(const PaperSize& paper);
    // Tick positions (points from the left) and lengths of a ruler `width` points wide:
    // one per whole millimetre that fits (9, 6 or 3 pt long), then 9 pt at the right end.
    static QList<QPair<double, double>> rulerTicks(double width);
};
