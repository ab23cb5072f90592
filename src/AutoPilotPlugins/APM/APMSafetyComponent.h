#pragma once

#include "VehicleComponent.h"

// The "Safety" page: failsafes, geofence, return to launch and arming
// checks. Copters, helicopters, planes and ground rovers share one page,
// submarines have their own; other vehicle types are not supported and get a
// page that says so.
class APMSafetyComponent : public VehicleComponent
{
    Q_OBJECT

public:
    APMSafetyComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    QString     name() const override          { return _name; }
    QString     description() const override;
    QString     iconResource() const override  { return QStringLiteral("/qmlimages/SafetyComponentIcon.png"); }
    bool        requiresSetup() const override { return false; }
    bool        setupComplete() const override { return true; }
    QUrl        setupSource() const override;
    QUrl        summaryQmlSource() const override;
    bool        allowSetupWhileArmed() const override  { return true; }
    bool        allowSetupWhileFlying() const override { return true; }
    QStringList setupCompleteChangedTriggerList() const override { return QStringList(); }

private:
    enum class Variant { Common, Sub, NotSupported };
    Variant _variant() const;

    const QString _name;
};
