/*
 * Paints a rounded pane behind one child, from options that can be replaced at any time. The
 * layout's margins hold the outer margin plus the padding, while painting takes off the margin
 * alone, so the padding lies inside the drawn box. Each paint turns the look into a text key and
 * hands it to the shared face cache, with paintFace as the way to draw that face.
 */
#include "look/glass_card.h"

#include "look/face_cache.h"

#include "look/metrics.h"
#include "look/retail_glass.h"
#include "look/shadow.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace look;

GlassCard::GlassCard(QWidget* child, const GlassCardOptions& o, QWidget* parent) : QWidget(parent), _child(child), _o(o)
{
    auto* lay = new QVBoxLayout(this);
    lay->setSpacing(0);
    if (child)
        lay->addWidget(child);
    // Needs the layout made above, as applyMargins reads it back through layout().
    applyMargins();
    look::onLookChanged(this, [this] {
        applyMargins();
        update();
    });
}

void GlassCard::setOptions(const GlassCardOptions& o)
{
    _o = o;
    applyMargins();
    update();
}

void GlassCard::applyMargins()
{
    // With a margin of 4 and a padding of 16 the child starts 20 design pixels in, while the box
    // edge is drawn at 4.
    const QMarginsF m = _o.margin + _o.padding;
    layout()->setContentsMargins(dpMargins(m.left(), m.top(), m.right(), m.bottom()));
}

QColor GlassCard::borderColor() const { return _o.borderColor.value_or(retailBorderColor(_o.dark)); }

LinearGradient GlassCard::fill() const
{
    // A given gradient replaces only the fill; the shadow and the default border colour still
    // follow the dark option.
    if (_o.gradient)
        return *_o.gradient;
    return _o.dark ? LinearGradient::diagonal({QColor::fromRgba(0x24FFFFFF), QColor::fromRgba(0x0AFFFFFF)})
                   : LinearGradient::diagonal({QColor::fromRgba(0xFFFFFFFF), QColor::fromRgba(0xFFF8FBFA)});
}

void GlassCard::paintFace(QPainter& p, const QSizeF& size) const
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(QPointF(0, 0), size)
                           .marginsRemoved(QMarginsF(dp(_o.margin.left()), dp(_o.margin.top()), dp(_o.margin.right()),
                                                     dp(_o.margin.bottom())));
    const double r = dp(_o.radius);
    QPainterPath clip;
    clip.addRoundedRect(box, r, r);
    p.setClipPath(clip);
    // The shadow lies inside the clip: it shows only through a translucent fill.
    const BoxShadow s = _o.dark ? BoxShadow{QColor::fromRgba(0x52000000), QPointF(0, dp(10)), dp(24), 0}
                                : BoxShadow{QColor::fromRgba(0x0D000000), QPointF(0, dp(2)), dp(9), 0};
    shadow::paint(p, box, r, s);
    p.fillPath(clip, fill().toQt(box));
    const double bw = dp(_o.borderWidth);
    // Zero has to be skipped, since Qt draws a pen of width 0 as a line one pixel wide.
    if (bw > 0) {
        p.setPen(QPen(borderColor(), bw));
        p.setBrush(Qt::NoBrush);
        // A pen straddles its path, so the path moves in by half the border and the outer edge of
        // the stroke meets the box. The radius shrinks by as much to keep the curves parallel:
        // width 1.2 and radius 16 give an inset of 0.6 and a radius of 15.4.
        p.drawRoundedRect(box.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), std::max(0.0, r - bw / 2),
                          std::max(0.0, r - bw / 2));
    }
}

void GlassCard::paintEvent(QPaintEvent*)
{
    // Cards of one size (a list's rows) share one face, copied without
    // scaling: clipping the shadow to the rounded box pixel by pixel is what costs.
    QPainter p(this);
    const LinearGradient g = fill();
    // Any option that paintFace reads must be part of this key, or cards that differ only in that
    // option would share one picture. Padding and blur are left out because paintFace does not use
    // them.
    QString key = QStringLiteral("glasscard-%1-%2-%3-%4-%5-%6,%7,%8,%9")
                      .arg(dp(1))
                      .arg(_o.dark)
                      .arg(_o.radius)
                      .arg(_o.borderWidth)
                      .arg(colourKey(borderColor()))
                      .arg(_o.margin.left())
                      .arg(_o.margin.top())
                      .arg(_o.margin.right())
                      .arg(_o.margin.bottom());
    // Taken from the resolved fill, so a default gradient and an equal one given in the options
    // yield the same key.
    key += QStringLiteral("-%1,%2,%3,%4").arg(g.begin.x()).arg(g.begin.y()).arg(g.end.x()).arg(g.end.y());
    for (const QColor& c : g.colors)
        key += QLatin1Char('-') + colourKey(c);
    for (double st : g.stops)
        key += QLatin1Char('/') + QString::number(st);
    paintCachedFace(this, p, key, [this](QPainter& f) { paintFace(f, QSizeF(size())); });
}
