/*
 * Walks a leg's terrain samples along the straight line between its ends to find a collision, and
 * filters and releases the queries that bring such samples.
 */
#include "MorvikTerrainLeg.h"

bool MorvikTerrainLeg::segmentCollides(const QGeoCoordinate& start, const QGeoCoordinate& end,
                                       const TerrainPathQuery::PathHeightInfo_t& leg)
{
    const double d = end.distanceTo(start);
    if (d < kShortestCheckedLeg) {
        return false;
    }
    const int count = leg.heights.count();
    double s = 0;
    for (int j = 0; j < count; j++) {
        const double line = start.altitude() + (end.altitude() - start.altitude()) / d * s;
        if (leg.heights[j] > line) {
            return true;
        }
        // With 4 heights, j = 0 and 1 add distanceBetween and j = 2 adds finalDistanceBetween, the
        // step up to the last sample.
        s += j + 1 == count - 1 ? leg.finalDistanceBetween : leg.distanceBetween;
    }
    return false;
}

bool MorvikTerrainLeg::fromQueryInFlight(const QObject* sender, const TerrainPolyPathQuery* query)
{
    return !sender || sender == query;
}

void MorvikTerrainLeg::releaseQuery(TerrainPolyPathQuery* query, QObject* receiver, bool stop)
{
    if (!query) {
        return;
    }
    // Cut before the stop, so nothing emitted while stopping reaches receiver.
    query->disconnect(receiver);
    if (stop) {
        query->stopRequestData();
    }
    query->deleteLater();
}
