#pragma once
#include <QImage>
#include <QList>
#include <QPainterPath>

class QPainter;
class QWidget;

// Backdrop blur: renders what lies beneath a widget (its ancestors and the
// siblings below it, never the widget itself or its children) already
// downscaled, blurs it with a separable Gaussian when it changed since the
// pane's last paint, and paints it clipped.
namespace backdrop {
// Paints into `p` (a painter on `self`); `clip` is in self's coordinates.
void paint(QPainter& p, QWidget* self, const QPainterPath& clip, double sigma);
// The unblurred image of what lies beneath `self` (at device resolution times `scale`).
QImage beneath(QWidget* self, double scale = 1.0);
// The widgets whose paint makes what lies beneath `self`, in paint order:
// from the window down to self's parent, each ancestor (its own paint only),
// then its shown children below the next link that overlap `self` (whole).
struct Layer {
    QWidget* widget;
    bool ancestor;
};
QList<Layer> layersBeneath(QWidget* self);
}  // namespace backdrop
