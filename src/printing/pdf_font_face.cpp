/*
 * Reads the tables of a TrueType font once, keeps the face for the life of the process, and cuts
 * small font files out of it. of() is the way in: it returns a cached face or has load() check and
 * parse the tables, and gives null for a font that cannot be embedded. load() fills the metrics
 * and the glyph-to-character map; after that the face is only read. subset() then collects
 * outlines through glyphData(), renumbers them and writes a new font file.
 */
#include "printing/pdf_font_face.h"

#include <QMutex>
#include <QRawFont>
#include <QtEndian>
#include <map>

namespace {

quint16 u16(const QByteArray& t, qsizetype at)
{
    // Font tables are big-endian. A read outside the table gives 0, so short or damaged tables
    // yield zeros instead of reading past the end.
    return at >= 0 && at + 2 <= t.size() ? qFromBigEndian<quint16>(t.constData() + at) : 0;
}
qint16 s16(const QByteArray& t, qsizetype at) { return qint16(u16(t, at)); }
quint32 u32(const QByteArray& t, qsizetype at)
{
    return at >= 0 && at + 4 <= t.size() ? qFromBigEndian<quint32>(t.constData() + at) : 0;
}
// Unlike the readers, these do not check the range; the caller must make sure that the bytes
// exist.
void put16(QByteArray& t, qsizetype at, quint16 v) { qToBigEndian<quint16>(v, t.data() + at); }
void put32(QByteArray& t, qsizetype at, quint32 v) { qToBigEndian<quint32>(v, t.data() + at); }

quint32 checksum(const QByteArray& t)
{
    quint32 sum = 0;
    for (qsizetype i = 0; i < t.size(); i += 4) {
        quint32 word = 0;
        // Missing bytes at the end count as zero, so the sum matches the table as padded in the
        // file: a last group of 01 02 adds 0x01020000. Overflow wraps, as the format intends.
        for (int b = 0; b < 4; ++b)
            word = (word << 8) | (i + b < t.size() ? quint8(t.at(i + b)) : 0);
        sum += word;
    }
    return sum;
}

// The lowest basic-plane code point of each glyph, from a format 4 or 12 map.
QHash<quint16, char32_t> reverseMap(const QByteArray& cmap)
{
    qsizetype best = -1;
    int bestRank = 0;
    const int count = u16(cmap, 2);
    for (int i = 0; i < count; ++i) {
        const quint16 platform = u16(cmap, 4 + 8 * i), encoding = u16(cmap, 6 + 8 * i);
        const qsizetype at = u32(cmap, 8 + 8 * i);
        const quint16 format = u16(cmap, at);
        int rank = 0;
        // A format 4 map is preferred to format 12, since only basic-plane characters are
        // collected. If neither is found, bestRank stays 0 and the result is empty.
        if (format == 4 && ((platform == 3 && encoding == 1) || platform == 0))
            rank = 2;
        else if (format == 12 && ((platform == 3 && encoding == 10) || platform == 0))
            rank = 1;
        if (rank > bestRank) {
            bestRank = rank;
            best = at;
        }
    }
    std::map<char32_t, quint16> forward;
    if (bestRank == 2) {
        const int segs = u16(cmap, best + 6) / 2;
        // Four parallel arrays follow the 14-byte header, with one unused 16-bit value between the
        // ends and the starts.
        const qsizetype ends = best + 14, starts = ends + 2 * segs + 2, deltas = starts + 2 * segs,
                        offsets = deltas + 2 * segs;
        for (int s = 0; s < segs; ++s) {
            const quint16 end = u16(cmap, ends + 2 * s), start = u16(cmap, starts + 2 * s);
            const quint16 delta = u16(cmap, deltas + 2 * s), offset = u16(cmap, offsets + 2 * s);
            // The counter is 32 bits wide, so a segment ending at 0xFFFF cannot wrap round and
            // loop forever. 0xFFFF itself only closes the table.
            for (quint32 c = start; c <= end && c != 0xFFFF; ++c) {
                quint16 g = 0;
                if (offset == 0) {
                    // The delta works modulo 65536: character 0x41 with delta 0xFFE3 gives glyph
                    // 0x24.
                    g = quint16(c + delta);
                } else {
                    // The offset counts from its own place in the offsets array, which is why that
                    // position is part of the sum. A stored 0 means no glyph and must not have the
                    // delta added.
                    g = u16(cmap, offsets + 2 * s + offset + 2 * (c - start));
                    if (g)
                        g = quint16(g + delta);
                }
                if (g)
                    forward.emplace(char32_t(c), g);
            }
        }
    } else if (bestRank == 1) {
        const quint32 groups = u32(cmap, best + 12);
        // The size test ends the loop at the table's end, however large the stated group count is.
        for (quint32 i = 0; i < groups && best + 16 + 12 * qsizetype(i) + 12 <= cmap.size(); ++i) {
            const qsizetype at = best + 16 + 12 * qsizetype(i);
            // Capping at 0xFFFF keeps to the basic plane and also limits how long a damaged group
            // can keep the loop running.
            const quint32 first = u32(cmap, at), last = std::min<quint32>(u32(cmap, at + 4), 0xFFFF);
            for (quint32 c = first; c <= last; ++c)
                if (const quint32 g = u32(cmap, at + 8) + (c - first); g && g <= 0xFFFF)
                    forward.emplace(char32_t(c), quint16(g));
        }
    }
    // A face without a tab or a no-break space shows the space glyph for them.
    if (const auto space = forward.find(U' '); space != forward.end()) {
        forward.emplace(U'\t', space->second);
        forward.emplace(char32_t(0xA0), space->second);
    }
    QHash<quint16, char32_t> out;
    // If U+002D and U+00AD share a glyph, U+00AD is written first and then overwritten, so the
    // glyph reads back as a hyphen.
    for (auto it = forward.rbegin(); it != forward.rend(); ++it)
        out[it->second] = it->first;  // from the top down: the lowest stays
    return out;
}

// Looks up a name record by its id. The first Unicode or Windows record with usable characters
// wins at once; a Macintosh record is only remembered as a fallback. Empty when there is none.
QByteArray nameOf(const QByteArray& name, int id)
{
    const int count = u16(name, 2);
    const qsizetype strings = u16(name, 4);
    QByteArray latin;
    for (int i = 0; i < count; ++i) {
        const qsizetype r = 6 + 12 * i;
        if (u16(name, r + 6) != id)
            continue;
        const quint16 platform = u16(name, r), length = u16(name, r + 8), offset = u16(name, r + 10);
        const QByteArray raw = name.mid(strings + offset, length);
        if (platform == 3 || platform == 0) {
            QByteArray out;
            // These strings are big-endian UTF-16. Only printable ASCII without spaces is kept,
            // because the result is written into the PDF as a name, which a space would end.
            for (qsizetype k = 0; k + 1 < raw.size(); k += 2)
                if (raw.at(k) == 0 && raw.at(k + 1) > ' ' && raw.at(k + 1) < 127)
                    out += raw.at(k + 1);
            if (!out.isEmpty())
                return out;
        } else if (platform == 1 && latin.isEmpty()) {
            latin = raw;
        }
    }
    return latin;
}

} // namespace

std::shared_ptr<const PdfFontFace> PdfFontFace::of(const QRawFont& font)
{
    if (!font.isValid())
        return {};
    // Faces are told apart by name, style and their header (which holds the
    // file's checksum and dates).
    const QByteArray head = font.fontTable("head");
    const QString key = font.familyName() + QLatin1Char('|') + font.styleName() + QLatin1Char('|') +
                        QString::number(font.weight()) + QLatin1Char('|') + QString::number(int(font.style())) +
                        QLatin1Char('|') + QString::fromLatin1(head.toHex());
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<const PdfFontFace>> faces;
    // Held while loading as well, so threads asking for the same face wait for one load instead of
    // repeating it.
    QMutexLocker lock(&mutex);
    if (const auto it = faces.constFind(key); it != faces.cend())
        return *it;
    auto face = std::make_shared<PdfFontFace>();
    // A failure is cached as a null pointer, so an unsuitable font is not parsed again for each
    // run of text.
    if (!face->load(font))
        face.reset();
    faces.insert(key, face);
    return face;
}

bool PdfFontFace::load(const QRawFont& font)
{
    _head = font.fontTable("head");
    _hhea = font.fontTable("hhea");
    _maxp = font.fontTable("maxp");
    _hmtx = font.fontTable("hmtx");
    _loca = font.fontTable("loca");
    _glyf = font.fontTable("glyf");
    _os2 = font.fontTable("OS/2");
    // Keeps only the fixed header and leaves out the glyph names after it, which would not fit the
    // renumbered glyphs.
    _post = font.fontTable("post").left(32);
    // Later code reads and patches head and hhea at fixed positions, so both must be complete.
    // Fonts with CFF outlines have no glyf table and are refused here.
    if (_head.size() < 54 || _hhea.size() < 36 || _maxp.size() < 6 || _glyf.isEmpty() || _loca.isEmpty())
        return false;
    const quint16 fsType = u16(_os2, 8);
    // These OS/2 bits mean that embedding is restricted or allowed for bitmaps only. A font
    // without an OS/2 table reads as 0 and passes.
    if (fsType == 2 || (fsType & 0x200))
        return false;
    _glyphs = u16(_maxp, 4);
    _hMetrics = u16(_hhea, 34);
    _longLoca = s16(_head, 50) == 1;
    // Makes sure that the metrics exist and that loca has one entry more than there are glyphs,
    // since glyphData() reads the following entry as the end of an outline.
    if (_glyphs == 0 || _hMetrics == 0 || _hmtx.size() < 4 * _hMetrics ||
        _loca.size() < (_glyphs + 1) * (_longLoca ? 4 : 2))
        return false;
    // The lower limit of 16 also keeps the writer from dividing by zero on a damaged header.
    unitsPerEm = std::max<int>(16, u16(_head, 18));
    xMin = s16(_head, 36);
    yMin = s16(_head, 38);
    xMax = s16(_head, 40);
    yMax = s16(_head, 42);
    const quint16 macStyle = u16(_head, 44);
    bold = macStyle & 1;
    italic = macStyle & 2;
    ascent = s16(_hhea, 4);
    descent = s16(_hhea, 6);
    // The cap height exists only from version 2 of OS/2; older or shorter tables fall back to the
    // ascent.
    capHeight = u16(_os2, 0) >= 2 && _os2.size() >= 90 ? s16(_os2, 88) : ascent;
    // The angle is a signed 16.16 fixed-point number: 0xFFF40000 is −12 degrees.
    italicAngle = _post.size() >= 8 ? qint32(u32(_post, 4)) / 65536.0 : 0;
    postscriptName = nameOf(font.fontTable("name"), 6);
    if (postscriptName.isEmpty())
        postscriptName = QString(font.familyName() + QLatin1Char('-') + font.styleName()).remove(QLatin1Char(' ')).toLatin1();
    _unicode = reverseMap(font.fontTable("cmap"));
    return true;
}

int PdfFontFace::advance(quint16 glyph) const
{
    // Glyphs past the last full metric share its advance, which is how fixed-pitch fonts keep the
    // table short.
    const int i = std::min<int>(glyph, _hMetrics - 1);
    return u16(_hmtx, 4 * i);
}

QByteArray PdfFontFace::glyphData(quint16 glyph) const
{
    if (glyph >= _glyphs)
        return {};
    // Short offsets are stored halved, so 150 means byte 300.
    const quint32 from = _longLoca ? u32(_loca, 4 * glyph) : 2u * u16(_loca, 2 * glyph);
    const quint32 to = _longLoca ? u32(_loca, 4 * glyph + 4) : 2u * u16(_loca, 2 * glyph + 2);
    // Equal offsets are normal for a glyph without an outline, such as a space; reversed or
    // overlong ones also give empty data.
    if (to <= from || to > quint32(_glyf.size()))
        return {};
    return _glyf.mid(from, to - from);
}

// Builds a TrueType file in which wanted[i] becomes glyph i, the numbering the writer has already
// used in its page text. Glyphs needed only as parts of composites are appended after the wanted
// ones, so they do not shift those numbers.
QByteArray PdfFontFace::subset(const QList<quint16>& wanted) const
{
    QList<quint16> glyphs = wanted;
    QHash<quint16, quint16> index;
    for (int i = 0; i < glyphs.size(); ++i)
        index.insert(glyphs[i], quint16(i));
    // Outlines, with the parts of composite glyphs renumbered (and appended).
    QList<QByteArray> outlines;
    // The list can grow inside the loop, so appended parts are visited too and composites nested
    // in composites are resolved.
    for (int i = 0; i < glyphs.size() && glyphs.size() < 0xFFFF; ++i) {
        QByteArray data = glyphData(glyphs[i]);
        // A negative contour count marks a composite; its part records begin after the 10-byte
        // glyph header.
        if (data.size() >= 10 && s16(data, 0) < 0) {
            qsizetype at = 10;
            for (bool more = true; more && at + 4 <= data.size();) {
                const quint16 flags = u16(data, at);
                const quint16 part = u16(data, at + 2);
                auto it = index.constFind(part);
                if (it == index.cend()) {
                    it = index.insert(part, quint16(glyphs.size()));
                    glyphs << part;
                }
                put16(data, at + 2, *it);
                // Steps over the record: flags and glyph number take 4 bytes, the arguments 4 or
                // 2, and an optional scale 2, 4 or 8. With flags 0x0021 that is 8 bytes, and bit
                // 0x0020 says another part follows.
                at += 4 + ((flags & 0x0001) ? 4 : 2);
                at += (flags & 0x0008) ? 2 : (flags & 0x0040) ? 4 : (flags & 0x0080) ? 8 : 0;
                more = flags & 0x0020;
            }
        }
        while (data.size() % 4)
            data += '\0';
        outlines << data;
    }
    const int n = int(glyphs.size());
    QByteArray glyf, loca(4 * (n + 1), '\0'), hmtx(4 * n, '\0');
    for (int i = 0; i < n; ++i) {
        put32(loca, 4 * i, quint32(glyf.size()));
        glyf += outlines[i];
        const quint16 g = glyphs[i];
        put16(hmtx, 4 * i, quint16(advance(g)));
        // Glyphs past the full metrics have only a 2-byte bearing, stored after them: with 3 full
        // metrics, glyph 5 is at 12 + 2 × 2 = 16. The new table gives each glyph a full 4-byte
        // entry, so hhea gets n as its metric count.
        const qsizetype lsbAt = g < _hMetrics ? 4 * g + 2 : 4 * _hMetrics + 2 * (g - _hMetrics);
        put16(hmtx, 4 * i + 2, u16(_hmtx, lsbAt));
    }
    // The extra last entry marks the end of the last outline.
    put32(loca, 4 * n, quint32(glyf.size()));
    QByteArray head = _head.left(54), hhea = _hhea.left(36), maxp = _maxp, post = _post;
    put32(head, 8, 0);      // checksum adjustment, set below
    put16(head, 50, 1);     // long offsets
    put16(hhea, 34, quint16(n));
    put16(maxp, 4, quint16(n));
    if (post.size() >= 4)
        put32(post, 0, 0x00030000);  // no glyph names
    // Tables in tag order.
    const QList<std::pair<QByteArray, const QByteArray*>> tables{
        {"OS/2", &_os2}, {"glyf", &glyf}, {"head", &head}, {"hhea", &hhea},
        {"hmtx", &hmtx}, {"loca", &loca}, {"maxp", &maxp}, {"post", &post}};
    // Empty tables are left out, so the count must skip them as the writing loop below does; the
    // directory's size depends on it.
    int count = 0;
    for (const auto& t : tables)
        count += t.second->isEmpty() ? 0 : 1;
    QByteArray out(12 + 16 * count, '\0');
    put32(out, 0, 0x00010000);
    put16(out, 4, quint16(count));
    int power = 1, log = 0;
    // The header wants search values based on the largest power of two within the count: 8 tables
    // give 128, 3 and 0, while 7 give 64, 2 and 48.
    while (power * 2 <= count) {
        power *= 2;
        ++log;
    }
    put16(out, 6, quint16(16 * power));
    put16(out, 8, quint16(log));
    put16(out, 10, quint16(16 * count - 16 * power));
    qsizetype entry = 12, headAt = -1;
    for (const auto& [tag, data] : tables) {
        if (data->isEmpty())
            continue;
        if (tag == "head")
            headAt = out.size();
        memcpy(out.data() + entry, tag.constData(), 4);
        put32(out, entry + 4, checksum(*data));
        put32(out, entry + 8, quint32(out.size()));
        // The directory records the length without padding, while the padding added below starts
        // the next table on a 4-byte boundary.
        put32(out, entry + 12, quint32(data->size()));
        out += *data;
        while (out.size() % 4)
            out += '\0';
        entry += 16;
    }
    // Must come last: the adjustment covers the finished file, summed while its own field is still
    // zero, so that the whole file then adds up to the format's fixed value.
    if (headAt > 0)
        put32(out, headAt + 8, 0xB1B0AFBAu - checksum(out));
    return out;
}
