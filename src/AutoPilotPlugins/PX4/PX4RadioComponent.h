#pragma once

#include "VehicleComponent.h"

// The "Radio" setup page: transmitter calibration and switch functions. Set up
// once the vehicle reports a scaled value for RC channel 1.
class PX4RadioComponent : public VehicleComponent
{
    Q_OBJECT

public:
    PX4RadioComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    QString     name() const override          { return _name; }
    QString     description() const override   { return tr(""); }
    QString     iconResource() const override  { return QStringLiteral("/qmlimages/RadioComponentIcon.png"); }
    bool        requiresSetup() const override { return false; }
    bool        setupComplete() const override;
    QUrl        setupSource() const override      { return QUrl(QStringLiteral("qrc:/qml/RadioComponent.qml")); }
    QUrl        summaryQmlSource() const override { return QUrl(QStringLiteral("qrc:/qml/PX4RadioComponentSummary.qml")); }
    QStringList setupCompleteChangedTriggerList() const override;

private:
    const QString _name;
};
