#pragma once
#include "ring/till.h"

// Uses the loop, is not on it.
struct Receipt {
    Till till;
};
