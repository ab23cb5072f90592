#include "TerrainPlanItemQuery.h"

#include "TerrainFlightPathQuery.h"
#include "TerrainTransectQuery.h"

TerrainPlanItemQuery::TerrainPlanItemQuery()
    : VisualItemTerrainQuery(terrainAtCoordinateBatchManager())
    , _query(false)
{
    connect(&_query, &TerrainAtCoordinateQuery::terrainDataReceived, this, &TerrainPlanItemQuery::_heights);
}

void TerrainPlanItemQuery::installTerrainQueries()
{
    VisualMissionItem::setTerrainQueryFactory([] { return new TerrainPlanItemQuery; });
    TerrainFlightPathQuery::install();
    TerrainTransectQuery::install();
}

void TerrainPlanItemQuery::requestData(const QList<QGeoCoordinate>& coordinates)
{
    if (coordinates.isEmpty()) {
        // The service never answers an empty list; answer the failure here so
        // that the item is not left waiting and the query is not left behind.
        emit terrainDataReceived(false, {});
        deleteLater();
        return;
    }
    _query.requestData(coordinates);
}

void TerrainPlanItemQuery::_heights(bool success, QList<double> heights)
{
    emit terrainDataReceived(success, heights);
    deleteLater();
}
