#include "platform/pdf_bytes.h"
#include "printing/pdf_page_layout.h"
#include "printing/printer_paper.h"
#include "support/test_runner.h"

#include <QPainter>
#include <QPdfDocument>
#include <QTest>

class PdfPageLayoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
        QCOMPARE(doc.pageCount(), 1);
        const QSizeF size = pdfbytes::pageSize(pdf);
        // PDF page boxes are written in whole points.
        QVERIFY2(qAbs(size.width() - width) <= 0.5, qPrintable(QString::number(size.width())));
        QVERIFY(qAbs(size.height() - 396.85) <= 0.5);
        QVERIFY(pdfbytes::pageTexts(pdf).value(0).contains(QStringLiteral("HELLO ROLL")));
    }

    void longContentFlowsOnSamePages()
    {
        PdfPageLayout doc(PrinterPaper::of(80));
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
        for (int i = 0; i < pdfDoc->pageCount(); ++i)
            QCOMPARE(pdfDoc->pagePointSize(i).toSize(), pdfDoc->pagePointSize(0).toSize());
        const QString all = pdfbytes::pageTexts(pdf).join('\n');
        QVERIFY(all.contains(QStringLiteral("Item 0")));
        QVERIFY(all.contains(QStringLiteral("Item 59")));
        // A row is never split between pages.
        QVERIFY(!pdfbytes::pageTexts(pdf).value(0).contains(QStringLiteral("Item 59")));
    }

    void blockTallerThanAPageContinues()
    {
        PdfPageLayout doc(PrinterPaper::of(58));
        QString words;
        for (int i = 0; i < 400; ++i)
            words += QStringLiteral("word%1 ").arg(i);
        doc.text(words, PdfTextStyle::of(10));
        const QByteArray pdf = doc.toPdf();
        QVERIFY(doc.pageCount() >= 3);
        QCOMPARE(pdfbytes::pageCount(pdf), doc.pageCount());
        QVERIFY(pdfbytes::pageTexts(pdf).constLast().contains(QStringLiteral("word399")));
    }

    // Insets place the content to a tenth of a point, on every page.
    void insetsPlaceContent()
    {
        auto leftEdge = [](double left, int page) {
            PdfPageLayout doc(PdfPageFormat{226.77, 396.85, 0, 0, 0, 0}, QMarginsF(left, 5, 10, 5));
            doc.line(QStringLiteral("IIII"), PdfTextStyle::of(10)).gap(370).line(QStringLiteral("IIII"),
                                                                                  PdfTextStyle::of(10));
            const QByteArray pdf = doc.toPdf();
            auto d = pdfbytes::open(pdf);
            return d->getAllText(page).boundingRectangle().left();
        };
        const double base = leftEdge(0, 0);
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
        QVERIFY(!text.contains(QString(40, QLatin1Char('W'))));
        QCOMPARE(text.count(QLatin1Char('W')), 40);
    }

    void singlePageCutsOff()
    {
        PdfPageLayout doc(PrinterPaper::of(80));
        doc.setSinglePage(true);
        for (int i = 0; i < 80; ++i)
            doc.line(QStringLiteral("line %1").arg(i), PdfTextStyle::of(10));
        const QByteArray pdf = doc.toPdf();
        QCOMPARE(doc.pageCount(), 1);
        QCOMPARE(pdfbytes::pageCount(pdf), 1);
    }

    void boxesRulesAndPaintedAreas()
    {
        PdfPageLayout doc(PrinterPaper::of(80));
        bool painted = false;
        QRectF area;
        PdfColumn inner;
        inner.text(QStringLiteral("INSIDE"), PdfTextStyle::of(9, true), PdfAlign::Centre)
            .dashedRule()
            .paint(10, [&](QPainter& p, const QRectF& r) {
                painted = true;
                area = r;
                p.drawLine(r.bottomLeft(), r.bottomRight());
            })
            .pair(QStringLiteral("GRAND TOTAL"), QStringLiteral("Rs 1,060.50"), PdfTextStyle::of(10.5, true));
        doc.box(inner, 1.2, 3);
        const QByteArray pdf = doc.toPdf();
        QVERIFY(painted);
        // The painted area spans the box's inner width, in points.
        QVERIFY(qAbs(area.width() - (doc.contentWidth() - 8.4)) < 0.01);
        QCOMPARE(area.height(), 10.0);
        const QString text = pdfbytes::pageTexts(pdf).value(0);
        QVERIFY(text.contains(QStringLiteral("INSIDE")));
        QVERIFY(text.contains(QStringLiteral("GRAND TOTAL")));
        QVERIFY(text.contains(QStringLiteral("Rs 1,060.50")));
    }
};

POS_TEST_CLASS(PdfPageLayoutTest)
#include "test_pdf_page_layout.moc"
