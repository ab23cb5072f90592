/*
 * Starts a procedure on the vehicle and follows it through the status texts that come back. A
 * start clears old warnings, connects the text handler and then sends the command; the handler
 * turns texts into signals, gathers warnings and disconnects itself when a text reports the end.
 * The two calculations at the end stand apart from this and use no controller state.
 */
#include "PowerComponentController.h"

#include "Vehicle.h"
#include "VntLoggingCategory.h"

#include <cmath>

VNT_LOGGING_CATEGORY(PowerComponentControllerLog, "PowerComponentControllerLog")

namespace {

const QString kCalPrefix          = QStringLiteral("[cal] ");
const QString kStartedPrefix      = QStringLiteral("calibration started: ");
const QString kFailedPrefix       = QStringLiteral("calibration failed: ");
const QString kDonePrefix         = QStringLiteral("calibration done:");
const QString kConfigWarnPrefix   = QStringLiteral("config warning: ");
const QString kBusConfFailPrefix  = QStringLiteral("bus conf fail:");
const QString kBusConfWarnPrefix  = QStringLiteral("bus conf warn: ");

bool usable(double value)
{
    return std::isfinite(value) && value != 0.0;
}

} // namespace

PowerComponentController::PowerComponentController(QObject* parent)
    : FactPanelController(parent)
{
}

void PowerComponentController::_startListening()
{
    // A second start before the first has ended would connect the handler again and process every
    // text twice; UniqueConnection refuses the duplicate.
    if (_vehicle) {
        connect(_vehicle, &Vehicle::textMessageReceived, this, &PowerComponentController::_handleVehicleTextMessage,
                Qt::UniqueConnection);
    }
}

void PowerComponentController::_stopListening()
{
    if (_vehicle) {
        disconnect(_vehicle, &Vehicle::textMessageReceived, this, &PowerComponentController::_handleVehicleTextMessage);
    }
}

void PowerComponentController::calibrateEsc()
{
    _warningMessages.clear();
    // Listening begins before the command goes out, so the vehicle's first texts are not missed.
    _startListening();
    if (_vehicle) {
        _vehicle->startCalibration(Vehicle::CalEsc);
    }
}

void PowerComponentController::startBusConfigureActuators()
{
    _warningMessages.clear();
    _startListening();
    if (_vehicle) {
        // The last argument selects the action: 1 starts the assignment, and
        // stopBusConfigureActuators sends 0 to end it.
        _vehicle->queueCommand(_vehicle->defaultComponentId(), MAV_CMD_PREFLIGHT_UAVCAN, true /* showError */, 1);
    }
}

void PowerComponentController::stopBusConfigureActuators()
{
    _stopListening();
    if (_vehicle) {
        _vehicle->queueCommand(_vehicle->defaultComponentId(), MAV_CMD_PREFLIGHT_UAVCAN, true /* showError */, 0);
    }
}

void PowerComponentController::_handleVehicleTextMessage(int vehicleId, int /*compId*/, int /*severity*/, QString text)
{
    if (!_vehicle || vehicleId != _vehicle->id() || !text.startsWith(kCalPrefix)) {
        return;
    }
    text.remove(0, kCalPrefix.length());

    if (text.startsWith(kStartedPrefix)) {
        text.remove(0, kStartedPrefix.length());
        // The rest must split into exactly two parts: "2 esc" passes, while "2" alone raises the
        // firmware signal and ends the handling of this text. Listening continues in both cases.
        const QStringList parts = text.split(QLatin1Char(' '));
        if (parts.count() != 2) {
            emit incorrectFirmwareRevReporting();
            return;
        }
    }

    if (text == QLatin1String("Connect battery now")) {
        emit connectBattery();
    }
    if (text == QLatin1String("Battery connected")) {
        emit batteryConnected();
    }

    if (text.startsWith(kFailedPrefix)) {
        const QString failure = text.mid(kFailedPrefix.length());
        // This failure has its own signal and does not stop the listening, so texts that follow
        // are still handled.
        if (failure.startsWith(QLatin1String("Disconnect battery"))) {
            emit disconnectBattery();
            return;
        }
        _stopListening();
        emit calibrationFailed(failure);
        return;
    }

    if (text.startsWith(kDonePrefix)) {
        _stopListening();
        // Hands over the warnings gathered since the last start, which cleared the list.
        emit calibrationSuccess(_warningMessages);
        return;
    }

    if (text.startsWith(kConfigWarnPrefix)) {
        _warningMessages.append(text.mid(kConfigWarnPrefix.length()));
    }
    if (text.startsWith(kBusConfFailPrefix)) {
        _stopListening();
        emit calibrationFailed(text.mid(kBusConfFailPrefix.length()));
        return;
    }
    if (text.startsWith(kBusConfWarnPrefix)) {
        _warningMessages.append(text.mid(kBusConfWarnPrefix.length()));
    }
}

double PowerComponentController::calculateVoltageDivider(double measuredVoltage, double currentDivider, double reportedVoltage)
{
    // A currentDivider of 0 may pass here, because the result is then 0 and the test on it below
    // returns NaN.
    if (!usable(measuredVoltage) || !usable(reportedVoltage) || !std::isfinite(currentDivider)) {
        return std::nan("");
    }
    // With 12.6 V measured, a divider of 10 and 12.0 V reported, the new divider is 126 / 12 =
    // 10.5.
    const double divider = measuredVoltage * currentDivider / reportedVoltage;
    return std::isfinite(divider) && divider > 0 ? divider : std::nan("");
}

double PowerComponentController::calculateAmpsPerVolt(double measuredCurrent, double currentAmpsPerVolt, double reportedCurrent)
{
    if (!usable(measuredCurrent) || !usable(reportedCurrent) || !std::isfinite(currentAmpsPerVolt)) {
        return std::nan("");
    }
    const double ampsPerVolt = measuredCurrent * currentAmpsPerVolt / reportedCurrent;
    // Unlike the divider, a negative factor is accepted. With 10 A measured, a factor of 15 and 12
    // A reported, the result is 150 / 12 = 12.5.
    return usable(ampsPerVolt) ? ampsPerVolt : std::nan("");
}
