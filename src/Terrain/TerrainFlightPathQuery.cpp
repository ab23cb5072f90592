/*
 * Forwards one flight-path height request to a path query and copies the reply, field by field,
 * into the base class's own type.
 */
#include "TerrainFlightPathQuery.h"

TerrainFlightPathQuery::TerrainFlightPathQuery()
    : FlightPathTerrainQuery(terrainTileManager())
    , _pathQuery(false)
{
    connect(&_pathQuery, &TerrainPathQuery::terrainDataReceived, this, &TerrainFlightPathQuery::_pathHeights);
}

void TerrainFlightPathQuery::install()
{
    FlightPathTerrainQuery::setFactory([] { return new TerrainFlightPathQuery; });
}

void TerrainFlightPathQuery::requestData(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord)
{
    _pathQuery.requestData(fromCoord, toCoord);
}

void TerrainFlightPathQuery::_pathHeights(bool success, const TerrainPathQuery::PathHeightInfo_t& pathHeightInfo)
{
    PathHeightInfo_t info;
    info.distanceBetween      = pathHeightInfo.distanceBetween;
    info.finalDistanceBetween = pathHeightInfo.finalDistanceBetween;
    info.heights              = pathHeightInfo.heights;
    emit terrainDataReceived(success, info);
    // Deletion is deferred because this slot runs inside a signal of the member _pathQuery, which
    // must outlive that emission.
    deleteLater();
}
