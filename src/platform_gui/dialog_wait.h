#pragma once
#include "platform/async_wait.h"

class QDialog;

namespace asyncwait {

// The result code of a dialog opened with open(); Rejected when the dialog
// is destroyed before it finishes (its parent went away).
QCoro::Task<int> dialogResult(QDialog* dialog);

}  // namespace asyncwait
