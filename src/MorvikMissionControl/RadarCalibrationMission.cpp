/*
 * Keeps the settings of one circle flight and signals each change. The flight altitude is also
 * written into the centre, so a new altitude and a new centre both end in a centre at flight
 * altitude.
 */
#include "RadarCalibrationMission.h"

#include <QtGlobal>

RadarCalibrationMission::RadarCalibrationMission(int index, const QGeoCoordinate& center)
    : _index(index)
{
    _center = center;
    _center.setAltitude(_flightAlt);
    emit centerChanged();
}

RadarCalibrationMission::RadarCalibrationMission(const RadarCalibrationMission* other)
{
    // A null source leaves the header's defaults: 5 m/s, 100 m, a 50 m radius, index 0 and a
    // centre without a position.
    if (other) {
        _flightSpeed = other->_flightSpeed;
        _flightAlt = other->_flightAlt;
        _radius = other->_radius;
        _center = other->_center;
        _index = other->_index;
    }
}

void RadarCalibrationMission::setFlightSpeed(double speed)
{
    if (!qFuzzyCompare(speed, _flightSpeed)) {
        _flightSpeed = speed;
        emit flightSpeedChanged();
    }
}

void RadarCalibrationMission::setFlightAlt(double alt)
{
    if (!qFuzzyCompare(alt, _flightAlt)) {
        _flightAlt = alt;
        emit flightAltChanged();
        _center.setAltitude(_flightAlt);
        emit centerChanged();
    }
}

void RadarCalibrationMission::setRadius(double radius)
{
    if (!qFuzzyCompare(radius, _radius)) {
        _radius = radius;
        emit radiusChanged();
        emit centerChanged();
    }
}

void RadarCalibrationMission::setCenter(const QGeoCoordinate& center)
{
    _center = center;
    _center.setAltitude(_flightAlt);
    emit centerChanged();
}
