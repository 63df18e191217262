#pragma once

// Background threads (catalogue reads, large frees) give way to the
// interface thread: on a two-core till they would otherwise take its
// processor for a frame or two after each sale.
namespace platform {
// Lowers the calling thread's scheduling priority for good (Linux: this
// thread's nice value, ten steps up; elsewhere Qt's low priority).
void lowerThisThreadPriority();
}  // namespace platform
