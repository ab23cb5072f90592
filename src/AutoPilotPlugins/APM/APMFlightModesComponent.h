#pragma once

#include "VehicleComponent.h"

// The "Flight Modes" setup page of an ArduPilot vehicle: the flight mode of
// each of the six positions of the transmitter's mode switch. Nothing to
// finish: always complete.
class APMFlightModesComponent : public VehicleComponent
{
    Q_OBJECT

public:
    APMFlightModesComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr)
        : VehicleComponent(vehicle, autopilot, parent), _name(tr("Flight Modes")) {}

    QString     name() const override          { return _name; }
    QString     description() const override   { return tr("Flight Modes Setup is used to configure the transmitter switches associated with Flight Modes."); }
    QString     iconResource() const override  { return QStringLiteral("/qmlimages/FlightModesComponentIcon.png"); }
    bool        requiresSetup() const override { return true; }
    bool        setupComplete() const override { return true; }
    QUrl        setupSource() const override      { return QUrl(QStringLiteral("qrc:/qml/APMFlightModesComponent.qml")); }
    QUrl        summaryQmlSource() const override { return QUrl(QStringLiteral("qrc:/qml/APMFlightModesComponentSummary.qml")); }
    bool        allowSetupWhileArmed() const override  { return false; }
    bool        allowSetupWhileFlying() const override { return false; }
    QStringList setupCompleteChangedTriggerList() const override { return QStringList(); }

private:
    const QString _name;
};
