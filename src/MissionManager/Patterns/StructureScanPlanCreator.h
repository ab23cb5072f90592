#pragma once

#include "PlanCreator.h"

// A plan built around a structure scan around an outline, centred on the map.
class StructureScanPlanCreator : public PatternPlanCreator
{
    Q_OBJECT

public:
    StructureScanPlanCreator(PlanMasterController* planMasterController, QObject* parent = nullptr);

protected:
    // The structure starts in wizard mode: the operator draws its outline first.
    void _patternInserted(VisualMissionItem* patternItem) override;
};
