/*
 * Constructs the helicopter setup page object, calling APMSetupPageResources::init() on the way.
 */
#include "APMHeliComponent.h"

#include "APMSetupPageResources.h"

APMHeliComponent::APMHeliComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : VehicleComponent(vehicle, autopilot, parent)
    , _name(tr("Heli"))
{
    APMSetupPageResources::init();
}
