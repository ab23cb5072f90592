#pragma once

#include "VehicleComponent.h"

// The "Airframe" setup page: which airframe the vendor's flight controller flies.
// Set up once "AC_UAVType" names an airframe (any value other than 0).
class AirframeComponent : public VehicleComponent
{
    Q_OBJECT

public:
    AirframeComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    QString     name() const override          { return _name; }
    QString     description() const override   { return tr(""); }
    QString     iconResource() const override  { return QStringLiteral("/qmlimages/AirframeComponentIcon.png"); }
    bool        requiresSetup() const override { return true; }
    bool        setupComplete() const override;
    QUrl        setupSource() const override      { return QUrl(QStringLiteral("qrc:/qml/AirframeComponent.qml")); }
    QUrl        summaryQmlSource() const override { return QUrl(QStringLiteral("qrc:/qml/AirframeComponentSummary.qml")); }
    QStringList setupCompleteChangedTriggerList() const override { return { QStringLiteral("AC_UAVType") }; }

private:
    const QString _name;
};
