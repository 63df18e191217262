#pragma once
#include "platform/printer_service.h"

#include <QByteArray>
#include <QMarginsF>
#include <QStringList>

// A PDF of plain lines in the standard Type 1 font Courier-Bold, written
// directly: the font is one of the fourteen every PDF reader carries, so no
// font file is needed and every glyph advances exactly 0.6 of the size. Lines
// are drawn one per row, never wrapped, flowing onto further pages. Characters
// must be Latin-1 (U+0020..U+00FF); others are written as "?".
namespace courierpdf {
constexpr double kAdvance = 0.6;
constexpr double kLeading = 1.2;  // line height as a multiple of the size

QByteArray write(const QStringList& lines, double fontSize, const PdfPageFormat& page, const QMarginsF& insets);
// Lines per page for that size (at least 1).
int linesPerPage(double fontSize, const PdfPageFormat& page, const QMarginsF& insets);
}  // namespace courierpdf
