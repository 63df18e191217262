#pragma once

// True while the code runs under the test harness (the test runner sets it,
// or the environment variable POS_TEST_HARNESS=1). A few behaviours consult
// it: animations that stand still, files that are neither read nor written.
class TestHarness {
public:
    static bool isActive();
    static void setActive(bool active);
};
