#pragma once

#include "PlanCreator.h"

// A plan built around a corridor scan along a line, centred on the map.
class CorridorScanPlanCreator : public PatternPlanCreator
{
    Q_OBJECT

public:
    CorridorScanPlanCreator(PlanMasterController* planMasterController, QObject* parent = nullptr);
};
