#pragma once

#include "VehicleComponent.h"

#include <QList>
#include <QStringList>

class Fact;
class ParameterManager;

// The "Radio" page of ArduPilot vehicles: the common radio calibration page
// and a summary of the channel mapping.
//
// Radio setup is complete once the four control channels are mapped (every
// RCMAP_ROLL, RCMAP_PITCH, RCMAP_YAW, RCMAP_THROTTLE above 0) and at least one
// of the mapped channels no longer carries ArduPilot's uncalibrated defaults
// (MIN 1100, MAX 1900, TRIM 1500). The page watches the mapping and the
// calibration parameters of the channels currently mapped, and moves that
// watch whenever one of them changes. GUI thread only.
class APMRadioComponent : public VehicleComponent
{
    Q_OBJECT

public:
    APMRadioComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    QString     name() const override          { return _name; }
    QString     description() const override;
    QString     iconResource() const override  { return QStringLiteral("/qmlimages/RadioComponentIcon.png"); }
    bool        requiresSetup() const override { return true; }
    bool        setupComplete() const override;
    QUrl        setupSource() const override      { return QUrl(QStringLiteral("qrc:/qml/RadioComponent.qml")); }
    QUrl        summaryQmlSource() const override { return QUrl(QStringLiteral("qrc:/qml/APMRadioComponentSummary.qml")); }
    bool        allowSetupWhileArmed() const override  { return false; }
    bool        allowSetupWhileFlying() const override { return false; }
    // The page watches its parameters itself (the watched set moves with the mapping).
    QStringList setupCompleteChangedTriggerList() const override { return QStringList(); }

private slots:
    void _triggerChanged();

private:
    ParameterManager* _parameters() const;
    // The default component's parameter; never null while there is a vehicle
    // (a parameter it lacks reads as the parameter manager's placeholder).
    Fact* _fact(const QString& name) const;
    void  _connectSetupTriggers();

    const QString     _name;
    const QStringList _mapParams;
    QList<Fact*>      _triggerFacts;
};
