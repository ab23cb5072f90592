/*
 * Gives the setup view fixed answers about the WiFi bridge page: its texts, its icon and the
 * documents for setup and summary. The page's live values and commands are not handled here.
 */
#pragma once

#include "VehicleComponent.h"

// The "WiFi Bridge" setup page of an ESP8266 WiFi-to-serial bridge (MAVLink
// component 240). Nothing to finish: always set up.
class ESP8266Component : public VehicleComponent
{
    Q_OBJECT

public:
    ESP8266Component(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr)
        : VehicleComponent(vehicle, autopilot, parent), _name(tr("WiFi Bridge")) {}

    QString     name() const override          { return _name; }
    QString     description() const override   { return tr("The ESP8266 WiFi Bridge Component is used to setup the WiFi link."); }
    QString     iconResource() const override  { return QStringLiteral("/qmlimages/wifi.svg"); }
    bool        requiresSetup() const override { return false; }
    // The page is complete from the start, so a vehicle with a bridge is never held back by it.
    bool        setupComplete() const override { return true; }
    QUrl        setupSource() const override      { return QUrl(QStringLiteral("qrc:/qml/ESP8266Component.qml")); }
    QUrl        summaryQmlSource() const override { return QUrl(QStringLiteral("qrc:/qml/ESP8266ComponentSummary.qml")); }
    // An empty list, because no parameter change can alter the constant answer of setupComplete.
    QStringList setupCompleteChangedTriggerList() const override { return QStringList(); }

private:
    const QString _name;
};
