#include "core/test_harness.h"

#include <QtGlobal>

namespace {
int& state()
{
    static int s = -1;  // -1: not decided yet
    return s;
}
}  // namespace

bool TestHarness::isActive()
{
    if (state() < 0)
        state() = qEnvironmentVariableIntValue("POS_TEST_HARNESS") == 1 ? 1 : 0;
    return state() == 1;
}

void TestHarness::setActive(bool active) { state() = active ? 1 : 0; }
