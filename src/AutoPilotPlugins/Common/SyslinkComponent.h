#pragma once

#include "VehicleComponent.h"

// The "Syslink" setup page: channel, data rate and address of the radio link of
// Crazyflie vehicles. Nothing to finish: always set up.
class SyslinkComponent : public VehicleComponent
{
    Q_OBJECT

public:
    SyslinkComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr)
        : VehicleComponent(vehicle, autopilot, parent), _name(tr("Syslink")) {}

    QString     name() const override          { return _name; }
    QString     description() const override   { return tr("The Syslink Component is used to setup the radio connection on Crazyflies."); }
    QString     iconResource() const override  { return QStringLiteral("/qmlimages/wifi.svg"); }
    bool        requiresSetup() const override { return false; }
    bool        setupComplete() const override { return true; }
    QUrl        setupSource() const override      { return QUrl(QStringLiteral("qrc:/qml/SyslinkComponent.qml")); }
    QUrl        summaryQmlSource() const override { return QUrl(); }
    QStringList setupCompleteChangedTriggerList() const override { return QStringList(); }

private:
    const QString _name;
};
