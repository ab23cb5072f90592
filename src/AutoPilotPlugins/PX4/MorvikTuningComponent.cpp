/*
 * Chooses the tuning page by the vehicle's type; without a vehicle the type is -1, which is no
 * multirotor, so the URL is empty.
 */
#include "MorvikTuningComponent.h"

#include "Vehicle.h"

QUrl MorvikTuningComponent::setupSource() const
{
    // MAV_TYPE_QUADROTOR, MAV_TYPE_COAXIAL, MAV_TYPE_HEXAROTOR, MAV_TYPE_OCTOROTOR.
    const int type = vehicle() ? vehicle()->vehicleType() : -1;
    const bool multirotor = type == 2 || type == 3 || type == 13 || type == 14;
    return multirotor ? QUrl(QStringLiteral("qrc:/qml/MorvikTuningComponentMultiRotor.qml")) : QUrl();
}
