#pragma once
#include <QImage>
#include <QString>
#include <functional>

class QPainter;
class QRectF;
class QRegion;
class QWidget;

namespace look {
// Paints a widget's face once per `key` (the caller names what the face
// depends on; the widget's size and pixel ratio are added) into a shared
// picture, and copies that picture, unscaled, on every later paint. For
// faces whose antialiased clips, shadows and fills cost far more than a copy.
void paintCachedFace(QWidget* widget, QPainter& p, const QString& key, const std::function<void(QPainter&)>& draw);
// Copies the parts of `img` (laid at the painter's origin) under `region`, one
// rectangle at a time: under a clip of several rectangles the painter blends
// through its span path, which hands large copies to Qt's thread pool.
void blitRegion(QPainter& p, const QRegion& region, const QImage& img);
// Qt's raster engine hands each large fill or copy to the global thread pool
// in pieces and waits for them; waking a thread a piece costs more than the
// pixels on a till's few cores. Called once at start: one helper thread, so
// a fill is at most one hand-off.
void limitPaintThreads();
// Calls `draw` once per band of a few device rows of `area` (in the painter's
// units), clipped to it: Qt's raster engine hands a scaled or faded copy of
// more than about 96 rows to its thread pool, whose hand-offs cost far more
// than such small pictures. A plain copy or fill (one span a row) can take
// `rows` up to 64 a band; antialiased shapes make several spans a row.
void paintInBands(QPainter& p, const QRectF& area, const std::function<void()>& draw, int rows = 16);
// The same in tiles of 8 device pixels each way, for a small round or flat
// shape: its antialiased edges make several spans on every row.
void paintInTiles(QPainter& p, const QRectF& area, const std::function<void()>& draw);
// Draws `pm` stretched over `outer` (painter units) as a nine-patch: its
// corners of `corner` device pixels each way unscaled, the strips between
// them stretched along their length, the middle stretched both ways unless
// `middle` is false (the caller fills it, as a fill is cheaper than a copy).
void paintNinePatch(QPainter& p, const QRectF& outer, const class QPixmap& pm, int corner, bool middle = true);
// A widget's static face drawn once per size (and per `key`, what else it
// depends on) into a picture, then copied under each paint's region.
class KeptFace {
public:
    void paint(QWidget* w, QPainter& p, const QRegion& region, const QString& key,
               const std::function<void(QPainter&)>& draw);
    void paint(QWidget* w, QPainter& p, const QRegion& region, const std::function<void(QPainter&)>& draw);
    void paint(QWidget* w, QPainter& p, const std::function<void(QPainter&)>& draw);
    // Draws the kept face again under `region` only (widget units); when none
    // is kept, the next paint draws all of it.
    void redraw(QWidget* w, const QRegion& region, const std::function<void(QPainter&)>& draw);
    void clear();

private:
    QImage _img;
    QString _key;
};
// A colour as a part of a key.
QString colourKey(const class QColor& c);
}  // namespace look
