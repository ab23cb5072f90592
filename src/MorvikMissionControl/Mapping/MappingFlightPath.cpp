// The flight path of a mapping-area mission: the survey transects over the
// area, the terrain along them and the vehicle's mission items.

#include "MorvikMappingAreaMission.h"

#include "MissionItem.h"

void MorvikMappingAreaMission::rebuildSinglePolygon()
{
    // The transects follow with the flight-path generation.
}

void MorvikMappingAreaMission::_elevationQuery()
{
}

void MorvikMappingAreaMission::terrainPathCountUpdate(int count)
{
    _terrainDataRecieveCount = count;
    emit terrainPathDataRecieveCountChanged();
}

void MorvikMappingAreaMission::pathTerrainData(bool success, QList<TerrainPathQuery::PathHeightInfo_t> rgPathHeightInfo)
{
    Q_UNUSED(success)
    Q_UNUSED(rgPathHeightInfo)
}

void MorvikMappingAreaMission::buildMissionItems(QList<MissionItem*>& items)
{
    Q_UNUSED(items)
}

void MorvikMappingAreaMission::toJson(QJsonObject& mission)
{
    // The mapping-area record comes with the mission files.
    Q_UNUSED(mission)
}
