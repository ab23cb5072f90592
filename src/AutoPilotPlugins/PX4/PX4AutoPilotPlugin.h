#pragma once

#include "AutoPilotPlugin.h"

class AirframeComponent;
class MorvikTuningComponent;
class PX4AirframeLoader;
class PX4RadioComponent;
class SensorsComponent;
class SyslinkComponent;

// The setup plugin of PX4-type vehicles, the vendor's flight controller among
// them: the pages Airframe, Sensors, Radio and Tuning once the parameters are
// in, and Syslink on vehicles with a Crazyflie radio link.
//
// The page list is built on the first call that finds it empty and then stays;
// the pages live as long as the plugin.
class PX4AutoPilotPlugin : public AutoPilotPlugin
{
    Q_OBJECT

public:
    PX4AutoPilotPlugin(Vehicle* vehicle, QObject* parent);
    ~PX4AutoPilotPlugin() override;

    // Also warns the operator when the vehicle simulates its hardware (HITL).
    void parametersReadyPreChecks() override;
    const QVariantList& vehicleComponents() override;
    QString prerequisiteSetup(VehicleComponent* component) const override;

    // Reads the airframe catalogue; the firmware plugin asks for it right
    // after making this plugin.
    PX4AirframeLoader* airframeLoader() const { return _airframeLoader; }

private:
    void _appendPage(VehicleComponent* page);

    bool                   _incorrectParameterVersion = false;   // nothing sets it yet
    PX4AirframeLoader*     _airframeLoader            = nullptr;
    AirframeComponent*     _airframeComponent         = nullptr;
    SensorsComponent*      _sensorsComponent          = nullptr;
    PX4RadioComponent*     _radioComponent            = nullptr;
    MorvikTuningComponent* _tuningComponent           = nullptr;
    SyslinkComponent*      _syslinkComponent          = nullptr;
    QVariantList           _components;
};
