/*
 * Keeps one process-wide full-screen flag and a button that follows it. After init, the window
 * manager's enter and leave events write the flag, and set writes it too once a request succeeds.
 * The button redraws from the flag's notifier, not from its own click, so it is right whoever
 * changed the window.
 */
#include "look/fullscreen.h"

#include "look/icons.h"
#include "look/metrics.h"
#include "platform_gui/window_manager.h"

#include <QPointer>

namespace {
struct FullscreenState {
    Observable<bool> isOn{false};
    // Owner of the window listener's connections; replaced on reset.
    std::unique_ptr<QObject> listener;
};
FullscreenState& fullscreenState()
{
    static FullscreenState s;
    return s;
}
}  // namespace

QCoro::Task<> Fullscreen::init()
{
    WindowManager& wm = WindowManagers::current();
    QPointer<WindowManager> guard(&wm);
    // The manager may be destroyed while this is suspended, and wm is a bare reference, so the
    // guard is checked before wm is used again.
    if (!co_await wm.ensureInitialized() || !guard)
        co_return;
    FullscreenState& s = fullscreenState();
    // Tested after the wait: of two overlapping calls the first to resume connects and the other
    // stops here, so each event has one connection.
    if (s.listener)
        co_return;
    s.listener = std::make_unique<QObject>();
    QObject::connect(&wm, &WindowManager::enteredFullScreen, s.listener.get(),
                     [] { fullscreenState().isOn.set(true); });
    QObject::connect(&wm, &WindowManager::leftFullScreen, s.listener.get(), [] { fullscreenState().isOn.set(false); });
}

Observable<bool>& Fullscreen::isOnValue() { return fullscreenState().isOn; }

QCoro::Task<> Fullscreen::set(bool on)
{
    if (!co_await WindowManagers::current().setFullScreen(on))
        co_return;
    fullscreenState().isOn.set(on);
}

QCoro::Task<> Fullscreen::toggle() { return set(!isOn()); }

void Fullscreen::exitIfOn()
{
    if (isOn())
        set(false);
}

void Fullscreen::resetForTest()
{
    // Destroying the listener drops both connections, so a later init can connect afresh.
    fullscreenState().listener.reset();
    fullscreenState().isOn.set(false);
}

FullscreenButton::FullscreenButton(const QColor& iconColor, QWidget* parent)
    : QToolButton(parent), _iconColor(iconColor)
{
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, [] { Fullscreen::toggle(); });
    connect(Fullscreen::isOnValue().notifier(), &ObservableNotifier::changed, this, [this] { refresh(); });
    look::onLookChanged(this, [this] { refresh(); });
    refresh();
}

void FullscreenButton::refresh()
{
    const bool on = Fullscreen::isOn();
    const int px = look::dpi(24);
    setIcon(icons::icon(on ? QStringLiteral("fullscreen_exit") : QStringLiteral("fullscreen"), _iconColor, px));
    setIconSize(QSize(px, px));
    setToolTip(QString::fromUtf8(on ? kExitTip : kEnterTip));
    setProperty("fullscreenOn", on);
}
