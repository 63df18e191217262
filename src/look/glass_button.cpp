/*
 * Paints a gradient button with an icon and a label, or a spinner while busy. All of its state
 * comes from one options struct: setOptions swaps it, drops the kept face, works out the enabled
 * state, cursor and height again, and starts or stops the animation, whose ticks ask for repaints.
 * Idle paints go through the kept face, busy ones draw directly because the spinner changes with
 * each frame.
 */
#include "look/glass_button.h"

#include "core/colour.h"
#include "look/gradient.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/shadow.h"
#include "look/spinner.h"

#include <QPaintEvent>
#include <QPainter>
#include <QVariantAnimation>

using namespace look;

GlassButton::GlassButton(const GlassButtonOptions& o, QWidget* parent)
    : QAbstractButton(parent), _spin(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _spin->setStartValue(0.0);
    _spin->setEndValue(1.0);
    _spin->setDuration(1333);
    // -1 loops until stop() is called, so the spinner turns once in 1333 ms for as long as the
    // button is busy.
    _spin->setLoopCount(-1);
    connect(_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (isActive()) {
            // The handler is copied before the call, since it may call setOptions, which would
            // replace the stored function while it is still running.
            auto fn = _o.onTap;
            fn();
        }
    });
    setOptions(o);
    look::onLookChanged(this, [this] {
        setFixedHeight(dpi(_o.height + kShadowRoom));
        // The face was drawn at the old scale, so it has to go before the repaint.
        _face.clear();
        updateGeometry();
        update();
    });
}

void GlassButton::setOptions(const GlassButtonOptions& o)
{
    _o = o;
    _face.clear();
    // An empty list falls back to the default colours, because paintFace takes the last colour and
    // needs at least one.
    if (_o.colors.isEmpty())
        _o.colors = GlassButtonOptions{}.colors;
    setText(_o.label);
    setEnabled(isActive());
    setCursor(isActive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFixedHeight(dpi(_o.height + kShadowRoom));
    if (_o.busy)
        _spin->start();
    else
        _spin->stop();
    updateGeometry();
    update();
}

// The border is stroked along the edge of this box, so half a unit is left on each side to hold
// its outer half. At height 52 the box runs from 0.5 to 51.5 in design pixels.
QRectF GlassButton::buttonBox() const { return QRectF(dp(0.5), dp(0.5), width() - dp(1), dp(_o.height) - dp(1)); }

QSize GlassButton::sizeHint() const
{
    const QFontMetricsF fm(look::font(_o.fontSize, 400, 0.6));
    // 28 is the icon's 20 plus its gap of 8, the same measures paintFace uses; change them
    // together.
    return {int(fm.horizontalAdvance(_o.label) + dp(48 + (_o.icon.isEmpty() ? 0 : 28))), dpi(_o.height + kShadowRoom)};
}

void GlassButton::paintEvent(QPaintEvent* e)
{
    QPainter out(this);
    if (_o.busy) {
        paintFace(out);
        return;
    }
    // Kept as a picture: a button over a moving backdrop is repainted with it.
    _face.paint(this, out, e->region(), [this](QPainter& p) { paintFace(p); });
}

void GlassButton::paintFace(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(drawnOpacity());
    const double r = dp(16);
    const QRectF box = buttonBox();
    // Inset, so the glow fades out inside the widget rather than being cut at its sides.
    shadow::paint(p, box, r,
                  BoxShadow{colour::withOpacity(_o.colors.last(), 0.45), QPointF(0, dp(8)), dp(20), -dp(14)});
    p.setBrush(LinearGradient::vertical(_o.colors).toQt(box));
    p.setPen(QPen(QColor::fromRgba(0x59FFFFFF), dp(1)));
    p.drawRoundedRect(box, r, r);

    if (_o.busy) {
        const double s = dp(20);
        Spinner::paintFrame(p, QRectF(box.center() - QPointF(s / 2, s / 2), QSizeF(s, s)), dp(2), Qt::white,
                            _spin->currentValue().toDouble());
        return;
    }
    const QFont f = look::font(_o.fontSize, 400, 0.6);
    const QFontMetricsF fm(f);
    const double iconW = _o.icon.isEmpty() ? 0 : dp(20 + 8);
    const double avail = box.width() - dp(24);
    // Where dp leaves values unchanged, a widget 200 wide has a box of 199, 175 of it for content
    // and 147 for the label beside an icon. A narrower button shortens the label, and the lower
    // bound keeps the width from going negative.
    const QString label = fm.elidedText(_o.label, Qt::ElideRight, std::max(0.0, avail - iconW));
    const double total = iconW + fm.horizontalAdvance(label);
    double x = box.center().x() - total / 2;
    if (!_o.icon.isEmpty()) {
        icons::paint(p, QRectF(x, box.center().y() - dp(10), dp(20), dp(20)), _o.icon, Qt::white);
        x += iconW;
    }
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(x, box.top(), total - iconW + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
}
