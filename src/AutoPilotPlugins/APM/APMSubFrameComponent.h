/*
 * Gives the setup view fixed answers about the submarine frame page: its texts, its icon and the
 * documents to load. No answer depends on the state of the vehicle.
 */
#pragma once

#include "VehicleComponent.h"

// The submarine's "Frame" page: the thruster layout (FRAME_CONFIG) and the
// vehicle makers' default parameter files.
class APMSubFrameComponent : public VehicleComponent
{
    Q_OBJECT

public:
    APMSubFrameComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    QString     name() const override          { return _name; }
    QString     description() const override;
    QString     iconResource() const override  { return QStringLiteral("/qmlimages/SubFrameComponentIcon.png"); }
    // The page counts as complete from the start, so it can't hold back the vehicle's overall
    // setup state.
    bool        requiresSetup() const override { return false; }
    bool        setupComplete() const override { return true; }
    QUrl        setupSource() const override      { return QUrl(QStringLiteral("qrc:/qml/APMSubFrameComponent.qml")); }
    QUrl        summaryQmlSource() const override { return QUrl(QStringLiteral("qrc:/qml/APMSubFrameComponentSummary.qml")); }
    // Closed while armed or flying, because a new thruster layout takes effect only after a
    // reboot.
    bool        allowSetupWhileArmed() const override  { return false; }
    bool        allowSetupWhileFlying() const override { return false; }
    QStringList setupCompleteChangedTriggerList() const override { return QStringList(); }

private:
    const QString _name;
};
