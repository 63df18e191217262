/*
 * Rebuilds a WOFF 1.0 file in memory as a plain TrueType/OpenType font and reads package and
 * weight out of font file names. The conversion checks the header, unpacks each table into a map
 * sorted by tag, replaces the naming and weight data when a family is given, and then writes a new
 * directory followed by the tables. Offsets and checksums are computed last, from the final table
 * bytes, so any further change to a table belongs before that step. Damaged input that the checks
 * catch gives an empty array.
 */
#include "look/retail_font_files.h"

#include <QMap>
#include <QRegularExpression>
#include <QtEndian>
#include <algorithm>

namespace retailfontfiles {

namespace {
    // Neither reader checks bounds; callers must have made sure that the bytes from `at` onward
    // exist.
    quint32 be32(const QByteArray& b, qsizetype at) { return qFromBigEndian<quint32>(b.constData() + at); }
    quint16 be16(const QByteArray& b, qsizetype at) { return qFromBigEndian<quint16>(b.constData() + at); }
    void put32(QByteArray& b, quint32 v)
    {
        char c[4];
        qToBigEndian(v, c);
        b.append(c, 4);
    }
    void put16(QByteArray& b, quint16 v)
    {
        char c[2];
        qToBigEndian(v, c);
        b.append(c, 2);
    }

    // Adds the table up as big-endian 32-bit words, wrapping on overflow. The last word is filled
    // with zeros: 5 bytes are padded to 8 and summed as two words.
    quint32 checksum(const QByteArray& t)
    {
        QByteArray padded = t;
        padded.append(QByteArray((4 - padded.size() % 4) % 4, '\0'));
        quint32 sum = 0;
        for (qsizetype i = 0; i < padded.size(); i += 4)
            sum += be32(padded, i);
        return sum;
    }

    // A name table with the Windows Unicode English records that matter for matching.
    QByteArray nameTable(const QString& family, const QString& style)
    {
        const QString postscript = QString(family).remove(QLatin1Char(' ')) + QLatin1Char('-') + style;
        const QString full = style == QLatin1String("Regular") ? family : family + QLatin1Char(' ') + style;
        // Kept in ascending id order, which the format requires of records that share platform,
        // encoding and language. "Open Sans" in SemiBold gives the full name "Open Sans SemiBold"
        // and the PostScript name "OpenSans-SemiBold".
        const QList<QPair<quint16, QString>> names = {{1, family},     {2, style},   {4, full},
                                                      {6, postscript}, {16, family}, {17, style}};
        QByteArray strings;
        QByteArray records;
        for (const auto& [id, text] : names) {
            QByteArray utf16;
            for (QChar c : text)
                put16(utf16, c.unicode());
            put16(records, 3);       // Windows
            put16(records, 1);       // Unicode BMP
            put16(records, 0x0409);  // English (US)
            put16(records, id);
            put16(records, quint16(utf16.size()));
            // The offset counts from the start of the string area, so it has to be taken before
            // this text is appended.
            put16(records, quint16(strings.size()));
            strings += utf16;
        }
        QByteArray out;
        put16(out, 0);
        put16(out, quint16(names.size()));
        // Where the strings start: a 6-byte header plus six records of 12 bytes each gives 78.
        put16(out, quint16(6 + records.size()));
        return out + records + strings;
    }
}  // namespace

QString styleNameFor(int weight)
{
    // Rounds to the nearest hundred, halves upward: 449 becomes 400 and 450 becomes 500. Weights
    // outside 100 to 900 take the nearest end.
    switch ((std::clamp(weight, 100, 900) + 50) / 100 * 100) {
    case 100:
        return QStringLiteral("Thin");
    case 200:
        return QStringLiteral("ExtraLight");
    case 300:
        return QStringLiteral("Light");
    case 500:
        return QStringLiteral("Medium");
    case 600:
        return QStringLiteral("SemiBold");
    case 700:
        return QStringLiteral("Bold");
    case 800:
        return QStringLiteral("ExtraBold");
    case 900:
        return QStringLiteral("Black");
    default:
        return QStringLiteral("Regular");
    }
}

QByteArray sfntFromWoff(const QByteArray& woff, const QString& family, int weight)
{
    if (woff.size() < 44 || !woff.startsWith("wOFF"))
        return {};
    const quint32 flavor = be32(woff, 4);
    const quint16 numTables = be16(woff, 12);
    // The fixed header takes 44 bytes and each directory entry 20, so this check covers every read
    // in the loop below.
    if (numTables == 0 || woff.size() < 44 + qsizetype(numTables) * 20)
        return {};

    QMap<quint32, QByteArray> tables;  // ordered by tag, as the directory must be
    for (int i = 0; i < numTables; ++i) {
        const qsizetype e = 44 + qsizetype(i) * 20;
        const quint32 tag = be32(woff, e);
        const quint32 offset = be32(woff, e + 4);
        const quint32 compLength = be32(woff, e + 8);
        const quint32 origLength = be32(woff, e + 12);
        // The sum is made in qsizetype so that, where that is 64 bits wide, two large 32-bit
        // values cannot wrap around and pass the check.
        if (qsizetype(offset) + qsizetype(compLength) > woff.size() || compLength > origLength)
            return {};
        QByteArray data = woff.mid(offset, compLength);
        // Equal lengths mean the table is stored uncompressed. Otherwise it is a bare zlib stream,
        // and qUncompress() wants the unpacked size in four big-endian bytes in front of it.
        if (compLength < origLength) {
            QByteArray framed;
            put32(framed, origLength);
            data = qUncompress(framed + data);
            if (data.size() != qsizetype(origLength))
                return {};
        }
        tables.insert(tag, data);
    }
    // Every cut said "Regular": each one now names its own weight, so the
    // weights of a family stay apart instead of replacing one another.
    auto os2 = tables.find(0x4F532F32 /* OS/2 */);
    if (!family.isEmpty()) {
        tables.insert(0x6E616D65 /* name */, nameTable(family, styleNameFor(weight)));
        if (os2 != tables.end() && os2->size() >= 6) {
            // The weight sits in bytes 4 and 5 of the table, high byte first: 700 is 0x02BC,
            // stored as 0x02 and 0xBC.
            const quint16 w = quint16(std::clamp(weight, 1, 1000));
            (*os2)[4] = char(w >> 8);
            (*os2)[5] = char(w & 0xFF);
        }
    }

    // Counted from the map and not from the WOFF header, since the name table may have been added
    // and repeated tags share one entry.
    const quint16 n = quint16(tables.size());
    quint16 power = 1, log2 = 0;
    // Finds the largest power of two not above n for the directory's search fields. With 18
    // tables: power 16, log2 4, search range 256 and remainder 32.
    while (power * 2 <= n) {
        power *= 2;
        ++log2;
    }
    QByteArray out;
    put32(out, flavor);
    put16(out, n);
    put16(out, quint16(power * 16));
    put16(out, log2);
    put16(out, quint16(n * 16 - power * 16));
    quint32 offset = 12 + 16 * n;
    QByteArray body;
    for (auto it = tables.cbegin(); it != tables.cend(); ++it) {
        put32(out, it.key());
        put32(out, checksum(it.value()));
        // Taken before the table is appended, so it is this table's own start. The first offset,
        // 12 + 16 * n, is a multiple of four, and padding the body keeps the later ones so; the
        // length written next leaves the padding out.
        put32(out, offset + quint32(body.size()));
        put32(out, quint32(it.value().size()));
        body += it.value();
        body.append(QByteArray((4 - body.size() % 4) % 4, '\0'));
    }
    return out + body;
}

int weightOf(const QString& fileName)
{
    static const QRegularExpression re(QStringLiteral("-latin-(\\d{3})-"));
    const QRegularExpressionMatch m = re.match(fileName);
    return m.hasMatch() ? m.captured(1).toInt() : 400;
}

QString packageOf(const QString& fileName)
{
    // Position 0 is refused as well as "not found": a name that begins with the marker has no
    // package in front of it. readFolder() skips files for which this is empty.
    const qsizetype at = fileName.indexOf(QLatin1String("-latin-"));
    return at > 0 ? fileName.left(at) : QString();
}

}  // namespace retailfontfiles
