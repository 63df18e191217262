#pragma once
#include "platform/printer_service.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>

class PaperSize;
class QPainter;

// The one page-layout helper behind every printed PDF (receipts, kitchen
// tickets, test pages): a column of blocks (texts, gaps, rules, rows of
// cells, boxes, painted areas) flowed onto pages of a roll. All lengths are
// PDF points; text sizes are points.
//
//   PdfPageLayout doc(paper);
//   doc.text("SHOP", PdfTextStyle::of(20, true), PdfAlign::Centre)
//      .gap(10).dashedRule().gap(10)
//      .row({PdfCell::text(4, "Item", bold), PdfCell::text(3, "Qty", bold, PdfAlign::Centre)});
//   QByteArray bytes = doc.toPdf();
//
// Page flow: blocks are placed one under the other; a block that does not
// fit in what is left of a page starts the next page; a block taller than a
// whole page is continued across pages.

enum class PdfAlign { Left, Centre, Right };

struct PdfTextStyle {
    double size = 10;
    bool bold = false;
    bool italic = false;
    QColor colour = Qt::black;
    // Empty: the standard sans family (Helvetica). "Courier" for fixed width.
    QString family;

    static PdfTextStyle of(double size, bool bold = false, bool italic = false)
    {
        PdfTextStyle s;
        s.size = size;
        s.bold = bold;
        s.italic = italic;
        return s;
    }
    PdfTextStyle withColour(const QColor& c) const
    {
        PdfTextStyle s = *this;
        s.colour = c;
        return s;
    }
    PdfTextStyle withFamily(const QString& f) const
    {
        PdfTextStyle s = *this;
        s.family = f;
        return s;
    }
};

// A run of text in one style; several make one paragraph.
struct PdfSpan {
    QString text;
    PdfTextStyle style;
};

namespace pdflayout {
struct Context;
class Block;
}  // namespace pdflayout

struct PdfCell;

// A vertical list of blocks.
class PdfColumn {
public:
    PdfColumn();

    // A paragraph, wrapped at word boundaries (anywhere inside a word longer
    // than the width).
    PdfColumn& text(const QString& text, const PdfTextStyle& style, PdfAlign align = PdfAlign::Left);
    PdfColumn& spans(const QList<PdfSpan>& spans, PdfAlign align = PdfAlign::Left);
    // One line, never wrapped: blanks keep their width, an empty line its height.
    PdfColumn& line(const QString& text, const PdfTextStyle& style, PdfAlign align = PdfAlign::Left);
    PdfColumn& gap(double height);
    PdfColumn& rule(double thickness = 0.5, const QColor& colour = Qt::black);
    // 3-point dashes with 3-point gaps.
    PdfColumn& dashedRule(double thickness = 0.5, const QColor& colour = Qt::black, double dash = 3, double space = 3);
    // Cells side by side, tops aligned; widths shared by flex (a cell of flex
    // 0 takes its natural width). `spacing` between cells.
    PdfColumn& row(const QList<PdfCell>& cells, double spacing = 0);
    // A label at the left and a value at the right, in one style.
    PdfColumn& pair(const QString& label, const QString& value, const PdfTextStyle& style);
    PdfColumn& pair(const QString& label, const PdfTextStyle& labelStyle, const QString& value,
                    const PdfTextStyle& valueStyle);
    // `inner` inside a border of `border` points with `padding` inside it.
    PdfColumn& box(const PdfColumn& inner, double border, double padding, const QColor& colour = Qt::black);
    // An area of `height` painted by `paint` in points (origin at its top left).
    PdfColumn& paint(double height, std::function<void(QPainter&, const QRectF&)> paint);

    bool isEmpty() const { return _blocks.isEmpty(); }

protected:
    friend class PdfPageLayout;
    friend struct pdflayout::Context;
    friend class pdflayout::Block;
    QList<std::shared_ptr<pdflayout::Block>> _blocks;
};

struct PdfCell {
    double flex = 1;
    PdfColumn content;

    static PdfCell of(double flex, const PdfColumn& content) { return PdfCell{flex, content}; }
    static PdfCell text(double flex, const QString& text, const PdfTextStyle& style, PdfAlign align = PdfAlign::Left)
    {
        PdfColumn c;
        c.text(text, style, align);
        return PdfCell{flex, c};
    }
};

class PdfPageLayout : public PdfColumn {
public:
    // Pages of `page`'s size; content inside `insets` (points).
    PdfPageLayout(const PdfPageFormat& page, const QMarginsF& insets);
    // The roll's page format with the paper's own insets as page margins.
    explicit PdfPageLayout(const PaperSize& paper);

    double contentWidth() const;
    double contentHeight() const;
    // Content past the first page is cut off instead of flowing on.
    void setSinglePage(bool single) { _singlePage = single; }
    // Each line of text as tall as the PDF base font's ascender to descender
    // (Helvetica: 0.925 of the size, Courier: 0.786), the baseline at the
    // ascender, instead of the line spacing of the face the system finds for
    // the name (Arial, Nimbus Sans: about 1.15). For layouts drawn to those
    // metrics: a 40-line bill on 80 mm then takes two 140 mm pages, not three.
    void setBaseFontLineHeights(bool on) { _baseFontLines = on; }

    // Lays the blocks out and writes the document.
    QByteArray toPdf(const QString& title = QString());
    // The page boxes of `pdf` written at exactly `size` points: the PDF writer
    // rounds them to whole points (80 mm would be 227 x 397, not 226.77 x 396.85).
    // Answers `pdf` unchanged when it is not laid out as expected.
    static QByteArray exactPageBoxes(const QByteArray& pdf, const QSizeF& size);
    // Pages written by the last toPdf().
    int pageCount() const { return _pages; }
    // Loads a receipt style's face into this thread's font caches, so that the
    // first bill after start-up is made as fast as the ones after it; the
    // application loads each of receiptStyles() in turn while idle.
    static void warmUp(const PdfTextStyle& style);
    static const QList<PdfTextStyle>& receiptStyles();
    // Writes a throwaway two-page document in every receipt style, once the
    // styles are warm: the first real bill then finds the writer's code and
    // memory as the ones after it do.
    static void warmUpDocument();

private:
    PdfPageFormat _page;
    QMarginsF _insets;
    bool _singlePage = false;
    bool _baseFontLines = false;
    int _pages = 0;
};
