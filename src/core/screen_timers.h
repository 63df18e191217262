#pragma once
#include <QElapsedTimer>
#include <initializer_list>

class QTimer;

// The repeating timers of a screen that does no work while out of sight.
namespace screentimers {

// Stops `timers` as their screen goes out of sight and starts them again as it
// comes back; nothing when the first one is missing or already so. True only
// on coming back when the work they repeat fell due meanwhile: `lastRun` is
// not started or older than the first timer's interval. The caller runs it then.
bool setShown(bool shown, std::initializer_list<QTimer*> timers, const QElapsedTimer& lastRun);

}  // namespace screentimers
