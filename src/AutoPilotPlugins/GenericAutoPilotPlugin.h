#pragma once

#include "AutoPilotPlugin.h"

// The setup plugin of a vehicle whose firmware has none of its own: no setup pages.
class GenericAutoPilotPlugin : public AutoPilotPlugin
{
    Q_OBJECT

public:
    GenericAutoPilotPlugin(Vehicle* vehicle, QObject* parent) : AutoPilotPlugin(vehicle, parent) {}
};
