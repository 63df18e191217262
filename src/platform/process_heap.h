#pragma once

// How the process's heap treats large short-lived buffers. Qt's PDF writer
// asks for two 16 MB buffers for every page it compresses; by default glibc
// hands each back to the kernel on free and takes it again for the next page,
// which made a receipt's pages cost a system call and fresh zeroed pages each.
// Called once at start-up, before any thread is made.
namespace processheap {
void keepLargeBuffers();
}
