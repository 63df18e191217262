/*
 * Switches the application-wide cursor flash time between its normal value and 0. A single-shot
 * timer leads to _rest(); input seen by the application's event filter leads to _wake() and starts
 * the timer afresh. Events are watched, not consumed.
 */
#include "look/caret_rest.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTimer>

CaretRest::CaretRest(QObject* parent, int quietMs)
    : QObject(parent), _quiet(new QTimer(this)), _flashTime(QGuiApplication::styleHints()->cursorFlashTime())
{
    _quiet->setSingleShot(true);
    _quiet->setInterval(quietMs);
    connect(_quiet, &QTimer::timeout, this, &CaretRest::_rest);
    QCoreApplication::instance()->installEventFilter(this);
    _quiet->start();
}

CaretRest::~CaretRest()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    _wake();
}

bool CaretRest::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    // With a quiet time of 10000 ms, a further event within the first 100 ms (over 9900 left)
    // changes nothing.
    case QEvent::InputMethod:
        // One input reaches several receivers on its way up: the timer restarts once.
        if (_resting || _quiet->remainingTime() < _quiet->interval() - 100) {
            _wake();
            _quiet->start();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, e);
}

void CaretRest::_rest()
{
    // Below 2 the carets do not blink anyway; _resting stays false, so _wake() leaves the setting
    // alone.
    if (_resting || _flashTime < 2)
        return;
    _resting = true;
    // No flash time: every caret stops its blink timer and stays shown.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

void CaretRest::_wake()
{
    if (!_resting)
        return;
    _resting = false;
    QGuiApplication::styleHints()->setCursorFlashTime(_flashTime);
}
