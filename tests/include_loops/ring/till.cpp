/*
 * Hands itself to a local Drawer, which needs Drawer's full definition.
 */
#include "ring/till.h"

#include "ring/drawer.h"

int Till::total()
{
    Drawer d;
    return d.open(*this) * 0;
}
