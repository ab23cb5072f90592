/*
 * Hands the base plan creator the survey item's name and picture; it adds no behaviour.
 */
#include "SurveyPlanCreator.h"

#include "ComplexItemNames.h"

SurveyPlanCreator::SurveyPlanCreator(PlanMasterController* planMasterController, QObject* parent)
    : PatternPlanCreator(planMasterController, ComplexItemNames::survey(), QStringLiteral("/qmlimages/PlanCreator/SurveyPlanCreator.png"), parent)
{
}
