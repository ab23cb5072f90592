/*
 * Holds one map vertex and its dirty flag for QML: every new coordinate is announced, while the
 * flag is announced only when it flips.
 */
#include "VntQGeoCoordinate.h"

#include <QQmlEngine>

VntQGeoCoordinate::VntQGeoCoordinate(const QGeoCoordinate& coordinate, QObject* parent)
    : QObject(parent)
    , _coordinate(coordinate)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

void VntQGeoCoordinate::setCoordinate(const QGeoCoordinate& coordinate)
{
    _coordinate = coordinate;
    emit coordinateChanged(_coordinate);
    if (!_dirty) {
        _dirty = true;
        emit dirtyChanged(true);
    }
}

void VntQGeoCoordinate::setDirty(bool dirty)
{
    if (_dirty == dirty) {
        return;
    }
    _dirty = dirty;
    emit dirtyChanged(_dirty);
}
