/*
 * Holds the values of an editable map circle; the setters ignore an unchanged value and signal a
 * changed one, and a new centre or radius also marks the circle dirty.
 */
#include "VntMapCircle.h"

#include "Fact.h"

VntMapCircle::VntMapCircle(QObject* parent)
    : QObject(parent)
    , _radius(new Fact(0, QStringLiteral("Radius"), FactMetaData::valueTypeDouble, this))
{
    // Set before the connect below, so giving the radius its starting value does not mark a new
    // circle dirty.
    _radius->setRawValue(0.0);
    connect(_radius, &Fact::rawValueChanged, this, [this]() { setDirty(true); });
}

void VntMapCircle::setCenter(const QGeoCoordinate& center)
{
    if (center == _center) {
        return;
    }
    _center = center;
    setDirty(true);
    emit centerChanged(_center);
}

void VntMapCircle::setClockwiseRotation(bool clockwiseRotation)
{
    if (clockwiseRotation != _clockwiseRotation) {
        _clockwiseRotation = clockwiseRotation;
        emit clockwiseRotationChanged(_clockwiseRotation);
    }
}

void VntMapCircle::setShowRotation(bool showRotation)
{
    if (showRotation != _showRotation) {
        _showRotation = showRotation;
        emit showRotationChanged(_showRotation);
    }
}

void VntMapCircle::setDirty(bool dirty)
{
    if (dirty != _dirty) {
        _dirty = dirty;
        emit dirtyChanged(_dirty);
    }
}
