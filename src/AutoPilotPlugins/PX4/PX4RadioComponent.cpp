#include "PX4RadioComponent.h"

#include "Vehicle.h"

PX4RadioComponent::PX4RadioComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : VehicleComponent(vehicle, autopilot, parent)
    , _name(tr("Radio"))
{
}

bool PX4RadioComponent::setupComplete() const
{
    // Read by name: a vehicle that keeps no RC report reads as not set up.
    return _vehicle && _vehicle->property("rcScaledChannel1Valid").toBool();
}

QStringList PX4RadioComponent::setupCompleteChangedTriggerList() const
{
    return { QStringLiteral("MFunc_MissionBt"), QStringLiteral("MFunc_RTLBt"),
             QStringLiteral("MFunc_SafeBt"), QStringLiteral("MFunc_NeutralZ") };
}
