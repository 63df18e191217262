#include "look/retail_pull_refresh.h"

#include "core/colour.h"
#include "look/metrics.h"
#include "look/slim_scroll_bar.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// The round indicator: a white arc on deep emerald, stroke 2.5.
class Indicator : public QWidget {
public:
    explicit Indicator(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(look::dpSize(40, 40));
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
        p.setBrush(colour::argb(0xFF059669));
        p.drawEllipse(rect());
        const double inset = look::dp(11);
        p.setPen(QPen(Qt::white, look::dp(2.5), Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 90 * 16,
                  -int(360 * 16 * std::min(1.0, progress) * 0.8));
    }
};

qint64 monotonicMs()
{
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.elapsed();
}

}  // namespace

RetailPullRefresh::RetailPullRefresh(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("RetailPullRefresh"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    look::styleSlimScrollBar(this);
    viewport()->setAutoFillBackground(false);
    _indicator = new Indicator(this);
    qApp->installEventFilter(this);
}

RetailPullRefresh::~RetailPullRefresh() { qApp->removeEventFilter(this); }

bool RetailPullRefresh::atTop() const { return verticalScrollBar()->value() <= verticalScrollBar()->minimum(); }

bool RetailPullRefresh::inViewport(QObject* o) const
{
    auto* w = qobject_cast<QWidget*>(o);
    return w && (w == viewport() || viewport()->isAncestorOf(w));
}

void RetailPullRefresh::setPull(double pull)
{
    _pull = pull;
    auto* ind = static_cast<Indicator*>(_indicator);
    ind->progress = pull / look::dp(kThreshold);
    ind->setVisible(pull > 0);
    ind->move((width() - ind->width()) / 2, int(pull - ind->height()));
    ind->raise();
    ind->update();
}

void RetailPullRefresh::finish()
{
    const bool go = _pull >= look::dp(kThreshold);
    _pulling = false;
    setPull(0);
    if (go)
        Q_EMIT refreshRequested();
}

void RetailPullRefresh::resizeEvent(QResizeEvent* e)
{
    QScrollArea::resizeEvent(e);
    setPull(_pull);
}

bool RetailPullRefresh::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::LeftButton && inViewport(watched)) {
            _pressed = true;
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
        if (!_pulling && d.y() > look::dp(8) && d.y() > std::abs(d.x()) * 1.5 && atTop())
            _pulling = true;
        if (_pulling) {
            setPull(std::clamp(d.y() * 0.5, 0.0, look::dp(kMaxPull)));
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (!_pressed)
            break;
        _pressed = false;
        if (_pulling) {
            finish();
            return true;
        }
        break;
    }
    case QEvent::Wheel: {
        auto* we = static_cast<QWheelEvent*>(e);
        if (!inViewport(watched) || !atTop() || we->angleDelta().y() <= 0) {
            _wheel = 0;
            break;
        }
        const qint64 now = monotonicMs();
        if (now - _wheelAt > 600)
            _wheel = 0;
        _wheelAt = now;
        _wheel += we->angleDelta().y();
        if (_wheel >= 360) {  // three notches upwards while at the top
            _wheel = 0;
            Q_EMIT refreshRequested();
        }
        break;
    }
    default:
        break;
    }
    return QScrollArea::eventFilter(watched, e);
}
