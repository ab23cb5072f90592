/*
 * Builds fence circles from values or from another circle, both ending unmodified, and reports
 * real changes of the inclusion flag.
 */
#include "VntFenceCircle.h"

#include "Fact.h"

VntFenceCircle::VntFenceCircle(const QGeoCoordinate& center, double radius, bool inclusion, QObject* parent)
    : VntMapCircle(parent)
    , _inclusion(inclusion)
{
    setCenter(center);
    // The parameter hides the radius() accessor, hence this->.
    this->radius()->setRawValue(radius);
    setDirty(false);
}

VntFenceCircle::VntFenceCircle(const VntFenceCircle& other, QObject* parent)
    : VntFenceCircle(other.center(), other.radius()->rawValue().toDouble(), other._inclusion, parent)
{
}

void VntFenceCircle::setInclusion(bool inclusion)
{
    // Setting the same value again neither marks the circle dirty nor emits.
    if (inclusion != _inclusion) {
        _inclusion = inclusion;
        setDirty(true);
        emit inclusionChanged(_inclusion);
    }
}
