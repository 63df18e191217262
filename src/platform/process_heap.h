#pragma once

// How the process's heap treats large short-lived buffers. Qt's PDF writer
// asks for two 16 MB buffers for every page it compresses; by default glibc
// hands each back to the kernel on free and takes it again for the next page,
// which made a receipt's pages cost a system call and fresh zeroed pages each.
// Called once at start-up, before any thread is made.
#include <cstddef>
#include <functional>

class QThreadPool;

namespace processheap {
void keepLargeBuffers();
// The other side of keeping them: a large buffer freed inside the heap (a
// catalogue's text, its parse, an index built again) stays resident, and so
// resident memory only grows. On `worker`, the free pages are given back to
// the kernel once more than a few MB lie free, but only while the till is
// quiet: no key, tap or touch for a while and nothing queued on the worker.
// Giving them back locks each thread's heap in turn (the interface thread's
// too), which a cashier at work would feel as a stutter. After that, only
// once the heaps have doubled: what a day's sales free again and again is
// taken again at the next sale, and giving it back between customers made
// that sale fault it in (and a long quiet spell gave it back every few
// seconds). Called once, after the application object exists, with the
// process's background worker (not the pool whose threads Qt's painting
// waits on).
struct ReleaseTiming {
    int checkMs = 5000;
    int quietMs = 8000;
    size_t slackBytes = 16u * 1024 * 1024;
    std::function<void()> released;  // after each release, on the worker (tests)
};
void releaseFreePagesFromTimeToTime(QThreadPool* worker, ReleaseTiming timing = {});
}  // namespace processheap
