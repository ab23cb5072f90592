/*
 * Constructs the power setup page object, calling APMPowerComponent's shared resource step,
 * APMSetupPageResources::init().
 */
#include "APMPowerComponent.h"

#include "APMSetupPageResources.h"

APMPowerComponent::APMPowerComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : VehicleComponent(vehicle, autopilot, parent)
    , _name(tr("Power"))
{
    APMSetupPageResources::init();
}
