#pragma once

#include "PlanManager.h"

// Uploads and downloads a vehicle's geofence.
class GeoFenceManager : public PlanManager
{
    Q_OBJECT

public:
    explicit GeoFenceManager(Vehicle* vehicle) : PlanManager(vehicle, FencePlan) {}
};
