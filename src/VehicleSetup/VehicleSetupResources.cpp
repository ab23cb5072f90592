/*
 * Registers the compiled-in resources once, by a function-local static whose initialiser runs on
 * the first call.
 */
#include "VehicleSetupResources.h"

#include <QtGlobal>

static void registerVehicleSetupResources()
{
    Q_INIT_RESOURCE(VntVehicleSetup);
}

void initVehicleSetupResources()
{
    static const bool registered = (registerVehicleSetupResources(), true);
    Q_UNUSED(registered)
}
