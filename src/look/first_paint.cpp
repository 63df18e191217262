/*
 * Delays a callback until a widget's first paint event, with a timer as the fallback. The watcher
 * is the widget's child and filters its events; whichever timer fires first reaches _run(), which
 * calls the function and disposes of the watcher.
 */
#include "look/first_paint.h"

#include <QEvent>
#include <QTimer>
#include <utility>

namespace {
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget* painted, std::function<void()> then, int latestMs)
        : QObject(painted), _then(std::move(then))
    {
        painted->installEventFilter(this);
        QTimer::singleShot(latestMs, this, [this] { _run(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The paint is under way; the frame is flushed before the next turn of the loop.
        if (e->type() == QEvent::Paint && !_due) {
            _due = true;
            QTimer::singleShot(0, this, [this] { _run(); });
        }
        return QObject::eventFilter(watched, e);
    }

private:
    void _run()
    {
        if (!_then)
            return;
        // Emptying _then first makes a second timer find nothing to do. The call comes last and
        // from a local copy, since it may delete the widget and this watcher with it.
        std::function<void()> then = std::exchange(_then, nullptr);
        parent()->removeEventFilter(this);
        deleteLater();
        then();
    }

    std::function<void()> _then;
    bool _due = false;
};
}  // namespace

void look::afterFirstPaint(QWidget* painted, std::function<void()> then, int latestMs)
{
    new FirstPaintWatch(painted, std::move(then), latestMs);
}
