#pragma once
#include <QEasingCurve>
#include <QPixmap>
#include <QRectF>
#include <functional>

class QPainter;

// How a route enters and leaves: the durations and how its snapshot is drawn
// at each animation value. Routes animate a snapshot of their content and show
// the live widgets once the animation ends.
struct Transition {
    // Draws `snapshot` (the route's content, whose resting place is `area`) at
    // animation value `v` (0 → 1 while opening, 1 → 0 while closing).
    using Painter =
        std::function<void(QPainter& p, const QPixmap& snapshot, const QRectF& area, double v, bool closing)>;

    int forwardMs = 0;
    int reverseMs = 0;
    Painter paint;

    bool isInstant(bool closing) const { return (closing ? reverseMs : forwardMs) <= 0 || !paint; }

    static Transition none();
    // The platform's standard page change: a fade with a slight zoom (300 ms).
    static Transition standardPage();
    static Transition fade(int forwardMs, int reverseMs, const QEasingCurve& curve);
    // Fades in while scaling from `fromScale` to 1 about the centre (both on `curve`).
    static Transition fadeScale(int forwardMs, int reverseMs, double fromScale, const QEasingCurve& curve);
    // The plain dialog route: a fade (150 ms).
    static Transition dialog();
};
