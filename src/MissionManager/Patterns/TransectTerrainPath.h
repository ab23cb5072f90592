#pragma once

#include "TransectStyleComplexItem.h"
#include "TransectTerrainQuery.h"

#include <QList>
#include <QString>
#include <QVector>

// Lays a transect pattern's flight path at a constant height above the ground.
//
// The path runs through every transect point in order, transect by transect;
// the legs are the straight pieces between consecutive points, the connecting
// leg from one transect's last point to the next one's first included, so N
// points give N - 1 legs. The terrain answer holds one height list per leg,
// from the leg's start to its end at equal spacing. Building the path puts
// every point at the distance to the surface above its ground height and adds
// the inner heights of each leg as TerrainAdded points; the climb and descent
// limits then only ever raise points (the path never comes closer to the
// ground); finally the added points that change the altitude by no more than a
// tolerance are dropped.
//
// Works on plain arrays while adjusting (a long path has hundreds of thousands
// of points) and hands out TransectPoints only for the points kept.
class TransectTerrainPath
{
public:
    using PathHeightInfo_t = TransectTerrainQuery::PathHeightInfo_t;

    // Number of legs of the transects' path (empty transects add none).
    static int legCount(const QList<QList<TransectPoint>>& transects);
    // True when the answer belongs to these transects: one entry per leg, and
    // every height list holds at least the two end heights, all finite.
    // Otherwise false with the reason.
    static bool answerFits(const QList<QList<TransectPoint>>& transects, const QList<PathHeightInfo_t>& answer, QString& reason);

    // The raw path. With answer null every point gets distanceToSurface as
    // altitude and nothing is added; otherwise the answer must fit (answerFits).
    void build(const QList<QList<TransectPoint>>& transects, const QList<PathHeightInfo_t>* answer, double distanceToSurface);

    // Limits climb and descent rates (m/s, 0 = no limit) at the given flight
    // speed by raising points. Returns the number of passes made over the path
    // (0 when nothing was limited). A NaN speed limits nothing.
    int adjustForMaxRates(double flightSpeed, double maxClimbRate, double maxDescentRate);

    // Drops the TerrainAdded points within tolerance metres of the altitude of
    // the last point kept. Every other kind of point is always kept.
    void dropPointsWithinTolerance(double tolerance);

    int                  count() const { return _altitude.count(); }
    QList<TransectPoint> flightPath() const;

    // A rate is limited only when it exceeds the limit by more than this (m/s).
    static constexpr double rateSlack = 0.1;

private:
    void _append(double latitude, double longitude, double altitude, int kind);
    // The inner heights of a leg as TerrainAdded points, and the spacing of
    // the leg's pieces into the previous point's distance to the next.
    void _appendLegInterior(const QGeoCoordinate& from, const QGeoCoordinate& to, const PathHeightInfo_t& info, double distanceToSurface);

    QVector<double> _latitude;
    QVector<double> _longitude;
    QVector<double> _altitude;
    QVector<int>    _kind;
    // Metres from each point to the next one (the last entry unused).
    QVector<double> _distanceToNext;
};
