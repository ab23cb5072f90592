/*
 * Registers the offline map tool with QML as an uncreatable type, so QML can refer to it but not
 * instantiate it.
 */
#include "VntMapEngineManager.h"

#include <QtQml/qqml.h>

VntMapEngineManager::VntMapEngineManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
}

void VntMapEngineManager::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
    qmlRegisterUncreatableType<VntMapEngineManager>("Vantora.VntMapEngineManager", 1, 0, "VntMapEngineManager", QStringLiteral("Reference only"));
}
