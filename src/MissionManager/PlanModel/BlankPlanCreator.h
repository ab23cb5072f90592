#pragma once

#include "PlanCreator.h"

// "Blank": an empty plan (the mission settings item only, no geofence, no
// rally points).
class BlankPlanCreator : public PlanCreator
{
    Q_OBJECT

public:
    BlankPlanCreator(PlanMasterController* planMasterController, QObject* parent = nullptr);

    void createPlan(const QGeoCoordinate& mapCenterCoord) override;
};
