/*
 * Draws a live picture of a sample bill on its paper roll, with a ruler, margins, print-head edges
 * and a legend. The pane derives a scale from its width and the roll, hands it to the canvas
 * together with the values, and then sizes the canvas inside the scroll area. The canvas measures
 * the bill by running the drawing code without a painter, and that height feeds both its size hint
 * and the paper's rectangle. So set() must come before fit(), and measuring and painting have to
 * use the same widths.
 */
#include "printing_views/calibrator_preview.h"

#include "core/colour.h"
#include "core/money.h"
#include "look/metrics.h"
#include "look/see_through_scroll.h"
#include "look/shadow.h"
#include "look/slim_scroll_bar.h"
#include "printing/calibrator_preview_geometry.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

namespace geo = calibrator_geometry;

namespace {

// Red marks the margins and the print outline, blue the edges of the print head, on the paper and
// in the legend alike.
constexpr quint32 kRed = 0xFFE5303B;
constexpr quint32 kBlue = 0xFF2F80ED;
constexpr double kSide = 20;  // room beside the paper for its shadow
constexpr double kRulerGap = 6;
constexpr double kLegendGap = 14;
constexpr double kLegendRow = 22;

QFont billFont(double px, bool heavy)
{
    QFont f;
    // QFont does not accept a pixel size of zero or less, so very small scales stop at 1.
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(heavy ? QFont::ExtraBold : QFont::Normal);
    return f;
}

// Words of `text` in lines no wider than `width`; a word longer than the line stands alone.
QStringList wrapLines(const QString& text, const QFontMetricsF& fm, double width)
{
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString tried = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // The check for an empty line keeps a word that is too long from pushing out a blank line
        // before itself.
        if (!line.isEmpty() && fm.horizontalAdvance(tried) > width) {
            lines << line;
            line = word;
        } else {
            line = tried;
        }
    }
    // Added even when empty, so an empty text still takes up one line of height.
    lines << line;
    return lines;
}

// The sample bill, drawn or measured in one pass.
struct Bill {
    // Null while measuring. Each method must move y by the same amount with or without a painter,
    // or the paper would not fit the bill drawn on it.
    QPainter* p;
    // Left edge, running top of the next line, line width, and pixels per point. Only y changes
    // while the bill is laid out.
    double x, y, w, ppt;

    // A quarter more than the font size: 8.5 pt at 2 pixels per point gives 21.25 pixels.
    double lineHeight(double pt) const { return 1.25 * pt * ppt; }
    void space(double pt) { y += pt * ppt; }
    void text(const QString& t, double pt, bool heavy, Qt::Alignment align)
    {
        const QFont f = billFont(pt * ppt, heavy);
        const QFontMetricsF fm(f);
        // Wrapping depends on the font and width alone, so both passes break the text at the same
        // words.
        for (const QString& l : wrapLines(t, fm, w)) {
            if (p) {
                p->setFont(f);
                p->drawText(QRectF(x, y, w, lineHeight(pt)), align | Qt::AlignVCenter, l);
            }
            y += lineHeight(pt);
        }
    }
    void dashedRule()
    {
        // The rule takes 8.8 pt in all: 4 above, 0.8 for the line and 4 below.
        space(4);
        const double h = 0.8 * ppt;
        if (p) {
            p->setPen(QPen(Qt::black, h, Qt::SolidLine, Qt::FlatCap));
            // The pen spreads to both sides of its path, so the path runs half a thickness below
            // the top.
            for (const QLineF& d :
                 geo::dashSegments(QPointF(x, y + h / 2), QPointF(x + w, y + h / 2), 2.6 * ppt, 1.6 * ppt))
                p->drawLine(d);
        }
        y += h;
        space(4);
    }
    void pair(const QString& l, const QString& r, double pt = 8.5, bool heavy = false)
    {
        const QFont f = billFont(pt * ppt, heavy);
        if (p) {
            p->setFont(f);
            const QRectF box(x, y, w, lineHeight(pt));
            p->drawText(box, Qt::AlignRight | Qt::AlignVCenter, r);
            // The right text keeps its full width plus a gap of 4 pt, and the left text is
            // shortened with an ellipsis to what remains. A pair therefore stays on one line and
            // its height does not depend on the texts.
            const double rw = QFontMetricsF(f).horizontalAdvance(r) + 4 * ppt;
            p->drawText(box.adjusted(0, 0, -rw, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetricsF(f).elidedText(l, Qt::ElideRight, box.width() - rw));
        }
        y += lineHeight(pt);
    }
    // Item | Qty (18 pt, centred) | Amt (34 pt, right); the name wraps.
    void itemRow(const QString& name, const QString& qty, const QString& amt, bool heavy)
    {
        const QFont f = billFont(8.5 * ppt, heavy);
        const QFontMetricsF fm(f);
        // At 2 pixels per point and a width of 200, the quantity gets 36, the amount 68 and the
        // name 96. The floor of 1 keeps the name column positive on a very narrow bill.
        const double qw = 18 * ppt, aw = 34 * ppt, nw = std::max(1.0, w - qw - aw);
        const QStringList lines = wrapLines(name, fm, nw);
        if (p) {
            p->setFont(f);
            const double lh = lineHeight(8.5);
            for (int i = 0; i < lines.size(); ++i)
                p->drawText(QRectF(x, y + i * lh, nw, lh), Qt::AlignLeft | Qt::AlignVCenter, lines.at(i));
            // Quantity and amount stand beside the first line of the name, however many lines it
            // wraps to.
            p->drawText(QRectF(x + nw, y, qw, lh), Qt::AlignCenter, qty);
            p->drawText(QRectF(x + nw + qw, y, aw, lh), Qt::AlignRight | Qt::AlignVCenter, amt);
        }
        // The name alone sets the row's height; a name of three lines moves y by three line
        // heights.
        y += lines.size() * lineHeight(8.5);
    }
};

}  // namespace

// Draws the bill with its top left corner at x, y and returns its height. Without a painter it
// only measures, which relayout() relies on. Any row added here is counted in the paper's length
// without further change.
double CalibratorPreviewCanvas::sampleBill(QPainter* p, double x, double y, double width, double ppt,
                                           const QString& businessName)
{
    if (p)
        p->setPen(Qt::black);
    Bill b{p, x, y, width, ppt};
    b.text(businessName, 14, true, Qt::AlignHCenter);
    b.space(1);
    b.text(QStringLiteral("12, MG Road, Indiranagar, Bengaluru 560038"), 8, false, Qt::AlignHCenter);
    b.text(QStringLiteral("GSTIN: 29ABCDE1234F1Z5"), 8, false, Qt::AlignHCenter);
    b.text(QStringLiteral("Ph: +91 98765 43210"), 8, false, Qt::AlignHCenter);
    b.dashedRule();
    b.text(QStringLiteral("TAX INVOICE"), 11, true, Qt::AlignHCenter);
    b.dashedRule();
    b.pair(QStringLiteral("Bill No: #1024"), QStringLiteral("03/10/2026 19:45"));
    b.pair(QStringLiteral("Table: T-4"), QStringLiteral("Cashier: Admin"));
    b.text(QStringLiteral("Customer: Walk-in Customer"), 8.5, false, Qt::AlignLeft);
    b.dashedRule();
    b.itemRow(QStringLiteral("Item"), QStringLiteral("Qty"), QStringLiteral("Amt"), true);
    b.dashedRule();
    for (const geo::SampleItem& i : geo::sampleItems()) {
        b.itemRow(i.name, QString::number(i.qty), money::fixed(i.amount), false);
        b.space(1.5);
    }
    b.dashedRule();
    b.pair(QStringLiteral("Sub Total"), money::fixed(geo::sampleSubTotal()));
    b.pair(QStringLiteral("CGST 2.5%"), money::fixed(geo::sampleTax()));
    b.pair(QStringLiteral("SGST 2.5%"), money::fixed(geo::sampleTax()));
    b.dashedRule();
    b.pair(QStringLiteral("GRAND TOTAL"), QStringLiteral("Rs ") + money::fixed(geo::sampleGrandTotal()), 11, true);
    b.pair(QStringLiteral("Paid via"), QStringLiteral("CASH"));
    b.dashedRule();
    b.text(QStringLiteral("Thank you! Visit again"), 9, true, Qt::AlignHCenter);
    // y is still the top that was passed in, and b.y has moved to the end of the last line.
    return b.y - y;
}

// --- Pane ---------------------------------------------------------------------

CalibratorPreviewPane::CalibratorPreviewPane(const CalibratorPreviewValues& values, QWidget* parent)
    : QWidget(parent), _values(values)
{
    setObjectName(QStringLiteral("CalibratorPreviewPane"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    look::styleSlimScrollBar(_scroll);
    _canvas = new CalibratorPreviewCanvas;
    look::setSeeThroughWidget(_scroll, _canvas);
    col->addWidget(_scroll);
    // The canvas needs its values before fit(), because its size hint includes the measured height
    // of the bill.
    _canvas->set(_values, scale(), width());
    fit();
}

void CalibratorPreviewPane::fit()
{
    // At least the viewport, so the picture stays centred; larger scrolls.
    const QSize hint = _canvas->sizeHint();
    // The room there would be with no scroll bars showing, so the result does not depend on
    // whether one is visible now.
    const QSize room = _scroll->maximumViewportSize();
    // When the picture is too tall, the vertical bar's width is taken off first; otherwise the
    // canvas would reach under it and bring up a horizontal bar as well. With room for 400 by 600,
    // a hint of 300 by 800 and a bar of 8, the canvas becomes 392 by 800.
    const int bar = hint.height() > room.height() ? _scroll->verticalScrollBar()->sizeHint().width() : 0;
    _canvas->resize(std::max(hint.width(), room.width() - bar), std::max(hint.height(), room.height()));
}

// Pixels per millimetre of paper, found from the pane's width in design pixels and the width of
// the roll.
double CalibratorPreviewPane::scale() const { return geo::scale(look::logical(width()), _values.roll); }

void CalibratorPreviewPane::setValues(const CalibratorPreviewValues& values)
{
    // Equal values end here, so a caller may pass them on again without causing a new layout.
    if (values == _values)
        return;
    _values = values;
    _canvas->set(_values, scale(), width());
    fit();
    // The pane repaints as well, since its background depends on the dark flag.
    update();
}

void CalibratorPreviewPane::resizeEvent(QResizeEvent*)
{
    // A new width changes the scale, so the bill is measured again before the canvas is resized.
    _canvas->set(_values, scale(), width());
    fit();
}

void CalibratorPreviewPane::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Runs from corner to corner behind the scroll area, whose see-through canvas lets it show.
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    if (_values.dark) {
        g.setColorAt(0, colour::argb(0xFF111A17));
        g.setColorAt(1, colour::argb(0xFF0A100E));
    } else {
        g.setColorAt(0, colour::argb(0xFFEFF4F2));
        g.setColorAt(1, colour::argb(0xFFE2EAE6));
    }
    p.fillRect(rect(), g);
}

// --- Canvas -------------------------------------------------------------------

CalibratorPreviewCanvas::CalibratorPreviewCanvas(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CalibratorPreviewCanvas"));
}

void CalibratorPreviewCanvas::set(const CalibratorPreviewValues& values, double scale, int availableWidth)
{
    // A bill height that is not yet positive also counts as a change, so the first call lays out
    // even if the values equal the defaults.
    const bool changed = !(values == _v) || scale != _s || availableWidth != _avail || _billHeight <= 0;
    _v = values;
    _s = scale;
    _avail = availableWidth;
    if (changed) {
        // The height must be renewed before updateGeometry(), which makes the layout ask for the
        // size hint again.
        relayout();
        // Goes up only when something really changed, not with each call.
        ++_requests;
        updateGeometry();
        update();
    }
}

void CalibratorPreviewCanvas::relayout()
{
    // Lengths here are logical pixels; the bill follows the roll at true scale.
    const double ppt = _s * 25.4 / 72.0;
    // The width between the margins: a roll of 80 with margins of 4 and 4 at scale 4 gives 288.
    // Margins that use up the whole roll leave 1, so wrapping still has a positive width.
    const double inner = std::max(1.0, (_v.roll - _v.left - _v.right) * _s);
    _billHeight = sampleBill(nullptr, 0, 0, inner, ppt, _v.businessName);
}

QRectF CalibratorPreviewCanvas::paperRect() const
{
    const double w = look::dp(_v.roll * _s);
    // The bill with 4 mm of paper above and below it and 10 pixels more. sizeHint() adds up the
    // same parts, so a change here belongs there too.
    const double h = look::dp(4 * _s + _billHeight + 10 + 4 * _s);
    // Centred in the canvas, but never closer to its left edge than the room kept for the shadow.
    const double x = std::max(look::dp(kSide), (width() - w) / 2);
    return QRectF(x, look::dp(10 + geo::kRulerHeight + kRulerGap), w, h);
}

QStringList CalibratorPreviewCanvas::legendLabels() const
{
    // paintLegend() picks the colours by comparing these very texts, so a changed wording has to
    // be changed there as well.
    QStringList out;
    if (_v.outline)
        out << QStringLiteral("Print outline");
    out << QStringLiteral("Margin");
    if (_v.head)
        out << QStringLiteral("Print-head edge");
    return out;
}

// Two rows are reserved even if the labels fit in one, so switching the outline or head on and off
// does not change the canvas's height.
double CalibratorPreviewCanvas::legendHeight() const { return kLegendRow * 2; }

QSize CalibratorPreviewCanvas::sizeHint() const
{
    // Room for the shadow is counted on both sides, which lets paperRect() centre the paper
    // without cutting it off.
    const double w = look::dp(_v.roll * _s + 2 * kSide);
    const double h = look::dp(10 + geo::kRulerHeight + kRulerGap + 4 * _s + _billHeight + 10 + 4 * _s + kLegendGap +
                              legendHeight() + 16);
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

// Equal to the size hint, so layouts do not squeeze the picture; the scroll area takes care of
// what does not fit.
QSize CalibratorPreviewCanvas::minimumSizeHint() const { return sizeHint(); }

void CalibratorPreviewCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF paper = paperRect();
    p.save();
    // The ruler's zero is moved to the paper's left edge, so its ticks line up with the paper
    // below. The scaling applies to the ruler alone and is undone before the paper and legend are
    // placed in widget pixels.
    p.translate(paper.left(), look::dp(10));
    p.scale(look::scale(), look::scale());
    paintRuler(p);
    p.restore();
    paintPaper(p, paper);
    paintLegend(p, paper.bottom() + look::dp(kLegendGap));
}

void CalibratorPreviewCanvas::paintRuler(QPainter& p) const
{
    const QColor tick = _v.dark ? QColor(0xC8, 0xD0, 0xCC) : QColor(0x4A, 0x55, 0x50);
    // The base line lies at the bottom of the ruler, and the ticks and numbers rise from it.
    const double base = geo::kRulerHeight;
    p.setPen(QPen(tick, 1));
    p.drawLine(QPointF(0, base), QPointF(_v.roll * _s, base));
    // The painter is in design pixels: 9 px numbers, their bottom 1 px above the tick.
    QFont f = look::font(9);
    // The painter is already scaled, so the size is set to plain design pixels here.
    f.setPixelSize(9);
    p.setFont(f);
    const QFontMetricsF fm(f);
    for (const geo::RulerTick& t : geo::rulerTicks(_v.roll, _s)) {
        p.drawLine(QPointF(t.x, base), QPointF(t.x, base - t.length));
        if (!t.label.isEmpty()) {
            // The box is centred on the tick and one pixel wider than the number on each side.
            const double tw = fm.horizontalAdvance(t.label);
            p.drawText(QRectF(t.x - tw / 2 - 1, base - t.length - 1 - fm.height(), tw + 2, fm.height()),
                       Qt::AlignHCenter | Qt::AlignBottom, t.label);
        }
    }
    p.setPen(Qt::NoPen);
    p.setBrush(colour::argb(kRed));
    p.drawPolygon(geo::marginMarker(_v.left * _s));
    // The right margin is measured from the roll's right edge: a roll of 80 with a margin of 4 at
    // scale 4 puts the marker at 304.
    p.drawPolygon(geo::marginMarker((_v.roll - _v.right) * _s));
}

void CalibratorPreviewCanvas::paintPaper(QPainter& p, const QRectF& paper)
{
    // Painted before the clip is set, which would otherwise cut off the part of the shadow outside
    // the paper.
    shadow::paint(p, paper, 0,
                  BoxShadow{colour::withOpacity(0xFF000000, 0.18), QPointF(0, look::dp(8)), look::dp(18), 0});
    p.save();
    p.translate(paper.topLeft());
    p.scale(look::scale(), look::scale());
    // Everything below is in design pixels over the strip.
    const QSizeF size(paper.width() / look::scale(), paper.height() / look::scale());
    // The torn edge is built again only when the paper's size changes; other repaints reuse the
    // stored path.
    if (size != _clipSize) {
        _clipSize = size;
        _clip = geo::tornBottomPath(size);
    }
    p.setClipPath(_clip);
    p.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    const double s = _s;
    const double ppt = s * 25.4 / 72.0;
    // Starts 4 mm down, the space that paperRect() adds at the top. The width has to match the one
    // relayout() measured with, or the words would wrap differently and the bill would miss its
    // measured height.
    sampleBill(&p, _v.left * s, 4 * s, std::max(1.0, size.width() - (_v.left + _v.right) * s), ppt, _v.businessName);

    const double w = size.width();
    // Margins, edges and outline stop above the torn part of the paper. They are painted after the
    // bill and so lie over it.
    const double h = size.height() - geo::kTornDepth;
    const QColor red = colour::argb(kRed);
    // Tints and hatches one margin, given its left and right edge. A margin of zero has no width
    // and draws nothing.
    auto strip = [&](double x0, double x1) {
        if (x1 - x0 <= 0)
            return;
        p.save();
        // Intersecting keeps the torn paper's clip in force while cutting the slanted hatch lines
        // off at the strip's edges.
        p.setClipRect(QRectF(x0, 0, x1 - x0, h), Qt::IntersectClip);
        p.fillRect(QRectF(x0, 0, x1 - x0, h), colour::withOpacity(red, 0.05));
        p.setPen(QPen(colour::withOpacity(red, 0.22), 1));
        for (const QLineF& l : geo::hatchLines(x0, x1, h))
            p.drawLine(l);
        p.restore();
    };
    strip(0, _v.left * s);
    strip(w - _v.right * s, w);
    // The same distance is marked from both sides of the paper, and a distance of zero draws no
    // line.
    if (_v.head && _v.headDead > 0) {
        p.setPen(QPen(colour::argb(kBlue), 1.2, Qt::SolidLine, Qt::FlatCap));
        for (const double x : {_v.headDead * s, w - _v.headDead * s})
            for (const QLineF& l : geo::dashSegments(QPointF(x, 0), QPointF(x, h), 3, 3))
                p.drawLine(l);
    }
    const double L = _v.left * s, R = w - _v.right * s;
    // Margins that meet or cross leave no area to outline.
    if (_v.outline && L < R) {
        p.setPen(QPen(red, 1.4, Qt::SolidLine, Qt::FlatCap));
        for (const QLineF& side : geo::outlineSides(L, R, h))
            for (const QLineF& l : geo::dashSegments(side.p1(), side.p2(), 6, 4))
                p.drawLine(l);
        // Solid, thicker corners go over the dashed sides, so the corners stay clear wherever the
        // dashes happen to fall.
        p.setPen(QPen(red, 2.4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        for (const QPolygonF& corner : geo::outlineCorners(L, R, h))
            p.drawPolyline(corner);
    }
    p.restore();
}

void CalibratorPreviewCanvas::paintLegend(QPainter& p, double top) const
{
    const QColor red = colour::argb(kRed);
    const QColor blue = colour::argb(kBlue);
    const QColor text = _v.dark ? QColor(0xD5, 0xDE, 0xDA) : QColor(0x3E, 0x4F, 0x48);
    const QFont f = look::font(11.5);
    const QFontMetricsF fm(f);
    const double sw = look::dp(14), sh = look::dp(10), gap = look::dp(6), between = look::dp(16);
    struct Item {
        QString label;
        QColor border;
        QColor fill;
    };
    QList<Item> items;
    for (const QString& l : legendLabels()) {
        // The texts must match those in legendLabels(); any other label is drawn as the print-head
        // edge.
        if (l == QLatin1String("Print outline"))
            items.append({l, red, Qt::transparent});
        else if (l == QLatin1String("Margin"))
            items.append({l, red, colour::withOpacity(red, 0.25)});
        else
            items.append({l, blue, Qt::transparent});
    }
    // Rows that wrap, each centred.
    QList<QList<int>> rows;
    // Begins with one empty row, so the loop below can look at the last row without a check.
    rows.append(QList<int>());
    double rowW = 0;
    const double avail = width() - 2 * look::dp(12);
    auto widthOf = [&](int i) { return sw + gap + fm.horizontalAdvance(items.at(i).label); };
    for (int i = 0; i < items.size(); ++i) {
        const double iw = widthOf(i);
        // An item wider than the space still gets a row of its own, because an empty row is not
        // wrapped. With 276 available and three items of 90 spaced by 16, two take up 196, the
        // third would need 302 and so starts the second row.
        if (!rows.last().isEmpty() && rowW + between + iw > avail) {
            rows.append(QList<int>());
            rowW = 0;
        }
        rowW += (rows.last().isEmpty() ? 0 : between) + iw;
        rows.last().append(i);
    }
    p.setFont(f);
    double y = top;
    for (const QList<int>& row : rows) {
        double total = 0;
        // A total above zero means an item came before, so the spacing is added between items and
        // not in front of the first.
        for (int i : row)
            total += widthOf(i) + (total > 0 ? between : 0);
        double x = (width() - total) / 2;
        const double rh = look::dp(kLegendRow);
        for (int i : row) {
            const Item& it = items.at(i);
            p.setPen(QPen(it.border, look::dp(1.4)));
            p.setBrush(it.fill);
            // The swatch sits in the middle of the row's height: 10 high in a row of 22 leaves 6
            // above and below.
            p.drawRoundedRect(QRectF(x, y + (rh - sh) / 2, sw, sh), look::dp(2), look::dp(2));
            p.setPen(text);
            p.drawText(QRectF(x + sw + gap, y, fm.horizontalAdvance(it.label) + 2, rh),
                       Qt::AlignVCenter | Qt::AlignLeft, it.label);
            x += widthOf(i) + between;
        }
        y += rh;
    }
}
