/*
 * Builds a test print that shows whether the chosen side margins fit the paper. The content is
 * collected in one column from top to bottom, with the roll's margins, a ruler, a sample bill and
 * instructions. That column is then placed in a bordered box on a layout made from the same paper,
 * and the layout yields the PDF bytes. The ruler is painted by a callback that takes its ticks
 * from rulerTicks() for the width it is given.
 */
#include "printing/calibrator_test_page.h"

#include "printing/margin_calibration.h"
#include "printing/pdf_page_layout.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {
// Lengths here are in points. The ruler band must stay at least as high as the longest tick, 9
// points, or the ticks would leave their area.
constexpr double kBorder = 1.2;
constexpr double kPadding = 3;
constexpr double kRulerHeight = 10;
}  // namespace

QString CalibratorTestPage::rollLine(const PaperSize& paper)
{
    // Margins are stored in points, so they are divided back into millimetres for the printed
    // line.
    const double left = paper.margins().left() / PaperSize::kPointsPerMm;
    const double right = paper.margins().right() / PaperSize::kPointsPerMm;
    return paper.label() + QStringLiteral(" roll · L ") + MarginCalibration::_fmt(left) + QStringLiteral(" mm · R ") +
        MarginCalibration::_fmt(right) + QStringLiteral(" mm");
}

QList<QPair<double, double>> CalibratorTestPage::rulerTicks(double width)
{
    QList<QPair<double, double>> out;
    // The small addition keeps a width of exactly 72 mm from being floored to 71 when the division
    // lands just below the whole number.
    const int whole = int(std::floor(width / PaperSize::kPointsPerMm + 1e-9));
    for (int i = 0; i <= whole; ++i)
        out.append({i * PaperSize::kPointsPerMm, i % 10 == 0 ? 9.0 : (i % 5 == 0 ? 6.0 : 3.0)});
    // The end tick marks the true right edge even when the width is no whole number of
    // millimetres: 72.5 mm gives ticks 0 to 72 and one more at 72.5. For a whole width it falls on
    // the last millimetre tick.
    out.append({width, 9.0});
    return out;
}

QCoro::Task<QByteArray> CalibratorTestPage::_buildTestPdf(PaperSize paper, QString businessName)
{
    const PdfTextStyle normal85 = PdfTextStyle::of(8.5);
    PdfColumn inner;
    inner.text(QStringLiteral("PRINTER MARGIN TEST"), PdfTextStyle::of(10, true), PdfAlign::Centre)
        .text(rollLine(paper), PdfTextStyle::of(7), PdfAlign::Centre)
        .gap(4)
        .pair(QStringLiteral("|< LEFT"), QStringLiteral("RIGHT >|"), PdfTextStyle::of(8, true))
        .gap(2)
        .paint(kRulerHeight,
               [](QPainter& p, const QRectF& area) {
                   // PDF coordinates: origin at the bottom left, y upwards.
                   const double base = area.height();
                   QPainterPath path;
                   path.moveTo(0, base);
                   path.lineTo(area.width(), base);
                   // Each tick is a separate stroke from the base line towards y = 0; moveTo()
                   // starts it without joining it to the tick before.
                   for (const auto& [x, len] : rulerTicks(area.width())) {
                       path.moveTo(x, base);
                       path.lineTo(x, base - len);
                   }
                   p.setPen(QPen(Qt::black, 0.5));
                   p.setBrush(Qt::NoBrush);
                   p.drawPath(path);
               })
        .gap(6)
        .text(businessName, PdfTextStyle::of(13, true), PdfAlign::Centre)
        .text(QStringLiteral("Sample bill"), PdfTextStyle::of(8), PdfAlign::Centre);
    // Adds to the column at the point where it is called, so the calls must stay in printing order
    // among the rows. The equal gaps centre the rule between its neighbours.
    auto divider = [&inner] { inner.gap(3.7).rule(0.6).gap(3.7); };
    divider();
    inner.pair(QStringLiteral("Paneer Tikka Masala (Full) x1"), QStringLiteral("260.00"), normal85)
        .pair(QStringLiteral("Butter Naan x3"), QStringLiteral("150.00"), normal85)
        .pair(QStringLiteral("Chicken Biryani Special x2"), QStringLiteral("480.00"), normal85)
        .pair(QStringLiteral("Fresh Lime Soda x2"), QStringLiteral("120.00"), normal85);
    divider();
    // The total is fixed text, not a sum of the rows: 1,010.00 plus 5 % tax is 1,060.50. Changing
    // an amount above means changing this too.
    inner.pair(QStringLiteral("GRAND TOTAL"), QStringLiteral("Rs 1,060.50"), PdfTextStyle::of(10.5, true));
    divider();
    inner.text(
        QStringLiteral("Every edge of this box and both ends of the ruler should be on the paper. If one side is cut "
                       "off, increase that margin; if there is extra blank space, reduce it."),
        PdfTextStyle::of(7), PdfAlign::Centre);

    PdfPageLayout doc(paper);
    doc.setSinglePage(true);
    // The box takes the column as it stands, so rows have to be added before this call.
    doc.box(inner, kBorder, kPadding);
    co_return doc.toPdf(QStringLiteral("Printer margin test"));
}
