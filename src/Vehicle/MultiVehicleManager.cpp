#include "MultiVehicleManager.h"


#include <QtQml/qqml.h>

MultiVehicleManager::MultiVehicleManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
    , _vehicles(new QmlObjectListModel(this))
{
}

void MultiVehicleManager::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);

    qmlRegisterUncreatableType<MultiVehicleManager>("Vantora.MultiVehicleManager", 1, 0, "MultiVehicleManager", QStringLiteral("Reference only"));

    if (!_offlineEditingVehicle) {
        _offlineEditingVehicle = new Vehicle(0, this);
    }
}
