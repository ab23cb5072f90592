#pragma once

#include "APMFirmwarePlugin.h"

// The firmware plugin of ArduPilot rovers and boats.
class ArduRoverFirmwarePlugin : public APMFirmwarePlugin
{
    Q_OBJECT
};
