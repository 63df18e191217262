#pragma once

// Whether the offline stores kept as files in the app-support folder (the
// retail catalogue, the retail cart mode) use those files. The application
// turns this on as it starts; left off (as tests leave it) the catalogue
// keeps to the preference store and the cart mode to memory.
class OfflineFiles {
public:
    static bool enabled();
    static void setEnabled(bool on);
};
