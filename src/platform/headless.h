#pragma once

namespace platform {
// A run without a real screen or devices: the offscreen or minimal platform,
// or POS_TEST_HARNESS=1. Such runs get recording sounds and printers.
bool isHeadless();
}  // namespace platform
