/*
 * Turns changes of setting, vehicle list and flight mode into one decision, whether a repeating
 * timer runs, and lets each tick send the station's position to the vehicles that qualify.
 * setToolbox() has to run first: it fills the pointers, makes the connections and applies the
 * stored setting. _settingsChanged() alone writes _currentMode, which the vehicle handlers and the
 * tick then read. The tick takes the latest position, checks the mode again and builds one report
 * that all receiving vehicles share.
 */
#include "FollowMe.h"

#include "AppSettings.h"
#include "Fact.h"
#include "FirmwarePlugin.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VntLoggingCategory.h"
#include "VntPositionManager.h"
#include "VntToolbox.h"

#include <QGeoPositionInfo>

#include <cmath>

VNT_LOGGING_CATEGORY(FollowMeLog, "FollowMeLog")

namespace {
// std::cos and std::sin take radians while the position source gives its direction in degrees: 90
// becomes about 1.5708.
constexpr double degreesToRadians = 3.14159265358979323846 / 180.0;
}

FollowMe::FollowMe(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
}

void FollowMe::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
    // The base class has been told already; without a toolbox there is nothing to look up or
    // connect, so the pointers stay null and no timer runs.
    if (!toolbox) {
        return;
    }
    _multiVehicleManager = toolbox->multiVehicleManager();
    _positionManager     = toolbox->vntPositionManager();
    // Without a settings manager the setting stays null, which _settingsChanged() reads as
    // modeNever.
    _followTarget        = toolbox->settingsManager() ? toolbox->settingsManager()->appSettings()->followTarget() : nullptr;

    connect(&_gcsMotionReportTimer, &QTimer::timeout, this, &FollowMe::_sendGCSMotionReport);
    if (_followTarget) {
        connect(_followTarget, &Fact::rawValueChanged, this, &FollowMe::_settingsChanged);
    }
    // The signal fires on later changes only, so the value already stored is applied by hand here.
    _settingsChanged();
}

int FollowMe::reportIntervalMsecs(int sourceUpdateIntervalMsecs)
{
    // A source reporting 0 gives 100 ms, 200 stays 200, and 1000 is cut to 250.
    return qBound(minReportIntervalMsecs, sourceUpdateIntervalMsecs, maxReportIntervalMsecs);
}

bool FollowMe::isFollowFlightMode(const QString& flightMode, const QString& followFlightMode)
{
    // Without the empty check, a vehicle whose flight mode is still empty would match a firmware
    // that has no follow mode.
    return !followFlightMode.isEmpty() && flightMode == followFlightMode;
}

GCSMotionReport FollowMe::motionReport(const QGeoPositionInfo& update, uint8_t& estimationCapabilities)
{
    GCSMotionReport report;
    const QGeoCoordinate coordinate = update.coordinate();
    // Degrees are scaled by 1e7 into integers, so 47.5 becomes 475000000. Even 180 degrees gives
    // 1800000000, which fits in 32 bits. The cast cuts off further digits instead of rounding.
    report.latInt        = static_cast<int32_t>(coordinate.latitude() * 1e7);
    report.lonInt        = static_cast<int32_t>(coordinate.longitude() * 1e7);
    report.altMetersAMSL = coordinate.altitude();
    // Assigned, not or-ed, so bits the caller passed in are dropped; the optional ones are added
    // below.
    estimationCapabilities = positionCapability;

    const bool hasDirection = update.hasAttribute(QGeoPositionInfo::Direction);
    if (hasDirection) {
        estimationCapabilities |= headingCapability;
        report.headingDegrees = update.attribute(QGeoPositionInfo::Direction);
    }
    if (update.hasAttribute(QGeoPositionInfo::HorizontalAccuracy)) {
        // The source gives a single horizontal figure, so both horizontal axes get the same
        // deviation; index 2 is the vertical one.
        report.pos_std_dev[0] = report.pos_std_dev[1] = update.attribute(QGeoPositionInfo::HorizontalAccuracy);
    }
    if (update.hasAttribute(QGeoPositionInfo::VerticalAccuracy)) {
        report.pos_std_dev[2] = update.attribute(QGeoPositionInfo::VerticalAccuracy);
    }
    if (update.hasAttribute(QGeoPositionInfo::VerticalSpeed)) {
        report.vzMetersPerSec = update.attribute(QGeoPositionInfo::VerticalSpeed);
    }
    // Ground speed is only a magnitude and needs a direction to be split into components. With
    // both present the capability bits are 1 + 16 + 2 = 19.
    if (hasDirection && update.hasAttribute(QGeoPositionInfo::GroundSpeed)) {
        estimationCapabilities |= velocityCapability;
        const double direction   = update.attribute(QGeoPositionInfo::Direction) * degreesToRadians;
        const double groundSpeed = update.attribute(QGeoPositionInfo::GroundSpeed);
        // Direction counts clockwise from north, so x points north and y east: 10 m/s at 90
        // degrees gives vx of about 0 and vy of 10.
        report.vxMetersPerSec = std::cos(direction) * groundSpeed;
        report.vyMetersPerSec = std::sin(direction) * groundSpeed;
    }
    return report;
}

void FollowMe::_connectRegistry(bool connectIt)
{
    if (!_multiVehicleManager) {
        return;
    }
    // Disconnect first either way, so that switching between modes 1 and 2
    // never connects twice.
    disconnect(_multiVehicleManager, &MultiVehicleManager::vehicleAdded,   this, &FollowMe::_vehicleAdded);
    disconnect(_multiVehicleManager, &MultiVehicleManager::vehicleRemoved, this, &FollowMe::_vehicleRemoved);
    if (connectIt) {
        connect(_multiVehicleManager, &MultiVehicleManager::vehicleAdded,   this, &FollowMe::_vehicleAdded);
        connect(_multiVehicleManager, &MultiVehicleManager::vehicleRemoved, this, &FollowMe::_vehicleRemoved);
    }
    // Vehicles that connected while the setting was 0 were never added here:
    // their mode changes are followed from now on as well.
    QmlObjectListModel* vehicles = _multiVehicleManager->vehicles();
    for (int i = 0; vehicles && i < vehicles->count(); i++) {
        if (Vehicle* vehicle = vehicles->value<Vehicle*>(i)) {
            // The same disconnect-first pattern for each listed vehicle; with connectIt false it
            // leaves none of them able to restart the timer.
            disconnect(vehicle, &Vehicle::flightModeChanged, this, &FollowMe::_enableIfVehicleInFollow);
            if (connectIt) {
                connect(vehicle, &Vehicle::flightModeChanged, this, &FollowMe::_enableIfVehicleInFollow);
            }
        }
    }
}

void FollowMe::_settingsChanged()
{
    _currentMode = _followTarget ? _followTarget->rawValue().toUInt() : modeNever;
    qCDebug(FollowMeLog) << "followTarget" << _currentMode;

    switch (_currentMode) {
    case modeNever:
        // Disconnecting as well as stopping matters: a later flight mode change could otherwise
        // start the timer again.
        _connectRegistry(false);
        _gcsMotionReportTimer.stop();
        break;
    case modeAlways:
        _connectRegistry(true);
        _startReports();
        break;
    case modeFollowFlightMode:
        _connectRegistry(true);
        // A vehicle may be in follow mode already, so the state is evaluated at once. This also
        // stops a timer left running by modeAlways when no vehicle follows.
        _enableIfVehicleInFollow();
        break;
    // Another value leaves connections and timer as they were, but _sendGCSMotionReport() then
    // returns before sending.
    default:
        break;
    }
}

void FollowMe::_startReports()
{
    // Starting a running QTimer restarts its interval, so frequent mode changes could keep putting
    // off the next report. The source's interval is therefore read only when reports begin.
    if (_gcsMotionReportTimer.isActive()) {
        return;
    }
    const int sourceInterval = _positionManager ? _positionManager->updateInterval() : 0;
    _gcsMotionReportTimer.setInterval(reportIntervalMsecs(sourceInterval));
    _gcsMotionReportTimer.start();
}

void FollowMe::_vehicleAdded(Vehicle* vehicle)
{
    // The unique connection makes this harmless for a vehicle that _connectRegistry() has already
    // connected.
    connect(vehicle, &Vehicle::flightModeChanged, this, &FollowMe::_enableIfVehicleInFollow, Qt::UniqueConnection);
    _enableIfVehicleInFollow();
}

void FollowMe::_vehicleRemoved(Vehicle* vehicle)
{
    disconnect(vehicle, &Vehicle::flightModeChanged, this, &FollowMe::_enableIfVehicleInFollow);
    // The vehicle that left may have been the only one following, so the need for the timer is
    // evaluated again.
    _enableIfVehicleInFollow();
}

bool FollowMe::_vehicleInFollow(Vehicle* vehicle) const
{
    return vehicle && isFollowFlightMode(vehicle->flightMode(), vehicle->followFlightMode());
}

bool FollowMe::_anyVehicleInFollow() const
{
    QmlObjectListModel* vehicles = _multiVehicleManager ? _multiVehicleManager->vehicles() : nullptr;
    for (int i = 0; vehicles && i < vehicles->count(); i++) {
        if (_vehicleInFollow(vehicles->value<Vehicle*>(i))) {
            return true;
        }
    }
    return false;
}

void FollowMe::_enableIfVehicleInFollow()
{
    // In this mode flight modes don't matter; without the return, the timer would stop as soon as
    // no vehicle was following.
    if (_currentMode == modeAlways) {
        return;
    }
    if (_anyVehicleInFollow()) {
        _startReports();
    } else {
        _gcsMotionReportTimer.stop();
    }
}

void FollowMe::_sendGCSMotionReport()
{
    if (!_positionManager || !_multiVehicleManager) {
        return;
    }
    // An update near latitude 0 or longitude 0 is no fix: a following vehicle
    // must never be sent there.
    const QGeoPositionInfo update = _positionManager->geoPositionInfo();
    if (!VntPositionManager::stationPosition(update).isValid()) {
        return;
    }
    // The timer may still tick after the last vehicle has left follow mode, so the condition is
    // tested again before a report is built.
    if (_currentMode == modeFollowFlightMode) {
        if (!_anyVehicleInFollow()) {
            return;
        }
    } else if (_currentMode != modeAlways) {
        return;
    }

    uint8_t capabilities = 0;
    GCSMotionReport report = motionReport(update, capabilities);

    QmlObjectListModel* vehicles = _multiVehicleManager->vehicles();
    for (int i = 0; i < vehicles->count(); i++) {
        Vehicle* vehicle = vehicles->value<Vehicle*>(i);
        if (!vehicle || !vehicle->firmwarePlugin()) {
            continue;
        }
        // modeAlways serves every vehicle with a firmware plugin; modeFollowFlightMode serves only
        // those following now, even if others are connected.
        if (_currentMode == modeAlways || _vehicleInFollow(vehicle)) {
            qCDebug(FollowMeLog) << "sendGCSMotionReport latInt:lonInt:altMetersAMSL"
                                 << report.latInt << report.lonInt << report.altMetersAMSL;
            vehicle->firmwarePlugin()->sendGCSMotionReport(vehicle, report, capabilities);
        }
    }
}
