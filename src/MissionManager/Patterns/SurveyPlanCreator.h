#pragma once

#include "PlanCreator.h"

// A plan built around a survey of an area, centred on the map.
class SurveyPlanCreator : public PatternPlanCreator
{
    Q_OBJECT

public:
    SurveyPlanCreator(PlanMasterController* planMasterController, QObject* parent = nullptr);
};
