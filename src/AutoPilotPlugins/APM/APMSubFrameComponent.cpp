/*
 * Describes the submarine's frame page to the setup view. The constructor registers the setup page
 * resources, so the documents the page names can be found when the view loads them.
 */
#include "APMSubFrameComponent.h"

#include "APMSetupPageResources.h"

APMSubFrameComponent::APMSubFrameComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : VehicleComponent(vehicle, autopilot, parent)
    , _name(tr("Frame"))
{
    APMSetupPageResources::init();
}

QString APMSubFrameComponent::description() const
{
    return tr("Frame setup allows you to choose your vehicle's motor configuration. Install clockwise") + QStringLiteral("\n")
         + tr("propellers on the green thrusters and counter-clockwise propellers on the blue thrusters") + QStringLiteral("\n")
         + tr("(or vice-versa). The flight controller will need to be rebooted to apply changes.");
}
