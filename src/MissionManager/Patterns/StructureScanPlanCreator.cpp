/*
 * Hands the structure scan's item name and picture to PatternPlanCreator, and switches on wizard
 * mode for the pattern item passed to _patternInserted().
 */
#include "StructureScanPlanCreator.h"

#include "ComplexItemNames.h"
#include "VisualMissionItem.h"

StructureScanPlanCreator::StructureScanPlanCreator(PlanMasterController* planMasterController, QObject* parent)
    : PatternPlanCreator(planMasterController, ComplexItemNames::structureScan(), QStringLiteral("/qmlimages/PlanCreator/StructureScanPlanCreator.png"), parent)
{
}

void StructureScanPlanCreator::_patternInserted(VisualMissionItem* patternItem)
{
    patternItem->setWizardMode(true);
}
