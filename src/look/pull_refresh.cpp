/*
 * Turns a downward drag, or upward wheel notches, at the top of a scroll area into one call of a
 * refresh callback. A single event filter on the application sees the input: a press is
 * remembered, moves may turn it into a pull, and the release decides whether the pull was long
 * enough. Drag lengths pass through pullFor to setPull, which places the badge and sets its arc.
 * The wheel keeps a count of its own, apart from the drag state.
 */
#include "look/pull_refresh.h"

#include "look/metrics.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// A white arc on a round badge of the given colour, closing as the pull nears its distance.
class PullRefreshBadge : public QWidget {
public:
    PullRefreshBadge(QColor colour, QWidget* parent) : QWidget(parent), _colour(colour)
    {
        setObjectName(QStringLiteral("pullRefreshIndicator"));
        setFixedSize(look::dpSize(40, 40));
        // The badge lies over the scrolled content, so the mouse must reach what is beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    double progress = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_colour);
        p.drawEllipse(rect());
        const double inset = look::dp(11);
        p.setPen(QPen(Qt::white, look::dp(2.5), Qt::SolidLine, Qt::RoundCap));
        // Qt counts angles in sixteenths of a degree: the arc starts at twelve o'clock and the
        // negative span runs clockwise. Progress 0.5 gives 144 degrees; from 1 on it stays at 288,
        // so the ring never closes fully.
        p.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 90 * 16,
                  -int(360 * 16 * std::min(1.0, progress) * 0.8));
    }

private:
    QColor _colour;
};

// Counts from the first call, so only the difference between two readings means something.
qint64 pullRefreshClockMs()
{
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.elapsed();
}

}  // namespace

// Both this object and the badge are children of the area and go with it. The badge hangs on the
// area, not on the viewport's content, so it does not scroll.
PullToRefresh::PullToRefresh(QScrollArea* area, std::function<void()> refresh, const PullRefreshSettings& settings)
    : QObject(area), _area(area), _settings(settings), _refresh(std::move(refresh)),
      _indicator(new PullRefreshBadge(settings.colour, area))
{
    // The whole application's events: a press on a card or tile inside the
    // view reaches that widget, not the viewport.
    qApp->installEventFilter(this);
}

PullToRefresh::~PullToRefresh() { qApp->removeEventFilter(this); }

// Also true when there is nothing to scroll, as value and minimum are then equal.
bool PullToRefresh::atTop() const
{
    const QScrollBar* bar = _area->verticalScrollBar();
    return bar->value() <= bar->minimum();
}

// The application's filter also sees objects that are no widgets, hence the check before the cast.
// The viewport is compared by itself because isAncestorOf is false for the widget itself; the
// scroll bars lie outside it and do not count.
bool PullToRefresh::inArea(QObject* o) const
{
    if (!o->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(o);
    QWidget* viewport = _area->viewport();
    return _area->isVisible() && (w == viewport || viewport->isAncestorOf(w));
}

// An upward drag gives 0. With `drag` 0.5 and no limit, 200 px dragged are a pull of 100.
double PullToRefresh::pullFor(double dragged) const
{
    const double pull = std::max(0.0, dragged * _settings.drag);
    return _settings.maxPull > 0 ? std::min(pull, look::dp(_settings.maxPull)) : pull;
}

void PullToRefresh::setPull(double pull)
{
    _pull = pull;
    auto* badge = static_cast<PullRefreshBadge*>(_indicator);
    badge->progress = pull / look::dp(_settings.distance);
    badge->setVisible(pull > 0);
    if (pull > 0) {
        const QPoint top = _area->viewport()->geometry().topLeft();
        // With a limit the pull itself stops there; without one the indicator stops at the distance.
        const double shown = _settings.maxPull > 0 ? pull : std::min(pull, look::dp(_settings.distance));
        // The badge's lower edge follows the pull, so it slides in from above the viewport: 40 px
        // high and shown at 50, its top is 10 px below the viewport's top.
        badge->move(top.x() + (_area->viewport()->width() - badge->width()) / 2,
                    top.y() + int(shown) - badge->height());
        badge->raise();
        badge->update();
    }
}

bool PullToRefresh::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::LeftButton && inArea(watched)) {
            // A press away from the top leaves this false, and the whole drag is then ignored,
            // even if the view reaches the top during it.
            _pressed = atTop();
            _pulling = false;
            _pressGlobal = me->globalPosition();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (!_pressed || !(me->buttons() & Qt::LeftButton))
            break;
        const QPointF d = me->globalPosition() - _pressGlobal;
        // A pull starts only when clearly downward: with 10 px across, 12 down is not enough, 16
        // is. Once started it is not tested again, so the finger may wander.
        if (!_pulling && d.y() > look::dp(8) && d.y() > std::abs(d.x()) * 1.5 && atTop())
            _pulling = true;
        if (_pulling) {
            setPull(pullFor(d.y()));
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (!_pressed || static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton)
            break;
        _pressed = false;
        if (!_pulling)
            break;
        // Measured afresh from the release point, not taken from the last move. The state and the
        // badge are reset before the callback, which therefore finds no pull in progress.
        const double pulled = pullFor(static_cast<QMouseEvent*>(e)->globalPosition().y() - _pressGlobal.y());
        _pulling = false;
        setPull(0);
        if (pulled >= look::dp(_settings.distance))
            _refresh();
        return true;
    }
    case QEvent::Wheel: {
        // Counted once, where the view itself gets it.
        if (watched != _area->viewport())
            break;
        const int dy = static_cast<QWheelEvent*>(e)->angleDelta().y();
        // A notch downwards, or one while scrolled away from the top, starts the count again.
        if (!atTop() || dy <= 0) {
            _wheel = 0;
            break;
        }
        const qint64 now = pullRefreshClockMs();
        // The gap is measured from the previous notch, not from the first of the series.
        if (_settings.wheelWindowMs > 0 && now - _wheelAt > _settings.wheelWindowMs)
            _wheel = 0;
        _wheelAt = now;
        _wheel += dy;
        // One notch of a common wheel is 120 units, so three make 360; finer steps add up to the
        // same sum.
        if (_wheel >= 3 * 120) {
            _wheel = 0;
            _refresh();
        }
        break;
    }
    case QEvent::Resize:
        // Places the badge again, centred for the new width, while a pull is held.
        if (watched == _area && _pull > 0)
            setPull(_pull);
        break;
    default:
        break;
    }
    return false;
}

PullToRefresh* installPullToRefresh(QScrollArea* area, std::function<void()> refresh)
{
    return area ? new PullToRefresh(area, std::move(refresh)) : nullptr;
}
