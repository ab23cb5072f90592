#include "ScanPatternsResources.h"

#include <QtGlobal>

// Outside any namespace: Q_INIT_RESOURCE declares the resource's init function.
static void initScanPatternsResource()
{
    Q_INIT_RESOURCE(ScanPatterns);
}

void vntInitScanPatternResources()
{
    static const bool initialised = (initScanPatternsResource(), true);
    Q_UNUSED(initialised)
}
