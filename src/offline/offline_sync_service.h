#pragma once

// The restaurant offline queue upload loop (every 30 s).
class OfflineSyncService {
public:
    static void start();
};
