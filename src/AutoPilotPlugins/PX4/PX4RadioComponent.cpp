/*
 * Answers for the radio page's setup state from live vehicle data: complete means that a vehicle
 * exists and its scaled RC channel 1 is valid at the moment of the call.
 */
#include "PX4RadioComponent.h"

#include "Vehicle.h"

PX4RadioComponent::PX4RadioComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : VehicleComponent(vehicle, autopilot, parent)
    , _name(tr("Radio"))
{
}

bool PX4RadioComponent::setupComplete() const
{
    return _vehicle && _vehicle->rcScaledChannel1Valid();
}

QStringList PX4RadioComponent::setupCompleteChangedTriggerList() const
{
    return { QStringLiteral("MFunc_MissionBt"), QStringLiteral("MFunc_RTLBt"),
             QStringLiteral("MFunc_SafeBt"), QStringLiteral("MFunc_NeutralZ") };
}
