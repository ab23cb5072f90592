#pragma once

#include "FirmwarePlugin.h"

// The firmware plugin of ArduPilot vehicles; the copter, plane, rover and sub
// plugins derive from it.
class APMFirmwarePlugin : public FirmwarePlugin
{
    Q_OBJECT

public:
    // Every construction registers the ArduPilot setup controllers for QML again, harmlessly.
    APMFirmwarePlugin();
};
