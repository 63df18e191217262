#pragma once
#include "core/json.h"

#include <QColor>
#include <QString>

// The retail home's text colours and its sale times, shared by its lists and dialogs.
namespace homelook {
QColor text(bool dark);
QColor subdued(bool dark);
QColor fill(bool dark);
// A sale's time as a row shows it ("09:41 AM"); empty for none.
QString saleTime(const Json& text);
}  // namespace homelook
