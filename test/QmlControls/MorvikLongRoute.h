#pragma once

#include "MorvikMissionFile.h"
#include "MorvikWaypointMission.h"

#include <QFile>
#include <QGeoCoordinate>
#include <QList>
#include <QString>

#include <cmath>

// A long vendor waypoint route for the window's tests and benchmarks: count
// waypoints on a square grid spacing metres apart north of and east of
// origin, flown row by row, every other row back (as a survey is flown), so
// that neighbours in the route are neighbours on the map.
namespace MorvikLongRoute
{
    // The grid's side: the rows and the waypoints of a full row.
    inline int side(int count)
    {
        return int(std::ceil(std::sqrt(double(count))));
    }

    // The place of waypoint index.
    inline QGeoCoordinate waypoint(const QGeoCoordinate& origin, int count, double spacing, int index)
    {
        const int columns = side(count);
        const int row = index / columns;
        const int along = row % 2 == 0 ? index % columns : columns - 1 - index % columns;
        const QGeoCoordinate point = origin.atDistanceAndAzimuth(spacing * row, 0).atDistanceAndAzimuth(spacing * along, 90);
        return QGeoCoordinate(point.latitude(), point.longitude(), 100);
    }

    // Writes the route as a ".mission" file at path (its takeoff point at
    // origin); false when the file cannot be written.
    inline bool write(const QString& path, const QString& name, const QGeoCoordinate& origin, int count, double spacing)
    {
        MorvikWaypointMission mission(name);
        mission.setTakeoffCoordinate(QGeoCoordinate(origin.latitude(), origin.longitude(), 100));
        QList<QGeoCoordinate> points;
        for (int i = 0; i < count; i++) {
            points.append(waypoint(origin, count, spacing, i));
        }
        mission.appendWaypoints(points);
        const QByteArray bytes = MorvikMissionFile::document(&mission);
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
}
