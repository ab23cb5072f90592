#pragma once

#include "VehicleComponent.h"

// The "Tuning" page: attitude and position controller gains of multirotors
// and submarines. Planes and rovers have no tuning page of their own (empty
// source).
class APMTuningComponent : public VehicleComponent
{
    Q_OBJECT

public:
    APMTuningComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    QString     name() const override          { return _name; }
    QString     description() const override   { return tr("Tuning Setup is used to tune the flight characteristics of the Vehicle."); }
    QString     iconResource() const override  { return QStringLiteral("/qmlimages/TuningComponentIcon.png"); }
    bool        requiresSetup() const override { return false; }
    bool        setupComplete() const override { return true; }
    QUrl        setupSource() const override;
    QUrl        summaryQmlSource() const override { return QUrl(); }
    bool        allowSetupWhileArmed() const override  { return true; }
    bool        allowSetupWhileFlying() const override { return false; }
    QStringList setupCompleteChangedTriggerList() const override { return QStringList(); }

private:
    const QString _name;
};
