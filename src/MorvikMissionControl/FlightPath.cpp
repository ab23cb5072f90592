/*
 * Holds the two ends and the terrain result of a leg; each setter stores before it emits, so a
 * connected slot already reads the new value.
 */
#include "FlightPath.h"

FlightPath::FlightPath(const QGeoCoordinate& coord1, const QGeoCoordinate& coord2, QObject* parent)
    : QObject(parent)
    , _coord1(coord1)
    , _coord2(coord2)
{
    // Makes the pointer type known by name at run time, as queued signals need.
    qRegisterMetaType<FlightPath*>("FlightPath*");
}

void FlightPath::setCoord1(const QGeoCoordinate& coord)
{
    if (coord != _coord1) {
        _coord1 = coord;
        emit coord1Changed();
    }
}

void FlightPath::setCoord2(const QGeoCoordinate& coord)
{
    if (coord != _coord2) {
        _coord2 = coord;
        emit coord2Changed();
    }
}

void FlightPath::setTerrainCollision(int collision)
{
    if (collision != _terrainCollision) {
        _terrainCollision = collision;
        emit collisionChanged();
    }
}
