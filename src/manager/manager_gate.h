#pragma once
#include "look/transition.h"
#include "manager/manager_api.h"
#include "manager/manager_console.h"

#include <QCoro/QCoroTask>
#include <QPainterPath>
#include <QPointF>

class QWidget;

// The only road into the console: the pass-code dialog, then (after the server
// accepted the code) the console on `tab` behind a circular reveal. Completes
// when the dialog was left without an unlock or when the console has closed;
// the held pass code is forgotten then. Its requests are made for `session`,
// the signed-in shop that opens it.
QCoro::Task<void> openManagerSection(QWidget* context, ManagerTab tab, ManagerApi::Session session);

namespace mgr {
// The console's page change: a circle from the middle of the screen whose
// radius is the eased progress times the screen's diagonal (650 ms in, 420 ms out).
Transition revealTransition();
// The clip of that circle.
QPainterPath circleClip(QPointF centre, double radius);
}  // namespace mgr
