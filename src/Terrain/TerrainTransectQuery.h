#pragma once

#include "TerrainQuery.h"
#include "TransectTerrainQuery.h"

// The ground heights a terrain-following pattern asks for, from the station's
// terrain service: a polyline query, leg by leg, that deletes itself after its
// answer (also after a failure).
class TerrainTransectQuery : public TransectTerrainQuery
{
    Q_OBJECT

public:
    explicit TerrainTransectQuery(QObject* parent = nullptr);

    void requestData(const QList<QGeoCoordinate>& path) override;
    // Stops the polyline query and drops the tile manager's waiting requests.
    void stopRequestData() override;

    // Makes terrain-following patterns ask the terrain service.
    static void install();

private slots:
    void _polyPathHeights(bool success, const QList<TerrainPathQuery::PathHeightInfo_t>& rgPathHeightInfo);

private:
    TerrainPolyPathQuery _polyPathQuery;
};
