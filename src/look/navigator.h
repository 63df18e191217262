#pragma once
#include "look/transition.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>
#include <coroutine>
#include <functional>
#include <memory>

class Navigator;
class QAbstractButton;
class Route;

// How a route shows: a page covers the routes beneath it; a dialog leaves
// them visible behind an optional barrier and sits where `alignment` puts it.
struct RouteOptions {
    QString name;
    bool opaque = true;
    QColor barrierColor = Qt::transparent;
    bool barrierDismissible = false;
    QString barrierLabel;  // read out for the barrier of a dismissible dialog
    Transition transition = Transition::standardPage();
    Qt::Alignment alignment = Qt::AlignCenter;
    QMargins insets;  // kept free at the navigator's edges (dialogs)
    // When above 0, a dialog grows to show the whole of its scrolling body,
    // up to this fraction of the navigator's height; it scrolls beyond.
    double heightFraction = 0;
    // When set, the content outlives the route: as the route closes it goes
    // back under this widget, hidden, to be shown again by a later route.
    QPointer<QWidget> keepContentIn;

    static RouteOptions page(const QString& name = QString(), Transition t = Transition::standardPage());
    static RouteOptions dialog(const QColor& barrier, bool dismissible, Transition t = Transition::dialog());
};

namespace detail {
struct RouteResultState {
    bool done = false;
    QVariant value;
    std::vector<std::coroutine_handle<>> waiters;
    QPointer<Route> route;
    void complete(const QVariant& v);
};
}  // namespace detail

// The result of a route: `co_await` it to get the value the route was closed
// with (an invalid QVariant when it was dismissed or closed without one).
class RouteFuture {
public:
    RouteFuture() = default;
    bool isValid() const { return bool(_s); }
    bool isDone() const { return !_s || _s->done; }
    QVariant value() const { return _s ? _s->value : QVariant(); }
    Route* route() const { return _s ? _s->route.data() : nullptr; }

    bool await_ready() const noexcept { return isDone(); }
    void await_suspend(std::coroutine_handle<> h) { _s->waiters.push_back(h); }
    QVariant await_resume() const { return value(); }

private:
    friend class Route;
    friend class Navigator;
    explicit RouteFuture(std::shared_ptr<detail::RouteResultState> s) : _s(std::move(s)) { }
    std::shared_ptr<detail::RouteResultState> _s;
};

// One entry of the navigator's stack: holds the screen or dialog content,
// paints the barrier, and closes on a tap on a dismissible barrier.
class Route : public QWidget {
    Q_OBJECT
public:
    ~Route() override;
    QWidget* content() const { return _content; }
    const RouteOptions& options() const { return _options; }
    QString name() const { return _options.name; }
    Navigator* navigator() const;
    bool isCurrent() const;
    RouteFuture future() const { return RouteFuture(_result); }
    // Where the content rests inside the route.
    QRect contentGeometry() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    friend class Navigator;
    Route(Navigator* nav, QWidget* content, RouteOptions options);
    void layoutContent();
    void complete(const QVariant& v);

    QPointer<QWidget> _content;
    RouteOptions _options;
    std::shared_ptr<detail::RouteResultState> _result;
    QPointer<QWidget> _savedFocus;
    bool _barrierShown = true;

    // A dialog keeps the pictures its closing transition starts from: its
    // content and what lies beneath, taken as it entered and brought up to date
    // where something has painted since (`*Stale`), so closing draws only that.
    QPixmap _keptShot, _keptBeneath;
    QRegion _shotStale, _beneathStale;  // content and navigator coordinates
    QRect _keptArea;
    QSize _keptNavSize;
};

// The in-window navigator of the root view: a stack of routes (pages and
// dialogs), their transitions, awaitable results and a barrier for dialogs;
// nothing here runs a nested event loop. Named routes are registered by app/
// so feature folders can open each other's screens without including them.
class Navigator : public QWidget {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*(const QVariantMap& args)>;
    using DialogFactory = std::function<QCoro::Task<QVariant>(QWidget* context, const QVariantMap& args)>;

    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    static void registerRoute(const QString& name, Factory factory);
    static bool hasRoute(const QString& name);
    static void clearRoutesForTest();
    static QWidget* build(const QString& name, const QVariantMap& args = {});
    // Dialogs that a folder opens by name (their code lives in another folder).
    static void registerDialog(const QString& name, DialogFactory factory);
    static bool hasDialog(const QString& name);
    static QCoro::Task<QVariant> openDialog(QWidget* context, const QString& name, const QVariantMap& args = {});

    // The navigator that shows `w` (its nearest ancestor).
    static Navigator* of(const QWidget* w);
    // The application's root navigator (the first one still alive).
    static Navigator* root();
    // The route that encloses `w`, if any.
    static Route* routeOf(const QWidget* w);
    // Whether `w` is in the top route of its navigator.
    static bool isCurrent(const QWidget* w);
    // Closes the route enclosing `inside` with `result`, only while it is the
    // top route; a late or repeated call never closes the route beneath.
    static bool popOnce(const QWidget* inside, const QVariant& result = {});
    // Whether `page` may act on a key of its own now: it is in the top route
    // and nothing opens or closes over it (no transition plays, and no route
    // closed while the event now handled was delivered: a dialog that closed
    // on Enter does not pass that Enter on to the page beneath).
    static bool isSettledOn(const QWidget* page);
    // Puts `content` under `holder`, hidden, as a route built with
    // `RouteOptions::keepContentIn` leaves it when it closes: in no route
    // until one shows it (a dialog built ahead of its first use).
    static void keepAside(QWidget* content, QWidget* holder);
    // Makes `button` what Enter presses while its dialog is the top route and
    // no text field of it has the focus (a field keeps its own Enter).
    static void setEnterButton(QAbstractButton* button);
    // A field whose Enter goes on to that button (an amount typed, then Enter).
    static void passEnterOn(QWidget* field);

    // Off under the test harness: routes then open and close at once.
    static void setAnimationsEnabled(bool on);
    static bool animationsEnabled();

    RouteFuture pushRoute(QWidget* content, RouteOptions options);
    void push(QWidget* screen, const QString& name = QString());
    void pushNamed(const QString& name, const QVariantMap& args = {});
    // Replaces the route that shows `current` (Back does not lead to it); the
    // old route leaves once the new one has entered.
    RouteFuture replace(const QWidget* current, QWidget* content, RouteOptions options);
    RouteFuture replaceNamed(const QWidget* current, const QString& name, const QVariantMap& args, Transition t);
    // Replaces the whole stack with `screen`.
    void replaceAll(QWidget* screen, const QString& name = QString());
    void replaceAllNamed(const QString& name, const QVariantMap& args = {});
    RouteFuture replaceAllRoute(QWidget* content, RouteOptions options);
    // Closes the top route (never the last page).
    bool pop(const QVariant& result = {});
    // Closes `route` only when it is the top route.
    bool popRoute(Route* route, const QVariant& result = {});

    // Where a route opened now with `options` would lay `content` out.
    QRect contentGeometryFor(const QWidget* content, const RouteOptions& options) const;
    // Ahead of a route opening with `options`, while the till is idle: lays
    // `content` out where the route will and draws its picture, and makes the
    // pictures the opening draws into (see sparePicture).
    void prepareFor(QWidget* content, const RouteOptions& options);
    QWidget* top() const;
    Route* topRoute() const;
    QString topName() const;
    int depth() const;
    QList<Route*> routes() const;
    bool isAnimating() const;
    // No transition plays and none still leaves the screen in bands.
    bool isAtRest() const;
    // Ends every running transition at once.
    void finishAnimations();

Q_SIGNALS:
    void topChanged();

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    friend class Route;
    // Enter in a dialog presses its Enter button (setEnterButton).
    bool pressEnterButton(QObject* watched, QEvent* e);
    // Escape that no control took closes a dialog a tap beside it would close.
    bool closeOnEscape(QObject* watched, QEvent* e);
    Route* addRoute(QWidget* content, RouteOptions options);
    void enter(Route* r, std::function<void()> done);
    void settle();
    void removeRoute(Route* r, const QVariant& result);
    void focusTop();
    // What the navigator shows now, read from the window's last frame once
    // pending paints are done; null when the window has no such frame.
    QPixmap shownFrame();
    void keepPictures(Route* r, const QPixmap& beneath, const QPixmap& shot);
    void dropKeptPictures();
    void keptContentMoved();
    void refreshWhenQuiet();
    void notePainted(QWidget* w, const QRegion& region);
    // Brings the kept pictures up to date within `limit` (all when null).
    void refreshKept(const QRect& limit = QRect());
    void renderBeneath(Route* r, QPixmap& into, const QRegion& region);
    // A picture of `pixels` device pixels to draw over, one a dialog let go of
    // when there is one: a new one's pages are faulted in as it is first
    // drawn (several ms at a window's size), and a quiet spell's release of
    // free memory would take back the pages of one freed.
    QPixmap sparePicture(const QSize& pixels, qreal dpr);
    void keepSpare(const QPixmap& pm);
    // A page is grabbed with its window background; a dialog's content only
    // as it paints itself (into a spare), so rounded corners stay clear of a
    // square backdrop.
    QPixmap grabLaidOut(QWidget* w, bool opaque);

    QList<QPointer<Route>> _routes;
    QPointer<QWidget> _layer;
    QPixmap _frameBefore;  // the frame before the newest route showed
    QList<QPixmap> _spares;
    QPointer<Route> _keeping;
    class QTimer* _refresher = nullptr;
    class QTimer* _quiet = nullptr;
    int _refreshBand = 0;
    bool _rendering = false;
    bool _justClosed = false;  // a route closed; cleared once the event loop is back
};
