#pragma once

#include "MorvikMission.h"
#include "TerrainQuery.h"

#include <QGeoCoordinate>
#include <QList>

// One point of a generated flight path.
struct MorvikFlightPathPoint
{
    // A point the mission adds when it follows terrain or radar.
    static constexpr int TerrainFollowingKind = 10;
    // An altitude relative to the take-off point (MAV_FRAME_GLOBAL_RELATIVE_ALT).
    static constexpr int RelativeFrame = 3;

    QGeoCoordinate coordinate;   // with its altitude, metres
    int            kind  = 0;
    int            frame = 0;
};

// A mapping-area mission: its flight path over an area and the terrain
// heights along it. (The area editing and path generation build on this.)
class MorvikMappingAreaMission : public MorvikMission
{
    Q_OBJECT

public:
    explicit MorvikMappingAreaMission(QObject* parent = nullptr) : MorvikMission(QString(), MappingPolygonType, parent) {}

    // The mapping-area record, item list and file come with the area model.
    void buildMissionItems(QList<MissionItem*>& items) override { Q_UNUSED(items) }
    void toJson(QJsonObject& mission) override { Q_UNUSED(mission) }
    void createMissionFile() override {}

    // Terrain heights along the flight path, one entry per leg.
    QList<TerrainPathQuery::PathHeightInfo_t> terrainHeights() const { return _terrainHeights; }
    void setTerrainHeights(const QList<TerrainPathQuery::PathHeightInfo_t>& heights)
    {
        _terrainHeights = heights;
        emit updateTerrainProfile();
    }

    QList<MorvikFlightPathPoint> flightPathPoints() const { return _flightPathPoints; }
    void setFlightPathPoints(const QList<MorvikFlightPathPoint>& points)
    {
        _flightPathPoints = points;
        emit updateTerrainProfile();
    }

private:
    QList<TerrainPathQuery::PathHeightInfo_t> _terrainHeights;
    QList<MorvikFlightPathPoint>              _flightPathPoints;
};
