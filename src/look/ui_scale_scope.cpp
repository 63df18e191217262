#include "look/ui_scale_scope.h"

#include "look/metrics.h"
#include "look/theme.h"
#include "look/ui_scale.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

UiScaleScope::UiScaleScope(QWidget* child, QWidget* parent) : QWidget(parent), _child(child)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    if (child)
        lay->addWidget(child);
    qApp->installEventFilter(this);
    connect(UiScale::value().notifier(), &ObservableNotifier::changed, this, [] { theme::applyFont(); });
}

UiScaleScope::~UiScaleScope() { qApp->removeEventFilter(this); }

bool UiScaleScope::handleKey(const QKeyEvent* e)
{
    if (e->type() != QEvent::KeyPress || e->isAutoRepeat())
        return false;
    if (!(e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    switch (e->key()) {
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        UiScale::zoomIn();
        return true;
    case Qt::Key_Minus:
        UiScale::zoomOut();
        return true;
    case Qt::Key_0:
        UiScale::reset();
        return true;
    default:
        return false;
    }
}

bool UiScaleScope::eventFilter(QObject* watched, QEvent* e)
{
    // A key press reaches the filter once per receiver on its way up; only
    // the first receiver (a widget of this window) counts. A press that
    // arrives not accepted travels on to each parent while it stays ignored:
    // accepting it ends the trip, so one press is one step. Presses are not
    // told apart by address or time stamp: a new press may reuse both.
    if (e->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->window() == window() && handleKey(static_cast<QKeyEvent*>(e))) {
            e->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}
