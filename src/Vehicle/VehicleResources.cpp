/*
 * Registers the vehicle resources once, by way of a function-local static that later calls find
 * already set.
 */
#include "VehicleResources.h"

#include <QtGlobal>

static void registerVehicleResources()
{
    Q_INIT_RESOURCE(VntVehicle);
}

void initVehicleResources()
{
    static const bool registered = (registerVehicleResources(), true);
    Q_UNUSED(registered)
}
