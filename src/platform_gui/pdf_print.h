#pragma once
#include <QByteArray>

class QPrinter;

namespace pdfbytes {

// Draws every page across the printer's whole paper, one page per sheet,
// at the printer's resolution. False when the document cannot be read or
// the printer cannot be painted on.
bool renderOnto(QPrinter& printer, const QByteArray& pdf);

}  // namespace pdfbytes
