#pragma once

#include "AutoPilotPlugin.h"

class APMAirframeComponent;
class APMFlightModesComponent;
class APMSensorsComponent;
class ESP8266Component;

// The setup plugin of ArduPilot vehicles: which setup pages the vehicle shows,
// in which order, and which page must be set up before another.
//
// The page list is built on the first call of vehicleComponents() after the
// vehicle's parameters are ready and then kept for the plugin's life, whatever
// later happens to the vehicle's type, version or parameters. The pages have
// no QObject parent; the plugin deletes them. GUI thread only.
class APMAutoPilotPlugin : public AutoPilotPlugin
{
    Q_OBJECT

public:
    APMAutoPilotPlugin(Vehicle* vehicle, QObject* parent);
    ~APMAutoPilotPlugin() override;

    // Makes the setup pages' documents and pictures available; done by the
    // plugin itself, and early by the ArduPilot firmware plugin.
    static void initResources();

    // Whether this build has the classes of the camera, heli, lights, sub
    // frame, motors, power, radio, safety and tuning pages (they come with
    // the other ArduPilot setup pages); without them those pages are left out.
    static bool otherSetupPagesBuilt();

    const QVariantList& vehicleComponents() override;
    QString prerequisiteSetup(VehicleComponent* component) const override;

private:
    void _appendPage(VehicleComponent* page);

    APMAirframeComponent*    _airframeComponent    = nullptr;
    VehicleComponent*        _cameraComponent      = nullptr;
    VehicleComponent*        _lightsComponent      = nullptr;
    VehicleComponent*        _subFrameComponent    = nullptr;
    APMFlightModesComponent* _flightModesComponent = nullptr;
    VehicleComponent*        _powerComponent       = nullptr;
    VehicleComponent*        _motorComponent       = nullptr;
    VehicleComponent*        _radioComponent       = nullptr;
    VehicleComponent*        _safetyComponent      = nullptr;
    APMSensorsComponent*     _sensorsComponent     = nullptr;
    VehicleComponent*        _tuningComponent      = nullptr;
    ESP8266Component*        _esp8266Component     = nullptr;
    VehicleComponent*        _heliComponent        = nullptr;
    QVariantList             _components;
};
