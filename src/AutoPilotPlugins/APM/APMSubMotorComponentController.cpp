/*
 * Filters the vehicle's text messages down to those about thrusters and motors while detection
 * runs, and gathers them in one growing string for the page. Without a vehicle nothing is
 * connected and the string stays empty.
 */
#include "APMSubMotorComponentController.h"

#include "Vehicle.h"

namespace {

const char* const motorDetectionMode = "Motor Detection";

} // namespace

APMSubMotorComponentController::APMSubMotorComponentController(QObject* parent)
    : FactPanelController(parent)
{
    if (_vehicle) {
        connect(_vehicle, &Vehicle::textMessageReceived, this, &APMSubMotorComponentController::handleNewMessages);
    }
}

void APMSubMotorComponentController::handleNewMessages(int uasid, int componentid, int severity, QString text)
{
    Q_UNUSED(uasid)
    Q_UNUSED(componentid)
    Q_UNUSED(severity)
    if (!_vehicle || _vehicle->flightMode() != QLatin1String(motorDetectionMode)) {
        return;
    }
    // Only the comparison ignores case; the text is stored as received.
    const QString lower = text.toLower();
    if (lower.contains(QLatin1String("thruster")) || lower.contains(QLatin1String("motor"))) {
        _motorDetectionMessages += text + QLatin1Char('\n');
        emit motorDetectionMessagesChanged();
    }
}
