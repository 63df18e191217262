#pragma once
#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>

class QPdfDocument;

// Reading PDF bytes back: pages, sizes, text, and drawing them on a printer.
namespace pdfbytes {

// The loaded document, or null when the bytes are not a readable PDF.
std::unique_ptr<QPdfDocument> open(const QByteArray& pdf);
int pageCount(const QByteArray& pdf);
// The size of page `page` in points.
QSizeF pageSize(const QByteArray& pdf, int page = 0);
// The text of each page.
QStringList pageTexts(const QByteArray& pdf);

}  // namespace pdfbytes
