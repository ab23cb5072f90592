#pragma once

#include "FirmwarePlugin.h"

// The firmware plugin of PX4-type autopilots, the vendor's flight controller among them.
class PX4FirmwarePlugin : public FirmwarePlugin
{
    Q_OBJECT

public:
    // Every construction registers the PX4 setup controllers for QML again, harmlessly.
    PX4FirmwarePlugin();
};
