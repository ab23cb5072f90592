#include "VntPositionManager.h"

#include "VntCorePlugin.h"
#include "VntToolbox.h"

#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>

VntPositionManager::VntPositionManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
}

VntPositionManager::~VntPositionManager()
{
    if (_currentSource) {
        _currentSource->stopUpdates();
    }
}

void VntPositionManager::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);

    QGeoPositionInfoSource* source = nullptr;
    if (toolbox && toolbox->corePlugin()) {
        source = toolbox->corePlugin()->newPositionSource(this);
    }
    if (!source) {
        source = QGeoPositionInfoSource::createDefaultSource(this);
    }
    _defaultSource = source;
    _setPositionSource(source);
}

void VntPositionManager::setNmeaDevice(QIODevice* device)
{
    if (_nmeaSource) {
        if (_currentSource == _nmeaSource) {
            _currentSource = nullptr;
        }
        _nmeaSource->stopUpdates();
        delete _nmeaSource;
        _nmeaSource = nullptr;
    }
    if (!device) {
        _setPositionSource(_defaultSource);
        return;
    }
    _nmeaSource = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::RealTimeMode, this);
    _nmeaSource->setDevice(device);
    _setPositionSource(_nmeaSource);
}

void VntPositionManager::_setPositionSource(QGeoPositionInfoSource* source)
{
    if (_currentSource) {
        _currentSource->stopUpdates();
        disconnect(_currentSource, nullptr, this, nullptr);
    }
    _currentSource = source;
    if (_gcsPosition.isValid()) {
        _gcsPosition = QGeoCoordinate();
        emit gcsPositionChanged(_gcsPosition);
    }
    if (_currentSource) {
        connect(_currentSource, &QGeoPositionInfoSource::positionUpdated, this, &VntPositionManager::_positionUpdated);
        _currentSource->startUpdates();
    }
}

void VntPositionManager::_positionUpdated(const QGeoPositionInfo& update)
{
    const QGeoCoordinate position = update.coordinate();
    if (position != _gcsPosition) {
        _gcsPosition = position;
        emit gcsPositionChanged(_gcsPosition);
    }
}
