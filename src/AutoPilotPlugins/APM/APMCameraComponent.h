#pragma once

#include "VehicleComponent.h"

// The "Camera" page: gimbal type, inputs, outputs and limits. Nothing on it
// needs setting up; a submarine gets its own variant of the page.
class APMCameraComponent : public VehicleComponent
{
    Q_OBJECT

public:
    APMCameraComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    QString     name() const override          { return _name; }
    QString     description() const override   { return tr("Camera setup is used to adjust camera and gimbal settings."); }
    QString     iconResource() const override  { return QStringLiteral("/qmlimages/CameraComponentIcon.png"); }
    bool        requiresSetup() const override { return false; }
    bool        setupComplete() const override { return true; }
    QUrl        setupSource() const override;
    QUrl        summaryQmlSource() const override { return QUrl(QStringLiteral("qrc:/qml/APMCameraComponentSummary.qml")); }
    bool        allowSetupWhileArmed() const override  { return false; }
    bool        allowSetupWhileFlying() const override { return false; }
    QStringList setupCompleteChangedTriggerList() const override { return QStringList(); }

private:
    const QString _name;
};
