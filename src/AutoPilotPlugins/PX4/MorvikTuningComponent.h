#pragma once

#include "VehicleComponent.h"

// The "Tuning" setup page of the vendor's multirotors. Tuning is optional: the
// page never holds back the vehicle's setup state.
class MorvikTuningComponent : public VehicleComponent
{
    Q_OBJECT

public:
    MorvikTuningComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr)
        : VehicleComponent(vehicle, autopilot, parent), _name(tr("Tuning")) {}

    QString     name() const override          { return _name; }
    QString     description() const override   { return tr(""); }
    QString     iconResource() const override  { return QStringLiteral("/qmlimages/TuningComponentIcon.png"); }
    bool        requiresSetup() const override { return false; }
    bool        setupComplete() const override { return true; }
    // The page serves multirotors only: quadrotor, coaxial, hexarotor and octorotor.
    QUrl        setupSource() const override;
    QUrl        summaryQmlSource() const override { return QUrl(); }
    QStringList setupCompleteChangedTriggerList() const override { return QStringList(); }

private:
    const QString _name;
};
