#pragma once

#include "PlanManager.h"

// Uploads and downloads a vehicle's rally points.
class RallyPointManager : public PlanManager
{
    Q_OBJECT

public:
    explicit RallyPointManager(Vehicle* vehicle) : PlanManager(vehicle, RallyPlan) {}
};
