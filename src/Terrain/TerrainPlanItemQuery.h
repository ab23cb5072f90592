#pragma once

#include "TerrainQuery.h"
#include "VisualMissionItem.h"

// The terrain heights a plan item asks for at its coordinate, from the
// station's terrain service: one coordinate query, answered once, after
// which the query deletes itself (also when the answer is a failure).
class TerrainPlanItemQuery : public VisualItemTerrainQuery
{
    Q_OBJECT

public:
    explicit TerrainPlanItemQuery(QObject* parent = nullptr);

    void requestData(const QList<QGeoCoordinate>& coordinates) override;

    // Makes plan items, flight-path segments and terrain-following patterns
    // ask the terrain service for their heights. Called once at start-up; tests install fakes instead.
    static void installTerrainQueries();

private slots:
    void _heights(bool success, QList<double> heights);

private:
    TerrainAtCoordinateQuery _query;
};
