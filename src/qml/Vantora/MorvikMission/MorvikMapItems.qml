import QtQuick 2.15

import Vantora 1.0
import Vantora.MorvikMissionController 1.0

// The mission layer of the fly view's map: the controller's current mission
// drawn by its type, editable while the controller edits it.
Item {
    id: root

    property var map
    property var controller: Vantora.morvikMissionController

    readonly property var  mission:  controller && controller.currentMissionIndex >= 0 && controller.currentMissionIndex < controller.missions.count
                                     ? controller.missions.get(controller.currentMissionIndex) : null
    readonly property int  missionType: mission ? mission.missionType : -1
    readonly property bool editing:  controller !== null && mission !== null
                                     && (controller.missionStatus === MorvikMissionController.EdittingNoChanged
                                         || controller.missionStatus === MorvikMissionController.EdittingNotSaved)
    readonly property bool inFlight: controller !== null && controller.missionStatus === MorvikMissionController.InFlight

    Loader {
        objectName: "missionMapLayer"
        active:     root.map !== null && root.map !== undefined && root.mission !== null
        sourceComponent: {
            switch (root.missionType) {
            case MorvikMissionController.MappingPolygonType:
            case MorvikMissionController.MappingCircleType:
            case MorvikMissionController.MappingCorridorScanType:
                return _mappingComponent
            case MorvikMissionController.WayPointType:
                return _waypointComponent
            case MorvikMissionController.FenceType:
                return _fenceComponent
            case MorvikMissionController.TeachType:
                return _teachComponent
            }
            return null
        }
    }

    Component {
        id: _mappingComponent
        MorvikMapPolygonVisuals { map: root.map; mission: root.mission; editing: root.editing }
    }
    Component {
        id: _waypointComponent
        MorvikWaypointVisuals { objectName: "waypointVisuals"; map: root.map; mission: root.mission; editing: root.editing; inFlight: root.inFlight }
    }
    Component {
        id: _fenceComponent
        MorvikGeoFenceVisual { map: root.map; mission: root.mission; editing: root.editing }
    }
    Component {
        id: _teachComponent
        MorvikTeachVisuals { map: root.map; mission: root.mission; editing: root.editing }
    }
}
