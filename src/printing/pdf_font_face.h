#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <memory>

class QRawFont;

// A TrueType face as a PDF embeds it: its tables read once and kept for the
// process, so each document only copies the outlines of the glyphs it uses.
class PdfFontFace {
public:
    // The face behind `font`, loaded on first use and shared after; none when
    // it cannot be embedded this way (no TrueType outlines, or the font's
    // licence bits forbid embedding).
    static std::shared_ptr<const PdfFontFace> of(const QRawFont& font);

    QByteArray postscriptName;
    int unitsPerEm = 1000;
    bool bold = false;    // the face itself, not a synthesized style
    bool italic = false;
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    int ascent = 0, descent = 0, capHeight = 0;
    double italicAngle = 0;

    int glyphCount() const { return _glyphs; }
    // Advance width in font units.
    int advance(quint16 glyph) const;
    // The code point a text extractor reads for `glyph`: the lowest one of the
    // basic plane that maps to it (a missing tab or no-break space reads as
    // the space glyph, as the character map lookup answers); 0 when none.
    char32_t unicodeOf(quint16 glyph) const { return _unicode.value(glyph, 0); }
    // A font file holding `glyphs` renumbered 0, 1, 2 … in that order (the
    // first should be 0, the missing glyph); glyphs that composite glyphs are
    // made of are appended after them.
    QByteArray subset(const QList<quint16>& glyphs) const;

private:
    QByteArray _head, _hhea, _maxp, _os2, _post, _hmtx, _loca, _glyf;
    int _glyphs = 0;
    int _hMetrics = 0;
    bool _longLoca = false;
    QHash<quint16, char32_t> _unicode;

    bool load(const QRawFont& font);
    QByteArray glyphData(quint16 glyph) const;
};
