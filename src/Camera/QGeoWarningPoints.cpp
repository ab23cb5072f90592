/*
 * Stores the properties of one alarm point; each setter writes the new value before it signals, so
 * a connected slot already reads the new one.
 */
#include "QGeoWarningPoints.h"

void QGeoWarningPoints::setCoord(const QGeoCoordinate& coord)
{
    if (coord != _coord) {
        _coord = coord;
        emit coordChanged();
    }
}

void QGeoWarningPoints::setName(const QString& name)
{
    // The comparison also keeps two properties bound to each other from signalling back and forth
    // without end.
    if (name != _name) {
        _name = name;
        emit nameChanged();
    }
}

void QGeoWarningPoints::setNote(const QString& note)
{
    if (note != _note) {
        _note = note;
        emit noteChanged();
    }
}

void QGeoWarningPoints::setTime(const QString& time)
{
    if (time != _time) {
        _time = time;
        emit timeChanged();
    }
}

void QGeoWarningPoints::setPpm(double ppm)
{
    if (!(ppm == _ppm)) {   // a NaN always differs
        _ppm = ppm;
        emit ppmChanged();
    }
}

void QGeoWarningPoints::setIndex(int index)
{
    if (index != _index) {
        _index = index;
        emit indexChanged();
    }
}
