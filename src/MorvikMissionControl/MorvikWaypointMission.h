#pragma once

#include "MorvikMission.h"
#include "TerrainQuery.h"

#include <QList>

class MissionItem;

// A waypoint mission: the mission items built for upload and the terrain
// heights along their path. (Per-waypoint actions build on this.)
class MorvikWaypointMission : public MorvikMission
{
    Q_OBJECT

public:
    explicit MorvikWaypointMission(QObject* parent = nullptr) : MorvikMission(WayPointType, parent) {}

    QList<TerrainPathQuery::PathHeightInfo_t> terrainHeights() const { return _terrainHeights; }
    void setTerrainHeights(const QList<TerrainPathQuery::PathHeightInfo_t>& heights)
    {
        _terrainHeights = heights;
        emit updateTerrainProfile();
    }

    // The items built for upload (not owned here).
    QList<MissionItem*> missionItems() const { return _missionItems; }
    void setMissionItems(const QList<MissionItem*>& items)
    {
        _missionItems = items;
        emit updateTerrainProfile();
    }

private:
    QList<TerrainPathQuery::PathHeightInfo_t> _terrainHeights;
    QList<MissionItem*>                       _missionItems;
};
