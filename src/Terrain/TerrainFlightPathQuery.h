#pragma once

#include "FlightPathTerrainQuery.h"
#include "TerrainQuery.h"

// The terrain heights a plan's flight-path segment asks for, from the
// station's terrain service: one line query, answered once, after which the
// query deletes itself (also when the answer is a failure).
//
// Until then the query is a child of the service that answers it (the tile
// manager): a query still waiting when the service stops, at shutdown, is
// never answered and goes with the service.
class TerrainFlightPathQuery : public FlightPathTerrainQuery
{
    Q_OBJECT

public:
    TerrainFlightPathQuery();

    void requestData(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord) override;

    // Makes flight-path segments ask the terrain service for their heights.
    static void install();

private slots:
    void _pathHeights(bool success, const TerrainPathQuery::PathHeightInfo_t& pathHeightInfo);

private:
    TerrainPathQuery _pathQuery;
};
