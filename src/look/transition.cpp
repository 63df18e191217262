/*
 * Makes transitions from two durations and a closure that paints a snapshot at progress v. The
 * closures hold their curve by value, so they outlive the factory call; they leave the painter's
 * opacity and transform changed for the caller to restore.
 */
#include "look/transition.h"

#include "look/curves.h"

#include <QPainter>
#include <algorithm>

Transition Transition::none() { return {}; }

Transition Transition::fade(int forwardMs, int reverseMs, const QEasingCurve& curve)
{
    Transition t;
    t.forwardMs = forwardMs;
    t.reverseMs = reverseMs;
    t.paint = [curve](QPainter& p, const QPixmap& snap, const QRectF& area, double v, bool) {
        // A curve may overshoot 0 to 1, while opacity may not.
        p.setOpacity(std::clamp(curve.valueForProgress(v), 0.0, 1.0));
        p.drawPixmap(area, snap, QRectF(snap.rect()));
    };
    return t;
}

Transition Transition::fadeScale(int forwardMs, int reverseMs, double fromScale, const QEasingCurve& curve)
{
    Transition t;
    t.forwardMs = forwardMs;
    t.reverseMs = reverseMs;
    t.paint = [curve, fromScale](QPainter& p, const QPixmap& snap, const QRectF& area, double v, bool) {
        const double e = curve.valueForProgress(v);
        // From 0.95, an eased value of 0.5 gives 0.975; an overshooting curve briefly passes full
        // size.
        const double s = fromScale + (1.0 - fromScale) * e;
        p.setOpacity(std::clamp(e, 0.0, 1.0));
        // Moving the origin to the centre and back keeps the centre fixed while scaling.
        p.translate(area.center());
        p.scale(s, s);
        p.translate(-area.center());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(area, snap, QRectF(snap.rect()));
    };
    return t;
}

Transition Transition::standardPage()
{
    // A zoom in from 0.95 with a fade on the fast-out-slow-in curve.
    return fadeScale(300, 300, 0.95, curves::fastOutSlowIn());
}

Transition Transition::dialog() { return fade(150, 150, curves::easeOut()); }
