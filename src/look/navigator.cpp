#include "look/navigator.h"
#include "look/scan_refusal.h"

#include "core/test_harness.h"
#include "look/face_cache.h"
#include "look/see_through_scroll.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QBackingStore>
#include <QHash>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QVariantAnimation>
#include <QWindow>
#include <optional>

// Set on a route once it is closed or replaced (it may still show while the
// new one enters); read by the floating messages, which leave with it.
constexpr const char* kLeavingProperty = "routeLeaving";
// The object name of a transition's picture over the routes (while it plays and while it leaves).
constexpr const char* kLayerName = "navigatorTransition";

namespace {
struct Registry {
    QHash<QString, Navigator::Factory> routes;
    QHash<QString, Navigator::DialogFactory> dialogs;
    QList<QPointer<Navigator>> navigators;
    std::optional<bool> animations;
    // Contents handed back by closed routes: in no route until shown again.
    QSet<const QWidget*> kept;
};
Registry& registry()
{
    static Registry r;
    return r;
}

// Draws one transition: the frozen view of what lies beneath, the barrier at
// the animation's value and the route's snapshot as its transition says.
class TransitionLayer : public QWidget {
public:
    // `onScreen`: the window already shows the first frame (the pictures are
    // of what it shows), so that frame is not drawn again. Without a
    // `snapshot` the layer waits, showing what lies beneath, for start().
    TransitionLayer(QWidget* parent, QPixmap beneath, QColor barrier, std::optional<QPixmap> snapshot, QRect area,
                    Transition t, bool closing, std::function<void()> done, bool onScreen = false)
        : QWidget(parent), _beneath(std::move(beneath)), _barrier(barrier), _snapshot(snapshot.value_or(QPixmap())),
          _area(area), _transition(std::move(t)), _closing(closing), _onScreen(onScreen), _done(std::move(done))
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Taps pass through to the routes beneath, already at rest; the
        // navigator ends the animation when one begins.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(parent->rect());
        setObjectName(QLatin1String(kLayerName));
        _anim = new QVariantAnimation(this);
        _anim->setStartValue(closing ? 1.0 : 0.0);
        _anim->setEndValue(closing ? 0.0 : 1.0);
        _anim->setDuration(closing ? _transition.reverseMs : _transition.forwardMs);
        _value = closing ? 1.0 : 0.0;
        connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _value = v.toDouble();
            if (_anim->currentTime() > 0)
                _onScreen = false;
            update();
        });
        connect(_anim, &QVariantAnimation::finished, this, [this] { finish(true); });
        raise();
        show();
        if (snapshot)
            _anim->start();
    }

    void start(QPixmap snapshot)
    {
        if (_finished || _anim->state() != QAbstractAnimation::Stopped)
            return;
        _snapshot = std::move(snapshot);
        _anim->start();
    }

    // Ends the transition; one that reached its end leaves a band a turn.
    void finish(bool reachedEnd = false)
    {
        if (_finished)
            return;
        _finished = true;
        _anim->stop();
        if (std::exchange(_onScreen, false) && reachedEnd)
            update();
        auto done = std::move(_done);
        if (reachedEnd)
            reveal();
        else
            leave();
        if (done)
            done();
    }

    bool isFinished() const { return _finished; }

    void leave()
    {
        // Hidden, it needs its pictures no more: the kept ones they share are
        // then drawn into without a copy of the whole window.
        _beneath = QPixmap();
        _snapshot = QPixmap();
        hide();
        deleteLater();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Opaque and on top, so nothing beneath is drawn over what shows; a
        // grab still draws it, and a see-through window's store is cleared.
        if (_onScreen && p.paintEngine() && window()->backingStore() &&
            !window()->testAttribute(Qt::WA_TranslucentBackground) &&
            p.paintEngine()->paintDevice() == window()->backingStore()->paintDevice())
            return;
        QColor b = _barrier;
        b.setAlphaF(float(_barrier.alphaF() * std::clamp(_value, 0.0, 1.0)));
        // In bands: each full-window copy, fill and slide would otherwise be
        // handed to Qt's painting threads and waited for, which on a busy
        // two-core till (a catalogue being read) stops a frame for 10-20 ms.
        look::paintInBands(
            p, QRectF(rect()),
            [&] {
                p.drawPixmap(QPoint(), _beneath);
                if (b.alpha() > 0)
                    p.fillRect(rect(), b);
                if (_snapshot.isNull())
                    return;
                p.save();
                _transition.paint(p, _snapshot, QRectF(_area), _value, _closing);
                p.restore();
            },
            64);
    }

private:
    // Its last frame is what the routes show now: it leaves in bands from the
    // bottom, one a turn, so that they are drawn again in pieces rather than
    // in one frame (a shrinking height uncovers only the band, and what stays
    // needs no painting).
    void reveal()
    {
        constexpr int kBands = 6;
        setAttribute(Qt::WA_StaticContents);
        const int band = std::max(1, (height() + kBands - 1) / kBands);
        auto* timer = new QTimer(this);
        timer->setInterval(0);
        connect(timer, &QTimer::timeout, this, [this, timer, band] {
            if (height() == 0) {
                timer->stop();
                leave();
                return;
            }
            resize(width(), std::max(0, height() - band));
        });
        timer->start();
    }

    QPixmap _beneath;
    QColor _barrier;
    QPixmap _snapshot;
    QRect _area;
    Transition _transition;
    bool _closing;
    bool _onScreen;
    std::function<void()> _done;
    QVariantAnimation* _anim = nullptr;
    double _value = 0;
    bool _finished = false;
};

// Redraws `region` of a dialog's kept picture from its widgets.
void redrawShot(QWidget* w, QPixmap& pm, const QRegion& region)
{
    QPainter p(&pm);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setClipRegion(region);
    p.fillRect(region.boundingRect(), Qt::transparent);
    p.end();
    w->render(&pm, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
}

// The kept pictures are brought up to date after a dialog has entered in
// this many bands, one an event-loop turn.
constexpr int kKeptBands = 6;
}  // namespace

// --- RouteOptions ----------------------------------------------------------

RouteOptions RouteOptions::page(const QString& name, Transition t)
{
    RouteOptions o;
    o.name = name;
    o.transition = std::move(t);
    return o;
}

RouteOptions RouteOptions::dialog(const QColor& barrier, bool dismissible, Transition t)
{
    RouteOptions o;
    o.opaque = false;
    o.barrierColor = barrier;
    o.barrierDismissible = dismissible;
    o.transition = std::move(t);
    return o;
}

void detail::RouteResultState::complete(const QVariant& v)
{
    if (done)
        return;
    done = true;
    value = v;
    auto ws = std::move(waiters);
    waiters.clear();
    // Resume later, never inside the call that closed the route.
    for (auto h : ws)
        QMetaObject::invokeMethod(
            qApp, [h] { h.resume(); }, Qt::QueuedConnection);
}

// --- Route -----------------------------------------------------------------

Route::Route(Navigator* nav, QWidget* content, RouteOptions options)
    : QWidget(nav), _content(content), _options(std::move(options)),
      _result(std::make_shared<detail::RouteResultState>())
{
    _result->route = this;
    setObjectName(QStringLiteral("route:") + _options.name);
    if (!_options.opaque && _options.barrierDismissible)
        setAccessibleName(_options.barrierLabel);
    if (_content) {
        registry().kept.remove(_content);
        _content->setParent(this);
        _content->installEventFilter(this);
    }
    setGeometry(nav->rect());
    layoutContent();
}

Route::~Route() { complete(QVariant()); }

Navigator* Route::navigator() const { return qobject_cast<Navigator*>(parentWidget()); }

bool Route::isCurrent() const
{
    const Navigator* n = navigator();
    return n && n->topRoute() == this;
}

namespace {
// What the outermost vertical scroll areas of `content` hold beyond what
// they ask for: the height that shows the whole of each.
int navigatorScrollRoom(const QWidget* content)
{
    int room = 0;
    for (const QScrollArea* a : content->findChildren<QScrollArea*>()) {
        // A list given a height of its own keeps it.
        if (a->isHidden() || a->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff ||
            a->minimumHeight() == a->maximumHeight())
            continue;
        bool nested = false;
        for (const QWidget* p = a->parentWidget(); p && p != content && !nested; p = p->parentWidget())
            nested = qobject_cast<const QScrollArea*>(p) != nullptr;
        if (!nested)
            room += std::max(0, look::wholeContentHeight(a) - a->sizeHint().height());
    }
    return room;
}
}  // namespace

namespace {
// Where a route filling `rect` lays its content out.
QRect routeContentRect(const QRect& rect, const QWidget* content, const RouteOptions& options)
{
    if (!content || options.opaque)
        return rect;
    const QRect avail = rect.marginsRemoved(options.insets);
    // A minimum set on the content counts too: the widget would take it anyway
    // and spill past the centred box onto the right and bottom edges.
    const QSize hint = content->sizeHint().expandedTo(content->minimumSizeHint()).expandedTo(content->minimumSize());
    const int w = std::clamp(std::min(hint.width(), content->maximumWidth()), 0, std::max(0, avail.width()));
    int h = content->hasHeightForWidth() ? content->heightForWidth(w) : hint.height();
    if (h < 0)
        h = hint.height();
    if (options.heightFraction > 0) {
        h += navigatorScrollRoom(content);
        h = std::min(h, int(rect.height() * options.heightFraction));
    }
    h = std::max(h, content->minimumHeight());
    h = std::clamp(std::min(h, content->maximumHeight()), 0, std::max(0, avail.height()));
    return QStyle::alignedRect(Qt::LeftToRight, options.alignment, QSize(w, h), avail);
}
}  // namespace

QRect Route::contentGeometry() const { return routeContentRect(rect(), _content, _options); }

void Route::layoutContent()
{
    if (_content)
        _content->setGeometry(contentGeometry());
}

void Route::resizeEvent(QResizeEvent*) { layoutContent(); }

bool Route::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == _content && e->type() == QEvent::LayoutRequest && !_options.opaque)
        QMetaObject::invokeMethod(this, &Route::layoutContent, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, e);
}

void Route::paintEvent(QPaintEvent*)
{
    if (_options.opaque || _options.barrierColor.alpha() == 0 || !_barrierShown)
        return;
    QPainter p(this);
    p.fillRect(rect(), _options.barrierColor);
}

void Route::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    if (_options.opaque || !_options.barrierDismissible)
        return;
    if (_content && _content->geometry().contains(e->position().toPoint()))
        return;
    if (Navigator* n = navigator())
        n->popRoute(this);
}

void Route::complete(const QVariant& v) { _result->complete(v); }

// --- Navigator -------------------------------------------------------------

Navigator::Navigator(QWidget* parent) : QWidget(parent)
{
    registry().navigators.append(this);
    qApp->installEventFilter(this);
    _quiet = new QTimer(this);
    _quiet->setSingleShot(true);
    _quiet->setInterval(30);
    connect(_quiet, &QTimer::timeout, this, [this] {
        if (_keeping && !_refresher->isActive()) {
            _refreshBand = 0;
            _refresher->start();
        }
    });
    _refresher = new QTimer(this);
    _refresher->setInterval(0);
    connect(_refresher, &QTimer::timeout, this, [this] {
        if (!_keeping || _layer || _refreshBand >= kKeptBands) {
            _refresher->stop();
            return;
        }
        // Not while a transition's picture leaves: the routes it uncovers paint again.
        if (!isAtRest())
            return;
        // What is pending paints first, so that it counts before the band is drawn.
        QCoreApplication::sendPostedEvents(window(), QEvent::UpdateRequest);
        if (!_keeping)
            return;
        const int h = height();
        const int top = h * _refreshBand / kKeptBands;
        const int bottom = h * (_refreshBand + 1) / kKeptBands;
        ++_refreshBand;
        refreshKept(QRect(0, top, width(), bottom - top));
    });
}

Navigator::~Navigator()
{
    registry().navigators.removeAll(this);
    for (const auto& r : _routes)
        if (r)
            r->complete(QVariant());
}

void Navigator::registerRoute(const QString& name, Factory factory)
{
    registry().routes.insert(name, std::move(factory));
}
bool Navigator::hasRoute(const QString& name) { return registry().routes.contains(name); }
void Navigator::clearRoutesForTest()
{
    registry().routes.clear();
    registry().dialogs.clear();
}

QWidget* Navigator::build(const QString& name, const QVariantMap& args)
{
    auto it = registry().routes.constFind(name);
    return it == registry().routes.cend() ? nullptr : (*it)(args);
}

void Navigator::registerDialog(const QString& name, DialogFactory factory)
{
    registry().dialogs.insert(name, std::move(factory));
}
bool Navigator::hasDialog(const QString& name) { return registry().dialogs.contains(name); }

QCoro::Task<QVariant> Navigator::openDialog(QWidget* context, const QString& name, const QVariantMap& args)
{
    const auto it = registry().dialogs.constFind(name);
    if (it == registry().dialogs.cend())
        co_return QVariant();
    const DialogFactory f = *it;
    co_return co_await f(context, args);
}

Navigator* Navigator::of(const QWidget* w)
{
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* n = qobject_cast<Navigator*>(p))
            return n;
    return nullptr;
}

Navigator* Navigator::root()
{
    for (const auto& n : registry().navigators)
        if (n)
            return n;
    return nullptr;
}

Route* Navigator::routeOf(const QWidget* w)
{
    const QSet<const QWidget*>& kept = registry().kept;
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        if (auto* r = qobject_cast<Route*>(const_cast<QWidget*>(p)))
            return r;
        // Kept content waits under another widget's route; it is not in it.
        if (!kept.isEmpty() && kept.contains(p))
            return nullptr;
    }
    return nullptr;
}

void Navigator::keepAside(QWidget* content, QWidget* holder)
{
    if (!content || !holder)
        return;
    // Not hide(): a widget hidden explicitly would stay hidden in the route
    // that shows it next; one put under a shown holder is hidden until then.
    if (content->parentWidget() != holder)
        content->setParent(holder);
    if (!registry().kept.contains(content)) {
        registry().kept.insert(content);
        connect(content, &QObject::destroyed, QCoreApplication::instance(),
                [content] { registry().kept.remove(content); });
    }
}

bool Navigator::isCurrent(const QWidget* w)
{
    Route* r = routeOf(w);
    return r && r->isCurrent();
}

bool Navigator::popOnce(const QWidget* inside, const QVariant& result)
{
    Route* r = routeOf(inside);
    if (!r || !r->isCurrent())
        return false;
    return r->navigator()->popRoute(r, result);
}

bool Navigator::isSettledOn(const QWidget* page)
{
    Route* r = routeOf(page);
    Navigator* nav = r ? r->navigator() : nullptr;
    if (!nav)
        return true;
    return nav->topRoute() == r && !nav->_justClosed && nav->isAtRest();
}

void Navigator::setAnimationsEnabled(bool on) { registry().animations = on; }
bool Navigator::animationsEnabled() { return registry().animations.value_or(!TestHarness::isActive()); }

QList<Route*> Navigator::routes() const
{
    QList<Route*> out;
    for (const auto& r : _routes)
        if (r)
            out << r;
    return out;
}

Route* Navigator::topRoute() const
{
    for (auto it = _routes.crbegin(); it != _routes.crend(); ++it)
        if (*it)
            return *it;
    return nullptr;
}

QWidget* Navigator::top() const
{
    Route* r = topRoute();
    return r ? r->content() : nullptr;
}

QString Navigator::topName() const
{
    Route* r = topRoute();
    return r ? r->name() : QString();
}

QRect Navigator::contentGeometryFor(const QWidget* content, const RouteOptions& options) const
{
    return routeContentRect(rect(), content, options);
}

int Navigator::depth() const { return int(routes().size()); }
bool Navigator::isAnimating() const { return bool(_layer); }

bool Navigator::isAtRest() const
{
    if (_layer)
        return false;
    for (QWidget* c : findChildren<QWidget*>(QLatin1String(kLayerName), Qt::FindDirectChildrenOnly))
        if (!c->isHidden())
            return false;
    return true;
}

void Navigator::finishAnimations()
{
    while (_layer) {
        auto* layer = static_cast<TransitionLayer*>(_layer.data());
        _layer = nullptr;
        layer->finish();
    }
}

Route* Navigator::addRoute(QWidget* content, RouteOptions options)
{
    finishAnimations();
    dropKeptPictures();
    // What lies beneath the new route is what shows now.
    const bool animates = animationsEnabled() && !options.transition.isInstant(false) && isVisible() && content;
    _frameBefore = animates ? shownFrame() : QPixmap();
    if (Route* below = topRoute()) {
        QWidget* f = QApplication::focusWidget();
        below->_savedFocus = (f && below->isAncestorOf(f)) ? f : nullptr;
    }
    auto* r = new Route(this, content, std::move(options));
    _routes.append(r);
    r->raise();
    r->show();
    return r;
}

void Navigator::enter(Route* r, std::function<void()> done)
{
    const Transition& t = r->options().transition;
    if (!animationsEnabled() || t.isInstant(false) || !isVisible() || !r->content()) {
        settle();
        if (done)
            done();
        return;
    }
    // What lies beneath, then the route's own first frame.
    QPixmap beneath = std::exchange(_frameBefore, QPixmap());
    const bool beneathShown = !beneath.isNull() && beneath.deviceIndependentSize().toSize() == size();
    if (!beneathShown) {
        r->hide();
        beneath = grab();
        r->show();
    }
    r->layoutContent();
    const QColor barrier = r->options().opaque ? QColor(Qt::transparent) : r->options().barrierColor;
    QPointer<Route> guard(r);
    auto snap = std::make_shared<QPixmap>();
    auto* layer = new TransitionLayer(
        this, beneath, barrier, std::nullopt, r->contentGeometry(), t, false,
        [this, guard, done, beneath, snap] {
            _layer = nullptr;
            settle();
            if (guard)
                keepPictures(guard, beneath, *snap);
            if (done)
                done();
        },
        beneathShown);
    _layer = layer;
    // The route's picture is drawn in a turn of its own: until then the
    // layer shows what lies beneath, as the opening's first frame does.
    QTimer::singleShot(0, layer, [layer, guard, snap, this] {
        if (layer->isFinished())
            return;
        if (!guard || !guard->content()) {
            layer->finish();
            return;
        }
        guard->layoutContent();
        *snap = grabLaidOut(guard->content(), guard->options().opaque);
        layer->start(*snap);
    });
    settle();
}

void Navigator::settle()
{
    // Routes beneath the top page are hidden once nothing animates over them.
    const QList<Route*> rs = routes();
    int firstShown = 0;
    for (int i = int(rs.size()) - 1; i >= 0; --i)
        if (rs[i]->options().opaque) {
            firstShown = i;
            break;
        }
    for (int i = 0; i < rs.size(); ++i) {
        const bool shown = i >= firstShown;
        if (rs[i]->isVisible() != shown)
            rs[i]->setVisible(shown);
    }
    if (_layer)
        _layer->raise();
    focusTop();
}

void Navigator::focusTop()
{
    Route* r = topRoute();
    if (!r || _layer)
        return;
    QWidget* f = QApplication::focusWidget();
    if (f && r->isAncestorOf(f))
        return;
    if (r->_savedFocus && r->_savedFocus->isVisible()) {
        r->_savedFocus->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!r->content())
        return;
    for (QWidget* w : r->content()->findChildren<QWidget*>()) {
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    r->content()->setFocus(Qt::OtherFocusReason);
}

RouteFuture Navigator::pushRoute(QWidget* content, RouteOptions options)
{
    if (!content)
        return {};
    Route* r = addRoute(content, std::move(options));
    const RouteFuture f = r->future();
    enter(r, nullptr);
    Q_EMIT topChanged();
    return f;
}

void Navigator::push(QWidget* screen, const QString& name) { pushRoute(screen, RouteOptions::page(name)); }
void Navigator::pushNamed(const QString& name, const QVariantMap& args) { push(build(name, args), name); }

RouteFuture Navigator::replace(const QWidget* current, QWidget* content, RouteOptions options)
{
    Route* old = routeOf(current);
    if (!content || !old || old->navigator() != this || !_routes.contains(old))
        return {};
    old->setProperty(kLeavingProperty, true);
    Route* r = addRoute(content, std::move(options));
    const RouteFuture f = r->future();
    QPointer<Route> oldGuard(old);
    enter(r, [this, oldGuard] {
        if (oldGuard)
            removeRoute(oldGuard, QVariant());
    });
    Q_EMIT topChanged();
    return f;
}

RouteFuture Navigator::replaceNamed(const QWidget* current, const QString& name, const QVariantMap& args, Transition t)
{
    return replace(current, build(name, args), RouteOptions::page(name, std::move(t)));
}

RouteFuture Navigator::replaceAllRoute(QWidget* content, RouteOptions options)
{
    if (!content)
        return {};
    const QList<Route*> old = routes();
    for (Route* o : old)
        o->setProperty(kLeavingProperty, true);
    Route* r = addRoute(content, std::move(options));
    const RouteFuture f = r->future();
    QList<QPointer<Route>> guards;
    for (Route* o : old)
        guards << o;
    enter(r, [this, guards] {
        for (const auto& g : guards)
            if (g)
                removeRoute(g, QVariant());
    });
    Q_EMIT topChanged();
    return f;
}

void Navigator::replaceAll(QWidget* screen, const QString& name)
{
    replaceAllRoute(screen, RouteOptions::page(name, Transition::none()));
}

void Navigator::replaceAllNamed(const QString& name, const QVariantMap& args) { replaceAll(build(name, args), name); }

void Navigator::removeRoute(Route* r, const QVariant& result)
{
    if (r == _keeping)
        dropKeptPictures();
    r->setProperty(kLeavingProperty, true);
    _routes.removeAll(r);
    if (!_justClosed) {
        _justClosed = true;
        QMetaObject::invokeMethod(
            this, [this] { _justClosed = false; }, Qt::QueuedConnection);
    }
    r->complete(result);
    r->hide();
    if (QWidget* kept = r->_content; kept && r->_options.keepContentIn) {
        kept->removeEventFilter(r);
        r->_content = nullptr;
        keepAside(kept, r->_options.keepContentIn);
    }
    r->deleteLater();
    settle();
}

bool Navigator::pop(const QVariant& result)
{
    Route* r = topRoute();
    return r && popRoute(r, result);
}

bool Navigator::popRoute(Route* r, const QVariant& result)
{
    if (!r || topRoute() != r || depth() <= 1)
        return false;
    finishAnimations();
    const Transition t = r->options().transition;
    const bool animate = animationsEnabled() && !t.isInstant(true) && isVisible() && r->content();
    QPixmap snap, beneath;
    QRect area;
    if (animate) {
        area = r->contentGeometry();
        if (r == _keeping && r->_keptNavSize == size()) {
            // The kept pictures, redrawn where something painted since: pending
            // paints first, so that what they touch counts.
            if (QLayout* l = r->content()->layout())
                l->activate();
            QCoreApplication::sendPostedEvents(window(), QEvent::UpdateRequest);
            if (r == _keeping && r->contentGeometry() == area && r->content()->geometry() == area &&
                r->_keptArea == area) {
                refreshKept();
                snap = r->_keptShot;
                beneath = r->_keptBeneath;
            }
        }
        if (snap.isNull())
            snap = grabLaidOut(r->content(), r->options().opaque);
    }
    const QColor barrier = r->options().opaque ? QColor(Qt::transparent) : r->options().barrierColor;
    removeRoute(r, result);
    if (animate) {
        // Brought up to date just now, the kept pictures compose what shows.
        const bool onScreen = !beneath.isNull();
        if (beneath.isNull())
            beneath = grab();
        _layer = new TransitionLayer(
            this, beneath, barrier, snap, area, t, true,
            [this] {
                _layer = nullptr;
                focusTop();
            },
            onScreen);
    }
    Q_EMIT topChanged();
    return true;
}

void Navigator::resizeEvent(QResizeEvent*)
{
    dropKeptPictures();
    _spares.clear();
    for (QWidget* c : findChildren<QWidget*>(QLatin1String(kLayerName), Qt::FindDirectChildrenOnly))
        if (c != _layer)
            static_cast<TransitionLayer*>(c)->leave();
    for (Route* r : routes())
        r->setGeometry(rect());
    if (_layer)
        static_cast<TransitionLayer*>(_layer.data())->finish();
}

namespace {

constexpr const char* kEnterButton = "navigatorEnterButton";

constexpr const char* kPassesEnter = "navigatorPassesEnter";

bool keepsItsEnter(const QWidget* w)
{
    if (!w || w->property(kPassesEnter).toBool())
        return false;
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

}  // namespace

void Navigator::setEnterButton(QAbstractButton* button)
{
    if (button)
        button->setProperty(kEnterButton, true);
}

void Navigator::passEnterOn(QWidget* field)
{
    if (field)
        field->setProperty(kPassesEnter, true);
}

bool Navigator::pressEnterButton(QObject* watched, QEvent* e)
{
    const auto* key = static_cast<QKeyEvent*>(e);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->isAutoRepeat() ||
        !watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != window())
        return false;
    Route* top = topRoute();
    if (!top || top->options().opaque || _layer || !top->content())
        return false;
    QWidget* focus = QApplication::focusWidget();
    if (keepsItsEnter(focus) && top->isAncestorOf(focus))
        return false;
    // A scan's Enter: the guard of the field, or of the whole form, swallows it.
    if (ScanRefusal::takesKey(focus ? static_cast<QObject*>(focus) : top->content(), *key))
        return false;
    for (QAbstractButton* b : top->content()->findChildren<QAbstractButton*>()) {
        if (b->property(kEnterButton).toBool() && b->isVisible() && b->isEnabled()) {
            b->click();
            return true;
        }
    }
    return false;
}

bool Navigator::closeOnEscape(QObject* watched, QEvent* e)
{
    const auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    Route* top = topRoute();
    if (!top || top->options().opaque || !top->options().barrierDismissible || _layer)
        return false;
    // Only a key no control of the dialog took (it reached the route), or one
    // sent to the window while nothing has the focus.
    QWidget* focus = QApplication::focusWidget();
    const bool reachedRoute = watched == top;
    const bool toWindow = watched == window() && (!focus || !top->isAncestorOf(focus));
    if (!reachedRoute && !toWindow)
        return false;
    popRoute(top);
    return true;
}

bool Navigator::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && (pressEnterButton(watched, e) || closeOnEscape(watched, e)))
        return true;
    // A tap during a transition goes to the screen being shown: the picture
    // jumps to its end so what is touched is what is seen.
    const QEvent::Type type = e->type();
    if (_keeping && !_rendering && watched->isWidgetType()) {
        if (type == QEvent::Paint)
            notePainted(static_cast<QWidget*>(watched), static_cast<QPaintEvent*>(e)->region());
        else if ((type == QEvent::Resize || type == QEvent::Move) && watched == _keeping->content())
            keptContentMoved();
    }
    if (_layer && watched->isWidgetType() &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick || type == QEvent::TouchBegin) &&
        isAncestorOf(static_cast<QWidget*>(watched)))
        finishAnimations();
    // Keyboard focus stays inside the top route while a dialog sits over the page.
    if (e->type() == QEvent::FocusIn && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        Route* top = topRoute();
        if (top && !top->options().opaque && isAncestorOf(w) && !top->isAncestorOf(w) && w != top) {
            QPointer<Navigator> self(this);
            QMetaObject::invokeMethod(
                this,
                [self] {
                    if (self)
                        self->focusTop();
                },
                Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, e);
}

// --- Kept pictures ---------------------------------------------------------

QPixmap Navigator::shownFrame()
{
    QWidget* win = window();
    QWindow* handle = win->windowHandle();
    QBackingStore* store = win->backingStore();
    if (!handle || !handle->isExposed() || !store || !isVisible())
        return {};
    // Paint what is pending, so the frame shows the widgets as they are now.
    QCoreApplication::sendPostedEvents(win, QEvent::UpdateRequest);
    QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return {};
    const QImage& frame = *static_cast<const QImage*>(device);
    const qreal dpr = frame.devicePixelRatio();
    const QRect area(mapTo(win, QPoint()), size());
    const QRect pixels = QRectF(QPointF(area.topLeft()) * dpr, QSizeF(area.size()) * dpr).toAlignedRect();
    if (pixels.isEmpty() || !frame.rect().contains(pixels))
        return {};
    QPixmap pm = sparePicture(pixels.size(), dpr);
    {
        QPainter p(&pm);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        const QRectF all(QPointF(0, 0), QSizeF(pixels.size()) / dpr);
        look::paintInBands(
            p, all, [&] { p.drawImage(all, frame, QRectF(pixels)); }, 64);
    }
    return pm;
}

QPixmap Navigator::grabLaidOut(QWidget* w, bool opaque)
{
    if (QLayout* l = w->layout())
        l->activate();
    if (opaque || w->autoFillBackground())
        return w->grab();
    const qreal dpr = w->devicePixelRatioF();
    QPixmap pm = sparePicture((QSizeF(w->size()) * dpr).toSize(), dpr);
    pm.fill(Qt::transparent);
    w->render(&pm, QPoint(), QRegion(), QWidget::DrawChildren);
    return pm;
}

QPixmap Navigator::sparePicture(const QSize& pixels, qreal dpr)
{
    for (qsizetype i = 0; i < _spares.size(); ++i) {
        const QPixmap& s = _spares[i];
        // Only one no transition or kept picture still holds.
        if (s.size() == pixels && s.devicePixelRatio() == dpr && s.isDetached())
            return _spares.takeAt(i);
    }
    QPixmap pm(pixels);
    pm.setDevicePixelRatio(dpr);
    return pm;
}

void Navigator::keepSpare(const QPixmap& pm)
{
    // A window's frame and a dialog's picture, for the next opening and
    // closing (a resize lets them all go).
    constexpr qsizetype kSpares = 4;
    if (pm.isNull())
        return;
    _spares.prepend(pm);
    while (_spares.size() > kSpares)
        _spares.removeLast();
}

void Navigator::prepareFor(QWidget* content, const RouteOptions& options)
{
    // The window's frame, its pages faulted in now.
    QPixmap frame = sparePicture((QSizeF(size()) * devicePixelRatioF()).toSize(), devicePixelRatioF());
    frame.fill(Qt::transparent);
    keepSpare(frame);
    // The route's picture, drawn as its opening will: its faces, icons and
    // text are made now, not on the tap.
    if (!content)
        return;
    content->setGeometry(contentGeometryFor(content, options));
    keepSpare(grabLaidOut(content, options.opaque));
}

void Navigator::keepPictures(Route* r, const QPixmap& beneath, const QPixmap& shot)
{
    dropKeptPictures();
    QWidget* content = r->content();
    if (r != topRoute() || r->options().opaque || !content || content->autoFillBackground() || beneath.isNull() ||
        shot.isNull())
        return;
    r->_keptBeneath = beneath;
    r->_keptShot = shot;
    r->_keptArea = QRect(content->pos(), shot.deviceIndependentSize().toSize());
    r->_keptNavSize = size();
    // What changed while the opening covered the widgets is not known: all of
    // it is redrawn, a band a turn.
    r->_beneathStale = QRegion(rect());
    r->_shotStale = QRegion(QRect(QPoint(), r->_keptArea.size()));
    _keeping = r;
    keptContentMoved();
    _refreshBand = 0;
    _refresher->start();
}

void Navigator::keptContentMoved()
{
    Route* r = _keeping;
    const QRect area = r->content()->geometry();
    if (area.size() != r->_keptArea.size() || r->_keptShot.isNull()) {
        // Drawn again at its new size, a band a turn.
        const qreal dpr = r->_keptShot.isNull() ? devicePixelRatioF() : r->_keptShot.devicePixelRatio();
        QPixmap pm((QSizeF(area.size()) * dpr).toSize());
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        r->_keptShot = pm;
        r->_shotStale = QRegion(QRect(QPoint(), area.size()));
        _refreshBand = 0;
        _refresher->start();
    }
    r->_keptArea = area;
}

void Navigator::dropKeptPictures()
{
    if (Route* r = _keeping) {
        keepSpare(std::exchange(r->_keptBeneath, QPixmap()));
        keepSpare(std::exchange(r->_keptShot, QPixmap()));
        r->_beneathStale = QRegion();
        r->_shotStale = QRegion();
    }
    _keeping = nullptr;
    _refresher->stop();
    _quiet->stop();
}

void Navigator::notePainted(QWidget* w, const QRegion& region)
{
    Route* r = _keeping;
    QWidget* content = r ? r->content() : nullptr;
    if (!content || w == r || w->objectName() == QLatin1String(kLayerName))
        return;
    if (w == content || content->isAncestorOf(w)) {
        r->_shotStale += region.translated(w->mapTo(content, QPoint()));
        refreshWhenQuiet();
        return;
    }
    if (r->isAncestorOf(w) || (w != this && !isAncestorOf(w)))
        return;
    r->_beneathStale += region.translated(w == this ? QPoint() : w->mapTo(this, QPoint()));
    refreshWhenQuiet();
}

void Navigator::refreshWhenQuiet()
{
    // A moment after something paints, the pictures are brought up to date,
    // so that closing has little left to draw. Counted from the first paint,
    // not the last: a small animation that never stops (a caret, a tile
    // fading) would otherwise leave all the rest to be drawn as it closes.
    if (!_refresher->isActive() && !_quiet->isActive())
        _quiet->start();
}

void Navigator::refreshKept(const QRect& limit)
{
    Route* r = _keeping;
    if (!r || !r->content())
        return;
    const QRect within = limit.isNull() ? rect() : limit;
    const QRegion beneath = r->_beneathStale.intersected(within);
    const QRegion shot = r->_shotStale.intersected(within.translated(-r->_keptArea.topLeft()))
                             .intersected(QRect(QPoint(), r->_keptArea.size()));
    _rendering = true;
    if (!beneath.isEmpty())
        renderBeneath(r, r->_keptBeneath, beneath);
    if (!shot.isEmpty())
        redrawShot(r->content(), r->_keptShot, shot);
    _rendering = false;
    r->_beneathStale -= within;
    r->_shotStale -= within.translated(-r->_keptArea.topLeft());
}

void Navigator::renderBeneath(Route* r, QPixmap& into, const QRegion& region)
{
    // As grab() draws the navigator, without `r`: the background, then each
    // shown child from the bottom up.
    QPainter p(&into);
    p.setClipRegion(region);
    p.fillRect(region.boundingRect(), palette().brush(backgroundRole()));
    p.end();
    for (QObject* o : children()) {
        auto* c = qobject_cast<QWidget*>(o);
        if (!c || c == r || c->isHidden() || c->objectName() == QLatin1String(kLayerName))
            continue;
        const QRegion part = region.intersected(c->geometry()).translated(-c->pos());
        if (!part.isEmpty())
            c->render(&into, c->pos() + part.boundingRect().topLeft(), part, QWidget::DrawChildren);
    }
}
