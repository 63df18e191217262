/*
 * Builds a PDF in memory: drawing calls append operators to the current page's content stream, and
 * finish() turns the collected pages and fonts into numbered objects with a cross-reference table.
 * The constructor opens the first page, newPage() stores the current one and starts another, and
 * finish() stores the last, so it is called once, after all drawing. Text goes through fontFor(),
 * which gives each face one record shared by the whole document. That record renumbers glyphs in
 * order of first use, and the same numbers serve the page text, the widths, the embedded subset
 * and the Unicode map.
 */
#include "printing/pdf_direct_writer.h"

#include "platform/clock.h"
#include "printing/pdf_font_face.h"

#include <QCryptographicHash>
#include <QGlyphRun>
#include <QMutex>
#include <charconv>

namespace {

// A number to four decimals without trailing zeros, appended to `out`.
void appendNum(QByteArray& out, double v)
{
    // to_chars ignores the locale, so the decimal separator is a point, as PDF syntax requires.
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
    if (ec != std::errc())
        end = buf + qsnprintf(buf, sizeof buf, "%.4f", v);
    // 12.5000 becomes 12.5, and 3.0000 first becomes "3." and then loses its point below. The
    // zeros of a whole number such as 100 are kept, because the loop stops at the point.
    while (end > buf && end[-1] == '0')
        --end;
    if (end > buf && end[-1] == '.')
        --end;
    // A tiny negative value prints as -0.0000 and is trimmed to "-0", which is written as a plain
    // 0.
    if (end == buf || (end - buf == 2 && buf[0] == '-' && buf[1] == '0') || (end - buf == 1 && buf[0] == '-'))
        out += '0';
    else
        out.append(buf, end - buf);
}

QByteArray num(double v)
{
    QByteArray t;
    appendNum(t, v);
    return t;
}

void appendHex4(QByteArray& out, quint16 v)
{
    static const char digits[] = "0123456789ABCDEF";
    const char t[4] = {digits[v >> 12], digits[(v >> 8) & 15], digits[(v >> 4) & 15], digits[v & 15]};
    out.append(t, 4);
}

QByteArray hex4(quint32 v) { return QByteArray::number(v, 16).toUpper().rightJustified(4, '0'); }

void appendColour(QByteArray& out, const QColor& c)
{
    // Sets the fill colour, which PDF uses for both rectangles and text. Alpha is not written, so
    // a translucent colour comes out opaque.
    appendNum(out, c.redF());
    out += ' ';
    appendNum(out, c.greenF());
    out += ' ';
    appendNum(out, c.blueF());
    out += " rg\n";
}

// Must stay the inverse of the scale in newPage()'s matrix: a length of 7.2 points is written as
// 72 and scaled by 0.1 when shown.
constexpr double kUnit = 10;  // content units per point

void appendRect(QByteArray& out, const QRectF& r)
{
    appendNum(out, r.x() * kUnit);
    out += ' ';
    appendNum(out, r.y() * kUnit);
    out += ' ';
    appendNum(out, r.width() * kUnit);
    out += ' ';
    appendNum(out, r.height() * kUnit);
    out += " re";
}

// Zlib data as a FlateDecode stream holds it (qCompress puts the length first).
QByteArray deflated(const QByteArray& data) { return qCompress(data).mid(4); }

QByteArray utf16Text(const QString& s)
{
    // The leading FEFF byte-order mark tells a reader that the hex string is UTF-16 and not the
    // single-byte document encoding.
    QByteArray out("<FEFF");
    for (const QChar c : s)
        out += hex4(c.unicode());
    return out + '>';
}

QByteArray utf16Hex(char32_t c)
{
    if (c < 0x10000)
        return hex4(c);
    // Code points above the basic plane need a surrogate pair: U+1F600 leaves 0xF600, whose upper
    // bits give D83D and lower ten bits DE00.
    const char32_t v = c - 0x10000;
    return hex4(0xD800 + (v >> 10)) + hex4(0xDC00 + (v & 0x3FF));
}

// A subset's compressed file, kept for the next document with the same glyphs.
QByteArray compressedSubset(const PdfFontFace& face, const QList<quint16>& glyphs, int* length)
{
    static QMutex mutex;
    static QHash<QByteArray, std::pair<QByteArray, int>> cache;
    // The key is the face's address followed by the glyph list in order. The address can stand for
    // the face because PdfFontFace::of() keeps loaded faces for the life of the process. Order
    // matters too, since a glyph's place in the list is its number in the file.
    QByteArray key(reinterpret_cast<const char*>(&face), sizeof(&face));
    key.append(reinterpret_cast<const char*>(glyphs.constData()), glyphs.size() * qsizetype(sizeof(quint16)));
    {
        QMutexLocker lock(&mutex);
        if (const auto it = cache.constFind(key); it != cache.cend()) {
            *length = it->second;
            return it->first;
        }
    }
    // Built outside the lock so that other threads are not held up. Two threads may build the same
    // subset at once; the later insert just replaces an equal entry.
    const QByteArray file = face.subset(glyphs);
    const QByteArray packed = deflated(file);
    QMutexLocker lock(&mutex);
    // Bounds the memory used: at 64 entries the whole cache is dropped and refills on demand.
    if (cache.size() >= 64)
        cache.clear();
    // The uncompressed size is kept with the data because the font stream has to state it as
    // /Length1.
    cache.insert(key, {packed, int(file.size())});
    *length = int(file.size());
    return packed;
}

} // namespace

PdfDirectWriter::PdfDirectWriter(const QSizeF& page) : _page(page) { newPage(); }

PdfDirectWriter::~PdfDirectWriter() { qDeleteAll(_all); }

void PdfDirectWriter::endPage()
{
    // Both lists grow together, so _pageFonts[i] belongs to _pages[i]; finish() relies on that.
    _pages << _content;
    _pageFonts << _fonts;
}

void PdfDirectWriter::newPage()
{
    // The content is empty only on the constructor's call. After that it holds at least the matrix
    // line, so a page with nothing drawn on it is still stored.
    if (!_content.isEmpty())
        endPage();
    // Drawn in tenths of a point, as QPdfWriter does at 720 dots an inch:
    // some readers' text extraction splits lines drawn in whole points.
    _content = num(1 / kUnit) + " 0 0 " + num(-1 / kUnit) + " 0 " + num(_page.height()) + " cm\n";
    _content.reserve(1 << 16);
    // Font resources are listed per page, so each page collects its own set, while the font
    // records and their numbers carry on across pages.
    _fonts.clear();
}

void PdfDirectWriter::fillRect(const QRectF& r, const QColor& colour)
{
    appendColour(_content, colour);
    appendRect(_content, r);
    _content += " f\n";
}

void PdfDirectWriter::pushClip(const QRectF& r)
{
    // Saves the graphics state before clipping, as PDF can only undo a clip by restoring it. Each
    // push needs its popClip() before newPage(), because the next page is a separate content
    // stream.
    _content += "q ";
    appendRect(_content, r);
    _content += " W n\n";
}

void PdfDirectWriter::popClip() { _content += "Q\n"; }

// Finds or creates the document's record for a font. The lookup by raw font is the quick path; the
// one by face lets raw fonts that share a face, such as two sizes of it, share one embedded
// subset. Returns null if the face cannot be loaded or lacks a requested style, since plain
// outlines would lose the bold or italic look.
PdfDirectWriter::Font* PdfDirectWriter::fontFor(const QRawFont& raw, bool bold, bool italic)
{
    if (Font* f = _byRaw.value(raw))
        return (bold && !f->face->bold) || (italic && !f->face->italic) ? nullptr : f;
    const auto face = PdfFontFace::of(raw);
    if (!face)
        return nullptr;
    Font* f = _byFace.value(face.get());
    if (!f) {
        f = new Font;
        // The number is the position in _all, from which finish() computes the font's object
        // numbers, so records must never be removed or reordered.
        f->number = int(_all.size());
        f->face = face;
        // Glyph 0 is the missing-glyph shape, which TrueType expects in first place, so used
        // glyphs are numbered from 1.
        f->glyphs << 0;
        f->index.insert(0, 0);
        _all << f;
        _byFace.insert(face.get(), f);
    }
    // Stored before the style test, so a font refused for bold is still found when it is asked for
    // without bold.
    _byRaw.insert(raw, f);
    return (bold && !face->bold) || (italic && !face->italic) ? nullptr : f;
}

bool PdfDirectWriter::glyphRun(const QGlyphRun& run, const QPointF& origin, double unit, const QColor& colour,
                               bool bold, bool italic)
{
    const QList<quint32> glyphs = run.glyphIndexes();
    if (glyphs.isEmpty())
        return true;
    const QRawFont raw = run.rawFont();
    // Done before anything is appended, so on false the page is unchanged and the caller can draw
    // the text another way.
    Font* f = fontFor(raw, bold, italic);
    if (!f)
        return false;
    if (!_fonts.contains(f->number))
        _fonts << f->number;
    const QList<QPointF> positions = run.positions();
    appendColour(_content, colour);
    _content += "BT\n/F";
    _content += QByteArray::number(f->number);
    _content += ' ';
    // `unit` is the number of the run's units in one point: a pixel size of 100 with a unit of 10
    // is a 10 point font, written as 100 content units.
    appendNum(_content, raw.pixelSize() / unit * kUnit);
    // The page matrix turns y downwards, which would mirror the letters; this text matrix flips
    // them upright again.
    _content += " Tf 1 0 0 -1 0 0 Tm\n";
    double lastX = 0, lastY = 0;
    for (int i = 0; i < glyphs.size() && i < positions.size(); ++i) {
        const quint16 g = quint16(glyphs[i]);
        auto it = f->index.constFind(g);
        if (it == f->index.cend()) {
            // A new glyph takes the next free number, and the list and the index must grow
            // together: the list gives the order of the subset, the index the code written to the
            // page.
            it = f->index.insert(g, quint16(f->glyphs.size()));
            f->glyphs << g;
        }
        const double x = (origin.x() + positions[i].x() / unit) * kUnit;
        const double y = (origin.y() + positions[i].y() / unit) * kUnit;
        // Td moves relative to the previous glyph's start, so differences are written. The text
        // matrix has flipped y, hence the reversed subtraction: going down from y 100 to 120 is
        // written as -20.
        appendNum(_content, x - lastX);
        _content += ' ';
        appendNum(_content, lastY - y);
        _content += " Td <";
        appendHex4(_content, *it);
        _content += "> Tj\n";
        lastX = x;
        lastY = y;
    }
    _content += "ET\n";
    return true;
}

// Assembles the file. References are computed from the fixed numbering below before their objects
// exist, so the object() calls must keep exactly this order; adding or moving one means changing
// the arithmetic as well. With two pages, the pages are objects 4 and 6, their contents 5 and 7,
// and font 1 starts at 8 + 5 = 13.
QByteArray PdfDirectWriter::finish(const QString& title, const QString& creator)
{
    endPage();
    _content.clear();
    const int pageCount = int(_pages.size());
    // 1 catalogue, 2 page tree, 3 information, a page and its content per
    // page, then five objects per font.
    const int firstFont = 4 + 2 * pageCount;
    // The comment line of bytes above 127 marks the file as binary, so that transfer tools do not
    // treat it as text.
    QByteArray pdf("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    QList<qsizetype> offsets;
    const auto object = [&](const QByteArray& body) {
        // The offset is taken before the object is written, and the new length of the list is the
        // object's number.
        offsets << pdf.size();
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    const auto stream = [](const QByteArray& dict, const QByteArray& data) {
        return "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    QByteArray kids;
    for (int i = 0; i < pageCount; ++i)
        kids += QByteArray::number(4 + 2 * i) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids.trimmed() + "] /Count " + QByteArray::number(pageCount) + " >>");
    object("<< /Title " + utf16Text(title) + " /Creator " + utf16Text(creator) + " /CreationDate (D:" +
           Clock::now().toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "Z) >>");
    const QByteArray box = "[0 0 " + num(_page.width()) + ' ' + num(_page.height()) + ']';
    for (int i = 0; i < pageCount; ++i) {
        QByteArray fonts;
        for (int n : _pageFonts[i])
            fonts += "/F" + QByteArray::number(n) + ' ' + QByteArray::number(firstFont + 5 * n) + " 0 R ";
        object("<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /Resources << /Font << " + fonts +
               ">> >> /Contents " + QByteArray::number(5 + 2 * i) + " 0 R >>");
        object(stream("/Filter /FlateDecode", deflated(_pages[i])));
    }
    for (const Font* f : std::as_const(_all)) {
        const PdfFontFace& face = *f->face;
        const int at = firstFont + 5 * f->number;
        // PDF glyph metrics are in thousandths of an em: with 2048 units per em, an advance of
        // 1024 is written as 500.
        const double scale = 1000.0 / face.unitsPerEm;
        const auto units = [scale](int v) { return QByteArray::number(qRound(v * scale)); };
        // The subset's tag: six capitals of the glyphs it holds.
        const QByteArray digest = QCryptographicHash::hash(
            QByteArray(reinterpret_cast<const char*>(f->glyphs.constData()), f->glyphs.size() * 2),
            QCryptographicHash::Md5);
        QByteArray name;
        for (int k = 0; k < 6; ++k)
            name += char('A' + quint8(digest.at(k)) % 26);
        name += '+' + face.postscriptName;
        // Widths follow the new numbering from 0. Component glyphs that subset() appends need no
        // width here, as page text does not refer to them directly.
        QByteArray widths;
        for (quint16 g : f->glyphs)
            widths += units(face.advance(g)) + ' ';
        object("<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts [" +
               QByteArray::number(at + 1) + " 0 R] /ToUnicode " + QByteArray::number(at + 4) + " 0 R >>");
        // With Identity-H and an identity glyph map, the two-byte codes written by glyphRun() are
        // directly the glyph numbers of the embedded subset.
        object("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
               " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
               QByteArray::number(at + 2) + " 0 R /CIDToGIDMap /Identity /W [0 [" + widths.trimmed() + "]] >>");
        object("<< /Type /FontDescriptor /FontName /" + name + " /Flags 4 /FontBBox [" + units(face.xMin) + ' ' +
               units(face.yMin) + ' ' + units(face.xMax) + ' ' + units(face.yMax) + "] /ItalicAngle " +
               num(face.italicAngle) + " /Ascent " + units(face.ascent) + " /Descent " + units(face.descent) +
               " /CapHeight " + units(face.capHeight) + " /StemV 50 /FontFile2 " + QByteArray::number(at + 3) +
               " 0 R >>");
        int length = 0;
        const QByteArray file = compressedSubset(face, f->glyphs, &length);
        object(stream("/Filter /FlateDecode /Length1 " + QByteArray::number(length), file));
        QList<QByteArray> pairs;
        // Maps new glyph numbers back to characters so that text can be searched and copied. A
        // glyph with no known code point gets no entry but is still drawn.
        for (int i = 0; i < f->glyphs.size(); ++i)
            if (const char32_t c = face.unicodeOf(f->glyphs[i]))
                pairs << '<' + hex4(i) + "> <" + utf16Hex(c) + '>';
        QByteArray cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                          "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                          "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                          "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
        // A bfchar block may hold at most 100 entries, so 250 pairs make blocks of 100, 100 and
        // 50.
        for (qsizetype i = 0; i < pairs.size(); i += 100) {
            const QList<QByteArray> part = pairs.mid(i, 100);
            cmap += QByteArray::number(part.size()) + " beginbfchar\n" + part.join('\n') + "\nendbfchar\n";
        }
        cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";
        object(stream("/Filter /FlateDecode", deflated(cmap)));
    }
    const qsizetype xref = pdf.size();
    // The count includes the free entry 0 that heads the table.
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    // Entries must be exactly 20 bytes long, as readers seek to them by number; the padded offset
    // and the space before the newline keep that length.
    for (qsizetype off : offsets)
        pdf += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}
