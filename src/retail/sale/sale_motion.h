#pragma once
#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QPixmap>
#include <functional>

class QVariantAnimation;

// The sale screen's entrance and switch motions. They play on live widgets
// through a painting effect (the widget keeps its place, focus and input) and
// on snapshots of what leaves (painted by a veil that takes no input).
namespace sale_motion {
constexpr int kMarginsMs = 380;
constexpr int kCartSwitchInMs = 460;
constexpr int kCartSwitchOutMs = 320;
constexpr int kHeaderSpaceMs = 360;
constexpr int kHeaderFadeMs = 220;
constexpr int kBodyInMs = 380;
constexpr int kBodyOutMs = 220;
constexpr int kRailMs = 320;
constexpr int kGlowMs = 320;
constexpr double kRise = 14;

// Motions are named so that tests can find the running ones.
inline constexpr const char* kName = "saleMotion";

bool enabled();

// Calls step(t) with t eased from 0 to 1 over `ms`, then done(). Owned by
// `owner` (stops with it). Without animations: step(1) and done() at once.
QVariantAnimation* play(QObject* owner, int ms, const QEasingCurve& curve, std::function<void(double)> step,
                        std::function<void()> done = {});

// What a switch does to the widget coming in (the one leaving does the reverse).
struct Switch {
    int inMs = 300;
    int outMs = 300;
    QPointF slide;  // start offset, as fractions of the widget's width and height
    double scaleFrom = 1.0;
    QEasingCurve curve = QEasingCurve::OutCubic;
};

// A snapshot of what `w` paints (with its children), for the leaving side.
QPixmap snapshot(QWidget* w);

// `incoming` (live, already in place) fades in; `leaving` (a snapshot of the
// widget that stood at `leavingRect` of `incoming`'s parent) fades out.
void playSwitch(QWidget* incoming, const QPixmap& leaving, const QRect& leavingRect, const Switch& s);

// Sets the margins of `host`'s layout; when the finding state changed since
// the last call (and `host` shows), they move there over `ms`.
void moveMargins(QWidget* host, const QMargins& to, bool finding, int ms = kMarginsMs);

// Shows `first` when `firstShown`, else `second` (two places of one layout
// slot); a change on screen plays switch `s`.
void switchShown(QWidget* first, QWidget* second, bool firstShown, const Switch& s);

// The cart column's switch between the cart panel and the empty-cart stage.
Switch cartSwitch();

// The entrance of a live widget: it fades in while rising `distance` design
// pixels, item `index` of a stagger (the retail rise-in timing).
void riseIn(QWidget* w, int index, double distance = kRise);
}  // namespace sale_motion

// Paints its widget faded, moved and scaled about its centre.
class SaleMotionEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit SaleMotionEffect(QObject* parent = nullptr);
    void set(double opacity, QPointF offset, double scale = 1.0);
    double opacity() const { return _opacity; }

protected:
    QRectF boundingRectFor(const QRectF& r) const override;
    void draw(QPainter* p) override;

private:
    double _opacity = 1.0;
    QPointF _offset;
    double _scale = 1.0;
};
