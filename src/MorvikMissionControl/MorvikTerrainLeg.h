#pragma once

#include "TerrainQuery.h"

#include <QGeoCoordinate>

// The terrain check of one straight leg of a mission's flight, shared by the
// mapping-area and the waypoint missions: both ask the terrain service for
// the leg's profile and test the straight line between the leg's ends
// against it. Both keep one terrain query in flight at a time and handle it
// alike (below). GUI thread.
namespace MorvikTerrainLeg
{
    // Legs shorter than one terrain sample step are never reported, m.
    constexpr double kShortestCheckedLeg = 30;

    // True when a terrain height of leg rises above the straight line from
    // start to end (altitudes above sea level). The line's height at a sample
    // follows the running distance of the samples (distanceBetween, and
    // finalDistanceBetween up to the last one); no tolerance is added.
    bool segmentCollides(const QGeoCoordinate& start, const QGeoCoordinate& end,
                         const TerrainPathQuery::PathHeightInfo_t& leg);

    // Whether a signal comes from the mission's query in flight (or was
    // called directly): an answer still queued from an abandoned query is
    // not applied.
    bool fromQueryInFlight(const QObject* sender, const TerrainPolyPathQuery* query);

    // Lets go of a query (null: nothing): its signals no longer reach
    // receiver, and it is deleted once control is back in the event loop.
    // With stop, a query still asking for tiles stops asking first (an
    // abandoned query; a query that has answered has nothing left to ask).
    void releaseQuery(TerrainPolyPathQuery* query, QObject* receiver, bool stop);
}
