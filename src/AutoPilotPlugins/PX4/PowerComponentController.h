#pragma once

#include "FactPanelController.h"

#include <QStringList>

// Runs two procedures the vehicle performs and reports in "[cal] " status
// texts: the ESC PWM minimum/maximum calibration and the UAVCAN motor index and
// direction assignment. The texts become signals for the power page. Also
// computes the battery divider and amps-per-volt corrections from a measured
// value. GUI thread only.
class PowerComponentController : public FactPanelController
{
    Q_OBJECT

public:
    explicit PowerComponentController(QObject* parent = nullptr);

    Q_INVOKABLE void calibrateEsc();
    Q_INVOKABLE void startBusConfigureActuators();
    Q_INVOKABLE void stopBusConfigureActuators();

    // New "BAT#_V_DIV" from a measured voltage, the current divider and the
    // voltage the vehicle reports; NaN when it cannot be computed (a reported
    // or measured value of 0 or not a number, a result not finite or not
    // above 0), so nothing is written.
    Q_INVOKABLE static double calculateVoltageDivider(double measuredVoltage, double currentDivider, double reportedVoltage);
    // New "BAT#_A_PER_V" the same way; NaN when not finite or 0.
    Q_INVOKABLE static double calculateAmpsPerVolt(double measuredCurrent, double currentAmpsPerVolt, double reportedCurrent);

signals:
    void oldFirmware();
    void newerFirmware();
    void incorrectFirmwareRevReporting();
    void connectBattery();
    void disconnectBattery();
    void batteryConnected();
    void calibrationFailed(const QString& errorMessage);
    void calibrationSuccess(const QStringList& warningMessages);

private slots:
    void _handleVehicleTextMessage(int vehicleId, int compId, int severity, QString text);

private:
    // Listens to the vehicle's texts once, however often a procedure starts.
    void _startListening();
    void _stopListening();

    QStringList _warningMessages;
};
