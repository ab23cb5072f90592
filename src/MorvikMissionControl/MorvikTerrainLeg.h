#pragma once

#include "TerrainQuery.h"

#include <QGeoCoordinate>

// The terrain check of one straight leg of a mission's flight, shared by the
// mapping-area and the waypoint missions: both ask the terrain service for
// the leg's profile and test the straight line between the leg's ends
// against it.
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
}
