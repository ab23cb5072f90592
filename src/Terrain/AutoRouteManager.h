#pragma once

#include "PlanManager.h"

// Moves the terrain re-route a vehicle asks for: a plan of its own kind,
// exchanged with the mission protocol. The vehicle creates and owns it.
class AutoRouteManager : public PlanManager
{
    Q_OBJECT

public:
    explicit AutoRouteManager(Vehicle* vehicle) : PlanManager(vehicle, AutoRoutePlan) {}
};
