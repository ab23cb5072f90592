#include "AutoRouteController.h"

#include "AutoRouteManager.h"
#include "Fact.h"
#include "FactMetaData.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "PlanMasterController.h"
#include "PlanViewSettings.h"
#include "SettingsManager.h"
#include "TerrainQuery.h"
#include "UASMessageHandler.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntMavlink.h"
#include "VntToolbox.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

VNT_LOGGING_CATEGORY(AutoRouteControllerLog, "AutoRouteControllerLog")

namespace {

constexpr uint8_t kRerouteStationComponentId = 190;
constexpr int     kRerouteSeverityError      = 3;
constexpr int     kRerouteSeverityNotice     = 5;
constexpr int     kRerouteWaypointCommand    = 16;   // MAV_CMD_NAV_WAYPOINT
constexpr int     kRerouteWaypointFrame      = 3;    // MAV_FRAME_GLOBAL_RELATIVE_ALT
constexpr double  kRerouteDefaultMaxDistance = 20000.0;

VntToolbox* rerouteToolbox()
{
    return vntApp() ? vntApp()->toolbox() : nullptr;
}

// The clearance a plan's mission settings give while no plan is bound: the
// facts' own defaults.
double defaultClearance(const QString& factName)
{
    static const FactMetaData::NameToMetaDataMap_t metaData =
        FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/MissionSettings.FactMetaData.json"), nullptr);
    const FactMetaData* fact = metaData.value(factName);
    return fact ? fact->rawDefaultValue().toDouble() : 50.0;
}

} // namespace

AutoRouteController::AutoRouteController(Vehicle* vehicle, AutoRouteManager* autoRouteManager, QObject* parent)
    : QObject(parent)
    , _routeRequest(kRequestLength, '\0')
    , _autoRouteManager(autoRouteManager)
    , _vehicle(vehicle)
{
    if (_autoRouteManager) {
        connect(_autoRouteManager, &PlanManager::progressPct, this, &AutoRouteController::_progressPctChanged);
        // The vehicle shows no errors of this manager: they are told here.
        connect(_autoRouteManager, &PlanManager::error, this, [this](int, const QString& errorMsg) {
            _uploadFailed = true;
            _say(kRerouteSeverityError, tr("Rerouting error: wayPoint send failed: %1").arg(errorMsg));
        });
    }
}

void AutoRouteController::setMasterController(PlanMasterController* masterController)
{
    _masterController = masterController;
}

PlanMasterController* AutoRouteController::masterController() const
{
    return _masterController.data();
}

QList<QGeoCoordinate> AutoRouteController::samplePoints(const QGeoCoordinate& start, const QGeoCoordinate& end)
{
    const int n = int(std::ceil(start.distanceTo(end) / kSampleSpacing));
    if (n == 0) {
        return { start, end };
    }
    QList<QGeoCoordinate> points;
    points.reserve(n + 1);
    const double latitudeStep = (end.latitude() - start.latitude()) / n;
    const double longitudeStep = (end.longitude() - start.longitude()) / n;
    for (int l = 0; l <= n; ++l) {
        points.append(QGeoCoordinate(start.latitude() + l * latitudeStep, start.longitude() + l * longitudeStep));
    }
    points.last() = end;
    return points;
}

void AutoRouteController::_mavlinkMessageReceived(const mavlink_message_t& message)
{
    if (message.msgid == MAVLINK_MSG_ID_MORVIK_AUTOROUTE_REQUEST) {
        _handleRouteRequest(message);
    }
}

bool AutoRouteController::_routeKnown(uint8_t routeType, uint8_t routeOption)
{
    return (routeType == RouteTakeoff && routeOption <= 1) || routeType == RouteReroute;
}

double AutoRouteController::_maxRouteDistance() const
{
    VntToolbox* toolbox = rerouteToolbox();
    if (toolbox && toolbox->settingsManager() && toolbox->settingsManager()->planViewSettings()) {
        return toolbox->settingsManager()->planViewSettings()->rerouteMaxDistance()->rawValue().toDouble();
    }
    return kRerouteDefaultMaxDistance;
}

void AutoRouteController::_say(int severity, const QString& text)
{
    qCDebug(AutoRouteControllerLog) << text;
    VntToolbox* toolbox = rerouteToolbox();
    if (toolbox && toolbox->uasMessageHandler()) {
        toolbox->uasMessageHandler()->handleTextMessage(0, _requesterComponentId, severity, text);
    }
}

void AutoRouteController::_handleRouteRequest(const mavlink_message_t& message)
{
    // Only the vehicle's own flight controller may ask for a route: any other
    // component of its system (a companion computer, a radio) is not heard.
    if (!_vehicle || message.sysid != _vehicle->id() || message.compid != _vehicle->defaultComponentId()) {
        qCDebug(AutoRouteControllerLog) << "request from" << message.sysid << message.compid << "ignored";
        return;
    }
    // One route at a time: the vehicle hears the answer to its first request.
    if (_terrainQuery && _lookupClock.elapsed() < kLookupPatienceMsecs) {
        qCDebug(AutoRouteControllerLog) << "request dropped: a route is being computed";
        return;
    }
    if (!_mutex.tryLock()) {
        qCDebug(AutoRouteControllerLog) << "request dropped: a route is being built";
        return;
    }

    QByteArray payload(kRequestLength, '\0');
    std::memcpy(payload.data(), _MAV_PAYLOAD(&message), size_t(qMin<int>(message.len, kRequestLength)));
    _routeRequest = payload;
    _requesterSystemId = message.sysid;
    _requesterComponentId = message.compid;

    const char* p = _routeRequest.constData();
    _startCoordinate = QGeoCoordinate(qFromLittleEndian<qint32>(p) / 1e7, qFromLittleEndian<qint32>(p + 4) / 1e7,
                                      qFromLittleEndian<qint32>(p + 8));
    _endCoordinate = QGeoCoordinate(qFromLittleEndian<qint32>(p + 12) / 1e7, qFromLittleEndian<qint32>(p + 16) / 1e7,
                                    qFromLittleEndian<qint32>(p + 20));

    if (_terrainQuery) {
        disconnect(_terrainQuery, &TerrainAtCoordinateQuery::terrainDataReceived, this, &AutoRouteController::_pathTerrainData);
    }
    _terrainQuery = nullptr;

    if (!_startCoordinate.isValid() || !_endCoordinate.isValid()) {
        _say(kRerouteSeverityError, tr("Rerouting error: coordinate is invalid!!!"));
        _sendRouteAck(AckFailed);
        _mutex.unlock();
        return;
    }

    switch (_routeType()) {
    case RouteTakeoff:
        _say(kRerouteSeverityNotice, tr("Rerouting msg: takeOff rerouting request begin"));
        break;
    case RouteReroute:
        _say(kRerouteSeverityNotice, tr("Rerouting msg: rerouting request begin"));
        break;
    default:
        _say(kRerouteSeverityNotice, tr("Rerouting msg: return to launch rerouting request begin"));
        break;
    }

    // No route is defined for a return to launch nor for an unknown option:
    // the vehicle is told so instead of being sent an empty route.
    if (!_routeKnown(_routeType(), _routeOption())) {
        _say(kRerouteSeverityError, tr("Rerouting error: no route for route type %1 option %2!!!")
                                        .arg(_routeType()).arg(_routeOption()));
        _sendRouteAck(AckFailed);
        _mutex.unlock();
        return;
    }

    const double distance = _startCoordinate.distanceTo(_endCoordinate);
    const double maxDistance = _maxRouteDistance();
    if (distance > maxDistance) {
        _say(kRerouteSeverityError, tr("Rerouting error: route of %1 m is longer than %2 m!!!")
                                        .arg(qRound(distance)).arg(qRound(maxDistance)));
        _sendRouteAck(AckFailed);
        _mutex.unlock();
        return;
    }

    _coordinatesGenerated = samplePoints(_startCoordinate, _endCoordinate);

    auto* query = new TerrainAtCoordinateQuery(true /* autoDelete */);
    _terrainQuery = query;
    _lookupClock.start();
    connect(query, &TerrainAtCoordinateQuery::terrainDataReceived, this, &AutoRouteController::_pathTerrainData);
    _sendRouteAck(AckAccepted);
    _mutex.unlock();
    // The answer may come before requestData returns (every height at hand).
    query->requestData(_coordinatesGenerated);
}

bool AutoRouteController::_clearance(double& clearance) const
{
    const bool takeoff = _routeType() == RouteTakeoff;
    if (!_masterController) {
        clearance = defaultClearance(takeoff ? QStringLiteral("extraHeightTakeoff") : QStringLiteral("extraHeightReturn"));
        return true;
    }
    MissionSettingsItem* settings = _masterController->missionController()->settingsItem();
    if (!settings) {
        return false;
    }
    clearance = (takeoff ? settings->extraHeightTakeoff() : settings->extraHeightReturn())->rawValue().toDouble();
    return true;
}

MissionItem* AutoRouteController::_waypoint(const QGeoCoordinate& coordinate, double altitude)
{
    return new MissionItem(0, kRerouteWaypointCommand, kRerouteWaypointFrame, 0, 0, 0, 0,
                           coordinate.latitude(), coordinate.longitude(), altitude, true, false, this);
}

void AutoRouteController::_pathTerrainData(bool success, QList<double> heights)
{
    if (sender() && sender() != _terrainQuery) {
        return;   // the answer of a query given up on
    }
    _terrainQuery = nullptr;

    double clearance = 0;
    if (!success || heights.count() != _coordinatesGenerated.count() || !_clearance(clearance)) {
        _sendRouteAck(AckFailed);
        _say(kRerouteSeverityError, tr("Rerouting error: TerrainData count != _coordinatesGenerated count!!!"));
        return;
    }
    // A route over unknown ground is no route: the vehicle is told so.
    for (int i = 0; i < heights.count(); ++i) {
        if (std::isnan(heights[i])) {
            _say(kRerouteSeverityError, tr("Rerouting error: Terrain height Data %1 is NAN!!!").arg(i));
            _sendRouteAck(AckFailed);
            return;
        }
    }

    QMutexLocker lock(&_mutex);
    const int count = heights.count();
    int highest = 0;
    for (int i = 1; i < count; ++i) {
        if (heights[i] > heights[highest]) {
            highest = i;
        }
    }
    const bool between = highest != 0 && highest != count - 1;
    const double startAltitude = _startCoordinate.altitude();
    const double endAltitude = _endCoordinate.altitude();
    const double top = heights[highest] + clearance;

    QList<MissionItem*> items;
    if (_routeType() == RouteTakeoff && _routeOption() == 0) {
        items << _waypoint(_startCoordinate, startAltitude);
        if (between) {
            items << _waypoint(_coordinatesGenerated[highest], top);
        }
        items << _waypoint(_endCoordinate, top);
        // Climb check: ground above the straight climb towards the end gets a
        // waypoint of its own, and the climb continues from it.
        if (between && highest >= 4) {
            double slope = (endAltitude - startAltitude) / _endCoordinate.distanceTo(_startCoordinate);
            for (int i = highest - 1; i >= 3; --i) {
                const double d = _coordinatesGenerated[i].distanceTo(_startCoordinate);
                if (heights[i] > startAltitude + slope * d) {
                    items.insert(1, _waypoint(_coordinatesGenerated[i], heights[i] + clearance));
                    slope = (heights[i] + clearance - startAltitude) / d;
                }
            }
        }
    } else {
        // A level take-off route or a reroute: start and end above the highest ground.
        items << _waypoint(_startCoordinate, top) << _waypoint(_endCoordinate, top);
    }
    for (int i = 0; i < items.count(); ++i) {
        items[i]->setSequenceNumber(i);
    }

    _say(kRerouteSeverityNotice, tr("Rerouting msg: reruoting caculate completed"));

    // A manager still busy with an earlier upload would refuse this one
    // silently; the vehicle must not be told that a route is coming.
    if (!_autoRouteManager || _autoRouteManager->inProgress()) {
        qDeleteAll(items);
        _say(kRerouteSeverityError, tr("Rerouting error: the previous route is still being sent!!!"));
        _sendRouteAck(AckFailed);
        return;
    }
    _uploadFailed = false;
    _autoRouteManager->writeMissionItems(items);
    _sendRouteAck(AckComputed);
}

void AutoRouteController::_progressPctChanged(double percent)
{
    if (percent == 1.0 && !_uploadFailed) {
        _say(kRerouteSeverityNotice, tr("Rerouting msg: reruoting wayPoint send completed"));
    }
}

void AutoRouteController::_sendRouteAck(uint8_t status)
{
    if (!_vehicle) {
        return;
    }
    const SharedLinkInterfacePtr link = _vehicle->vehicleLinkManager()->primaryLink().lock();
    if (!link) {
        return;
    }
    VntToolbox* toolbox = rerouteToolbox();
    const uint8_t systemId = toolbox && toolbox->mavlinkProtocol() ? uint8_t(toolbox->mavlinkProtocol()->getSystemId()) : 255;
    mavlink_message_t message;
    mavlink_msg_morvik_autoroute_ack_pack_chan(systemId, kRerouteStationComponentId, link->mavlinkChannel(), &message,
                                               _requesterSystemId, _requesterComponentId, _routeType(), _routeOption(),
                                               status);
    _vehicle->sendMessageOnLinkThreadSafe(link.get(), message);
}
