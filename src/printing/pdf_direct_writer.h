#pragma once
#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>

class PdfFontFace;
class QGlyphRun;

// Writes a PDF of filled rectangles and shaped text straight to bytes, with
// each TrueType font embedded as a subset of the glyphs used. The QPdfWriter
// route rebuilds every font's outlines and character map on each document;
// this one reads a face once per process. Lengths are points, y down from
// the top of the page.
class PdfDirectWriter {
public:
    explicit PdfDirectWriter(const QSizeF& page);
    ~PdfDirectWriter();

    void newPage();
    void fillRect(const QRectF& rect, const QColor& colour);
    void pushClip(const QRectF& rect);
    void popClip();
    // A run of glyphs whose positions and font size are in units of `unit`
    // points, placed at `origin` (points). False when its font cannot be
    // written this way (then nothing is drawn): not TrueType, not to be
    // embedded, or a style the face lacks (`bold`/`italic` as asked).
    bool glyphRun(const QGlyphRun& run, const QPointF& origin, double unit, const QColor& colour, bool bold,
                  bool italic);
    // The finished file.
    QByteArray finish(const QString& title, const QString& creator);

private:
    struct Font {
        int number = 0;
        std::shared_ptr<const PdfFontFace> face;
        QList<quint16> glyphs;          // original glyph of each new one
        QHash<quint16, quint16> index;  // original glyph to new one
    };
    Font* fontFor(const QRawFont& raw, bool bold, bool italic);
    void endPage();

    QSizeF _page;
    QList<QByteArray> _pages;  // content streams
    QList<QList<int>> _pageFonts;
    QByteArray _content;
    QList<int> _fonts;
    QHash<QRawFont, Font*> _byRaw;
    QHash<const PdfFontFace*, Font*> _byFace;
    QList<Font*> _all;
};
