/*
 * Paints a blurred picture of what lies under a widget, clipped to a path. paint() has beneath()
 * render the layers that layersBeneath() lists into a reduced image, and blurs that image unless
 * the cached one for the same widget matches it. The cache is shared by all panes and keyed by
 * widget address. It saves the blur, not the rendering, which is repeated at each paint with a
 * positive sigma.
 */
#include "look/backdrop_blur.h"

#include "look/blur.h"

#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace backdrop {

QImage beneath(QWidget* self, double scale)
{
    const qreal dpr = self->devicePixelRatioF();
    // Rounded up and at least 1, so an empty widget still gives a valid image: 101 wide at ratio
    // 1.5 and scale 0.5 is 75.75, hence 76 pixels.
    const QSize px(std::max(1, int(std::ceil(self->width() * dpr * scale))),
                   std::max(1, int(std::ceil(self->height() * dpr * scale))));
    QImage img(px, QImage::Format_ARGB32_Premultiplied);
    // With the scale folded into the pixel ratio, the layers below are drawn in plain widget
    // coordinates.
    img.setDevicePixelRatio(dpr * scale);
    img.fill(Qt::transparent);
    QPainter p(&img);

    const QPoint at = self->mapTo(self->window(), QPoint());
    for (const Layer& l : layersBeneath(self))
        l.widget->render(&p, l.widget->mapTo(self->window(), QPoint()) - at, QRegion(),
                         l.ancestor ? QWidget::DrawWindowBackground
                                    : QWidget::DrawWindowBackground | QWidget::DrawChildren);
    p.end();
    return img;
}

QList<Layer> layersBeneath(QWidget* self)
{
    QList<QWidget*> chain;
    for (QWidget* w = self; w; w = w->isWindow() ? nullptr : w->parentWidget())
        chain.prepend(w);
    const QRect mine(self->mapTo(self->window(), QPoint()), self->size());
    QList<Layer> layers;
    for (int i = 0; i + 1 < chain.size(); ++i) {
        QWidget* a = chain[i];
        layers.append({a, true});
        for (QObject* o : a->children()) {
            // Children are kept in stacking order, so those after the link towards self lie above
            // it and are left out.
            if (o == chain[i + 1])
                break;
            auto* c = qobject_cast<QWidget*>(o);
            if (c && !c->isWindow() && c->isVisible() &&
                QRect(c->mapTo(self->window(), QPoint()), c->size()).intersects(mine))
                layers.append({c, false});
        }
    }
    return layers;
}

namespace {
    // The last blur made for a pane: what lay beneath it (small) and its blur.
    struct Cached {
        QImage beneath;
        QImage blurred;
        double sigma = 0;
    };

    QHash<const QWidget*, Cached>& cache()
    {
        static QHash<const QWidget*, Cached> c;
        return c;
    }
}  // namespace

void paint(QPainter& p, QWidget* self, const QPainterPath& clip, double sigma)
{
    if (!self || sigma <= 0)
        return;
    // What lies beneath is drawn already reduced (the blur would reduce it
    // anyway), and blurred again only when it changed: a hover on the pane
    // itself reuses the last blur.
    const double sigmaPx = sigma * self->devicePixelRatioF();
    // A sigma of 15 device pixels gives factor 7 and a blur of about 2.14 on the reduced image.
    const int factor = sigmaPx < 3.0 ? 1 : std::clamp(int(sigmaPx / 2.0), 2, 8);
    const QImage under = beneath(self, 1.0 / factor);
    auto& all = cache();
    auto it = all.find(self);
    if (it == all.end()) {
        // Without this a later widget at the same address would find the old entry.
        QObject::connect(self, &QObject::destroyed, qApp, [self] { cache().remove(self); });
        it = all.insert(self, Cached{});
    }
    if (it->sigma != sigmaPx || it->beneath != under) {
        it->beneath = under;
        it->sigma = sigmaPx;
        it->blurred = blur::gaussianExact(under, sigmaPx / factor);
        it->blurred.setDevicePixelRatio(under.devicePixelRatio());
    }
    p.save();
    p.setClipPath(clip, Qt::IntersectClip);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(QPointF(), QSizeF(self->size())), it->blurred);
    p.restore();
}

}  // namespace backdrop
