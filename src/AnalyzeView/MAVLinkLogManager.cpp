#include "MAVLinkLogManager.h"

#include <QtQml/qqml.h>

MAVLinkLogManager::MAVLinkLogManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
}

void MAVLinkLogManager::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
    qmlRegisterUncreatableType<MAVLinkLogManager>("Vantora.MAVLinkLogManager", 1, 0, "MAVLinkLogManager", QStringLiteral("Reference only"));
}
