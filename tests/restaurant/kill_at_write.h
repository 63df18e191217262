#pragma once
#include "core/prefs_store.h"
#include "offline/database_helper.h"

#include <atomic>
#include <memory>
#include <unistd.h>

// A child process of a kill sweep ends (as kill -9 would) at the n-th write
// of the settings file or the offline database, counted together.
inline void killAtWrite(int n)
{
    auto writes = std::make_shared<std::atomic<int>>(0);
    const auto killHere = [writes, n] {
        if (++*writes == n)
            ::_exit(9);
    };
    PrefsStore::instance().setWriteHookForTest(killHere);
    DatabaseHelper::setWriteHookForTest(killHere);
}
