/*
 * Sets up a frameless, vertically scrolling area and leaves the gesture to a PullToRefresh built
 * on it, whose callback is passed on as refreshRequested() and whose pull amount is read back
 * through pull().
 */
#include "look/retail_pull_refresh.h"

#include "core/colour.h"
#include "look/pull_refresh.h"
#include "look/slim_scroll_bar.h"

RetailPullRefresh::RetailPullRefresh(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("RetailPullRefresh"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    look::styleSlimScrollBar(this);
    viewport()->setAutoFillBackground(false);

    PullRefreshSettings settings;
    // The gesture takes its limits from the header's constants: 64 to trigger, 100 at most.
    settings.distance = kThreshold;
    settings.drag = 0.5;  // the pull trails the finger
    settings.maxPull = kMaxPull;
    settings.colour = colour::argb(0xFF059669);
    settings.wheelWindowMs = 600;
    _gesture = new PullToRefresh(
        this, [this] { Q_EMIT refreshRequested(); }, settings);
}

double RetailPullRefresh::pull() const { return _gesture->pull(); }
