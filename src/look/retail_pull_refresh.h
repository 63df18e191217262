#pragma once
#include <QPointF>
#include <QScrollArea>

class QVariantAnimation;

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
    ~RetailPullRefresh() override;
    double pull() const { return _pull; }

Q_SIGNALS:
    void refreshRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    bool atTop() const;
    bool inViewport(QObject* o) const;
    void setPull(double pull);
    void finish();

    QWidget* _indicator;
    double _pull = 0;
    bool _pressed = false;
    bool _pulling = false;
    QPointF _pressGlobal;
    double _wheel = 0;
    qint64 _wheelAt = 0;
};
