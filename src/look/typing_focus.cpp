/*
 * Moves the keyboard focus into a line edit and selects its text. take does so at once; the other
 * two functions wait for an event, a mouse press or a change of the navigator's top. Both then
 * queue their work, so it runs after the current event has been dealt with.
 */
#include "look/typing_focus.h"

#include "look/navigator.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMetaObject>

namespace typingfocus {

void take(QWidget* screen, QLineEdit* field)
{
    if (!screen || !field || !screen->isVisible() || !field->isVisible() || !Navigator::isCurrent(screen))
        return;
    if (field->hasFocus())
        return;
    // Only a visible line edit inside screen keeps the focus; a focused button, or a field
    // elsewhere, gives way to field.
    QWidget* f = QApplication::focusWidget();
    if (f && screen->isAncestorOf(f) && qobject_cast<QLineEdit*>(f) && f->isVisible())
        return;
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

namespace {
    class SelectAllOnTap : public QObject {
    public:
        using QObject::QObject;

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::FocusIn &&
                static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason) {
                // After the press has placed the cursor.
                auto* field = static_cast<QLineEdit*>(watched);
                // With field as the context, the queued call is dropped if the field is destroyed
                // first.
                QMetaObject::invokeMethod(
                    field, [field] { field->selectAll(); }, Qt::QueuedConnection);
            }
            return false;
        }
    };
}  // namespace

// The filter is a child of the field and dies with it.
void selectAllOnTap(QLineEdit* field) { field->installEventFilter(new SelectAllOnTap(field)); }

void followTop(QWidget* screen, std::function<void()> again)
{
    static constexpr const char* kFollows = "typingFocusFollowsTop";
    Navigator* nav = Navigator::of(screen);
    if (!nav || screen->property(kFollows).toBool())
        return;
    // Marked only once a navigator was found, so a call made too early can be repeated.
    screen->setProperty(kFollows, true);
    QObject::connect(nav, &Navigator::topChanged, screen, [screen, again = std::move(again)] {
        QMetaObject::invokeMethod(screen, again, Qt::QueuedConnection);
    });
}

}  // namespace typingfocus
