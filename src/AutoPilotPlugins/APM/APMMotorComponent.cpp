/*
 * Chooses between the common and the submarine motor page by vehicle type and names motors by
 * letter.
 */
#include "APMMotorComponent.h"

#include "APMSetupPageResources.h"
#include "Vehicle.h"

namespace {
constexpr int motorPageSubmarineType = 12;
}

APMMotorComponent::APMMotorComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : MotorComponent(vehicle, autopilot, parent)
    , _name(tr("Motors"))
{
    APMSetupPageResources::init();
}

QUrl APMMotorComponent::setupSource() const
{
    // Without a vehicle the common page is used.
    return QUrl(_vehicle && _vehicle->vehicleType() == motorPageSubmarineType ? QStringLiteral("qrc:/qml/APMSubMotorComponent.qml")
                                                                         : QStringLiteral("qrc:/qml/APMMotorComponent.qml"));
}

QString APMMotorComponent::motorIndexToLetter(int index) const
{
    // The result is a letter for indexes 0 to 25.
    return QString(QChar(ushort('A' + index)));
}
