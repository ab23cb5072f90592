/*
 * Runs one polyline height query and hands its answer on as a TransectTerrainQuery. Path data
 * updates pass straight through, while the final answer is first copied into the base class's own
 * leg type. An answer and a stop both end in deleteLater, so an instance serves one request.
 */
#include "TerrainTransectQuery.h"

TerrainTransectQuery::TerrainTransectQuery()
    : TransectTerrainQuery(terrainTileManager())
    , _polyPathQuery(false)
{
    connect(&_polyPathQuery, &TerrainPolyPathQuery::terrainPathDataUpdate, this, &TransectTerrainQuery::terrainPathDataUpdate);
    connect(&_polyPathQuery, &TerrainPolyPathQuery::terrainDataReceived,   this, &TerrainTransectQuery::_polyPathHeights);
}

void TerrainTransectQuery::install()
{
    TransectTerrainQuery::setFactory([] { return new TerrainTransectQuery; });
}

void TerrainTransectQuery::requestData(const QList<QGeoCoordinate>& path)
{
    _polyPathQuery.requestData(path);
}

void TerrainTransectQuery::stopRequestData()
{
    _polyPathQuery.stopRequestData();
    // Stopped, it has nothing more to say: it would otherwise wait for an
    // answer that never comes.
    deleteLater();
}

void TerrainTransectQuery::_polyPathHeights(bool success, const QList<TerrainPathQuery::PathHeightInfo_t>& rgPathHeightInfo)
{
    QList<PathHeightInfo_t> answer;
    answer.reserve(rgPathHeightInfo.count());
    for (const TerrainPathQuery::PathHeightInfo_t& leg : rgPathHeightInfo) {
        PathHeightInfo_t info;
        info.distanceBetween      = leg.distanceBetween;
        info.finalDistanceBetween = leg.finalDistanceBetween;
        info.heights              = leg.heights;
        answer.append(info);
    }
    // Deletion waits for the event loop, so _polyPathQuery, whose signal is still being handled,
    // outlives this call.
    emit terrainDataReceived(success, answer);
    deleteLater();
}
