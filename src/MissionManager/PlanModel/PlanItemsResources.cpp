/*
 * Registers the PlanItems Qt resource on the first call; later calls do nothing.
 */
#include "PlanItemsResources.h"

#include <QtGlobal>

static void registerPlanItemResources()
{
    Q_INIT_RESOURCE(PlanItems);
}

void initPlanItemResources()
{
    static const bool registered = (registerPlanItemResources(), true);
    Q_UNUSED(registered)
}
