#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

// Fonts as the application registers them (TrueType/OpenType bytes), decoded
// once from their bundled web-font form and kept in a "font-cache" folder of
// the app-support folder. A kept file is named after the font and the hash
// of its source and of the recipe; a damaged or unreadable one is decoded
// again and rewritten.
namespace fontfilecache {
// The font decoded from `source` by `decode` under the recipe `name` (the
// font's file name and what decode changes in it, e.g. "outfit-700"):
// from the folder when it holds it whole, else decoded now and kept.
// Empty when decode gives nothing.
QByteArray sfnt(const QString& name, const QByteArray& source,
                const std::function<QByteArray(const QByteArray&)>& decode);
// The folder; a test points it elsewhere ("" for the app-support folder's,
// or none under the test harness: fonts are then decoded each run).
QString folder();
void setFolderForTest(const QString& dir);
// The kept file for a recipe and source (it need not exist).
QString pathFor(const QString& name, const QByteArray& source);
}  // namespace fontfilecache
