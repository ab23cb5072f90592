#pragma once

#include "TerrainQuery.h"
#include "TransectTerrainQuery.h"

// The ground heights a terrain-following pattern asks for, from the station's
// terrain service: a polyline query, leg by leg, that deletes itself after its
// answer (also after a failure).
//
// Until then the query is a child of the service that answers it (the tile
// manager): a query still waiting when the service stops, at shutdown, is
// never answered and goes with the service.
class TerrainTransectQuery : public TransectTerrainQuery
{
    Q_OBJECT

public:
    TerrainTransectQuery();

    void requestData(const QList<QGeoCoordinate>& path) override;
    // Stops the polyline query, drops the tile manager's waiting requests and
    // deletes the query (later).
    void stopRequestData() override;

    // Makes terrain-following patterns ask the terrain service.
    static void install();

private slots:
    void _polyPathHeights(bool success, const QList<TerrainPathQuery::PathHeightInfo_t>& rgPathHeightInfo);

private:
    TerrainPolyPathQuery _polyPathQuery;
};
