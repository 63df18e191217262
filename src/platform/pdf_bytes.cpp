/*
 * Reads page counts, sizes and texts from a PDF held in memory. Each question loads the document
 * anew through open, and bytes that cannot be loaded give zero, an empty size or an empty list.
 */
#include "platform/pdf_bytes.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QTemporaryFile>

namespace pdfbytes {

std::unique_ptr<QPdfDocument> open(const QByteArray& pdf)
{
    if (pdf.isEmpty())
        return nullptr;
    // Loading from a file is synchronous and reports its error.
    QTemporaryFile file;
    // The flush matters: the document opens the file by its name and would miss bytes still
    // buffered here.
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        return nullptr;
    auto doc = std::make_unique<QPdfDocument>();
    if (doc->load(file.fileName()) != QPdfDocument::Error::None || doc->pageCount() <= 0)
        return nullptr;
    return doc;
}

int pageCount(const QByteArray& pdf)
{
    auto doc = open(pdf);
    return doc ? doc->pageCount() : 0;
}

QSizeF pageSize(const QByteArray& pdf, int page)
{
    auto doc = open(pdf);
    // The size is in points and pages count from zero.
    return doc ? doc->pagePointSize(page) : QSizeF();
}

QStringList pageTexts(const QByteArray& pdf)
{
    QStringList out;
    auto doc = open(pdf);
    if (!doc)
        return out;
    for (int i = 0; i < doc->pageCount(); ++i)
        out << doc->getAllText(i).text();
    return out;
}

}  // namespace pdfbytes
