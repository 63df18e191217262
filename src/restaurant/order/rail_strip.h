#pragma once
#include <QMarginsF>

class QHBoxLayout;
class QScrollArea;
class QWidget;

// The sideways strip of a rail over the order screen (the tickets, the held
// carts): a scroll area without bars that scrolls by drag and by mouse wheel,
// holding one row, seen through to the glass behind.
struct RailStrip {
    // In design pixels: the strip's height, the row's margins and the gap between its items.
    struct Lengths {
        double height;
        QMarginsF margins;
        double spacing;
    };

    QScrollArea* area;
    QWidget* strip;
    QHBoxLayout* row;

    // Fills `view` with a new strip.
    static RailStrip build(QWidget* view, const Lengths& lengths);
    // Sets the lengths for the display scale now.
    void setLengths(const Lengths& lengths) const;
};
