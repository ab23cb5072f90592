#include "FactSystem.h"
#include "Fact.h"
#include "FactGroup.h"
#include "FactMetaData.h"
#include "FactPanelController.h"

#include <QQmlEngine>

FactSystem::FactSystem(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
}

void FactSystem::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);

    qRegisterMetaType<Fact*>("Fact*");
    qRegisterMetaType<FactGroup*>("FactGroup*");

    qmlRegisterType<Fact>(factSystemUri, 1, 0, "Fact");
    qmlRegisterType<FactMetaData>(factSystemUri, 1, 0, "FactMetaData");
    qmlRegisterType<FactPanelController>(factSystemUri, 1, 0, "FactPanelController");
    qmlRegisterUncreatableType<FactGroup>(factSystemUri, 1, 0, "FactGroup", QStringLiteral("ReferenceOnly"));
}
