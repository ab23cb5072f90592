#include "APMTuningComponent.h"

#include "APMSetupPageResources.h"
#include "Vehicle.h"

APMTuningComponent::APMTuningComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : VehicleComponent(vehicle, autopilot, parent)
    , _name(tr("Tuning"))
{
    APMSetupPageResources::init();
}

QUrl APMTuningComponent::setupSource() const
{
    const int type = _vehicle ? _vehicle->vehicleType() : -1;
    // MAV_TYPE 2 to 4 (quadrotor, coaxial, helicopter) and 13 to 15 (hexa-,
    // octo- and tricopter) are multirotors; 12 is a submarine.
    if ((type >= 2 && type <= 4) || (type >= 13 && type <= 15)) {
        return QUrl(QStringLiteral("qrc:/qml/APMTuningComponentCopter.qml"));
    }
    if (type == 12) {
        return QUrl(QStringLiteral("qrc:/qml/APMTuningComponentSub.qml"));
    }
    return QUrl();
}
