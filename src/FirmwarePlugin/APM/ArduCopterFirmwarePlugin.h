#pragma once

#include "APMFirmwarePlugin.h"

// The firmware plugin of ArduPilot copters.
class ArduCopterFirmwarePlugin : public APMFirmwarePlugin
{
    Q_OBJECT
};
