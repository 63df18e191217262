#pragma once
#include <QScrollArea>

class PullToRefresh;

// A vertical scroll view that always scrolls and reloads on a pull: at the
// top, a drag downwards (or a firm wheel turn upwards) past the threshold
// shows the indicator (white on deep emerald) and, on release, emits
// refreshRequested() and ends the gesture at once.
class RetailPullRefresh : public QScrollArea {
    Q_OBJECT
public:
    static constexpr double kThreshold = 64;  // design px of pull
    static constexpr double kMaxPull = 100;

    explicit RetailPullRefresh(QWidget* parent = nullptr);
    double pull() const;

Q_SIGNALS:
    void refreshRequested();

private:
    PullToRefresh* _gesture;
};
