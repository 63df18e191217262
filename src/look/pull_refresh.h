#pragma once
#include <QColor>
#include <QObject>
#include <QPointF>
#include <functional>

class QScrollArea;
class QWidget;

// Pull to refresh over a scroll view: at the top of the view, a drag down of
// kDistance or more (a round indicator follows it) or three notches of the
// wheel upwards runs `refresh` once. The view need not be scrollable. A press
// that turned into a pull is never a tap on what lies under it.
class PullToRefresh : public QObject {
public:
    static constexpr double kDistance = 80;  // design px of drag

    PullToRefresh(QScrollArea* area, std::function<void()> refresh, QColor colour = QColor(0xD3, 0x2F, 0x2F));
    ~PullToRefresh() override;

    // How far the press now held has pulled (0 when none).
    double pull() const { return _pull; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool atTop() const;
    bool inArea(QObject* o) const;
    void setPull(double pull);

    QScrollArea* _area;
    std::function<void()> _refresh;
    QWidget* _indicator;
    bool _pressed = false;
    bool _pulling = false;
    QPointF _pressGlobal;
    double _pull = 0;
    int _wheel = 0;
};

// Gives `area` a pull to refresh (owned by `area`).
PullToRefresh* installPullToRefresh(QScrollArea* area, std::function<void()> refresh);
