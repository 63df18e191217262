/*
 * Collects the rectangles that a floating message should keep off. controls() and texts() walk the
 * widgets under `top`, cut each match to the part in view, map it into `host` and cut it again to
 * the host's bounds. `top` must lie inside `host` for the mapping to work.
 */
#include "look/control_areas.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QWidget>

namespace controlareas {

bool isControl(const QWidget* w)
{
    // A scroll bar is a QAbstractSlider too, so it has to be ruled out before the test below.
    if (qobject_cast<const QScrollBar*>(w))
        return false;
    if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
        qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
        qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QAbstractItemView*>(w))
        return true;
    if (auto* t = qobject_cast<const QPlainTextEdit*>(w))
        return !t->isReadOnly();
    if (auto* t = qobject_cast<const QTextEdit*>(w))
        return !t->isReadOnly();
    // WA_SetCursor is set on the widget that was given the cursor itself; without this test,
    // children that merely inherit the hand would count as well.
    return w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor;
}

QList<QRect> controls(const QWidget* host, const QWidget* top, const QRect& within)
{
    QList<QRect> out;
    if (!host || !top || !top->isVisible())
        return out;
    QList<QWidget*> shown = top->findChildren<QWidget*>();
    // findChildren() returns descendants only, and `top` may be a control itself.
    shown.prepend(const_cast<QWidget*>(top));
    for (const QWidget* w : std::as_const(shown)) {
        if (!w->isVisible())
            continue;
        const auto* painted = dynamic_cast<const PaintedTapTargets*>(w);
        if (!painted && !isControl(w) && !w->property(kKeepClearProperty).toBool())
            continue;
        if (within.isValid() && !QRect(w->mapTo(host, QPoint()), w->size()).intersects(within))
            continue;
        const QRect seen = w->visibleRegion().boundingRect();
        if (seen.isEmpty())
            continue;
        const QList<QRect> parts = painted ? painted->tapTargets() : QList<QRect>{w->rect()};
        for (const QRect& part : parts) {
            const QRect shown = part & seen;
            if (shown.isEmpty())
                continue;
            const QRect r = QRect(w->mapTo(host, shown.topLeft()), shown.size()) & host->rect();
            // A painting widget may meet `within` while one of its targets does not: a canvas of
            // 400 by 400 meets an area at (300, 300), its card at (0, 0, 50, 50) is left out.
            if (!r.isEmpty() && (!within.isValid() || !painted || r.intersects(within)))
                out << r;
        }
    }
    return out;
}

QList<QRect> texts(const QWidget* host, const QWidget* top)
{
    QList<QRect> out;
    for (const QLabel* l : top->findChildren<QLabel*>()) {
        if (!l->isVisible() || l->text().trimmed().isEmpty())
            continue;
        const QRect seen = l->visibleRegion().boundingRect();
        if (seen.isEmpty())
            continue;
        const QRect r = QRect(l->mapTo(host, seen.topLeft()), seen.size()) & host->rect();
        if (!r.isEmpty())
            out << r;
    }
    return out;
}

}  // namespace controlareas
