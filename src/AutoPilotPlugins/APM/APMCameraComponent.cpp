/*
 * Makes the page resources available when the camera page is created, and picks its QML document:
 * the submarine variant for a submarine, the common one otherwise, also without a vehicle.
 */
#include "APMCameraComponent.h"

#include "APMSetupPageResources.h"
#include "Vehicle.h"

APMCameraComponent::APMCameraComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : VehicleComponent(vehicle, autopilot, parent)
    , _name(tr("Camera"))
{
    APMSetupPageResources::init();
}

QUrl APMCameraComponent::setupSource() const
{
    return QUrl(_vehicle && _vehicle->sub() ? QStringLiteral("qrc:/qml/APMCameraSubComponent.qml")
                                            : QStringLiteral("qrc:/qml/APMCameraComponent.qml"));
}
