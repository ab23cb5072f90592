/*
 * Describes the lights setup page through fixed answers: its texts, icon, QML sources and the
 * vehicle states in which it may be used.
 */
#pragma once

#include "VehicleComponent.h"

// The "Lights" page of submarines: which servo outputs drive the two light
// channels, and the brightness steps of the joystick's light buttons.
class APMLightsComponent : public VehicleComponent
{
    Q_OBJECT

public:
    APMLightsComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    QString     name() const override          { return _name; }
    QString     description() const override   { return tr("Lights setup is used to adjust light output channels."); }
    QString     iconResource() const override  { return QStringLiteral("/qmlimages/LightsComponentIcon.png"); }
    bool        requiresSetup() const override { return false; }
    // Constant, because the page is optional. It reads no parameter, which is why the trigger list
    // below can stay empty.
    bool        setupComplete() const override { return true; }
    QUrl        setupSource() const override      { return QUrl(QStringLiteral("qrc:/qml/APMLightsComponent.qml")); }
    QUrl        summaryQmlSource() const override { return QUrl(QStringLiteral("qrc:/qml/APMLightsComponentSummary.qml")); }
    // Both permissions are false, so the vehicle must be disarmed before light outputs can be
    // reassigned.
    bool        allowSetupWhileArmed() const override  { return false; }
    bool        allowSetupWhileFlying() const override { return false; }
    QStringList setupCompleteChangedTriggerList() const override { return QStringList(); }

private:
    const QString _name;
};
