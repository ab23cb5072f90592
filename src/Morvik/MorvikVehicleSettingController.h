#pragma once

#include "VntTool.h"

class MorvikAirframeType;
class MorvikFirmwareUpdateController;

// Settings of the vendor's flight controller: airframe, battery, gains, calibration, sensors and SD card.
class MorvikVehicleSettingController : public VntTool
{
    Q_OBJECT
    Q_PROPERTY(MorvikAirframeType* currentAirframeType READ currentAirframeType CONSTANT)
    Q_PROPERTY(float               sdFreeGB            READ sdFreeGB            NOTIFY sdFreeGBChanged)

public:
    MorvikVehicleSettingController(VntApplication* app, VntToolbox* toolbox);

    // Creates the USB firmware updater.
    void setToolbox(VntToolbox* toolbox) override;

    // "Undefined" until the vehicle reports its frame; the same object for the whole run.
    MorvikAirframeType* currentAirframeType() const { return _currentAirframeType; }
    // Free SD-card space in GB; 0 until the vehicle reports it.
    float sdFreeGB() const { return _sdFreeGB; }

    MorvikFirmwareUpdateController* firmwareUpdateController() const { return _firmwareUpdateController; }

signals:
    void sdFreeGBChanged();

private:
    MorvikAirframeType*             _currentAirframeType      = nullptr;
    MorvikFirmwareUpdateController* _firmwareUpdateController = nullptr;
    float                           _sdFreeGB                 = 0.0f;
};
