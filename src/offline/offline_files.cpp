/*
 * Holds one process-wide switch, off until setEnabled turns it on.
 */
#include "offline/offline_files.h"

namespace {
bool& offlineFilesState()
{
    static bool on = false;
    return on;
}
}  // namespace

bool OfflineFiles::enabled() { return offlineFilesState(); }

void OfflineFiles::setEnabled(bool on) { offlineFilesState() = on; }
