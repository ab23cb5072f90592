/*
 * Supplies the ground station's position from one source at a time: plugin or platform, simulated,
 * or an NMEA device. setToolbox prepares the sources and picks the first, and selectSource moves
 * the signal connections from the old source to the new one. The connected slot filters each
 * update and passes it on as position, heading and raw info.
 */
#include "VntPositionManager.h"

#include "SimulatedPosition.h"
#include "VntApplication.h"
#include "VntCorePlugin.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include <QNmeaPositionInfoSource>

#include <cmath>

VntPositionManager::VntPositionManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
}

VntPositionManager::~VntPositionManager()
{
    // Stop before the deletes, as the current source may be one of the two objects freed below.
    // The simulated source has no parent, so it has to be deleted here.
    if (_currentSource) {
        _currentSource->stopUpdates();
    }
    delete _simulatedSource;
    delete _nmeaSource;
}

bool VntPositionManager::_unitTestMode() const
{
    return _app && _app->runningUnitTests();
}

void VntPositionManager::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);

    QGeoPositionInfoSource* pluginSource = toolbox && toolbox->corePlugin() ? toolbox->corePlugin()->newPositionSource(this) : nullptr;
    if (pluginSource) {
        _usingPluginSource = true;
        _defaultSource     = pluginSource;
    }
    // Under unit tests neither the platform's nor the simulated source is created, and nothing
    // starts.
    if (_unitTestMode()) {
        return;
    }
    if (!_defaultSource) {
        _defaultSource = QGeoPositionInfoSource::createDefaultSource(this);
    }
    _simulatedSource = new SimulatedPosition(toolbox ? toolbox->multiVehicleManager() : nullptr);
    selectSource(System);
}

void VntPositionManager::selectSource(PositionSourceKind kind)
{
    QGeoPositionInfoSource* previous = _currentSource;
    if (_currentSource) {
        _currentSource->stopUpdates();
        // Without this, choosing the same source twice would deliver its updates twice.
        disconnect(_currentSource, nullptr, this, nullptr);
    }
    if (_unitTestMode()) {
        return;
    }

    switch (kind) {
    case Simulated:
        _currentSource = _simulatedSource;
        break;
    case NmeaGps:
        _currentSource = _nmeaSource;
        break;
    case Log:
        // Keeps the source that was running: it was stopped and disconnected above, and is
        // connected and started again below.
        _currentSource = previous;
        break;
    default:
        _currentSource = _defaultSource;
        break;
    }
    if (!_currentSource) {
        return;
    }

    _updateInterval = _currentSource->minimumUpdateInterval();
    _currentSource->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
    // Must come before startUpdates, since the simulated source reads the interval when it starts
    // its timer.
    _currentSource->setUpdateInterval(_updateInterval);
    connect(_currentSource, &QGeoPositionInfoSource::positionUpdated, this, &VntPositionManager::_positionUpdated);
    connect(_currentSource, QOverload<QGeoPositionInfoSource::Error>::of(&QGeoPositionInfoSource::error),
            this, &VntPositionManager::_error);
    _currentSource->startUpdates();
}

void VntPositionManager::_dropNmeaSource()
{
    if (!_nmeaSource) {
        return;
    }
    _nmeaSource->stopUpdates();
    disconnect(_nmeaSource, nullptr, this, nullptr);
    // Cleared before the delete, since selectSource would otherwise call stopUpdates on a freed
    // object.
    if (_currentSource == _nmeaSource) {
        _currentSource = nullptr;
    }
    delete _nmeaSource;
    _nmeaSource = nullptr;
}

void VntPositionManager::setNmeaDevice(QIODevice* device)
{
    _dropNmeaSource();
    if (!device) {
        // The device is going away: nothing may read it any more.
        selectSource(System);
        return;
    }
    // A QNmeaPositionInfoSource takes its device once, so a new device needs a new source.
    _nmeaSource = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::RealTimeMode, this);
    _nmeaSource->setDevice(device);
    selectSource(NmeaGps);
}

QGeoCoordinate VntPositionManager::stationPosition(const QGeoPositionInfo& update)
{
    const QGeoCoordinate coordinate = update.coordinate();
    // A latitude or longitude within noFixDegrees of 0 counts as no fix, even if the other axis is
    // far from 0.
    if (update.isValid() && std::fabs(coordinate.latitude()) > noFixDegrees && std::fabs(coordinate.longitude()) > noFixDegrees) {
        return coordinate;
    }
    return QGeoCoordinate();
}

void VntPositionManager::_positionUpdated(const QGeoPositionInfo& update)
{
    _geoPositionInfo = update;

    const QGeoCoordinate position = stationPosition(update);
    // Losing the fix is a change too: the position turns invalid and listeners are told.
    if (position != _gcsPosition) {
        _gcsPosition = position;
        emit gcsPositionChanged(_gcsPosition);
    }

    if (_usingPluginSource) {
        const double heading = update.attribute(QGeoPositionInfo::Direction);
        // NaN on either side counts as a change, so a plugin source that reports no direction
        // causes this signal on each update.
        if (std::isnan(heading) || std::isnan(_gcsHeading) || heading != _gcsHeading) {
            _gcsHeading = heading;
            emit gcsHeadingChanged(_gcsHeading);
        }
    }

    emit positionInfoUpdated(update);
}

void VntPositionManager::_error(QGeoPositionInfoSource::Error positioningError)
{
    qWarning() << "VntPositionManager error" << positioningError;
}
