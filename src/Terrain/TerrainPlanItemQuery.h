#pragma once

#include "TerrainQuery.h"
#include "VisualMissionItem.h"

// The terrain heights a plan item asks for at its coordinate, from the
// station's terrain service: one coordinate query, answered once, after
// which the query deletes itself (also when the answer is a failure).
//
// Until then the query is a child of the service that answers it (the
// coordinate batch manager): a query still waiting when the service stops,
// at shutdown, is never answered and goes with the service. The item that
// asked may delete it before.
class TerrainPlanItemQuery : public VisualItemTerrainQuery
{
    Q_OBJECT

public:
    TerrainPlanItemQuery();

    void requestData(const QList<QGeoCoordinate>& coordinates) override;

    // Makes plan items, flight-path segments and terrain-following patterns
    // ask the terrain service for their heights. Called once at start-up; tests install fakes instead.
    static void installTerrainQueries();

private slots:
    void _heights(bool success, QList<double> heights);

private:
    TerrainAtCoordinateQuery _query;
};
