/*
 * Makes a blank plan by having the plan controller remove everything; the map centre is ignored,
 * and a null controller means nothing happens.
 */
#include "BlankPlanCreator.h"

#include "PlanMasterController.h"

BlankPlanCreator::BlankPlanCreator(PlanMasterController* planMasterController, QObject* parent)
    : PlanCreator(planMasterController, tr("Blank"), QStringLiteral("/qmlimages/PlanCreator/BlankPlanCreator.png"), parent)
{
}

void BlankPlanCreator::createPlan(const QGeoCoordinate& /*mapCenterCoord*/)
{
    if (_planMasterController) {
        _planMasterController->removeAll();
    }
}
