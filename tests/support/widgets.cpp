/*
 * Reads widget trees by their shown text and sends them timed mouse and key input. The lookups
 * share two helpers that decide what a widget's text is and whether it counts as visible, so
 * click() finds just what texts() would list. The input functions advance the event time stamps
 * themselves, so code that judges by those stamps sees human spacing without real waiting.
 */
#include "support/widgets.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

namespace ui {

namespace {
    QString textOfWidget(const QWidget* w)
    {
        if (auto* l = qobject_cast<const QLabel*>(w))
            return l->text();
        if (auto* b = qobject_cast<const QAbstractButton*>(w))
            return b->text();
        if (auto* e = qobject_cast<const QLineEdit*>(w))
            return e->text();
        // Other widgets count when they carry a "text" property, declared or dynamic; without one
        // the variant is invalid and the text empty.
        const QVariant v = w->property("text");
        return v.isValid() ? v.toString() : QString();
    }

    bool visibleIn(const QWidget* w, const QWidget* root)
    {
        // Judged relative to `root`, so a page hidden below it is left out. While `root` itself is
        // not visible, each descendant passes, even an explicitly hidden one.
        return w->isVisibleTo(const_cast<QWidget*>(root)) || !root->isVisible();
    }
}  // namespace

QStringList texts(const QWidget* root)
{
    QStringList out;
    if (!root)
        return out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!visibleIn(w, root))
            continue;
        const QString t = textOfWidget(w);
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

bool showsText(const QWidget* root, const QString& text) { return texts(root).contains(text); }

bool showsTextContaining(const QWidget* root, const QString& part)
{
    for (const auto& t : texts(root))
        if (t.contains(part))
            return true;
    return false;
}

QWidget* findByText(const QWidget* root, const QString& text)
{
    if (!root)
        return nullptr;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (visibleIn(w, root) && textOfWidget(w) == text)
            return w;
    return nullptr;
}

bool click(const QWidget* root, const QString& text)
{
    QWidget* w = findByText(root, text);
    if (!w)
        return false;
    // A true result means the widget was found, not that it acted: a disabled button ignores
    // click().
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->click();
        return true;
    }
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    return true;
}

QString shownCaption(const QAbstractButton* button)
{
    const QString t = button ? button->text() : QString();
    QString out;
    // "&Pay" gives "Pay" and "Fish && Chips" gives "Fish & Chips"; a single "&" at the end is
    // dropped too.
    for (int i = 0; i < t.size(); ++i) {
        if (t[i] != QLatin1Char('&'))
            out += t[i];
        else if (i + 1 < t.size() && t[i + 1] == QLatin1Char('&'))
            out += t[++i];
    }
    return out;
}

void fingerTaps(QWidget* target, QPoint pos, int count, int gapMs, int holdMs)
{
    // The target's top-level widget must have been shown or otherwise given a native window, since
    // windowHandle() is null before that.
    QWindow* window = target->window()->windowHandle();
    const QPointF local = window->mapFromGlobal(target->mapToGlobal(pos));
    const QPointF global = target->mapToGlobal(QPointF(pos));
    int& stamp = QTest::lastMouseTimestamp;
    for (int i = 0; i < count; ++i) {
        // The first press is set clear of earlier clicks. With the defaults, a later one comes 250
        // - 80 = 170 ms after the last release, so 250 ms after the last press; `gapMs` must not
        // be below `holdMs`.
        stamp += i == 0 ? QTest::mouseDoubleClickInterval : gapMs - holdMs;
        qt_handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress,
                            Qt::NoModifier, stamp);
        QCoreApplication::processEvents();
        stamp += holdMs;
        qt_handleMouseEvent(window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease,
                            Qt::NoModifier, stamp);
        QCoreApplication::processEvents();
    }
    // Later clicks of a test are not taken for part of these.
    stamp += QTest::mouseDoubleClickInterval;
}

bool waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0.
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

void typeAsAPerson(QObject* receiver, const QString& text)
{
    // Static, so the first key of a later call is still 150 ms after the last key of the one
    // before.
    static ulong stamp = 1'000'000;
    for (const QChar c : text) {
        stamp += 150;
        // The key code is 0; only the event's text carries the character, so handlers that look at
        // key codes see none.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        press.setTimestamp(stamp);
        QCoreApplication::sendEvent(receiver, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        release.setTimestamp(stamp + 20);
        QCoreApplication::sendEvent(receiver, &release);
    }
}

}  // namespace ui
