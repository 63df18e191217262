#include "look/floating_messages.h"

#include "core/colour.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/shadow.h"
#include "look/text_label.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <optional>

using namespace look;

namespace {
class MessageBar : public QWidget {
public:
    MessageBar(QWidget* parent, const FloatingMessage& m, std::function<void()> onAction, std::function<void()> onSwipe)
        : QWidget(parent), _bg(m.background), _onSwipe(std::move(onSwipe))
    {
        setObjectName(QStringLiteral("floating-message"));
        auto* lay = new QHBoxLayout(this);
        lay->setContentsMargins(dpi(16), dpi(14), dpi(m.actionLabel.isEmpty() ? 16 : 8), dpi(14));
        lay->setSpacing(dpi(8));
        auto* label = new QLabel(m.text, this);
        label->setWordWrap(true);
        label->setFont(look::font(14, m.bold ? 700 : 400));
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, m.textColor);
        label->setPalette(pal);
        lay->addWidget(label, 1);
        if (!m.actionLabel.isEmpty()) {
            auto* action = new QPushButton(look::caption(m.actionLabel), this);
            action->setFlat(true);
            action->setCursor(Qt::PointingHandCursor);
            action->setFont(look::font(14, 700));
            action->setStyleSheet(
                QStringLiteral("QPushButton{border:none;background:transparent;color:%1;padding:%2px %3px;}")
                    .arg(m.actionColor.name(QColor::HexArgb))
                    .arg(dpi(6))
                    .arg(dpi(10)));
            connect(action, &QPushButton::clicked, this, [onAction] { onAction(); });
            lay->addWidget(action, 0, Qt::AlignVCenter);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_bg);
        p.drawRoundedRect(QRectF(rect()), dp(4), dp(4));
    }
    // Swiped down or sideways with the held mouse button (or a finger), the
    // message is dismissed: the one way to close a lasting message without
    // its action.
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            _pressAt = e->position();
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!_pressAt || !(e->buttons() & Qt::LeftButton))
            return;
        const QPointF d = e->position() - *_pressAt;
        if (d.y() >= dp(kSwipe) || std::abs(d.x()) >= dp(2 * kSwipe)) {
            _pressAt.reset();
            if (_onSwipe)
                _onSwipe();
        }
    }
    void mouseReleaseEvent(QMouseEvent*) override { _pressAt.reset(); }

private:
    static constexpr double kSwipe = 24;
    QColor _bg;
    std::function<void()> _onSwipe;
    std::optional<QPointF> _pressAt;
};
}  // namespace

FloatingMessage FloatingMessage::error(const QString& text)
{
    FloatingMessage m;
    m.text = text;
    m.background = QColor::fromRgba(0xFFFF5252);
    m.textColor = Qt::white;
    m.bold = true;
    m.durationMs = 4000;
    return m;
}

FloatingMessages::FloatingMessages(QWidget* host) : QObject(host), _host(host), _timer(new QTimer(this))
{
    setObjectName(QStringLiteral("floating-messages"));
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, [this] { hideCurrent(); });
    host->installEventFilter(this);
    if (auto* nav = qobject_cast<Navigator*>(host)) {
        // Closing or replacing a route changes the top: its messages go then. A
        // dialog opened or closed over the message moves it clear of the dialog's buttons.
        connect(nav, &Navigator::topChanged, this, [this] {
            dropLeaving();
            place();
            QMetaObject::invokeMethod(this, &FloatingMessages::place, Qt::QueuedConnection);
        });
    }
}

FloatingMessages* FloatingMessages::of(const QWidget* context)
{
    Navigator* n = Navigator::of(context);
    if (!n)
        n = Navigator::root();
    if (!n)
        return nullptr;
    if (auto* m = n->findChild<FloatingMessages*>(QStringLiteral("floating-messages"), Qt::FindDirectChildrenOnly))
        return m;
    return new FloatingMessages(n);
}

void FloatingMessages::show(const QWidget* context, const FloatingMessage& m)
{
    auto* fm = of(context);
    if (!fm)
        return;
    FloatingMessage owned = m;
    if (Route* r = Navigator::routeOf(context); r && r->navigator() == fm->_host) {
        if (isLeaving(r))
            return;  // raised by a screen on its way out
        owned.owner = r;
        owned.owned = true;
    }
    fm->enqueue(owned);
}

bool FloatingMessages::isLeaving(const QWidget* route) { return route && route->property("routeLeaving").toBool(); }

void FloatingMessages::dropLeaving()
{
    auto leaving = [](const FloatingMessage& m) { return m.owned && (!m.owner || isLeaving(m.owner)); };
    _queue.removeIf(leaving);
    if (!_current || !leaving(*_current))
        return;
    // Gone at once, without its leaving slide: its screen is leaving.
    _timer->stop();
    _current.reset();
    if (_bar)
        _bar->deleteLater();
    _bar = nullptr;
    if (!_leaving)
        showNext();
    if (!_current)
        Q_EMIT currentChanged();
}

void FloatingMessages::hideCurrent(const QWidget* context)
{
    if (auto* fm = of(context))
        fm->hideCurrent();
}

void FloatingMessages::enqueue(const FloatingMessage& m)
{
    _queue.append(m);
    if (!_current && !_leaving)
        showNext();
}

bool FloatingMessages::isShowing() const { return _current.has_value(); }
QString FloatingMessages::currentText() const { return _current ? _current->text : QString(); }
QWidget* FloatingMessages::currentBar() const { return _bar; }
QRect FloatingMessages::currentArea() const { return _current && _bar ? _area : QRect(); }

QStringList FloatingMessages::waitingTexts() const
{
    QStringList out;
    for (const auto& m : _queue)
        out << m.text;
    return out;
}

void FloatingMessages::showNext()
{
    _queue.removeIf([](const FloatingMessage& m) { return m.owned && (!m.owner || isLeaving(m.owner)); });
    if (_queue.isEmpty() || !_host)
        return;
    _current = _queue.takeFirst();
    const FloatingMessage& m = *_current;
    auto onAction = [this, cb = m.onAction] {
        hideCurrent();
        if (cb)
            cb();
    };
    auto* bar = new MessageBar(_host, m, onAction, [this] { hideCurrent(); });
    _bar = bar;
    place();
    bar->raise();
    bar->show();
    if (Navigator::animationsEnabled()) {
        auto* a = new QVariantAnimation(bar);
        a->setDuration(250);
        a->setStartValue(0.0);
        a->setEndValue(1.0);
        const QPoint end = bar->pos();
        connect(a, &QVariantAnimation::valueChanged, bar,
                [bar, end](const QVariant& v) { bar->move(end.x(), end.y() + int((1.0 - v.toDouble()) * dp(24))); });
        a->start(QAbstractAnimation::DeleteWhenStopped);
    }
    if (!m.persist)
        _timer->start(std::max(0, m.durationMs));
    Q_EMIT currentChanged();
}

void FloatingMessages::hideCurrent()
{
    _timer->stop();
    if (!_current || _leaving)
        return;
    _current.reset();
    QPointer<QWidget> bar = _bar;
    _bar = nullptr;
    auto finish = [this] {
        _leaving = false;
        showNext();
        if (!_current)
            Q_EMIT currentChanged();
    };
    if (bar && Navigator::animationsEnabled() && bar->isVisible()) {
        _leaving = true;
        auto* a = new QVariantAnimation(bar);
        a->setDuration(200);
        a->setStartValue(0.0);
        a->setEndValue(1.0);
        const QPoint start = bar->pos();
        connect(a, &QVariantAnimation::valueChanged, bar, [bar, start](const QVariant& v) {
            if (bar)
                bar->move(start.x(), start.y() + int(v.toDouble() * dp(24)));
        });
        connect(a, &QVariantAnimation::finished, this, [bar, finish] {
            if (bar)
                bar->deleteLater();
            finish();
        });
        a->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
    if (bar)
        bar->deleteLater();
    finish();
}

void FloatingMessages::clear()
{
    _queue.clear();
    hideCurrent();
}

void FloatingMessages::place()
{
    if (!_bar || !_host)
        return;
    const int margin = dpi(15);
    const int w = std::max(0, _host->width() - 2 * margin);
    const int h = _bar->hasHeightForWidth() ? _bar->heightForWidth(w) : _bar->sizeHint().height();
    int floor = _host->height();
    for (QWidget* child : _host->findChildren<QWidget*>()) {
        if (child == _bar || !child->property(kFloorProperty).toBool() || !child->isVisibleTo(_host))
            continue;
        const QRect r(child->mapTo(_host, QPoint(0, 0)), child->size());
        if (r.bottom() >= _host->height() - 1)
            floor = std::min(floor, r.top());
    }
    QRect bar(margin, std::max(0, floor - dpi(10) - h), w, h);
    // Over a dialog, the bar moves up clear of the dialog's buttons; when no
    // room is left under the top one, it goes to the top of the window.
    const Navigator* nav = qobject_cast<Navigator*>(_host.data());
    const Route* top = nav ? nav->topRoute() : nullptr;
    if (top && !top->options().opaque && top->content() && top->content()->isVisible()) {
        QList<QRect> keep;
        for (const QAbstractButton* b : top->content()->findChildren<QAbstractButton*>())
            if (b->isVisibleTo(top->content()))
                keep << QRect(b->mapTo(_host, QPoint(0, 0)), b->size());
        for (bool moved = true; moved;) {
            moved = false;
            for (const QRect& k : keep)
                if (bar.intersects(k)) {
                    bar.moveBottom(k.top() - dpi(10));
                    moved = true;
                }
            if (bar.top() < 0) {
                bar.moveTop(dpi(10));
                break;
            }
        }
    }
    _bar->setGeometry(bar);
    _area = bar;
    Q_EMIT placed();
}

bool FloatingMessages::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == _host) {
        if (e->type() == QEvent::Resize)
            place();
        else if (e->type() == QEvent::ChildAdded && _bar)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (_bar)
                        _bar->raise();
                },
                Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, e);
}

void FloatingMessages::showRefusal(const QWidget* context, const QString& text)
{
    FloatingMessage m;
    m.text = text;
    m.background = colour::argb(0xFFFF5252);
    m.textColor = Qt::white;
    m.durationMs = 6000;
    show(context, m);
}

namespace {
// The room one scroll area keeps under the message of its navigator.
class MessageRoom : public QObject {
public:
    explicit MessageRoom(QScrollArea* area) : QObject(area), _area(area)
    {
        setObjectName(QStringLiteral("floating-message-room"));
        area->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (_reserve > 0 && now && _area->widget() && _area->widget()->isAncestorOf(now))
                keepInSight(now);
        });
        if (area->isVisible())
            bind();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == _area && (e->type() == QEvent::Show || e->type() == QEvent::Resize ||
                                 e->type() == QEvent::Move || e->type() == QEvent::ParentChange)) {
            bind();
            update();
        }
        return QObject::eventFilter(watched, e);
    }

private:
    void bind()
    {
        if (!_area->isVisible())
            return;
        FloatingMessages* fm = FloatingMessages::of(_area);
        if (fm == _messages)
            return;
        if (_messages)
            disconnect(_messages, nullptr, this, nullptr);
        _messages = fm;
        if (fm) {
            connect(fm, &FloatingMessages::currentChanged, this, &MessageRoom::update);
            connect(fm, &FloatingMessages::placed, this, &MessageRoom::update);
        }
    }

    // How far the message reaches into the viewport from below, with a gap.
    int coveredHeight() const
    {
        if (!_messages || !_area->isVisible())
            return 0;
        const QRect bar = _messages->currentArea();
        auto* host = qobject_cast<QWidget*>(_messages->parent());
        if (bar.isEmpty() || !host)
            return 0;
        const QWidget* vp = _area->viewport();
        const QRect view(vp->mapTo(host, QPoint()), vp->size());
        if (!view.intersects(bar.adjusted(0, -look::dpi(10), 0, 0)))
            return 0;
        return std::clamp(view.bottom() + 1 - bar.top() + look::dpi(10), 0, view.height());
    }

    void update()
    {
        QWidget* content = _area->widget();
        if (!content)
            return;
        if (content != _content) {
            _content = content;
            _base = content->contentsMargins();
            _reserve = 0;
        }
        const int reserve = coveredHeight();
        if (reserve == _reserve)
            return;
        _reserve = reserve;
        QMargins m = _base;
        m.setBottom(m.bottom() + reserve);
        content->setContentsMargins(m);
        if (reserve > 0)
            // Once the content has its new height and the bar its new range.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    QWidget* f = QApplication::focusWidget();
                    if (f && _area->widget() && _area->widget()->isAncestorOf(f))
                        keepInSight(f);
                },
                Qt::QueuedConnection);
    }

    // Scrolls so that `w` stands between the top of the viewport and the message.
    void keepInSight(QWidget* w)
    {
        QWidget* content = _area->widget();
        if (!content)
            return;
        if (QLayout* l = content->layout())
            l->activate();
        QScrollBar* bar = _area->verticalScrollBar();
        const QRect r(w->mapTo(content, QPoint()), w->size());
        const int gap = look::dpi(8);
        const int top = bar->value();
        const int bottom = top + _area->viewport()->height() - _reserve;
        if (r.bottom() + gap > bottom)
            bar->setValue(bar->value() + r.bottom() + gap - bottom);
        if (r.top() - gap < bar->value())
            bar->setValue(r.top() - gap);
    }

    QScrollArea* _area;
    QPointer<FloatingMessages> _messages;
    QPointer<QWidget> _content;
    QMargins _base;
    int _reserve = 0;
};
}  // namespace

void FloatingMessages::keepClear(QScrollArea* area)
{
    if (area && !area->findChild<QObject*>(QStringLiteral("floating-message-room"), Qt::FindDirectChildrenOnly))
        new MessageRoom(area);
}
