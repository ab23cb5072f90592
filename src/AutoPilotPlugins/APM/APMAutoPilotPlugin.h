#pragma once

#include "AutoPilotPlugin.h"

class APMAirframeComponent;
class APMCameraComponent;
class APMFlightModesComponent;
class APMHeliComponent;
class APMLightsComponent;
class APMMotorComponent;
class APMPowerComponent;
class APMRadioComponent;
class APMSafetyComponent;
class APMSensorsComponent;
class APMSubFrameComponent;
class APMTuningComponent;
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

    const QVariantList& vehicleComponents() override;
    QString prerequisiteSetup(VehicleComponent* component) const override;

private:
    void _appendPage(VehicleComponent* page);

    APMAirframeComponent*    _airframeComponent    = nullptr;
    APMCameraComponent*      _cameraComponent      = nullptr;
    APMLightsComponent*      _lightsComponent      = nullptr;
    APMSubFrameComponent*    _subFrameComponent    = nullptr;
    APMFlightModesComponent* _flightModesComponent = nullptr;
    APMPowerComponent*       _powerComponent       = nullptr;
    APMMotorComponent*       _motorComponent       = nullptr;
    APMRadioComponent*       _radioComponent       = nullptr;
    APMSafetyComponent*      _safetyComponent      = nullptr;
    APMSensorsComponent*     _sensorsComponent     = nullptr;
    APMTuningComponent*      _tuningComponent      = nullptr;
    ESP8266Component*        _esp8266Component     = nullptr;
    APMHeliComponent*        _heliComponent        = nullptr;
    QVariantList             _components;
};
