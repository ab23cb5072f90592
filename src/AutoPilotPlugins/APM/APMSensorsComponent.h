#pragma once

#include "VehicleComponent.h"

class ParameterManager;

// The "Sensors" setup page of an ArduPilot vehicle. Sensor setup is complete
// once every used compass with a device id has non-zero offsets and the
// accelerometer offsets are not all zero; both tests read the vehicle's
// parameters when asked.
class APMSensorsComponent : public VehicleComponent
{
    Q_OBJECT

public:
    APMSensorsComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    QString     name() const override          { return _name; }
    QString     description() const override   { return tr("Sensors Setup is used to calibrate the sensors within your vehicle."); }
    QString     iconResource() const override  { return QStringLiteral("/qmlimages/SensorsComponentIcon.png"); }
    bool        requiresSetup() const override { return true; }
    bool        setupComplete() const override;
    QUrl        setupSource() const override      { return QUrl(QStringLiteral("qrc:/qml/APMSensorsComponent.qml")); }
    QUrl        summaryQmlSource() const override { return QUrl(QStringLiteral("qrc:/qml/APMSensorsComponentSummary.qml")); }
    bool        allowSetupWhileArmed() const override  { return false; }
    bool        allowSetupWhileFlying() const override { return false; }
    QStringList setupCompleteChangedTriggerList() const override;

    bool compassSetupNeeded() const { return compassSetupNeeded(_parameters()); }
    bool accelSetupNeeded() const   { return accelSetupNeeded(_parameters()); }

    // The same tests on any parameter set (the default component's); a
    // missing parameter reads as 0.
    static bool compassSetupNeeded(ParameterManager* parameters);
    static bool accelSetupNeeded(ParameterManager* parameters);

private:
    ParameterManager* _parameters() const;

    const QString _name;
};
