#include "SensorsComponent.h"

#include "Vehicle.h"
#include "VntMAVLinkQml.h"

#include "mavlink_enums.h"

SensorsComponent::SensorsComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : VehicleComponent(vehicle, autopilot, parent)
    , _name(tr("Sensors"))
{
    // Connected by name: vehicles that do not report IMU masks leave the page
    // not set up rather than failing.
    if (vehicle && vehicle->metaObject()->indexOfSignal("imuFlagsUpdated(uint32_t,uint32_t)") >= 0) {
        connect(vehicle, SIGNAL(imuFlagsUpdated(uint32_t,uint32_t)), this, SLOT(_imuFlagsChanged(uint32_t,uint32_t)));
    }
}

QUrl SensorsComponent::summaryQmlSource() const
{
    // Vehicle classes are the MAV_TYPE values that stand for them.
    const int vehicleClass = _vehicle ? VntMAVLink::vehicleClass(_vehicle->vehicleType()) : MAV_TYPE_GENERIC;
    const bool fixedWingLike = vehicleClass == MAV_TYPE_FIXED_WING || vehicleClass == MAV_TYPE_AIRSHIP
                            || vehicleClass == MAV_TYPE_VTOL_QUADROTOR;
    return QUrl(fixedWingLike ? QStringLiteral("qrc:/qml/SensorsComponentSummaryFixedWing.qml")
                              : QStringLiteral("qrc:/qml/SensorsComponentSummary.qml"));
}

void SensorsComponent::_imuFlagsChanged(uint32_t imuCflags, uint32_t imuAflags)
{
    // Groups of four bits: accelerometers, gyroscopes, compasses.
    bool complete = true;
    for (int shift : { 0, 4, 8 }) {
        const uint32_t present   = (imuCflags >> shift) & 0xF;
        const uint32_t available = (imuAflags >> shift) & 0xF;
        const bool     consistent = (present & ~available) == 0;
        complete = complete && present != 0 && consistent;
    }
    _setupComplete = complete;
    emit setupCompleteChanged(_setupComplete);
}
