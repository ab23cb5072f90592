#include "PlanShapesResources.h"

#include <QtGlobal>

// Outside any namespace: Q_INIT_RESOURCE declares the resource's init function.
static void initPlanShapesResource()
{
    Q_INIT_RESOURCE(PlanShapes);
}

void vntInitPlanShapesResources()
{
    static const bool initialised = (initPlanShapesResource(), true);
    Q_UNUSED(initialised)
}
