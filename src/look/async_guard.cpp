/*
 * Lets an asynchronous action run one at a time and keeps a button's look in step with it. A tap
 * reaches run(), which marks the guard busy, awaits the action, releases the guard and then
 * reports an error if one was thrown. Both changes of the busy flag emit changed(), on which the
 * button rebuilds its options.
 */
#include "look/async_guard.h"

#include "platform/coro_callback.h"

#include <QPointer>

AsyncGuard::AsyncGuard(Action action, QObject* parent) : QObject(parent), _action(std::move(action)) { }

void AsyncGuard::setEnabled(bool enabled)
{
    if (enabled == _enabled)
        return;
    _enabled = enabled;
    Q_EMIT changed();
}

void AsyncGuard::setReporter(Reporter r) { corocallback::setReporter(std::move(r)); }

void AsyncGuard::report(std::exception_ptr error, const QString& context) { corocallback::report(error, context); }

QCoro::Task<> AsyncGuard::run()
{
    if (_busy)
        co_return;
    // Busy before the first wait: a second tap before the redraw finds it set.
    _busy = true;
    Q_EMIT changed();
    QPointer<AsyncGuard> self(this);
    // The copy lives in the coroutine's frame, so the callable and its captures outlast a
    // setAction() or the guard's destruction during the wait.
    const Action action = _action;
    std::exception_ptr error;
    try {
        if (action)
            co_await action();
    } catch (...) {
        error = std::current_exception();
    }
    // The reporter may throw itself; the guard is released first and that error goes on.
    if (self) {
        self->_busy = false;
        Q_EMIT self->changed();
    }
    if (error)
        report(error, QString::fromLatin1(kContext));
}

AsyncActionButton::AsyncActionButton(Options o, QWidget* parent)
    : GlassButton(GlassButtonOptions{}, parent), _o(std::move(o)), _guard(new AsyncGuard(_o.action, this))
{
    _guard->setEnabled(_o.enabled);
    connect(_guard, &AsyncGuard::changed, this, [this] { refresh(); });
    refresh();
}

void AsyncActionButton::setActionEnabled(bool enabled) { _guard->setEnabled(enabled); }

void AsyncActionButton::setButtonOptions(Options o)
{
    _o = std::move(o);
    _guard->setAction(_o.action);
    _guard->setEnabled(_o.enabled);
    // setEnabled() emits nothing when the flag is unchanged, so a new label or colour needs this
    // call to show.
    refresh();
}

void AsyncActionButton::refresh()
{
    GlassButtonOptions b;
    const bool busy = _guard->isBusy();
    if (_guard->canRun())
        b.onTap = [g = QPointer<AsyncGuard>(_guard)] {
            if (g)
                g->run();
        };
    b.label = busy && !_o.busyLabel.isEmpty() ? _o.busyLabel : _o.label;
    b.icon = _o.icon;
    b.busy = busy;
    b.height = _o.height;
    if (!_o.colors.isEmpty())
        b.colors = _o.colors;
    b.fontSize = _o.fontSize;
    setOptions(b);
}
