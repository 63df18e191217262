#pragma once
#include <QString>
#include <functional>

class QImage;
class QPixmap;
class QPainter;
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
void blitRegion(QPainter& p, const QRegion& region, const QPixmap& pm);
// A colour as a part of a key.
QString colourKey(const class QColor& c);
} // namespace look
