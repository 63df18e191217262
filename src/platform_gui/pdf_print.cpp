/*
 * Prints a PDF by rendering each page to an image and painting that on the printer. The caller
 * sets paper and document name beforehand.
 */
#include "platform_gui/pdf_print.h"

#include "platform/pdf_bytes.h"

#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>

namespace pdfbytes {

bool renderOnto(QPrinter& printer, const QByteArray& pdf)
{
    auto doc = open(pdf);
    if (!doc)
        return false;
    // Puts the origin at the paper's corner instead of inside the margins.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    for (int i = 0; i < doc->pageCount(); ++i) {
        // begin() has already started the first sheet.
        if (i > 0 && !printer.newPage()) {
            painter.end();
            return false;
        }
        const QSizeF pt = doc->pagePointSize(i);
        // Points to device pixels: 226.77 points at 600 dpi become 1890 pixels.
        const QSize px(qRound(pt.width() * printer.resolution() / 72.0),
                       qRound(pt.height() * printer.resolution() / 72.0));
        const QImage image = doc->render(i, px);
        if (image.isNull()) {
            painter.end();
            return false;
        }
        // Stretched to the paper, so a page of another shape is distorted rather than cropped.
        painter.drawImage(QRectF(QPointF(0, 0), paper.size()), image);
    }
    return painter.end();
}

}  // namespace pdfbytes
