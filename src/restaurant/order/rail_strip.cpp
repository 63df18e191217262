/*
 * Builds a sideways scrolling row inside a given widget and sets its measures. The pointers handed
 * back belong to the widget tree under that widget, so they last only as long as it does.
 */
#include "restaurant/order/rail_strip.h"

#include "look/horizontal_wheel.h"
#include "look/metrics.h"
#include "look/my_custom_scroll_behavior.h"
#include "look/see_through_scroll.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

RailStrip RailStrip::build(QWidget* view, const Lengths& lengths)
{
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(0, 0, 0, 0);
    RailStrip r;
    r.area = new QScrollArea(view);
    r.area->setFrameShape(QFrame::NoFrame);
    r.area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    r.area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    r.area->setWidgetResizable(true);
    r.strip = new QWidget;
    r.row = new QHBoxLayout(r.strip);
    // Uses area and row, which have no default values, so both must be made first.
    r.setLengths(lengths);
    look::setSeeThroughWidget(r.area, r.strip);
    MyCustomScrollBehavior::apply(r.area);
    HorizontalWheel::apply(r.area);
    col->addWidget(r.area);
    return r;
}

void RailStrip::setLengths(const Lengths& lengths) const
{
    using look::dpi;
    // The height includes the row's margins: 60 with 8 above and below leaves 44 for the items.
    area->setFixedHeight(dpi(lengths.height));
    const QMarginsF& m = lengths.margins;
    row->setContentsMargins(dpi(m.left()), dpi(m.top()), dpi(m.right()), dpi(m.bottom()));
    row->setSpacing(dpi(lengths.spacing));
}
