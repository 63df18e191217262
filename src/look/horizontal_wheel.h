#pragma once

class QAbstractScrollArea;

// Lets a mouse wheel scroll a horizontal rail: the vertical part of a wheel
// step (else its horizontal part) moves the rail sideways by as many pixels,
// at once and kept within its ends. A step the rail cannot take (it fits, or
// stands at that end) goes on to the page around it, as does other input.
class HorizontalWheel {
public:
    static void apply(QAbstractScrollArea* area);
};
