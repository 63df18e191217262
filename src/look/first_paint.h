#pragma once
#include <QWidget>
#include <functional>

namespace look {
// Runs `then` once `painted` has painted, after that frame went to the screen
// (at the latest `latestMs` after the call, should it never paint): a screen
// shows its frame first and builds what it holds after. Nothing runs once
// `painted` is gone.
void afterFirstPaint(QWidget* painted, std::function<void()> then, int latestMs = 1000);
}  // namespace look
