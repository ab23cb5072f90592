#pragma once

#include "VehicleComponent.h"

// The "Heli" page of traditional helicopters: servos, swashplate, rotor speed
// control and tail. Usable while armed (rotor tuning is done on the ground
// with the rotor turning), never while flying.
class APMHeliComponent : public VehicleComponent
{
    Q_OBJECT

public:
    APMHeliComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    QString     name() const override          { return _name; }
    QString     description() const override   { return tr("Heli Setup is used to setup parameters which are specific to a helicopter."); }
    QString     iconResource() const override  { return QStringLiteral("/res/helicoptericon.svg"); }
    bool        requiresSetup() const override { return false; }
    bool        setupComplete() const override { return true; }
    QUrl        setupSource() const override      { return QUrl(QStringLiteral("qrc:/qml/APMHeliComponent.qml")); }
    QUrl        summaryQmlSource() const override { return QUrl(); }
    bool        allowSetupWhileArmed() const override  { return true; }
    bool        allowSetupWhileFlying() const override { return false; }
    QStringList setupCompleteChangedTriggerList() const override { return QStringList(); }

private:
    const QString _name;
};
