/*
 * Returns the given till's total; the call needs Till's full definition.
 */
#include "ring/drawer.h"

#include "ring/till.h"

int Drawer::open(Till& till) { return till.total(); }
