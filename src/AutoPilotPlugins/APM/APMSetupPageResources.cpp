#include "APMSetupPageResources.h"

#include <QtGlobal>

// Outside any namespace: Q_INIT_RESOURCE declares the resource's function here.
static void initApmSetupPageResources()
{
    Q_INIT_RESOURCE(APMSetupPages);
}

void APMSetupPageResources::init()
{
    static bool initialised = false;
    if (!initialised) {
        initApmSetupPageResources();
        initialised = true;
    }
}
