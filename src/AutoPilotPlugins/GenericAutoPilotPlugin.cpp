/*
 * Supplies an empty page list, static because callers receive a reference.
 */
#include "GenericAutoPilotPlugin.h"

const QVariantList& GenericAutoPilotPlugin::vehicleComponents()
{
    static const QVariantList noPages;
    return noPages;
}
