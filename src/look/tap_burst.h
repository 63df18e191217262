#pragma once
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

// Swallows the rest of a fast tap burst once its first tap has made its
// control go away (hidden, destroyed, covered by what opened or closed) or its
// screen has settled the tap (`settle`): the later presses of the burst that
// land where that control was never reach what now lies there. A press after
// a pause of `kBurstMs` starts a new burst and goes through at once.
class TapBurst : public QObject {
    Q_OBJECT
public:
    static constexpr int kBurstMs = 350;

    // Watches the application's presses while it lives.
    explicit TapBurst(QObject* parent);
    ~TapBurst() override;

    // The tap on `w` (or inside it) has done its work: the rest of its burst
    // is swallowed even though the control is still there.
    static void settle(const QWidget* w);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool _swallowPress(QWidget* receiver, const QPointF& global) const;

    QPointer<QWidget> _tapped;  // the control the burst's first delivered press reached
    QRect _tappedRect;          // where it was then, in global coordinates
    bool _settled = false;
    bool _swallowing = false;  // the current press was swallowed: so are its moves and release
    quint64 _lastTimestamp = 0;
    QPointF _lastGlobal;
};
