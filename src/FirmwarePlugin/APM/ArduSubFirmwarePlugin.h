#pragma once

#include "APMFirmwarePlugin.h"

// The firmware plugin of ArduPilot subs.
class ArduSubFirmwarePlugin : public APMFirmwarePlugin
{
    Q_OBJECT
};
