#pragma once
#include <QColor>
#include <QObject>
#include <QPointF>
#include <functional>

class QScrollArea;
class QWidget;

// How a pull to refresh feels and looks.
struct PullRefreshSettings {
    double distance = 80;  // design px of pull that refreshes
    double drag = 1;       // pull per px dragged
    double maxPull = 0;    // design px; 0: no limit, the indicator stops at `distance`
    QColor colour = QColor(0xD3, 0x2F, 0x2F);
    int wheelWindowMs = 0;  // notches further apart start the count again; 0: never
};

// Pull to refresh over a scroll view: at the top of the view, a drag down
// whose pull reaches `distance` (a round indicator follows it) or three
// notches of the wheel upwards runs `refresh` once. The view need not be
// scrollable. A press that turned into a pull is never a tap on what lies
// under it.
class PullToRefresh : public QObject {
public:
    static constexpr double kDistance = PullRefreshSettings().distance;  // design px of drag

    PullToRefresh(QScrollArea* area, std::function<void()> refresh, const PullRefreshSettings& settings = {});
    ~PullToRefresh() override;

    // How far the press now held has pulled (0 when none).
    double pull() const { return _pull; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool atTop() const;
    bool inArea(QObject* o) const;
    void setPull(double pull);
    double pullFor(double dragged) const;

    QScrollArea* _area;
    PullRefreshSettings _settings;
    std::function<void()> _refresh;
    QWidget* _indicator;
    bool _pressed = false;
    bool _pulling = false;
    QPointF _pressGlobal;
    double _pull = 0;
    int _wheel = 0;
    qint64 _wheelAt = 0;
};

// Gives `area` a pull to refresh (owned by `area`).
PullToRefresh* installPullToRefresh(QScrollArea* area, std::function<void()> refresh);
