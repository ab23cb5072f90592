#pragma once

#include "APMFirmwarePlugin.h"

// The firmware plugin of ArduPilot planes (VTOL planes included).
class ArduPlaneFirmwarePlugin : public APMFirmwarePlugin
{
    Q_OBJECT
};
