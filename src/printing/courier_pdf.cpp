/*
 * Writes a complete PDF file by hand from plain text lines. The lines are cut into pages by
 * linesPerPage(), then each page becomes a page object and a content stream that places every line
 * at its own position. Object numbers follow from the order of writing, and the byte offsets noted
 * on the way fill the cross-reference table at the end. Objects therefore have to be added in the
 * fixed order, before the table.
 */
#include "printing/courier_pdf.h"

#include <QList>
#include <cmath>

namespace {

// Fixed notation with a decimal point, because PDF numbers allow neither an exponent nor a decimal
// comma.
QByteArray num(double v) { return QByteArray::number(v, 'f', 3); }

// A PDF string literal in WinAnsi (Latin-1 for A0..FF); blanks as no-break spaces.
QByteArray literal(const QString& line)
{
    QByteArray out("(");
    for (const QChar c : line) {
        // Works on UTF-16 units, so a character outside the basic plane, such as an emoji, comes
        // out as two question marks.
        char16_t u = c.unicode();
        if (u == u' ')
            u = 0xA0;
        // Besides control characters this replaces 80 to 9F, where WinAnsi and Latin-1 assign
        // different characters.
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u > 0xFF)
            u = u'?';
        // Brackets delimit the string and the backslash starts an escape, so a bare one could end
        // or change the text.
        if (u == u'(' || u == u')' || u == u'\\') {
            out += '\\';
            out += char(u);
        } else if (u >= 0x80) {
            // Upper codes are written as three octal digits, which keeps the stream ASCII: é (E9)
            // becomes \351 and the no-break space \240.
            out += '\\';
            out += QByteArray::number(int(u), 8).rightJustified(3, '0');
        } else {
            out += char(u);
        }
    }
    out += ')';
    return out;
}

}  // namespace

namespace courierpdf {

int linesPerPage(double fontSize, const PdfPageFormat& page, const QMarginsF& insets)
{
    const double usable = page.height - insets.top() - insets.bottom();
    // With 720 points usable and size 10, a line takes 12 points and 60 fit. The minimum of 1 also
    // keeps the page loop in write() advancing.
    return qMax(1, int(std::floor(usable / (fontSize * kLeading))));
}

QByteArray write(const QStringList& lines, double fontSize, const PdfPageFormat& page, const QMarginsF& insets)
{
    const int perPage = linesPerPage(fontSize, page, insets);
    QList<QStringList> pages;
    for (int i = 0; i < lines.size(); i += perPage)
        pages << lines.mid(i, perPage);
    // Without lines the file still gets one blank page.
    if (pages.isEmpty())
        pages << QStringList();

    // The comment line of bytes above 127 marks the file as binary for programs that transfer it.
    QByteArray pdf("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    QList<qint64> offsets;
    auto object = [&](const QByteArray& body) {
        // The offset is noted before the object is appended, so it points at the object's number.
        // The length of the list then gives that number, starting at 1.
        offsets << pdf.size();
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    const int n = int(pages.size());
    // 1 catalog, 2 pages, 3 font, then a page and its content per page.
    QByteArray kids;
    // Page i is object 4 + 2i and its content 5 + 2i, so two pages are listed as "4 0 R 6 0 R".
    // The loop below must write them in just that order.
    for (int i = 0; i < n; ++i)
        kids += QByteArray::number(4 + 2 * i) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids.trimmed() + "] /Count " + QByteArray::number(n) + " >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold /Encoding /WinAnsiEncoding >>");
    const double ascent = fontSize * 0.8;
    for (int i = 0; i < n; ++i) {
        QByteArray content = "BT\n/F1 " + num(fontSize) + " Tf\n";
        // PDF measures y upwards from the bottom and places text by its baseline. On an 800 point
        // page with a top inset of 40, size 10 starts at 752 and the next line is at 740.
        double y = page.height - insets.top() - ascent;
        for (const QString& line : pages[i]) {
            content += "1 0 0 1 " + num(insets.left()) + ' ' + num(y) + " Tm " + literal(line) + " Tj\n";
            y -= fontSize * kLeading;
        }
        content += "ET\n";
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(page.width) + ' ' + num(page.height) +
               "] /Resources << /Font << /F1 3 0 R >> >> /Contents " + QByteArray::number(5 + 2 * i) + " 0 R >>");
        // The length counts the stream's bytes, including the line break after ET, and has to
        // match exactly.
        object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream");
    }
    const qint64 xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, ten digits and ten further characters, because readers
    // find entries by position; the blank before the line break is part of that.
    for (qint64 off : offsets)
        pdf += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
        QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

}  // namespace courierpdf
