/*
 * Builds a new plan from a template by clearing the current plan and inserting takeoff, pattern
 * and landing through the mission controller. The controllers are looked up once, at construction,
 * and are not owned.
 */
#include "PlanCreator.h"

#include "MissionController.h"
#include "PlanMasterController.h"
#include "VisualMissionItem.h"

// A null master controller is accepted here and makes createPlan do nothing later.
PlanCreator::PlanCreator(PlanMasterController* planMasterController, const QString& name, const QString& imageResource, QObject* parent)
    : QObject(parent)
    , _planMasterController(planMasterController)
    , _missionController(planMasterController ? planMasterController->missionController() : nullptr)
    , _name(name)
    , _imageResource(imageResource)
{
}

PatternPlanCreator::PatternPlanCreator(PlanMasterController* planMasterController, const QString& patternName,
                                       const QString& imageResource, QObject* parent)
    : PlanCreator(planMasterController, patternName, imageResource, parent)
    , _patternName(patternName)
{
}

void PatternPlanCreator::createPlan(const QGeoCoordinate& mapCenterCoord)
{
    if (!_planMasterController || !_missionController) {
        return;
    }
    // Clears the plan before inserting, so the new items do not mix with the old ones.
    _planMasterController->removeAll();
    VisualMissionItem* takeoffItem = _missionController->insertTakeoffItem(mapCenterCoord, -1, false);
    if (VisualMissionItem* patternItem = _missionController->insertComplexMissionItem(_patternName, mapCenterCoord, -1, false)) {
        _patternInserted(patternItem);
    }
    _missionController->insertLandItem(mapCenterCoord, -1, false);
    // Selected last, with the sequence number read after all the insertions, so it is the current
    // one.
    if (takeoffItem) {
        _missionController->setCurrentPlanViewSeqNum(takeoffItem->sequenceNumber(), true);
    }
}
