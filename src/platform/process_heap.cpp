#include "platform/process_heap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace processheap {

void keepLargeBuffers()
{
#if defined(__GLIBC__)
    // Buffers under 32 MB come from the heap, and its free top is given back
    // only past 64 MB. Untouched parts of a buffer never become resident.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}

}  // namespace processheap
