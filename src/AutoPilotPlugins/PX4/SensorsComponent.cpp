/*
 * Picks the summary page by vehicle class and keeps the setup state that the IMU masks last gave.
 * That state starts as false and is set in the imuFlagsUpdated handler, so without a vehicle to
 * connect to, the page stays incomplete.
 */
#include "SensorsComponent.h"

#include "ImuCalibrationFlags.h"
#include "Vehicle.h"
#include "VntMAVLinkQml.h"

#include "mavlink_enums.h"

SensorsComponent::SensorsComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : VehicleComponent(vehicle, autopilot, parent)
    , _name(tr("Sensors"))
{
    if (vehicle) {
        connect(vehicle, &Vehicle::imuFlagsUpdated, this, &SensorsComponent::_imuFlagsChanged);
    }
}

QUrl SensorsComponent::summaryQmlSource() const
{
    // Vehicle classes are the MAV_TYPE values that stand for them.
    const int vehicleClass = _vehicle ? VntMAVLink::vehicleClass(_vehicle->vehicleType()) : MAV_TYPE_GENERIC;
    // Airships and VTOLs share the fixed-wing summary; with no vehicle, the generic class leads to
    // the other page.
    const bool fixedWingLike = vehicleClass == MAV_TYPE_FIXED_WING || vehicleClass == MAV_TYPE_AIRSHIP
                            || vehicleClass == MAV_TYPE_VTOL_QUADROTOR;
    return QUrl(fixedWingLike ? QStringLiteral("qrc:/qml/SensorsComponentSummaryFixedWing.qml")
                              : QStringLiteral("qrc:/qml/SensorsComponentSummary.qml"));
}

void SensorsComponent::_imuFlagsChanged(uint32_t imuCflags, uint32_t imuAflags)
{
    _setupComplete = ImuCalibrationFlags::setupComplete(imuCflags, imuAflags);
    emit setupCompleteChanged(_setupComplete);
}
