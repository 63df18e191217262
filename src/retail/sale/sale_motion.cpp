/*
 * Moves widgets between states by fading, sliding and scaling them, and eases layout margins.
 * Timing runs through play, which feeds a progress value from 0 to 1 into a step callback and then
 * calls an optional finisher. An arriving widget is drawn through a temporary SaleMotionEffect,
 * while a leaving one is hidden at once and lives on as a snapshot in a Veil. With animations off,
 * the end state is set directly, so callers need no second path.
 */
#include "retail/sale/sale_motion.h"

#include "look/metrics.h"
#include "look/navigator.h"
#include "look/retail_rise_in.h"

#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

SaleMotionEffect::SaleMotionEffect(QObject* parent) : QGraphicsEffect(parent) { }

void SaleMotionEffect::set(double opacity, QPointF offset, double scale)
{
    // A curve that overshoots can pass in 1.05, which is kept as 1.
    _opacity = std::clamp(opacity, 0.0, 1.0);
    _offset = offset;
    _scale = scale;
    // The bounding rectangle depends on the offset, so it is renewed after the new offset is
    // stored; otherwise the moved picture could be cut off or leave traces.
    updateBoundingRect();
    update();
}

// Covers both the resting and the shifted place. A scale up to 1 shrinks about the centre and so
// stays inside.
QRectF SaleMotionEffect::boundingRectFor(const QRectF& r) const { return r.united(r.translated(_offset)); }

void SaleMotionEffect::draw(QPainter* p)
{
    if (_opacity <= 0.0)
        return;
    // At rest the source is drawn directly, without the detour through a pixmap.
    if (_opacity >= 1.0 && _offset.isNull() && _scale == 1.0) {
        drawSource(p);
        return;
    }
    QPoint at;
    const QPixmap pm = sourcePixmap(Qt::LogicalCoordinates, &at, QGraphicsEffect::NoPad);
    p->save();
    p->setOpacity(p->opacity() * _opacity);
    // Pixmap sizes are in device pixels, so dividing by the ratio gives the logical box whose
    // centre the scaling needs.
    const QRectF box(at, QSizeF(pm.size()) / pm.devicePixelRatio());
    // These three steps scale about the centre: a box 200 wide at scale 0.97 has its left edge
    // move in by 3, not stay at 0.
    p->translate(box.center() + _offset);
    p->scale(_scale, _scale);
    p->translate(-box.center());
    p->setRenderHint(QPainter::SmoothPixmapTransform, _scale != 1.0);
    p->drawPixmap(at, pm);
    p->restore();
}

namespace {

// Paints a leaving snapshot over its old place; takes no input.
class Veil : public QWidget {
public:
    Veil(const QPixmap& pm, QWidget* parent) : QWidget(parent), _pm(pm)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    void set(double opacity, QPointF offset, double scale)
    {
        _opacity = opacity;
        _offset = offset;
        _scale = scale;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (_opacity <= 0.0)
            return;
        QPainter p(this);
        p.setOpacity(_opacity);
        const QRectF box(QPointF(), QSizeF(_pm.size()) / _pm.devicePixelRatio());
        p.translate(box.center() + _offset);
        p.scale(_scale, _scale);
        p.translate(-box.center());
        p.setRenderHint(QPainter::SmoothPixmapTransform, _scale != 1.0);
        p.drawPixmap(QPointF(), _pm);
    }

private:
    QPixmap _pm;
    double _opacity = 1.0;
    QPointF _offset;
    double _scale = 1.0;
};

}  // namespace

namespace sale_motion {

bool enabled() { return Navigator::animationsEnabled(); }

// Without animation, step(1.0) and done run before this returns nullptr. Otherwise the returned
// animation belongs to owner and deletes itself once stopped, so a caller must not hold the bare
// pointer for later. Stopping it early skips done, as finished is emitted only at the end.
QVariantAnimation* play(QObject* owner, int ms, const QEasingCurve& curve, std::function<void(double)> step,
                        std::function<void()> done)
{
    if (!enabled() || ms <= 0) {
        step(1.0);
        if (done)
            done();
        return nullptr;
    }
    auto* a = new QVariantAnimation(owner);
    a->setObjectName(QLatin1String(kName));
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    a->setDuration(ms);
    a->setEasingCurve(curve);
    QObject::connect(a, &QVariantAnimation::valueChanged, owner, [step](const QVariant& v) { step(v.toDouble()); });
    QObject::connect(a, &QVariantAnimation::finished, owner, [step, done] {
        // The last value may already have been delivered, so step must bear being called twice
        // with 1.
        step(1.0);
        if (done)
            done();
    });
    // Sets the starting look at once, before the event loop can paint the widget in its final
    // state.
    step(0.0);
    a->start(QAbstractAnimation::DeleteWhenStopped);
    return a;
}

QPixmap snapshot(QWidget* w)
{
    if (!w || w->size().isEmpty())
        return {};
    const qreal dpr = w->devicePixelRatioF();
    // The pixmap holds device pixels: a 300 by 200 widget at ratio 1.5 gives 450 by 300.
    QPixmap pm((QSizeF(w->size()) * dpr).toSize());
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    // Only what the widget paints itself: a grab would fill the window in.
    w->render(&pm, QPoint(), QRegion(), QWidget::DrawChildren);
    return pm;
}

// The leavingRect is in the coordinates of incoming's parent, where the veil is placed. A null
// snapshot just skips the veil.
void playSwitch(QWidget* incoming, const QPixmap& leaving, const QRect& leavingRect, const Switch& s)
{
    if (!enabled() || !incoming)
        return;
    QWidget* host = incoming->parentWidget();
    if (!host)
        return;
    if (!leaving.isNull()) {
        QPointer<Veil> veil = new Veil(leaving, host);
        veil->setGeometry(leavingRect);
        veil->show();
        veil->raise();
        const QSizeF size = leavingRect.size();
        play(
            veil, s.outMs, s.curve,
            [veil, s, size](double t) {
                if (veil)
                    veil->set(1.0 - t, QPointF(s.slide.x() * size.width(), s.slide.y() * size.height()) * t,
                              1.0 - (1.0 - s.scaleFrom) * t);
            },
            [veil] {
                if (veil)
                    veil->deleteLater();
            });
    }
    // Setting a new effect deletes the old one, so if another switch starts midway, the earlier
    // animation finds its pointer null and does nothing. The finisher likewise removes only its
    // own effect.
    QPointer<QWidget> w(incoming);
    auto* effect = new SaleMotionEffect(incoming);
    incoming->setGraphicsEffect(effect);
    QPointer<SaleMotionEffect> e(effect);
    play(
        incoming, s.inMs, s.curve,
        [w, e, s](double t) {
            if (!w || !e)
                return;
            const QSizeF size = w->size();
            e->set(t, QPointF(s.slide.x() * size.width(), s.slide.y() * size.height()) * (1.0 - t),
                   s.scaleFrom + (1.0 - s.scaleFrom) * t);
        },
        [w, e] {
            if (w && e && w->graphicsEffect() == e)
                w->setGraphicsEffect(nullptr);
        });
}

// Margins glide only when finding flips on a visible host. The first call, or a changed target
// under the same flag, sets them directly.
void moveMargins(QWidget* host, const QMargins& to, bool finding, int ms)
{
    QLayout* lay = host ? host->layout() : nullptr;
    if (!lay)
        return;
    const QVariant was = host->property("saleMotionFinding");
    host->setProperty("saleMotionFinding", finding);
    auto* running =
        host->findChild<QVariantAnimation*>(QStringLiteral("saleMotionMargins"), Qt::FindDirectChildrenOnly);
    if (running) {
        if (running->property("to").value<QMargins>() == to)
            return;
        // A stopped animation is deleted later, so its name is cleared to keep findChild from
        // returning it again. The margins stay where it left them and become the next start.
        running->setObjectName(QString());
        running->stop();
    }
    const QMargins from = lay->contentsMargins();
    if (from == to)
        return;
    if (!enabled() || !was.isValid() || was.toBool() == finding || !host->isVisible()) {
        lay->setContentsMargins(to);
        return;
    }
    QPointer<QLayout> pl(lay);
    auto* a = play(host, ms, QEasingCurve::OutCubic, [pl, from, to](double t) {
        if (!pl)
            return;
        // Rounds to whole pixels: from 10 to 25 at t = 0.5 gives 17.5, so 18.
        auto at = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
        pl->setContentsMargins(at(from.left(), to.left()), at(from.top(), to.top()), at(from.right(), to.right()),
                               at(from.bottom(), to.bottom()));
    });
    if (a) {
        a->setObjectName(QStringLiteral("saleMotionMargins"));
        a->setProperty("to", QVariant::fromValue(to));
    }
}

void switchShown(QWidget* first, QWidget* second, bool firstShown, const Switch& s)
{
    QWidget* in = firstShown ? first : second;
    QWidget* out = firstShown ? second : first;
    // Asks about visibility relative to the parent, so a repeated call changes nothing even while
    // the parent itself is hidden.
    if (in->isVisibleTo(in->parentWidget()) && !out->isVisibleTo(out->parentWidget()))
        return;
    const bool animate = enabled() && out->isVisible() && in->parentWidget() && in->parentWidget()->isVisible();
    // The picture and place are taken before hiding, and the old widget hides before the new one
    // shows, so a shared layout never has to fit both.
    const QPixmap leaving = animate ? snapshot(out) : QPixmap();
    const QRect at = out->geometry();
    out->setVisible(false);
    in->setVisible(true);
    if (animate)
        playSwitch(in, leaving, at, s);
}

Switch cartSwitch()
{
    Switch s;
    s.inMs = kCartSwitchInMs;
    s.outMs = kCartSwitchOutMs;
    // A fraction of the widget's size: at 400 wide, the new side starts 24 to the right and the
    // old one drifts 24 that way.
    s.slide = QPointF(0.06, 0);
    s.scaleFrom = 0.97;
    return s;
}

void riseIn(QWidget* w, int index, double distance)
{
    if (!enabled() || !w)
        return;
    auto* effect = new SaleMotionEffect(w);
    w->setGraphicsEffect(effect);
    QPointer<QWidget> pw(w);
    QPointer<SaleMotionEffect> e(effect);
    const int total = RetailRiseIn::totalMs(index);
    // Runs linearly because valueAt shapes the motion itself; t * total turns progress back into
    // elapsed milliseconds.
    play(
        w, total, QEasingCurve::Linear,
        [pw, e, index, distance, total](double t) {
            if (!pw || !e)
                return;
            const double v = RetailRiseIn::valueAt(index, t * total);
            e->set(v, QPointF(0, (1.0 - v) * look::dp(distance)));
        },
        [pw, e] {
            if (pw && e && pw->graphicsEffect() == e)
                pw->setGraphicsEffect(nullptr);
        });
}

}  // namespace sale_motion
