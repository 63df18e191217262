#include "offline/offline_files.h"

namespace {
bool& state()
{
    static bool on = false;
    return on;
}
}  // namespace

bool OfflineFiles::enabled() { return state(); }

void OfflineFiles::setEnabled(bool on) { state() = on; }
