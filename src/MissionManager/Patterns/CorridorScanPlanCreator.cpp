/*
 * Passes the corridor scan's name, its picture and the caller's arguments to the pattern creator
 * base.
 */
#include "CorridorScanPlanCreator.h"

#include "ComplexItemNames.h"

CorridorScanPlanCreator::CorridorScanPlanCreator(PlanMasterController* planMasterController, QObject* parent)
    : PatternPlanCreator(planMasterController, ComplexItemNames::corridorScan(), QStringLiteral("/qmlimages/PlanCreator/CorridorScanPlanCreator.png"), parent)
{
}
