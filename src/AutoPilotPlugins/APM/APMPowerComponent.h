/*
 * Describes the power setup page through fixed answers: its texts, icon, QML sources and the
 * vehicle states in which it may be used.
 */
#pragma once

#include "VehicleComponent.h"

// The "Power" page: battery monitors, their sensors and ESC calibration.
class APMPowerComponent : public VehicleComponent
{
    Q_OBJECT

public:
    APMPowerComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    QString     name() const override          { return _name; }
    QString     description() const override   { return tr("The Power Component is used to setup battery parameters."); }
    QString     iconResource() const override  { return QStringLiteral("/qmlimages/PowerComponentIcon.png"); }
    bool        requiresSetup() const override { return false; }
    // Constant, because the page is optional. It reads no parameter, so the empty trigger list
    // below misses nothing.
    bool        setupComplete() const override { return true; }
    QUrl        setupSource() const override      { return QUrl(QStringLiteral("qrc:/qml/APMPowerComponent.qml")); }
    QUrl        summaryQmlSource() const override { return QUrl(QStringLiteral("qrc:/qml/APMPowerComponentSummary.qml")); }
    // Arming does not close this page, but flying does.
    bool        allowSetupWhileArmed() const override  { return true; }
    bool        allowSetupWhileFlying() const override { return false; }
    QStringList setupCompleteChangedTriggerList() const override { return QStringList(); }

private:
    const QString _name;
};
