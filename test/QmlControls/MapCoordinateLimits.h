// A vehicle mission with one waypoint at the limits of what MAVLink carries
// (a pole, the antimeridian, the int32 limits of degrees × 10^7, NaN from a
// float MISSION_ITEM) between ordinary ones, for the window's tests and
// benchmarks: the items the simulated vehicle holds, how it is prepared,
// and when a view has shown such a mission.
#pragma once

#include "MissionController.h"
#include "QmlObjectListModel.h"
#include "SimulatedMissionServer.h"
#include "SimulatedParameterServer.h"
#include "SimulatedVehicle.h"

#include <QGeoCoordinate>
#include <QList>
#include <QObject>
#include <QString>

#include <cmath>

namespace MapCoordinateLimits
{
    constexpr uint8_t kMissionTypeMission = 0;
    constexpr int     kCmdNavWaypoint     = 16;
    constexpr int     kCmdNavTakeoff      = 22;
    constexpr int     kFrameRelativeAlt   = 3;

    // The ordinary waypoints around the one at the limit.
    inline const QGeoCoordinate kHome(-35.3633, 149.1652);
    inline const QGeoCoordinate kBefore = kHome.atDistanceAndAzimuth(200, 45);
    inline const QGeoCoordinate kAfter  = kHome.atDistanceAndAzimuth(200, 135);

    // degrees × 10^7 as an int32 holds them: beyond its range the nearest end.
    inline int32_t degE7(double degrees)
    {
        return int32_t(qBound(-2147483648.0, std::round(degrees * 1e7), 2147483647.0));
    }

    inline SimulatedMissionServer::Item navItem(int seq, int command, double latitude, double longitude, bool floatPosition)
    {
        SimulatedMissionServer::Item item;
        item.seq = uint16_t(seq);
        item.command = uint16_t(command);
        item.frame = kFrameRelativeAlt;
        item.autocontinue = 1;
        item.z = 40;
        if (floatPosition) {
            item.floatPosition = true;
            item.floatX = float(latitude);
            item.floatY = float(longitude);
        } else {
            item.x = degE7(latitude);
            item.y = degE7(longitude);
        }
        return item;
    }

    // Takeoff at home, a waypoint, the waypoint at the limit, a waypoint.
    inline QList<SimulatedMissionServer::Item> planWith(double latitude, double longitude, bool floatItems)
    {
        return { navItem(0, kCmdNavTakeoff, kHome.latitude(), kHome.longitude(), floatItems),
                 navItem(1, kCmdNavWaypoint, kBefore.latitude(), kBefore.longitude(), floatItems),
                 navItem(2, kCmdNavWaypoint, latitude, longitude, floatItems),
                 navItem(3, kCmdNavWaypoint, kAfter.latitude(), kAfter.longitude(), floatItems) };
    }

    // The simulated vehicle, before its first heartbeat, made to hold plan
    // and to answer the reads of its parameters and of the plan (in float
    // MISSION_ITEMs when floatItems: without MISSION_INT the station reads those).
    inline void prepareVehicle(SimulatedVehicle* sim, const QList<SimulatedMissionServer::Item>& plan, bool floatItems)
    {
        sim->answerConnectRequests(floatItems ? 0x2000 | 0x4000 | 0x8000 : 0x4 | 0x2000 | 0x4000 | 0x8000);
        (new SimulatedMissionServer(sim))->setItems(kMissionTypeMission, plan);
        // Parameters read, the station goes on to read the plan.
        (new SimulatedParameterServer(sim))->setFloat(QStringLiteral("MIS_TAKEOFF_ALT"), 40);
    }

    // Empty once the mission holds count items and layer has made their
    // visuals and laid out their labels, else what is awaited.
    inline QString shown(MissionController* mission, int count, QObject* layer)
    {
        if (mission->visualItems()->count() != count) {
            return QStringLiteral("%1 of %2 items").arg(mission->visualItems()->count()).arg(count);
        }
        if (!layer || !layer->property("visualsComplete").toBool()) {
            return QStringLiteral("the map visuals");
        }
        for (QObject* child : layer->children()) {
            if (child->objectName() == QLatin1String("labelLayoutTimer") && child->property("running").toBool()) {
                return QStringLiteral("the label layout");
            }
        }
        return QString();
    }
}
