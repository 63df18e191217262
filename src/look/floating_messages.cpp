#include "look/floating_messages.h"

#include "look/control_areas.h"

#include "core/colour.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/shadow.h"
#include "look/text_label.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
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

FloatingMessages::FloatingMessages(QWidget* host)
    : QObject(host), _host(host), _timer(new QTimer(this)), _watch(new QTimer(this))
{
    setObjectName(QStringLiteral("floating-messages"));
    _timer->setSingleShot(true);
    // What the screen shows changes under a message (a cart panel fading in,
    // a dialog's rows): the bar moves off a control that came to lie under it.
    _watch->setInterval(100);
    connect(_watch, &QTimer::timeout, this, &FloatingMessages::keepOffControls);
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
        // Rises to where the bar is placed now: a new place (the window
        // resized, a control came up) holds while it rises.
        connect(a, &QVariantAnimation::valueChanged, bar, [this, bar](const QVariant& v) {
            if (bar == _bar)
                bar->move(_area.x(), _area.y() + int((1.0 - v.toDouble()) * dp(24)));
        });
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

namespace {
// The place nearest the foot (then nearest the middle) for a bar of `size`
// that meets none of `keep`, within `room`; none when there is no such place.
std::optional<QRect> freePlace(const QSize& size, const QRect& room, const QList<QRect>& keep, int gap)
{
    if (size.width() > room.width() || size.height() > room.height())
        return std::nullopt;
    QList<int> tops = {room.bottom() + 1 - size.height(), room.top()};
    QList<int> lefts = {room.center().x() - size.width() / 2, room.left(), room.right() + 1 - size.width()};
    for (const QRect& k : keep) {
        tops << k.top() - gap - size.height() << k.bottom() + 1 + gap;
        lefts << k.left() - gap - size.width() << k.right() + 1 + gap;
    }
    tops.removeIf([&](int y) { return y < room.top() || y + size.height() > room.bottom() + 1; });
    lefts.removeIf([&](int x) { return x < room.left() || x + size.width() > room.right() + 1; });
    std::sort(tops.begin(), tops.end(), std::greater<int>());
    tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
    const int middle = room.center().x() - size.width() / 2;
    std::sort(lefts.begin(), lefts.end(),
              [middle](int a, int b) { return std::abs(a - middle) < std::abs(b - middle); });
    for (int y : tops) {
        QList<QRect> row;
        for (const QRect& k : keep)
            if (k.bottom() >= y && k.top() < y + size.height())
                row << k;
        for (int x : lefts) {
            const QRect r(QPoint(x, y), size);
            if (std::none_of(row.cbegin(), row.cend(), [&](const QRect& k) { return k.intersects(r); }))
                return r;
        }
    }
    return std::nullopt;
}
}  // namespace

void FloatingMessages::place()
{
    if (!_bar || !_host)
        return;
    const int margin = dpi(15);
    const int full = std::max(0, _host->width() - 2 * margin);
    int floor = _host->height();
    for (QWidget* child : _host->findChildren<QWidget*>()) {
        if (child == _bar || !child->property(kFloorProperty).toBool() || !child->isVisibleTo(_host))
            continue;
        const QRect r(child->mapTo(_host, QPoint(0, 0)), child->size());
        if (r.bottom() >= _host->height() - 1)
            floor = std::min(floor, r.top());
    }
    // The controls of what is on top: a dialog's, or the screen's (its
    // bottom bar included); a dialog's backdrop keeps the screen's taps.
    const Navigator* nav = qobject_cast<Navigator*>(_host.data());
    const Route* top = nav ? nav->topRoute() : nullptr;
    const QList<QRect> keep = top ? controlareas::controls(_host, top->content()) : QList<QRect>();
    const QRect room(margin, dpi(10), full, std::max(0, floor - dpi(20)));
    const int asked = _current && _current->width > 0 ? std::min(full, dpi(_current->width)) : full;
    QList<int> widths = {asked};
    for (int w : {dpi(480), dpi(380)})
        if (w < widths.last())
            widths << w;
    auto heightAt = [this](int w) {
        return _bar->hasHeightForWidth() ? _bar->heightForWidth(w) : _bar->sizeHint().height();
    };
    // Clear of a dialog's whole panel and all its controls together where
    // there is room for that (not straddling its panel), else clear of its
    // controls and of the texts it shows (a receipt's rows), else clear of
    // each control.
    QList<QRect> panelToo = keep;
    QList<QRect> textsToo = keep;
    if (top && !top->options().opaque) {
        if (!keep.isEmpty())
            panelToo << std::accumulate(keep.cbegin(), keep.cend(), QRect(), [](const QRect& a, const QRect& b) {
                            return a | b;
                        }).adjusted(-dpi(20), -dpi(20), dpi(20), dpi(20));
        if (const QWidget* content = top->content(); content && content->isVisible()) {
            panelToo << QRect(content->mapTo(_host, QPoint()), content->size()).adjusted(-dpi(4), -dpi(4), dpi(4),
                                                                                          dpi(4));
            textsToo << controlareas::texts(_host, content);
        }
    }
    // The free place nearest the foot, whatever width it takes (the widest
    // of those as low): a narrower bar at the foot, where the cashier looks
    // for it, rather than a wide one up among the controls.
    std::optional<QRect> spot;
    for (const QList<QRect>* avoid : {&std::as_const(panelToo), &std::as_const(textsToo), &keep}) {
        for (int w : widths) {
            const std::optional<QRect> at = freePlace(QSize(w, heightAt(w)), room, *avoid, dpi(10));
            if (at && (!spot || at->bottom() > spot->bottom()))
                spot = at;
        }
        if (spot)
            break;
    }
    // Nowhere free: at the foot, where taps go through it to what lies beneath.
    const bool covers = !spot;
    QRect bar = spot ? *spot : QRect(margin + (full - asked) / 2, 0, asked, heightAt(asked));
    // Never past the window's edges, whatever the room left.
    if (const int most = std::max(1, _host->width() - 2 * margin); bar.width() > most)
        bar.setSize(QSize(most, heightAt(most)));
    bar.moveLeft(std::clamp(bar.left(), 0, std::max(0, _host->width() - bar.width())));
    if (covers)
        bar.moveBottom(std::max(bar.height(), floor - dpi(10)) - 1);
    // A passing message without an action never takes a tap: what it may lie
    // over (a painted card, a control that came up under it) gets it.
    const bool passing = _current && _current->actionLabel.isEmpty() && (!_current->persist || covers);
    _bar->setAttribute(Qt::WA_TransparentForMouseEvents, passing);
    _bar->setGeometry(bar);
    _area = bar;
    _coveredAtPlace = covers && top ? controlareas::controls(_host, top->content(), bar) : QList<QRect>();
    if (_current)
        _watch->start();
    Q_EMIT placed();
}

void FloatingMessages::keepOffControls()
{
    if (!_bar || !_current || _leaving) {
        _watch->stop();
        return;
    }
    const Navigator* nav = qobject_cast<Navigator*>(_host.data());
    const Route* top = nav ? nav->topRoute() : nullptr;
    if (!top)
        return;
    const QList<QRect> keep = controlareas::controls(_host, top->content(), _area);
    if (keep == _coveredAtPlace)
        return;
    if (std::any_of(keep.cbegin(), keep.cend(), [this](const QRect& k) { return k.intersects(_area); }))
        place();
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

void FloatingMessages::showInstead(const QWidget* context, const QString& text, int durationMs)
{
    hideCurrent(context);
    FloatingMessage m;
    m.text = text;
    m.durationMs = durationMs;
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
        if (watched == _area &&
            (e->type() == QEvent::Show || e->type() == QEvent::Resize || e->type() == QEvent::Move ||
             e->type() == QEvent::ParentChange)) {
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
        // Only a bar resting at the foot of the view takes room from it.
        if (!view.intersects(bar.adjusted(0, -look::dpi(10), 0, 0)) || bar.bottom() + look::dpi(12) < view.bottom())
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
