#pragma once

class QAbstractScrollArea;

// Lets a mouse wheel scroll a horizontal rail: the vertical part of a wheel
// step (else its horizontal part) moves the rail sideways by as many pixels,
// at once and kept within its ends. Other input goes through.
class HorizontalWheel {
public:
    static void apply(QAbstractScrollArea* area);
};
