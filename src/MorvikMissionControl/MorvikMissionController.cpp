#include "MorvikMissionController.h"

#include "CameraMetaData.h"
#include "FlightPath.h"
#include "GeoFenceMission.h"
#include "MorvikMapPolygon.h"
#include "MorvikMission.h"
#include "MorvikPlanManager.h"
#include "MotorOutputAction.h"
#include "WaypointAction.h"
#include "WaypointItem.h"

#include <QtQml/qqml.h>

MorvikMissionController::MorvikMissionController(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
    qmlRegisterUncreatableType<MorvikMissionController>("Vantora.MorvikMissionController", 1, 0, "MorvikMissionController", QStringLiteral("Reference only"));

    const char* const uri = "Vantora";
    const QString reason = QStringLiteral("Reference only");
    qmlRegisterUncreatableType<MorvikMission>(uri, 1, 0, "MorvikMission", reason);
    qmlRegisterUncreatableType<CameraMetaData>(uri, 1, 0, "CameraMetaData", reason);
    qmlRegisterUncreatableType<FlightPath>(uri, 1, 0, "FlightPath", reason);
    qmlRegisterUncreatableType<MorvikPlanManager>(uri, 1, 0, "MorvikPlanManager", reason);
    qmlRegisterUncreatableType<WaypointItem>(uri, 1, 0, "WaypointItem", reason);
    qmlRegisterUncreatableType<WaypointAction>(uri, 1, 0, "WaypointAction", reason);
    qmlRegisterUncreatableType<GeoFenceMission>(uri, 1, 0, "GeoFenceMission", reason);
    qmlRegisterUncreatableType<MorvikMapPolygon>(uri, 1, 0, "MorvikMapPolygon", reason);
    qmlRegisterUncreatableType<MotorOutputAction>(uri, 1, 0, "MotorOutputAction", reason);
}

void MorvikMissionController::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
}
