/*
 * Builds small documents with the receipt page layout, turns them into PDF bytes and reads those
 * back to check page sizes, page breaks, text and alignment. A test adds content first, then calls
 * toPdf, and only then compares the layout's own page count with the one a reader finds. Since
 * page boxes are rewritten to exact sizes after the PDF is made, a shared helper also follows the
 * file's cross-reference table to see that its offsets still hold. Alignment can't be read from
 * text, so that test renders the page and measures the dark pixels.
 */
#include "platform/pdf_bytes.h"
#include "printing/pdf_page_layout.h"
#include "printing/printer_paper.h"
#include "support/test_runner.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPdfDocument>
#include <QTest>

// Sizes are in points, 72 to the inch. The layouts and documents are local to each test, so the
// tests don't depend on each other's order.
class PdfPageLayoutTest : public QObject {
    Q_OBJECT

    // Each in-use entry of the table points at "<n> 0 obj".
    static void verifyCrossReferences(const QByteArray& pdf)
    {
        // The last occurrence counts, as a PDF is read from its end. The marker is 10 bytes long,
        // so the number after it starts at start + 10 and runs to the next line break.
        const qsizetype start = pdf.lastIndexOf("startxref\n");
        QVERIFY(start > 0);
        const qsizetype xref = pdf.mid(start + 10, pdf.indexOf('\n', start + 10) - start - 10).toLongLong();
        QVERIFY(pdf.mid(xref).startsWith("xref\n"));
        // After the "xref" line comes a line with two numbers, the first object's number and the
        // count of entries. Only this one section of the table is walked.
        qsizetype pos = pdf.indexOf('\n', xref) + 1;
        const qsizetype headEnd = pdf.indexOf('\n', pos);
        const QList<QByteArray> head = pdf.mid(pos, headEnd - pos).trimmed().split(' ');
        QCOMPARE(head.size(), 2);
        const int first = head.at(0).toInt(), count = head.at(1).toInt();
        pos = headEnd + 1;
        // Entries are exactly 20 bytes, line ending included, so the position can step by 20
        // without searching for line breaks.
        for (int i = 0; i < count; ++i, pos += 20) {
            const QByteArray entry = pdf.mid(pos, 20);
            // In an entry such as "0000000009 00000 n " the offset fills bytes 0 to 9, the
            // generation 11 to 15, and byte 17 is the type. Free entries, marked f, point at no
            // object.
            if (entry.at(17) != 'n')
                continue;
            const qsizetype at = entry.left(10).toLongLong();
            // The object's header must begin right at the offset. One byte too far into "12 0 obj"
            // would read "2 0 obj" and fail, so even the smallest shift is noticed.
            QVERIFY2(pdf.mid(at).startsWith(QByteArray::number(first + i) + " 0 obj"), entry.constData());
        }
    }

private Q_SLOTS:
    // The widths are millimetres × 72 / 25.4: 58 gives 164.41, 80 gives 226.77 and 112 gives
    // 317.48.
    void pageFollowsTheRoll_data()
    {
        QTest::addColumn<int>("mm");
        QTest::addColumn<double>("width");
        QTest::newRow("58") << 58 << 164.41;
        QTest::newRow("80") << 80 << 226.77;
        QTest::newRow("112") << 112 << 317.48;
    }
    void pageFollowsTheRoll()
    {
        QFETCH(int, mm);
        QFETCH(double, width);
        PdfPageLayout doc(PrinterPaper::of(mm));
        doc.text(QStringLiteral("HELLO ROLL"), PdfTextStyle::of(10));
        const QByteArray pdf = doc.toPdf();
        // The count is asked for after toPdf, like everywhere in this class.
        QCOMPARE(doc.pageCount(), 1);
        const QSizeF size = pdfbytes::pageSize(pdf);
        // The exact size, not rounded to whole points.
        QVERIFY2(qAbs(size.width() - width) <= 0.01, qPrintable(QString::number(size.width())));
        // The height is 140 mm for each roll, so only the width varies.
        QVERIFY2(qAbs(size.height() - 396.85) <= 0.01, qPrintable(QString::number(size.height())));
        QVERIFY(pdfbytes::pageTexts(pdf).value(0).contains(QStringLiteral("HELLO ROLL")));
        verifyCrossReferences(pdf);
    }

    // Every page of a longer document keeps the exact size; the file's
    // cross-reference table still points at each object after the rewrite.
    void exactSizeOnEveryPage()
    {
        PdfPageLayout doc(PrinterPaper::of(80));
        // Eighty paragraphs are more than one page holds, so the size is checked on a page that
        // followed a break as well.
        for (int i = 0; i < 80; ++i)
            doc.text(QStringLiteral("Line %1").arg(i), PdfTextStyle::of(10));
        const QByteArray pdf = doc.toPdf();
        QVERIFY(doc.pageCount() >= 2);
        auto pdfDoc = pdfbytes::open(pdf);
        QVERIFY(pdfDoc);
        QCOMPARE(pdfDoc->pageCount(), doc.pageCount());
        for (int i = 0; i < pdfDoc->pageCount(); ++i) {
            QVERIFY(qAbs(pdfDoc->pagePointSize(i).width() - 226.77) <= 0.01);
            QVERIFY(qAbs(pdfDoc->pagePointSize(i).height() - 396.85) <= 0.01);
        }
        // The last line has to be there too, or a document that lost its tail could pass.
        QVERIFY(pdfbytes::pageTexts(pdf).join('\n').contains(QStringLiteral("Line 79")));
        verifyCrossReferences(pdf);
    }

    // Rewriting the boxes is only done on a file of the expected shape; all other input comes back
    // byte for byte. The rows lack a page box, have a box of another size, lack the table, or hold
    // a table entry cut short.
    void unexpectedFilesStayAsTheyAre_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::newRow("no page box") << QByteArray("%PDF-1.4\n1 0 obj\n<<>>\nendobj\n");
        QTest::newRow("another page size") << QByteArray("%PDF-1.4\n1 0 obj\n<< /MediaBox [0 0 612 792] >>\nendobj\n"
                                                         "xref\n0 2\n0000000000 65535 f \n0000000009 00000 n \n"
                                                         "trailer\n<<>>\nstartxref\n45\n%%EOF\n");
        // 227 × 397 is the wanted 226.77 × 396.85 rounded to whole points. The box alone is
        // therefore not enough: without a usable table the bytes stay as they are.
        QTest::newRow("no cross references")
            << QByteArray("%PDF-1.4\n1 0 obj\n<< /MediaBox [0 0 227 397] >>\nendobj\n");
        QTest::newRow("damaged cross references")
            << QByteArray("%PDF-1.4\n1 0 obj\n<< /MediaBox [0 0 227 397] >>\nendobj\n"
                          "xref\n0 2\n0000000000 65535 f \n00000x\n"
                          "trailer\n<<>>\nstartxref\n52\n%%EOF\n");
    }
    void unexpectedFilesStayAsTheyAre()
    {
        QFETCH(QByteArray, pdf);
        QCOMPARE(PdfPageLayout::exactPageBoxes(pdf, QSizeF(226.77, 396.85)), pdf);
    }

    void longContentFlowsOnSamePages()
    {
        PdfPageLayout doc(PrinterPaper::of(80));
        // The first number of a cell is its share of the width, so the three columns take 4, 3 and
        // 2 ninths.
        for (int i = 0; i < 60; ++i)
            doc.row({PdfCell::text(4, QStringLiteral("Item %1").arg(i), PdfTextStyle::of(10)),
                     PdfCell::text(3, QStringLiteral("1"), PdfTextStyle::of(10), PdfAlign::Centre),
                     PdfCell::text(2, QStringLiteral("10.00"), PdfTextStyle::of(10), PdfAlign::Right)})
                .gap(5);
        const QByteArray pdf = doc.toPdf();
        QVERIFY(doc.pageCount() >= 2);
        auto pdfDoc = pdfbytes::open(pdf);
        QVERIFY(pdfDoc);
        QCOMPARE(pdfDoc->pageCount(), doc.pageCount());
        // Each page is compared with the first after rounding to whole points; the exact size has
        // its own test above.
        for (int i = 0; i < pdfDoc->pageCount(); ++i)
            QCOMPARE(pdfDoc->pagePointSize(i).toSize(), pdfDoc->pagePointSize(0).toSize());
        const QString all = pdfbytes::pageTexts(pdf).join('\n');
        // First and last row both appear, so nothing was dropped at either end of the flow.
        QVERIFY(all.contains(QStringLiteral("Item 0")));
        QVERIFY(all.contains(QStringLiteral("Item 59")));
        // A row is never split between pages.
        QVERIFY(!pdfbytes::pageTexts(pdf).value(0).contains(QStringLiteral("Item 59")));
    }

    void blockTallerThanAPageContinues()
    {
        PdfPageLayout doc(PrinterPaper::of(58));
        QString words;
        // All 400 words go into one text call, so the block itself must be divided between pages;
        // moving it whole to a fresh page would never make it fit.
        for (int i = 0; i < 400; ++i)
            words += QStringLiteral("word%1 ").arg(i);
        doc.text(words, PdfTextStyle::of(10));
        const QByteArray pdf = doc.toPdf();
        QVERIFY(doc.pageCount() >= 3);
        QCOMPARE(pdfbytes::pageCount(pdf), doc.pageCount());
        // The final word has to be on the last page, which shows that the text runs to its end and
        // that no empty page follows.
        QVERIFY(pdfbytes::pageTexts(pdf).constLast().contains(QStringLiteral("word399")));
    }

    // Insets place the content to a tenth of a point, on every page.
    void insetsPlaceContent()
    {
        // Gives the left edge of the text on one page for a given inset. The page format's own
        // margins are zero here, so the insets alone decide the position.
        auto leftEdge = [](double left, int page) {
            PdfPageLayout doc(PdfPageFormat{226.77, 396.85, 0, 0, 0, 0}, QMarginsF(left, 5, 10, 5));
            // Insets of 5 at top and bottom leave 386.85 points. The gap takes 370 of them, and
            // the remaining 16.85 can't hold two 10 point lines, so the second one lands on the
            // next page.
            doc.line(QStringLiteral("IIII"), PdfTextStyle::of(10))
                .gap(370)
                .line(QStringLiteral("IIII"), PdfTextStyle::of(10));
            const QByteArray pdf = doc.toPdf();
            auto d = pdfbytes::open(pdf);
            return d->getAllText(page).boundingRectangle().left();
        };
        // A letter's ink starts a little to the right of its origin. Measuring once with no inset
        // and subtracting removes that share, so only the inset remains.
        const double base = leftEdge(0, 0);
        // Neither inset is a whole number of points. Rounding 7.09 to 7 would be 0.09 off, more
        // than the 0.05 allowed.
        for (double left : {7.09, 20.5}) {
            QVERIFY(qAbs(leftEdge(left, 0) - base - left) < 0.05);
            QVERIFY(qAbs(leftEdge(left, 1) - base - left) < 0.05);
        }
    }

    // An amount wider than its narrow column is set smaller, never split;
    // a much longer word is broken inside.
    void wordsWiderThanTheirCell()
    {
        PdfPageLayout doc(PrinterPaper::of(58));
        doc.row({PdfCell::text(7, QStringLiteral("Basmati Rice"), PdfTextStyle::of(10)),
                 PdfCell::text(2, QStringLiteral("100.00"), PdfTextStyle::of(10), PdfAlign::Right)});
        doc.row({PdfCell::text(1, QStringLiteral("x"), PdfTextStyle::of(10)),
                 PdfCell::text(1, QString(40, QLatin1Char('W')), PdfTextStyle::of(10))});
        const QString text = pdfbytes::pageTexts(doc.toPdf()).value(0);
        QVERIFY2(text.contains(QStringLiteral("100.00")), qPrintable(text));
        // The unbroken run of 40 must be gone while the count below still finds 40, so the word
        // was broken without losing or repeating a letter. No other text on the page contains a
        // capital W.
        QVERIFY(!text.contains(QString(40, QLatin1Char('W'))));
        QCOMPARE(text.count(QLatin1Char('W')), 40);
    }

    // A cell as wide as its widest line: a shorter line in it keeps its
    // alignment (the lines are measured first, then placed).
    void shorterLinesKeepTheirAlignment_data()
    {
        QTest::addColumn<int>("align");
        QTest::newRow("right") << int(PdfAlign::Right);
        QTest::newRow("centre") << int(PdfAlign::Centre);
        QTest::newRow("left") << int(PdfAlign::Left);
    }
    void shorterLinesKeepTheirAlignment()
    {
        QFETCH(int, align);
        const auto a = PdfAlign(align);
        PdfColumn amounts;
        // Both lines share one column but differ much in width; the gap between them leaves blank
        // pixel rows that later tell them apart.
        amounts.text(QStringLiteral("1,234.50"), PdfTextStyle::of(12), a)
            .gap(6)
            .text(QStringLiteral("5.00"), PdfTextStyle::of(12), a);
        PdfPageLayout doc(PrinterPaper::of(80));
        // A share of 0 makes the cell as wide as its widest line, so "1,234.50" fills it and
        // "5.00" has room left over to be aligned in.
        doc.row({PdfCell::text(1, QStringLiteral("Total"), PdfTextStyle::of(12)), PdfCell::of(0, amounts)});
        auto d = pdfbytes::open(doc.toPdf());
        QVERIFY(d);
        // 144 dots per inch is two pixels per point, so the 226.77 point page becomes 454 pixels
        // wide.
        const double dpi = 144;
        const QSizeF pt = d->pagePointSize(0);
        const QImage drawn = d->render(0, QSize(qRound(pt.width() * dpi / 72), qRound(pt.height() * dpi / 72)));
        // The rendering is laid over white so that transparent pixels count as paper. Read
        // directly, a transparent black pixel would look like ink.
        QImage page(drawn.size(), QImage::Format_RGB32);
        page.fill(Qt::white);
        // The painter is a temporary that ends with this statement, so the image is complete and
        // free to be read below.
        QPainter(&page).drawImage(0, 0, drawn);
        // Ink of each text line of the amounts, right of the page's middle.
        QList<QPair<int, int>> ink;
        bool inLine = false;
        // Goes down the right half of the page row by row, leaving out "Total" on the left. A row
        // with ink after a blank row starts a new text line, and further rows with ink widen that
        // line's left and right ends.
        for (int y = 0; y < page.height(); ++y) {
            // −1 means that no ink was found in this row.
            int left = -1, right = -1;
            for (int x = page.width() / 2; x < page.width(); ++x)
                if (page.pixelColor(x, y).lightness() < 128) {
                    if (left < 0)
                        left = x;
                    right = x;
                }
            if (left >= 0 && !inLine)
                ink.append({left, right});
            else if (left >= 0)
                ink.last() = {std::min(ink.last().first, left), std::max(ink.last().second, right)};
            inLine = left >= 0;
        }
        // Exactly two lines must come out. Any other count means the rows ran together or
        // something else was drawn there, and the indexes below would not fit.
        QCOMPARE(ink.size(), 2);
        // 2 × 144 / 72 allows 4 pixels, which is 2 points.
        const double tolerance = 2 * dpi / 72;  // the digits' own side bearings
        const double wide = ink[0].second - ink[0].first, narrow = ink[1].second - ink[1].first;
        // The widths must differ clearly or each alignment would pass for the others. With more
        // than 10 pixels between them, wrongly aligned lines have centres more than 5 pixels
        // apart, beyond the tolerance of 4.
        QVERIFY(narrow < wide - 10);
        switch (a) {
        case PdfAlign::Right:
            QVERIFY2(qAbs(ink[0].second - ink[1].second) <= tolerance,
                     qPrintable(QString::number(ink[0].second - ink[1].second)));
            break;
        case PdfAlign::Centre:
            // Left plus right is twice the middle, so the difference of the sums is halved before
            // comparing.
            QVERIFY(qAbs((ink[0].first + ink[0].second) - (ink[1].first + ink[1].second)) / 2.0 <= tolerance);
            break;
        case PdfAlign::Left:
            QVERIFY(qAbs(ink[0].first - ink[1].first) <= tolerance);
            break;
        }
    }

    void singlePageCutsOff()
    {
        PdfPageLayout doc(PrinterPaper::of(80));
        // Set before content is added. As many lines run onto a second page in
        // exactSizeOnEveryPage; here the surplus is dropped, not shrunk to fit.
        doc.setSinglePage(true);
        for (int i = 0; i < 80; ++i)
            doc.line(QStringLiteral("line %1").arg(i), PdfTextStyle::of(10));
        const QByteArray pdf = doc.toPdf();
        QCOMPARE(doc.pageCount(), 1);
        QCOMPARE(pdfbytes::pageCount(pdf), 1);
    }

    // Text in every face a receipt uses, including a script that comes from
    // another font and a style that font lacks (drawn slanted by the PDF
    // writer instead): each document embeds what it shows and reads back.
    void facesAndStylesReadBack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<bool>("devanagari");
        QTest::newRow("regular") << QStringLiteral("Paneer Tikka 240.00") << false << false << false;
        QTest::newRow("bold") << QStringLiteral("Bill Amount: 945.00") << true << false << false;
        QTest::newRow("italic") << QStringLiteral("[VEG-MAIN]") << false << true << false;
        QTest::newRow("other script") << QStringLiteral("नमक 20") << false << false << true;
        QTest::newRow("other script, italic") << QStringLiteral("नमक 20") << false << true << true;
    }
    void facesAndStylesReadBack()
    {
        QFETCH(QString, text);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(bool, devanagari);
        // Whether such a font exists depends on the machine, so these rows are skipped where none
        // is installed.
        if (devanagari && QFontDatabase::families(QFontDatabase::Devanagari).isEmpty())
            QSKIP("no Devanagari font here");
        // Two documents are made one after the other with different letters beside the tested
        // text. The second needs glyphs that the first did not, so each must carry its own set.
        for (const QString& other : {QStringLiteral("Total"), QStringLiteral("QUIZ 7")}) {
            PdfPageLayout doc(PrinterPaper::of(80));
            doc.text(other, PdfTextStyle::of(9)).text(text, PdfTextStyle::of(10, bold, italic));
            const QByteArray pdf = doc.toPdf();
            const QString read = pdfbytes::pageTexts(pdf).value(0);
            QVERIFY2(read.contains(other), qPrintable(read));
            QVERIFY2(read.contains(text), qPrintable(read));
            // This key marks an embedded TrueType font program. Without it the file would rely on
            // the fonts of whoever opens it.
            QVERIFY(pdf.contains("/FontFile2"));
            verifyCrossReferences(pdf);
        }
    }

    void boxesRulesAndPaintedAreas()
    {
        PdfPageLayout doc(PrinterPaper::of(80));
        // The callback stores its findings in these locals by reference, so they have to outlive
        // the toPdf call that may run it.
        bool painted = false;
        QRectF area;
        PdfColumn inner;
        inner.text(QStringLiteral("INSIDE"), PdfTextStyle::of(9, true), PdfAlign::Centre)
            .dashedRule()
            .paint(10,
                   [&](QPainter& p, const QRectF& r) {
                       painted = true;
                       area = r;
                       p.drawLine(r.bottomLeft(), r.bottomRight());
                   })
            .pair(QStringLiteral("GRAND TOTAL"), QStringLiteral("Rs 1,060.50"), PdfTextStyle::of(10.5, true));
        // A line of 1.2 and padding of 3 take 4.2 points on each side, which is the 8.4 subtracted
        // from the content width below.
        doc.box(inner, 1.2, 3);
        const QByteArray pdf = doc.toPdf();
        // Checked first, as an area that was never set would make the size checks below fail
        // without showing the reason.
        QVERIFY(painted);
        // The painted area spans the box's inner width, in points.
        QVERIFY(qAbs(area.width() - (doc.contentWidth() - 8.4)) < 0.01);
        // The height is the one asked for in paint, not stretched to the content around it.
        QCOMPARE(area.height(), 10.0);
        const QString text = pdfbytes::pageTexts(pdf).value(0);
        QVERIFY(text.contains(QStringLiteral("INSIDE")));
        QVERIFY(text.contains(QStringLiteral("GRAND TOTAL")));
        QVERIFY(text.contains(QStringLiteral("Rs 1,060.50")));
    }
};

POS_TEST_CLASS(PdfPageLayoutTest)
#include "test_pdf_page_layout.moc"
