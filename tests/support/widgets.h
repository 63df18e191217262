#pragma once
#include <QEvent>
#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <functional>

class QAbstractButton;

// Finding and driving widgets by what they show.
namespace ui {
// Every visible text under `root` (labels, buttons, line edits), in tree order.
QStringList texts(const QWidget* root);
bool showsText(const QWidget* root, const QString& text);  // exact match of some widget's text
bool showsTextContaining(const QWidget* root, const QString& part);
// The first visible widget under `root` whose text equals `text` (buttons, labels, or a clickable with that label).
QWidget* findByText(const QWidget* root, const QString& text);
// Clicks the widget showing `text`; false when none.
bool click(const QWidget* root, const QString& text);
// What a push or tool button shows of its text: the style drops a lone "&"
// (a shortcut marker) and shows "&&" as "&".
QString shownCaption(const QAbstractButton* button);
// Taps `target` at `pos` `count` times as a finger does, through its window:
// each press held `holdMs`, presses `gapMs` apart by their time stamps, so a
// quick second press reaches the widget as the double-click Qt makes of it.
void fingerTaps(QWidget* target, QPoint pos, int count, int gapMs = 250, int holdMs = 80);
// Runs the event loop until `pred` holds or the time is up.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);
// Counts the paint events a widget receives while it lives (`onPaint` runs at each).
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* widget, std::function<void()> onPaint = {}) : _onPaint(std::move(onPaint))
    {
        widget->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++count;
            if (_onPaint)
                _onPaint();
        }
        return false;
    }

private:
    std::function<void()> _onPaint;
};
// Types `text` into `receiver` (a field, or a window that hands the keys to
// its focused field) as a person does: each key stamped 150 ms after the
// last. Keys sent back to back would be a scanner's burst.
void typeAsAPerson(QObject* receiver, const QString& text);
}  // namespace ui
