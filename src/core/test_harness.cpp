/*
 * Keeps one process-wide flag, read from the environment at the first query unless setActive has
 * already decided it.
 */
#include "core/test_harness.h"

#include <QtGlobal>

namespace {
int& testHarnessState()
{
    static int s = -1;  // -1: not decided yet
    return s;
}
}  // namespace

bool TestHarness::isActive()
{
    if (testHarnessState() < 0)
        testHarnessState() = qEnvironmentVariableIntValue("POS_TEST_HARNESS") == 1 ? 1 : 0;
    return testHarnessState() == 1;
}

void TestHarness::setActive(bool active) { testHarnessState() = active ? 1 : 0; }
