/*
 * Reports whether an airframe has been chosen, reading the vehicle's parameter afresh on each
 * call.
 */
#include "AirframeComponent.h"

#include "Fact.h"
#include "ParameterManager.h"
#include "Vehicle.h"

AirframeComponent::AirframeComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : VehicleComponent(vehicle, autopilot, parent)
    , _name(tr("Airframe"))
{
}

bool AirframeComponent::setupComplete() const
{
    ParameterManager* parameters = _vehicle ? _vehicle->parameterManager() : nullptr;
    const QString uavType = QStringLiteral("AC_UAVType");
    // The order matters: the earlier tests guard the dereference, and anything missing counts as
    // not set up.
    return parameters && parameters->parameterExists(-1, uavType) && parameters->getParameter(-1, uavType)->rawValue().toInt() != 0;
}
