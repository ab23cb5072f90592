/*
 * Constructs the lights setup page object, calling APMSetupPageResources::init() on the way.
 */
#include "APMLightsComponent.h"

#include "APMSetupPageResources.h"

APMLightsComponent::APMLightsComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : VehicleComponent(vehicle, autopilot, parent)
    , _name(tr("Lights"))
{
    APMSetupPageResources::init();
}
