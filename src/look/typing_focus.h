#pragma once
#include <functional>

class QLineEdit;
class QWidget;

// Where the cashier's next key goes on a screen that is typed into (the sale
// and order screens' search): the field has the focus whenever the screen is
// the navigator's top, with what it holds selected, so the next key starts a
// new search.
namespace typingfocus {

// Gives `field` the focus unless `screen` is hidden or covered, the field has
// it already, or another field of `screen` has it (the cashier types there).
void take(QWidget* screen, QLineEdit* field);

// A tap into `field` (when it has not the focus yet) selects what it holds,
// so the figure typed next replaces it: an amount field holding "0" or the
// bill's total. A second tap places the cursor as usual.
void selectAllOnTap(QLineEdit* field);

// Calls `again` a turn after each change of the top of `screen`'s navigator
// (a dialog or page over it closed, once the navigator has settled its focus).
// Once per screen; from its first show, when it has a navigator.
void followTop(QWidget* screen, std::function<void()> again);

}  // namespace typingfocus
