#pragma once
#include <QByteArray>
#include <QString>

// Font files of the retail families as fetched at build time: static cuts of
// variable fonts whose name tables still carry the variable font's default
// instance ("Montserrat Thin"), one family per weight. They are loaded under
// the family they are sold as, so weights of one family match each other.
namespace retailfontfiles {
// A WOFF 1.0 file turned into a TrueType/OpenType font whose name table
// says `family` and the style of `weight` ("Bold" for 700), with that weight
// in its OS/2 table; empty when the file is not WOFF or is damaged. An
// empty `family` keeps the font's own names and weight.
QByteArray sfntFromWoff(const QByteArray& woff, const QString& family, int weight = 400);
// "open-sans-latin-600-normal.woff" gives "open-sans" (the package's name).
QString packageOf(const QString& fileName);
// "open-sans-latin-600-normal.woff" gives 600; 400 when the name has none.
int weightOf(const QString& fileName);
// The style name of a weight: 400 "Regular", 500 "Medium", 700 "Bold", …
QString styleNameFor(int weight);
}  // namespace retailfontfiles
