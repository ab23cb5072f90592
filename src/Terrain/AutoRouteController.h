#pragma once

#include "MavlinkTypes.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QGeoCoordinate>
#include <QList>
#include <QLoggingCategory>
#include <QMutex>
#include <QObject>
#include <QPointer>

class AutoRouteManager;
class MissionItem;
class PlanMasterController;
class TerrainAtCoordinateQuery;
class Vehicle;

Q_DECLARE_LOGGING_CATEGORY(AutoRouteControllerLog)

// Answers the vendor flight controller's terrain reroute requests.
//
// The vehicle sends MORVIK_AUTOROUTE_REQUEST (414) with a start and an end
// point; the controller samples the straight line between them at most 15 m
// apart, looks up the terrain heights, builds a few waypoints that keep a
// clearance above the highest ground, uploads them as plan type 3 through the
// vehicle's AutoRouteManager and reports each stage with MORVIK_AUTOROUTE_ACK
// (415): 50 accepted and terrain being looked up, 100 route handed to the
// upload, 0 refused or failed. Each stage is also shown as a vehicle text.
//
// One controller serves one live vehicle and lives as long as it. The
// clearances come from the mission settings of the plan bound with
// setMasterController() (the plan last opened on the vehicle), or from those
// settings' defaults while no plan is bound.
//
// Requests are outside input and are checked: only the vehicle's own
// autopilot component is heard, routes longer than the plan view setting
// "rerouteMaxDistance" (default 20 km) are refused, and a request arriving
// while another one's terrain is still being looked up is dropped.
//
// GUI thread only.
class AutoRouteController : public QObject
{
    Q_OBJECT

public:
    // Samples of the route lie at most this far apart, in metres.
    static constexpr double kSampleSpacing = 15.0;
    // A lookup that has not answered after this long no longer holds off
    // new requests (its late answer is ignored).
    static constexpr int kLookupPatienceMsecs = 60000;
    // Payload length of MORVIK_AUTOROUTE_REQUEST.
    static constexpr int kRequestLength = 28;

    enum AckStatus : uint8_t {
        AckFailed   = 0,
        AckAccepted = 50,
        AckComputed = 100,
    };

    enum RouteType : uint8_t {
        RouteTakeoff = 0,
        RouteReroute = 1,
        RouteReturn  = 2,
    };

    // Follows the manager's upload (progress and errors). The owner connects
    // the vehicle's mavlinkMessageReceived to _mavlinkMessageReceived.
    AutoRouteController(Vehicle* vehicle, AutoRouteManager* autoRouteManager, QObject* parent = nullptr);

    // The plan whose mission settings give the clearances (not owned; may go away).
    void setMasterController(PlanMasterController* masterController);
    PlanMasterController* masterController() const;

    // The sample points of the last accepted request.
    QList<QGeoCoordinate> coordinatesGenerated() const { return _coordinatesGenerated; }

    // The n + 1 points from start to end, n = ceil(distance / 15 m), equal
    // steps in latitude and longitude without altitude, the last being end
    // itself; [start, end] when they coincide.
    static QList<QGeoCoordinate> samplePoints(const QGeoCoordinate& start, const QGeoCoordinate& end);

public slots:
    void _mavlinkMessageReceived(const mavlink_message_t& message);
    void _pathTerrainData(bool success, QList<double> heights);
    void _progressPctChanged(double percent);

private:
    void _handleRouteRequest(const mavlink_message_t& message);
    void _sendRouteAck(uint8_t status);
    void _say(int severity, const QString& text);
    uint8_t _routeType() const   { return uint8_t(_routeRequest[26]); }
    uint8_t _routeOption() const { return uint8_t(_routeRequest[27]); }
    // Whether a route is built for this type and option at all.
    static bool _routeKnown(uint8_t routeType, uint8_t routeOption);
    double _maxRouteDistance() const;
    // The clearance for the current route type, metres; false without one.
    bool _clearance(double& clearance) const;
    MissionItem* _waypoint(const QGeoCoordinate& coordinate, double altitude);

    uint8_t                             _requesterSystemId    = 0;
    uint8_t                             _requesterComponentId = 0;
    QMutex                              _mutex;
    QGeoCoordinate                      _startCoordinate;
    QGeoCoordinate                      _endCoordinate;
    QList<QGeoCoordinate>               _coordinatesGenerated;
    QByteArray                          _routeRequest;
    QPointer<TerrainAtCoordinateQuery>  _terrainQuery;
    QElapsedTimer                       _lookupClock;
    AutoRouteManager*                   _autoRouteManager = nullptr;
    Vehicle*                            _vehicle = nullptr;
    QPointer<PlanMasterController>      _masterController;
    // The manager reported an error during the current upload.
    bool                                _uploadFailed = false;
};
