#pragma once

class QString;
class QWidget;

namespace consolelock {

// The one reaction to a refused pass code: forgets it, closes the topmost
// page of `context` (only while that page is still the top route, so a
// second call never reaches the page beneath) and shows `message` in red
// on the screen it returns to.
void lockOut(const QWidget* context, const QString& message);

}  // namespace consolelock
