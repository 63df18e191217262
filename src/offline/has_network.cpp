/*
 * Reads the connectivity monitor's current kinds once and judges from them.
 */
#include "offline/has_network.h"

#include "platform/connectivity.h"

QCoro::Task<bool> hasNetwork()
{
    const auto kinds = Connectivity::monitor()->currentKinds();
    co_return !kinds || Connectivity::anyConnection(*kinds);
}
