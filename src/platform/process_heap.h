#pragma once

// How the process's heap treats large short-lived buffers. Qt's PDF writer
// asks for two 16 MB buffers for every page it compresses; by default glibc
// hands each back to the kernel on free and takes it again for the next page,
// which made a receipt's pages cost a system call and fresh zeroed pages each.
// Called once at start-up, before any thread is made.
class QThreadPool;

namespace processheap {
void keepLargeBuffers();
// The other side of keeping them: a large buffer freed inside the heap (a
// catalogue's text, its parse, an index built again) stays resident, and so
// resident memory only grows. Every few seconds, on `worker`, the free pages
// are given back to the kernel once more than a few MB lie free. Called once,
// after the application object exists, with the process's background worker
// (not the pool whose threads Qt's painting waits on).
void releaseFreePagesFromTimeToTime(QThreadPool* worker);
}  // namespace processheap
