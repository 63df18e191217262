/*
 * Turns a column of blocks into PDF bytes. The builder calls append shared block objects; toPdf()
 * then asks a block for its height at the content width, places it under the one before and has it
 * paint itself there. Measuring and painting repeat the same arithmetic, so both have to be given
 * the same width. Text keeps its last layout between those calls, tied to one toPdf() run by the
 * serial number in the context. Once the painter has closed the document, its page boxes are
 * rewritten to the exact size and its cross-reference offsets moved to match.
 */
#include "printing/pdf_page_layout.h"

#include "printing/paper_size.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextLayout>
#include <cmath>
#include <map>
#include <tuple>

namespace pdflayout {

// Everything is laid out in points and painted in device units (k per point).
struct Context {
    // Text is measured against this device, so that line widths agree with what the writer later
    // draws.
    QPaintDevice* device = nullptr;
    // Device units per point: at the 720 dpi toPdf() sets, 720 / 72 = 10, so a rule 0.5 points
    // thick is 5 units.
    double k = 1;
    // Differs between toPdf() runs. A text layout kept from an earlier run was measured against a
    // writer that is gone by now, and a changed serial makes TextBlock build it again.
    quint64 serial = 0;
    // Not compared when a text layout is reused; that holds because it stays fixed for as long as
    // one serial is in use.
    bool baseFontLines = false;

    QRectF dev(const QRectF& r) const { return QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k); }
};

// One piece of a column, measured and painted in points. The callers place the next block by what
// height() answers for a width, so paint() has to use the same height for a rect of that width.
// Neither call relies on the other having come first. Blocks are held by shared pointer: copies of
// a column paint the same objects.
class Block {
public:
    virtual ~Block() = default;
    virtual double height(const Context& ctx, double width) = 0;
    // Asked for cells of flex 0 and boxes inside them. Gaps, rules and painted areas keep this 0,
    // so a flex 0 cell holding nothing else gets no width.
    virtual double naturalWidth(const Context&) { return 0; }
    virtual void paint(QPainter& p, const Context& ctx, const QRectF& rect) = 0;

protected:
    // PdfColumn's friendship is with Block and is not inherited, so rows and boxes reach the
    // blocks of their inner columns through this.
    static const QList<std::shared_ptr<Block>>& blocksOf(const PdfColumn& c) { return c._blocks; }
};

namespace {

    // Slack in points for sums of rounded widths and heights, a tenth of a device unit at 720 dpi.
    // Without it, content that exactly fits could wrap or move to a new page.
    constexpr double kEps = 0.01;

    double columnHeight(const QList<std::shared_ptr<Block>>& blocks, const Context& ctx, double width)
    {
        double h = 0;
        for (const auto& b : blocks)
            h += b->height(ctx, width);
        return h;
    }

    double columnNaturalWidth(const QList<std::shared_ptr<Block>>& blocks, const Context& ctx)
    {
        double w = 0;
        for (const auto& b : blocks)
            w = std::max(w, b->naturalWidth(ctx));
        return w;
    }

    // Steps down by the same heights columnHeight() adds up, so the blocks end where the caller's
    // measured height does. The rect's own height is not looked at.
    void paintColumn(const QList<std::shared_ptr<Block>>& blocks, QPainter& p, const Context& ctx, const QRectF& rect)
    {
        double y = rect.y();
        for (const auto& b : blocks) {
            const double h = b->height(ctx, rect.width());
            b->paint(p, ctx, QRectF(rect.x(), y, rect.width(), h));
            y += h;
        }
    }

    // The whole name has to match, whatever its case. Font choice and base font metrics both ask
    // here, so they agree on which styles are fixed width.
    bool isCourier(const PdfTextStyle& s)
    {
        return s.family.compare(QLatin1String("Courier"), Qt::CaseInsensitive) == 0;
    }

    QFont makeFont(const PdfTextStyle& s)
    {
        const bool mono = isCourier(s);
        QFont f(s.family.isEmpty() ? QStringLiteral("Helvetica") : s.family);
        f.setStyleHint(mono ? QFont::TypeWriter : QFont::SansSerif);
        if (mono)
            f.setFixedPitch(true);
        f.setPointSizeF(s.size);
        f.setBold(s.bold);
        f.setItalic(s.italic);
        // Hinting fits glyphs to a pixel grid, which a PDF scaled by its viewer does not have.
        f.setHintingPreference(QFont::PreferNoHinting);
        return f;
    }

    // A receipt sets a few styles hundreds of times. A fresh QFont looks its
    // font engine up again for every text item; copies of one QFont share it.
    QFont fontOf(const PdfTextStyle& s)
    {
        using Key = std::tuple<QString, double, bool, bool>;
        // One map per thread, so no lock is needed, but a font warmed on one thread does not help
        // another. Colour is left out of the key because build() sets it on the format, not on the
        // font.
        thread_local std::map<Key, QFont> fonts;
        const Key key{s.family, s.size, s.bold, s.italic};
        if (const auto it = fonts.find(key); it != fonts.end())
            return it->second;
        // Words shrunk to fit make fonts of odd sizes, so the map could keep growing. Dropping
        // everything is harmless to callers: they hold copies.
        if (fonts.size() > 256)
            fonts.clear();
        return fonts.emplace(key, makeFont(s)).first->second;
    }

    // Ascender and descender of the PDF base fonts (their AFM files), per point of size.
    struct BaseFontMetrics {
        double ascender;
        double descender;
    };
    // For Helvetica at 10 points this gives 7.18 above the baseline and 2.07 below, a line of 9.25
    // points.
    BaseFontMetrics baseFontMetrics(const PdfTextStyle& s)
    {
        return isCourier(s) ? BaseFontMetrics{0.629, 0.157} : BaseFontMetrics{0.718, 0.207};
    }

    // The share of a line's free space that goes to its left.
    double alignFactor(PdfAlign a) { return a == PdfAlign::Left ? 0.0 : a == PdfAlign::Centre ? 0.5 : 1.0; }

    class TextBlock : public Block {
    public:
        TextBlock(QList<PdfSpan> spans, PdfAlign align, bool wrap)
            : _spans(std::move(spans)), _align(align), _wrap(wrap)
        {
            // build() reads the first span for the layout's base font and for the height of an
            // empty line, so the list must not be empty.
            if (_spans.isEmpty())
                _spans << PdfSpan{QString(), PdfTextStyle()};
        }

        double height(const Context& ctx, double width) override
        {
            layoutFor(ctx, width);
            return _height;
        }

        // Leaves the unbounded layout behind, which a later call with enough width can reuse by
        // moving its lines.
        double naturalWidth(const Context& ctx) override
        {
            layoutFor(ctx, -1);
            return _natural;
        }

        // Asks for the layout again rather than trusting the last one: a shared block may have
        // been measured at another width since. The block's top left becomes the layout's origin
        // in device units.
        void paint(QPainter& p, const Context& ctx, const QRectF& rect) override
        {
            layoutFor(ctx, rect.width());
            _layout->draw(&p, QPointF(rect.x() * ctx.k, rect.y() * ctx.k));
        }

    private:
        // Lays the text out for `width` points; a negative width measures one
        // unbounded line per paragraph.
        void layoutFor(const Context& ctx, double width)
        {
            // Height and paint usually ask for the same width one after the other; this makes the
            // second call free.
            if (_layout && _serial == ctx.serial && _width == width)
                return;
            // A cell first measured unbounded and then given at least that width
            // lays out the same lines: only their places change.
            if (_layout && _serial == ctx.serial && _unbounded && width >= 0 && width >= _natural - kEps) {
                // The unbounded mark stays set, so a further width that is large enough also just
                // moves the lines.
                _width = width;
                placeLines(ctx, width);
                return;
            }
            _serial = ctx.serial;
            _width = width;
            _unbounded = width < 0;
            if (!_wrap || width < 0) {
                // One build is enough here: without wrapping, the width affects where lines sit
                // but not where they break.
                _natural = build(ctx, width, 1.0, QTextOption::NoWrap);
                return;
            }
            // Lines break between words. A single word wider than the line (an
            // amount in a narrow column) is set smaller, down to 70 %, before it
            // is broken inside.
            const double widest = build(ctx, width, 1.0, QTextOption::WordWrap);
            // With breaks between words, a line can come out wider than asked if it holds one word
            // that does not fit. None did, so the layout just built stands.
            if (widest <= width + kEps)
                return;
            // For a width of 40 and a widest word of 50 the scale is 0.8, and the whole block, not
            // just that word, is set at 0.8 * 0.995 = 0.796 of its size; the extra half per cent
            // leaves room for rounding. For a word of 60 it is 0.67, below the limit, so the text
            // keeps its size and the word is broken.
            const double scale = width / widest;
            if (scale >= 0.7)
                build(ctx, width, scale * 0.995, QTextOption::WordWrap);
            else
                build(ctx, width, 1.0, QTextOption::WrapAtWordBoundaryOrAnywhere);
        }

        // Moves lines sideways after an unbounded build. Their vertical places and the block's
        // height stay as build() left them.
        void placeLines(const Context& ctx, double width)
        {
            const double lineWidth = width * ctx.k;
            for (int i = 0; i < _layout->lineCount(); ++i) {
                QTextLine line = _layout->lineAt(i);
                line.setPosition(QPointF((lineWidth - line.naturalTextWidth()) * alignFactor(_align), line.y()));
            }
        }

        // One layout pass with every size multiplied by `scale`; the widest line, in points.
        double build(const Context& ctx, double width, double scale, QTextOption::WrapMode mode)
        {
            const auto scaled = [scale](PdfTextStyle st) {
                st.size *= scale;
                return fontOf(st);
            };
            QString all;
            QList<QTextLayout::FormatRange> formats;
            for (const PdfSpan& s : _spans) {
                QTextLayout::FormatRange r;
                r.start = int(all.size());
                QString t = s.text;
                // QTextLayout breaks lines at the separator character, not at a newline. It swaps
                // one character for one, so the range lengths still fit the text.
                t.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
                all += t;
                r.length = int(t.size());
                r.format.setFont(scaled(s.style));
                r.format.setForeground(s.style.colour);
                formats << r;
            }
            // Replaces the previous layout, so build() can be run again with another scale or mode
            // and the last run counts.
            _layout = std::make_unique<QTextLayout>(all, scaled(_spans.first().style), ctx.device);
            _layout->setFormats(formats);
            QTextOption opt;
            opt.setWrapMode(mode);
            opt.setAlignment(Qt::AlignLeft);
            _layout->setTextOption(opt);
            // The huge width stands for no limit; lines then end at line separators or at the end
            // of the text.
            const double lineWidth = width >= 0 ? width * ctx.k : 1e9;
            double y = 0;
            double widest = 0;
            _layout->beginLayout();
            for (QTextLine line = _layout->createLine(); line.isValid(); line = _layout->createLine()) {
                line.setLineWidth(lineWidth);
                const double natural = line.naturalTextWidth();
                widest = std::max(widest, natural / ctx.k);
                // The layout itself is set to align left, so alignment is done here: with 1000
                // units of width and a 600 unit line, centre starts at 200 and right at 400. An
                // unwrapped line wider than the width gets a negative start and spills to the left
                // unless it is left aligned.
                const double x = width >= 0 ? (lineWidth - natural) * alignFactor(_align) : 0;
                if (!ctx.baseFontLines) {
                    line.setPosition(QPointF(x, y));
                    y += line.height();
                    continue;
                }
                // The line's largest span sets its height; its baseline sits at that span's ascender.
                double ascender = 0, height = 0;
                const int from = line.textStart(), to = from + line.textLength();
                for (int i = 0; i < formats.size(); ++i) {
                    const auto& r = formats[i];
                    // Ranges and spans share their index. A line with characters needs a real
                    // overlap with the span; a line without any accepts a span that merely touches
                    // its position, so that an empty line still finds a size.
                    const bool inLine = to > from ? r.start < to && r.start + r.length > from
                                                  : r.start <= from && from <= r.start + r.length;
                    if (!inLine)
                        continue;
                    const PdfTextStyle& st = _spans[i].style;
                    const BaseFontMetrics m = baseFontMetrics(st);
                    const double size = st.size * scale * ctx.k;
                    // Ascender and height are taken from the same span, so a small span next to a
                    // large one sits on the large one's baseline.
                    if ((m.ascender + m.descender) * size > height) {
                        height = (m.ascender + m.descender) * size;
                        ascender = m.ascender * size;
                    }
                }
                // No span gave a height, so the first one's style stands in and the line still
                // takes up space.
                if (height <= 0) {
                    const BaseFontMetrics m = baseFontMetrics(_spans.first().style);
                    const double size = _spans.first().style.size * scale * ctx.k;
                    height = (m.ascender + m.descender) * size;
                    ascender = m.ascender * size;
                }
                // A line's position is its top, with the baseline line.ascent() below it. Taking
                // that off puts the baseline at y + ascender whatever ascent the found font has.
                line.setPosition(QPointF(x, y + ascender - line.ascent()));
                y += height;
            }
            _layout->endLayout();
            // The sum was kept in device units, while blocks answer in points.
            _height = y / ctx.k;
            return widest;
        }

        QList<PdfSpan> _spans;
        PdfAlign _align;
        bool _wrap;
        std::unique_ptr<QTextLayout> _layout;
        quint64 _serial = 0;
        // Starts at a value that neither a real width nor the -1 of an unbounded measure equals.
        double _width = -2;
        double _height = 0;
        // Widest line in points of the last unwrapped build. A wrapped build leaves it alone, so
        // it is good for reuse only while _unbounded is set.
        double _natural = 0;
        bool _unbounded = false;
    };

    class GapBlock : public Block {
    public:
        explicit GapBlock(double h) : _h(h) { }
        double height(const Context&, double) override { return _h; }
        void paint(QPainter&, const Context&, const QRectF&) override { }

    private:
        double _h;
    };

    // A line across the full width it is given, solid when the dash length is zero or less.
    class RuleBlock : public Block {
    public:
        RuleBlock(double thickness, QColor colour, double dash, double space)
            : _t(thickness), _colour(colour), _dash(dash), _space(space)
        {
        }
        double height(const Context&, double) override { return _t; }
        void paint(QPainter& p, const Context& ctx, const QRectF& rect) override
        {
            if (_dash <= 0) {
                p.fillRect(ctx.dev(rect), _colour);
                return;
            }
            // The last dash is cut at the right edge: with dashes and gaps of 3 over a width of 8,
            // they run from 0 to 3 and from 6 to 8.
            for (double x = rect.left(); x < rect.right() - kEps; x += _dash + _space) {
                const double w = std::min(_dash, rect.right() - x);
                p.fillRect(ctx.dev(QRectF(x, rect.top(), w, rect.height())), _colour);
            }
        }

    private:
        double _t;
        QColor _colour;
        double _dash;
        double _space;
    };

    // Cells side by side. Height and paint both take their column widths from widthsFor(), so text
    // wraps the same way in each. The tallest cell sets the row's height.
    class RowBlock : public Block {
    public:
        RowBlock(QList<PdfCell> cells, double spacing) : _cells(std::move(cells)), _spacing(spacing) { }

        double height(const Context& ctx, double width) override
        {
            const QList<double> widths = widthsFor(ctx, width);
            double h = 0;
            for (int i = 0; i < _cells.size(); ++i)
                h = std::max(h, columnHeight(blocksOf(_cells[i].content), ctx, widths[i]));
            return h;
        }

        // Adds up what the cells want and ignores flex, which has a meaning only once there is a
        // width to share.
        double naturalWidth(const Context& ctx) override
        {
            double w = _spacing * std::max<qsizetype>(0, _cells.size() - 1);
            for (const PdfCell& c : _cells)
                w += columnNaturalWidth(blocksOf(c.content), ctx);
            return w;
        }

        void paint(QPainter& p, const Context& ctx, const QRectF& rect) override
        {
            const QList<double> widths = widthsFor(ctx, rect.width());
            double x = rect.x();
            for (int i = 0; i < _cells.size(); ++i) {
                const auto& blocks = blocksOf(_cells[i].content);
                paintColumn(blocks, p, ctx, QRectF(x, rect.y(), widths[i], columnHeight(blocks, ctx, widths[i])));
                x += widths[i] + _spacing;
            }
        }

    private:
        // Cells of flex 0 are served first, whatever their position, then the others share what is
        // left. At a width of 210 without spacing, a fixed cell of 35 leaves 175, which flex 4 and
        // 3 split into 100 and 75.
        QList<double> widthsFor(const Context& ctx, double width)
        {
            QList<double> widths(_cells.size(), 0.0);
            double room = width - _spacing * std::max<qsizetype>(0, _cells.size() - 1);
            double flexTotal = 0;
            for (int i = 0; i < _cells.size(); ++i) {
                if (_cells[i].flex <= 0) {
                    // Fixed cells take room in their order, so when it runs out the later ones get
                    // less, down to 0.
                    widths[i] = std::min(std::max(room, 0.0), columnNaturalWidth(blocksOf(_cells[i].content), ctx));
                    room -= widths[i];
                } else {
                    flexTotal += _cells[i].flex;
                }
            }
            // Needs a second pass, as the room left and the flex total are known only after the
            // first. The total is above zero whenever the division is reached.
            for (int i = 0; i < _cells.size(); ++i)
                if (_cells[i].flex > 0)
                    widths[i] = std::max(room, 0.0) * _cells[i].flex / flexTotal;
            return widths;
        }

        QList<PdfCell> _cells;
        double _spacing;
    };

    // The border lies inside the block's own rect. With a border of 1 and a padding of 4, a box
    // 100 wide gives its content 90 and adds 10 to its height.
    class BoxBlock : public Block {
    public:
        BoxBlock(PdfColumn inner, double border, double padding, QColor colour)
            : _inner(std::move(inner)), _border(border), _padding(padding), _colour(colour)
        {
        }
        double height(const Context& ctx, double width) override
        {
            const double in = _border + _padding;
            return columnHeight(blocksOf(_inner), ctx, width - 2 * in) + 2 * in;
        }
        double naturalWidth(const Context& ctx) override
        {
            return columnNaturalWidth(blocksOf(_inner), ctx) + 2 * (_border + _padding);
        }
        void paint(QPainter& p, const Context& ctx, const QRectF& rect) override
        {
            // Without a border nothing is filled, but the padding still insets the content. The
            // border is four filled strips, which keeps it to the rect's inside where a stroked
            // outline would straddle the edge.
            if (_border > 0) {
                const double b = _border;
                p.fillRect(ctx.dev(QRectF(rect.left(), rect.top(), rect.width(), b)), _colour);
                p.fillRect(ctx.dev(QRectF(rect.left(), rect.bottom() - b, rect.width(), b)), _colour);
                p.fillRect(ctx.dev(QRectF(rect.left(), rect.top(), b, rect.height())), _colour);
                p.fillRect(ctx.dev(QRectF(rect.right() - b, rect.top(), b, rect.height())), _colour);
            }
            const double in = _border + _padding;
            paintColumn(blocksOf(_inner), p, ctx, rect.adjusted(in, in, -in, -in));
        }

    private:
        PdfColumn _inner;
        double _border;
        double _padding;
        QColor _colour;
    };

    // Hands an area of fixed height to a caller's function. When the area is taller than a page,
    // the function runs once for each page it appears on, so it should paint the same thing on
    // repeated calls.
    class PaintBlock : public Block {
    public:
        PaintBlock(double h, std::function<void(QPainter&, const QRectF&)> fn) : _h(h), _fn(std::move(fn)) { }
        double height(const Context&, double) override { return _h; }
        void paint(QPainter& p, const Context& ctx, const QRectF& rect) override
        {
            // Whatever pen, font or transform the function sets is undone by the restore, so
            // following blocks start from the page's own state.
            p.save();
            // The offset is already in device units, so it has to be applied before the scale.
            p.translate(rect.x() * ctx.k, rect.y() * ctx.k);
            p.scale(ctx.k, ctx.k);
            _fn(p, QRectF(0, 0, rect.width(), rect.height()));
            p.restore();
        }

    private:
        double _h;
        std::function<void(QPainter&, const QRectF&)> _fn;
    };

}  // namespace
}  // namespace pdflayout

using namespace pdflayout;

PdfColumn::PdfColumn() = default;

PdfColumn& PdfColumn::text(const QString& text, const PdfTextStyle& style, PdfAlign align)
{
    _blocks << std::make_shared<TextBlock>(QList<PdfSpan>{{text, style}}, align, true);
    return *this;
}

PdfColumn& PdfColumn::spans(const QList<PdfSpan>& spans, PdfAlign align)
{
    _blocks << std::make_shared<TextBlock>(spans, align, true);
    return *this;
}

// Without wrapping, text wider than the column is neither shrunk nor broken; it runs past the
// edge.
PdfColumn& PdfColumn::line(const QString& text, const PdfTextStyle& style, PdfAlign align)
{
    _blocks << std::make_shared<TextBlock>(QList<PdfSpan>{{text, style}}, align, false);
    return *this;
}

PdfColumn& PdfColumn::gap(double height)
{
    _blocks << std::make_shared<GapBlock>(height);
    return *this;
}

PdfColumn& PdfColumn::rule(double thickness, const QColor& colour)
{
    // A dash length of 0 selects the solid rule.
    _blocks << std::make_shared<RuleBlock>(thickness, colour, 0, 0);
    return *this;
}

PdfColumn& PdfColumn::dashedRule(double thickness, const QColor& colour, double dash, double space)
{
    _blocks << std::make_shared<RuleBlock>(thickness, colour, dash, space);
    return *this;
}

PdfColumn& PdfColumn::row(const QList<PdfCell>& cells, double spacing)
{
    _blocks << std::make_shared<RowBlock>(cells, spacing);
    return *this;
}

PdfColumn& PdfColumn::pair(const QString& label, const QString& value, const PdfTextStyle& style)
{
    return pair(label, style, value, style);
}

PdfColumn& PdfColumn::pair(const QString& label, const PdfTextStyle& labelStyle, const QString& value,
                           const PdfTextStyle& valueStyle)
{
    // The value, with flex 0, gets its natural width first and the label wraps in the rest: in 200
    // points, a value of 45 leaves the label 155.
    return row({PdfCell::text(1, label, labelStyle), PdfCell::text(0, value, valueStyle, PdfAlign::Right)});
}

// The box takes a copy of the list, so blocks appended to `inner` afterwards do not appear in it.
PdfColumn& PdfColumn::box(const PdfColumn& inner, double border, double padding, const QColor& colour)
{
    _blocks << std::make_shared<BoxBlock>(inner, border, padding, colour);
    return *this;
}

PdfColumn& PdfColumn::paint(double height, std::function<void(QPainter&, const QRectF&)> paint)
{
    _blocks << std::make_shared<PaintBlock>(height, std::move(paint));
    return *this;
}

PdfPageLayout::PdfPageLayout(const PdfPageFormat& page, const QMarginsF& insets) : _page(page), _insets(insets) { }

PdfPageLayout::PdfPageLayout(const PaperSize& paper) : PdfPageLayout(paper.pageFormat(), paper.margins()) { }

// Goes below zero when the insets are wider than the page; toPdf() raises it to 0 before use.
double PdfPageLayout::contentWidth() const { return _page.width - _insets.left() - _insets.right(); }

double PdfPageLayout::contentHeight() const { return _page.height - _insets.top() - _insets.bottom(); }

// Places blocks by a running y measured from the top inset. It can be called again on the same
// layout: the page count restarts at 1 and text is laid out anew.
QByteArray PdfPageLayout::toPdf(const QString& title)
{
    static quint64 serial = 0;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(720);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Quillfern POS"));
    // The insets are applied by shifting the painter: page margins of the
    // writer are kept in whole points, calibrated insets are not.
    PdfPageFormat bare = _page;
    // The painter's shift alone places the content, so margins carried by the format are cleared
    // and not added to the insets.
    bare.marginLeft = bare.marginTop = bare.marginRight = bare.marginBottom = 0;
    writer.setPageLayout(bare.pageLayout());

    // Opened after the page layout is set, because the first page begins with the painter.
    QPainter p(&writer);
    p.setRenderHint(QPainter::Antialiasing);
    // The new serial makes text layouts of earlier runs stale.
    Context ctx{&writer, writer.resolution() / 72.0, ++serial, _baseFontLines};
    const QTransform origin = QTransform::fromTranslate(_insets.left() * ctx.k, _insets.top() * ctx.k);
    p.setTransform(origin);
    const double width = std::max(0.0, contentWidth());
    // At least one point, so that a block taller than the page moves forward on each page and the
    // loop below ends.
    const double pageH = std::max(1.0, contentHeight());
    _pages = 1;
    double y = 0;
    bool stop = false;
    // In single page mode no page is added; the stop flag ends the loops instead.
    auto nextPage = [&] {
        if (_singlePage) {
            stop = true;
            return;
        }
        writer.newPage();
        p.setTransform(origin);
        ++_pages;
        y = 0;
    };
    for (const auto& block : _blocks) {
        const double h = block->height(ctx, width);
        // At the top of a page a block stays where it is, however tall, as a new page would offer
        // no more room. With a page of 100, y at 70 and a block of 40, 110 is too much and the
        // block starts the next page.
        if (y > kEps && y + h > pageH + kEps)
            nextPage();
        // The block that did not fit is left out whole, together with what follows it.
        if (stop)
            break;
        if (h <= pageH + kEps) {
            block->paint(p, ctx, QRectF(0, y, width, h));
            y += h;
            continue;
        }
        // Taller than a page: paint it on each page in turn, shifted up.
        double shown = 0;
        // A block of 250 on pages of 100 is painted three times, shifted by 0, 100 and 200. The
        // last part is 50 high, so y ends at 50 and the next block continues there.
        while (!stop) {
            const double room = pageH - y;
            p.save();
            // The block paints itself in full on each pass; the clip keeps the parts belonging to
            // other pages out of the bottom inset and the top one.
            p.setClipRect(ctx.dev(QRectF(0, y, width, room)));
            block->paint(p, ctx, QRectF(0, y - shown, width, h));
            p.restore();
            if (shown + room >= h - kEps) {
                y += h - shown;
                break;
            }
            shown += room;
            nextPage();
        }
        if (stop)
            break;
    }
    // Ending the painter makes the writer finish the file. Before that the cross-reference table
    // exactPageBoxes() needs is not in the bytes.
    p.end();
    return exactPageBoxes(bytes, QSizeF(_page.width, _page.height));
}

// Built once on the first call. warmUpDocument() sets its rows from this same list.
const QList<PdfTextStyle>& PdfPageLayout::receiptStyles()
{
    static const QList<PdfTextStyle> styles = [] {
        QList<PdfTextStyle> all;
        for (const double size : {7.0, 7.5, 8.0, 8.5, 9.0, 10.0})
            all << PdfTextStyle::of(size);
        for (const double size : {8.0, 8.5, 9.0, 10.0, 10.5, 11.0, 13.0, 14.0, 20.0})
            all << PdfTextStyle::of(size, true);
        for (const double size : {6.0, 9.0, 10.0})
            all << PdfTextStyle::of(size, false, true);
        return all;
    }();
    return styles;
}

void PdfPageLayout::warmUp(const PdfTextStyle& style)
{
    // Laid out against a PDF writer, as a receipt is: the writer's resolution
    // makes its own font sizes.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(720);
    // Takes the font through fontOf(), so it lands in the calling thread's map under the key
    // build() looks up later. Creating the line is what makes the text get shaped; nothing is
    // painted.
    QTextLayout layout(QStringLiteral("Bill No 0123456789 \u20B9.,:-x Total Qty Rate Amount"), fontOf(style), &writer);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
}

void PdfPageLayout::warmUpDocument()
{
    // Every printable ASCII character and the rupee sign in every style, over
    // a few pages: the first real bill then finds its glyphs and the writer's
    // page path warm (two rows a style left it about 5 ms slower than later bills).
    QString printable;
    for (char16_t c = 0x21; c < 0x7F; ++c)
        printable += QChar(c);
    printable += QStringLiteral(" \u20B9");
    // The insets leave 210.77 points, which the 4 to 1 cells split into about 168.6 and 42.2.
    PdfPageLayout doc(PdfPageFormat{226.77, 300}, QMarginsF(8, 8, 8, 8));
    for (int i = 0; i < 8; ++i)
        for (const PdfTextStyle& style : receiptStyles())
            doc.row({PdfCell::text(4, printable, style),
                     PdfCell::text(1, QStringLiteral("1,234.50"), style, PdfAlign::Right)});
    doc.dashedRule();
    // The bytes are dropped; what counts is that the run went through layout, painting and the box
    // rewrite.
    doc.toPdf();
}

namespace {
// Shortest form with up to four decimals: 226.77 is first 226.7700, and 227.0000 becomes 227. The
// fixed decimals guarantee a point, at which the trimming of zeros stops, so 100 does not turn
// into 1.
QByteArray points(double v)
{
    QByteArray t = QByteArray::number(v, 'f', 4);
    while (t.endsWith('0'))
        t.chop(1);
    if (t.endsWith('.'))
        t.chop(1);
    return t;
}
}  // namespace

// Edits the box texts, then moves the byte offsets that the edits pushed along. For 226.77 x
// 396.85 in a page written as 227 x 397, the box becomes [0 0.15 226.77 397]. Output is built in a
// separate array, so a check that fails halfway still answers the input untouched.
QByteArray PdfPageLayout::exactPageBoxes(const QByteArray& pdf, const QSizeF& size)
{
    // Written as negated comparisons so that a NaN size is turned away too.
    if (!(size.width() > 0) || !(size.height() > 0))
        return pdf;
    // The writer draws from the top left of a box of whole points; the exact
    // box keeps that corner: [0, H - h, w, H].
    static const QRegularExpression box(
        QStringLiteral(R"(/(MediaBox|TrimBox|CropBox) \[0 0 ([0-9]+(?:\.[0-9]*)?) ([0-9]+(?:\.[0-9]*)?)\])"));
    // Place and length refer to the original bytes, not to the output.
    struct Edit {
        qsizetype at, length;
        QByteArray text;
    };
    QList<Edit> edits;
    // Latin-1 gives one character per byte, so match positions are byte offsets into `pdf`.
    const QString latin = QString::fromLatin1(pdf);
    for (auto it = box.globalMatch(latin); it.hasNext();) {
        const auto m = it.next();
        const double written = m.captured(3).toDouble();
        if (std::abs(m.captured(2).toDouble() - size.width()) > 1 || std::abs(written - size.height()) > 1)
            return pdf;  // not the page this layout asked for: leave it whole
        edits.append({m.capturedStart(), m.capturedLength(),
                      "/" + m.captured(1).toLatin1() + " [0 " + points(written - size.height()) + " " +
                          points(size.width()) + " " + m.captured(3).toLatin1() + "]"});
    }
    if (edits.isEmpty())
        return pdf;
    // How far a byte at `offset` in the original moves: the summed growth of the edits before it.
    // If one box before it grows by 6 bytes, an object at 1234 is found at 1240.
    auto shiftAt = [&edits](qsizetype offset) {
        qsizetype shift = 0;
        for (const Edit& e : edits)
            if (e.at < offset)
                shift += e.text.size() - e.length;
        return shift;
    };
    // The cross-reference table and its start follow the shift; without them
    // the boxes stay as written.
    const qsizetype start = pdf.lastIndexOf("startxref\n");
    if (start < 0)
        return pdf;
    bool ok = false;
    const qsizetype lineEnd = pdf.indexOf('\n', start + 10);
    // The number after "startxref" has to point at a plain table in front of it; a file that keeps
    // its cross-references in another form is left unchanged.
    const qsizetype xref = pdf.mid(start + 10, lineEnd - start - 10).trimmed().toLongLong(&ok);
    if (!ok || xref <= 0 || xref >= start || !pdf.mid(xref).startsWith("xref\n"))
        return pdf;
    QByteArray out;
    out.reserve(pdf.size() + edits.size() * 16);
    qsizetype from = 0;
    // Matches were found from front to back, so the edits are in order and the text between them
    // can be copied in one sweep.
    for (const Edit& e : edits) {
        out += pdf.mid(from, e.at - from);
        out += e.text;
        from = e.at + e.length;
    }
    out += pdf.mid(from, xref - from);
    // "xref", then sections "first count" followed by 20-byte entries.
    qsizetype pos = xref;
    qsizetype next = pdf.indexOf('\n', pos) + 1;
    out += pdf.mid(pos, next - pos);
    pos = next;
    while (pos < start && !pdf.mid(pos).startsWith("trailer")) {
        next = pdf.indexOf('\n', pos) + 1;
        const QList<QByteArray> head = pdf.mid(pos, next - pos).trimmed().split(' ');
        // A missing newline makes `next` 0, and a section header has exactly two fields.
        if (next <= 0 || head.size() != 2)
            return pdf;
        out += pdf.mid(pos, next - pos);
        pos = next;
        const int count = head.at(1).toInt(&ok);
        if (!ok || count < 0)
            return pdf;
        for (int i = 0; i < count; ++i) {
            const QByteArray entry = pdf.mid(pos, 20);
            if (entry.size() != 20)
                return pdf;
            // Bytes 0 to 9 hold the offset and byte 17 the type. Entries not marked 'n' are not in
            // use and hold no byte position, so they are copied as they are.
            if (entry.at(17) == 'n') {
                const qsizetype offset = entry.left(10).toLongLong(&ok);
                if (!ok)
                    return pdf;
                // Padded back to ten digits, which keeps the entry at 20 bytes and the table at
                // its old length.
                out += QByteArray::number(offset + shiftAt(offset)).rightJustified(10, '0') + entry.mid(10);
            } else {
                out += entry;
            }
            pos += 20;
        }
    }
    out += pdf.mid(pos, start - pos);
    // The table itself moved by the edits before it, so its start is corrected in the same way as
    // the object offsets.
    out += "startxref\n" + QByteArray::number(xref + shiftAt(xref)) + pdf.mid(lineEnd);
    return out;
}
