#pragma once

#include "VehicleComponent.h"

#include <cstdint>

// The "Sensors" setup page. Set up once the vehicle reports accelerometers,
// gyroscopes and compasses present, each of them calibrated; the vehicle tells
// this in the IMU masks of every SYS_STATUS.
class SensorsComponent : public VehicleComponent
{
    Q_OBJECT

public:
    SensorsComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    QString     name() const override          { return _name; }
    QString     description() const override   { return tr("Sensors Setup is used to calibrate the sensors within your vehicle."); }
    QString     iconResource() const override  { return QStringLiteral("/qmlimages/SensorsComponentIcon.png"); }
    bool        requiresSetup() const override { return true; }
    bool        setupComplete() const override { return _setupComplete; }
    QUrl        setupSource() const override   { return QUrl(QStringLiteral("qrc:/qml/SensorsComponent.qml")); }
    QUrl        summaryQmlSource() const override;
    QStringList setupCompleteChangedTriggerList() const override { return QStringList(); }

private slots:
    // present: the sensors the vehicle has; available: those calibrated.
    void _imuFlagsChanged(uint32_t imuCflags, uint32_t imuAflags);

private:
    const QString _name;
    bool          _setupComplete = false;
};
