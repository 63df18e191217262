#include "offline/record_shelf.h"

// The tests of this executable keep the till's records where the application does.
[[maybe_unused]] static const bool recordShelfSetUpForUiTests = (recordshelf::install(), true);
